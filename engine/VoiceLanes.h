#pragma once
// The eight channels rendered side by side: each channel is one lane of a
// vector (a structure of arrays, one entry per channel), and the oscillator,
// VCF and VCA of all eight advance together, sample by sample, in the same
// order and with the same single- and double-precision steps as the plain
// per-channel chain of Oscillators.cpp, Filter.cpp and Amplifier.cpp, which
// stays as the reference the lanes are tested against.
//
// What differs from the plain chain:
// - The knobs, switches and keys are read once per block (Instrument fills a
//   LaneBlock): a panel change made while a block renders lands at the next
//   block, as a key does.
// - The VCF's cutoff sweep 2^x and its coefficients from tan(pi fc / rate)
//   come from the approximations below instead of powf, tanf and two
//   divisions (relative errors documented there).
// - The pitch factors 2^(depth x mod / 12) are exp2Rounded (RoundedMath.h):
//   the correctly rounded float, where powf is one unit in the last place off
//   for about 5 arguments in 100,000.
// - Everything else is computed with the very same operations, so phases and
//   envelope stages stay exact.
// - Lanes that are not sounding in a sample keep their state untouched, as a
//   channel that is not rendered.
//
// The lanes run on SSE2 (every x86-64) or, when the processor has them, on
// AVX2 with FMA; both give the same bits (no fused multiply-adds are formed).
// Nothing here allocates, locks or waits.

#include <cstdint>

namespace talvane
{

enum class VoicePath : int32_t
{
    reference = 0, // the plain per-channel chain, one channel after the other
    sse2 = 1,      // lanes in 128-bit vectors
    avx2 = 2       // lanes in 256-bit vectors (only where the processor has AVX2 and FMA)
};

// The fastest path this processor runs.
VoicePath fastestVoicePath();

namespace lanes
{

constexpr int channelLanes = 8;
// Oscillator lanes: 0..7 the (first) oscillator of channel 0..7, 8 and 9 the
// second oscillators of the double VCOs of channels 3 and 4; 10..15 stay silent.
constexpr int oscillatorLanes = 16;
constexpr int usedOscillatorLanes = 10;
constexpr int secondOscillatorLane[2] = {8, 9};
constexpr int doubleVcoChannel[2] = {3, 4};

// Everything the lanes read in one block, as the Instrument maps it from the
// live parameters with the plain laws.
struct LaneBlock
{
    // Per channel lane.
    int32_t playable[channelLanes];   // a valid note on a switched-on channel: 0 or -1
    int32_t key[channelLanes];        // the shifted key
    int32_t gate[channelLanes];       // the slot's gate byte
    int32_t noiseInput[channelLanes]; // -1: the VCO4 noise replaces the oscillator (lanes 0 and 7)

    int32_t filterMode[channelLanes]; // <= 0 bypass, 1 high-pass, 2 low-pass
    int32_t filterEnvelopeOn[channelLanes];
    float baseCutoffHz[channelLanes];     // cutoff law times key tracking
    float envelopeSweep[channelLanes];    // (amount - 0.5) x 2
    float modulationSweep[channelLanes];  // depth, 0 when the modulation is off
    float damping[channelLanes];          // k = 1 / Q
    float filterAttackStep[channelLanes]; // level change per sample of each segment
    float filterDecayStep[channelLanes];
    float filterSustain[channelLanes];
    float filterReleaseStep[channelLanes];

    int32_t ampEnvelopeOn[channelLanes];
    int32_t ampModulationOn[channelLanes];
    float ampEnvelopeScale[channelLanes]; // amount x 0.85 + 0.15
    float tremoloDepth[channelLanes];     // h
    float tremoloFloor[channelLanes];     // 1 - h
    float volumeGain[channelLanes];       // volume^1.6
    float ampAttackStep[channelLanes];
    float ampDecayStep[channelLanes];
    float ampSustain[channelLanes];
    float ampReleaseStep[channelLanes];

    // Per oscillator lane.
    int32_t waveform[oscillatorLanes];
    float pulseHigh[oscillatorLanes];          // width x 0.96 + 0.02
    float baseHz[oscillatorLanes];             // key, footage, general pitch (and interval for the second)
    int32_t pitchFactorIndex[oscillatorLanes]; // into the sample's pitch factors; -1 no pitch modulation
    int32_t oscillatorOn[oscillatorLanes];     // -1 where the lane's channel has this oscillator

    // The pitch factors 2^(depth x mod / 12) of one sample, one per distinct depth and side.
    int32_t pitchFactorCount = 0;
    float pitchDepth[oscillatorLanes];
    int32_t pitchSide[oscillatorLanes];

    // Per double VCO (side 0: channel 3, side 1: channel 4).
    struct DoubleVco
    {
        float firstWeight, secondWeight, normal; // cos, sin and 1 / max(sum, 0.001)
        int32_t glideOn;
        double glideCoefficient;
    };
    DoubleVco doubleVcos[2];

    // The waveforms naive (0) or band-limited (-1, engine/BandLimitedWaveforms.h),
    // and how many occurrences of each edge the band-limiting looks at (see
    // bandlimit::edgeOccurrences: 0 for the nearest one only).
    int32_t bandLimited = 0;
    int32_t edgeOccurrences = 0;

    // Derived from the fields above by completeBlock.
    uint32_t oscillatorBits;
    double waveKind[oscillatorLanes];       // 0..3, -1 silent
    double pulseMidpoint[oscillatorLanes];  // float(p) < pulseHigh exactly when p is below this
    int64_t pulseTieBelow[oscillatorLanes]; // -1: at the midpoint itself float(p) rounds below
    int32_t pitchFactorLanes[oscillatorLanes][oscillatorLanes]; // per factor: -1 on the lanes it bends
    int64_t glideLane[oscillatorLanes];                         // -1 on the oscillators of the double VCOs
    int64_t glideOnLane[oscillatorLanes];
    double glideCoefficientLane[oscillatorLanes];
    // The edges of the band-limited waveforms (bandlimit::WaveformEdges), per oscillator lane.
    double edgeB[oscillatorLanes];
    double jumpA[oscillatorLanes], jumpB[oscillatorLanes];
    double slopeA[oscillatorLanes], slopeB[oscillatorLanes];
    double pastSign[oscillatorLanes];
    int32_t residualBase[oscillatorLanes]; // where the lane's residual kind starts in the table
    int32_t doubleVcoLane[channelLanes];
    float mixWeightFirst[channelLanes], mixWeightSecond[channelLanes], mixNormal[channelLanes];

    double sampleRate = 48000.0;
    double samplePeriod = 1.0 / 48000.0;      // phase steps are hz x period: within 1 ulp of hz / rate
    float piOverRate = 3.1415927f / 48000.0f; // w = pi fc / rate as fc x this
    float cutoffCeiling = 19200.0f;           // 0.4 x the sample rate
};

// The DSP state the lanes carry; copied from and back to the Instrument around each block.
struct LaneState
{
    float ic1[channelLanes], ic2[channelLanes];
    float filterLevel[channelLanes];
    int32_t filterStage[channelLanes], filterLastKey[channelLanes], filterLastGate[channelLanes];
    float ampLevel[channelLanes];
    int32_t ampStage[channelLanes], ampLastKey[channelLanes], ampLastGate[channelLanes];
    double phase[oscillatorLanes];
    double glideHz[oscillatorLanes]; // the glided frequency of the double VCOs' oscillators
};

// Derives the lanes' own fields of a block whose plain fields are set.
void completeBlock(LaneBlock& block);

// Channels that sound in the next sample: a playable note with its gate, or a
// VCA still above 0.0001 or not idle. Bit per channel.
uint32_t soundingChannels(const LaneBlock& block, const LaneState& state);

// Renders n samples of the eight channels; sums[i] is their sum in channel order.
// modL and modR hold the modulator values of each sample; noise0 and noise7
// (read only where block.noiseInput is set) the VCO4 noise of channels 0 and 7.
// path must be sse2 or avx2 (avx2 only where fastestVoicePath() offers it).
void renderLanes(VoicePath path, const LaneBlock& block, LaneState& state, const float* modL,
                 const float* modR, const float* noise0, const float* noise7, float* sums, int n);

// The approximations of the VCF, one lane at a time (the lanes compute the same):
// 2^x for -126 <= x <= 126 within a relative error of 3e-7 (a degree-7
// polynomial on the fraction, the integer part shifted into the exponent);
// the filter coefficients a1 = 1 / ((g + k) g + 1), a2 = a1 g, a3 = a2 g for
// g = tan(w), 0 < w <= 0.4 pi, within a relative error of 1e-6 (tan as a
// ratio of a degree-13 polynomial and 1, the upper half through the cotangent
// of pi/2 - w, so the three share one division).
float approximateExp2(float x);
struct FilterCoefficients
{
    float a1, a2, a3;
};
FilterCoefficients approximateFilterCoefficients(float w, float k);

} // namespace lanes
} // namespace talvane
