#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "engine/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvane
{

namespace
{
// The chorus's delay in samples and the line it reads.
struct ChorusReads
{
    double depth, delay;      // samples
    double shortest, longest; // 2 and length - 3
    double lineLength;
    int length;
};

// N samples side by side: their positions and fractions as doubles, the
// read positions as 32-bit integers.
template <int N> struct SampleLanes
{
    typedef double D __attribute__((vector_size(N * 8)));
    typedef int32_t I __attribute__((vector_size(N * 4)));
};

// Each sample's read position k, the next position k + 1 (wrapped) and the
// fraction between them, for m samples from write position write (which
// does not wrap within them), from the LFO value of each sample. N samples
// at a time, the write position and k + 1 as exact whole doubles; the rest
// one by one.
template <int N>
inline __attribute__((always_inline)) void readPositionsOf(const ChorusReads& c, const double* lfos,
                                                           int write, int m, int* reads, int* nextReads,
                                                           double* fractions)
{
    using D = typename SampleLanes<N>::D;
    using I = typename SampleLanes<N>::I;
    D offsets;
    for (int lane = 0; lane < N; ++lane)
        offsets[lane] = lane;
    int i = 0;
    for (; i + N <= m; i += N)
    {
        const D lfo = vectors::load<D>(lfos + i);
        const D at = static_cast<double>(write + i) + offsets;
        const D d0 = (lfo * 0.5 + 0.5) * c.depth + c.delay;
        // The clamp as a maximum then a minimum: the same values, and a
        // delay that is not a number reads at the shortest delay.
        const D notShorter = d0 > c.shortest ? d0 : c.shortest - D{};
        const D d = notShorter < c.longest ? notShorter : c.longest - D{};
        // 2 <= d <= length - 3 puts r in 0 .. length - 1 after at most one
        // turn: k needs no wrapping, k + 1 at most one. (The difference is
        // never -0, so adding 0 where it needs no turn changes nothing.)
        const D back = at - d;
        const D r = back + (back < 0.0 ? c.lineLength - D{} : D{});
        const I k = __builtin_convertvector(r, I);
        const D whole = vectors::widen<D>(k);
        const D after = whole + 1.0;
        const I k1 = __builtin_convertvector(after == c.lineLength ? D{} : after, I);
        const D fraction = r - whole;
        vectors::store(reads + i, k);
        vectors::store(nextReads + i, k1);
        vectors::store(fractions + i, fraction);
    }
    for (; i < m; ++i)
    {
        const int at = write + i;
        double d = (lfos[i] * 0.5 + 0.5) * c.depth + c.delay;
        d = d >= c.shortest ? (d <= c.longest ? d : c.longest) : c.shortest;
        double r = at - d;
        r = r < 0.0 ? r + c.lineLength : r;
        const int k = static_cast<int>(r);
        reads[i] = k;
        nextReads[i] = k + 1 == c.length ? 0 : k + 1;
        fractions[i] = r - k;
    }
}

void readPositionsSse2(const ChorusReads& c, const double* lfos, int write, int m, int* reads, int* nextReads,
                       double* fractions)
{
    readPositionsOf<2>(c, lfos, write, m, reads, nextReads, fractions);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void readPositionsAvx2(const ChorusReads& c, const double* lfos, int write,
                                                       int m, int* reads, int* nextReads, double* fractions)
{
    readPositionsOf<4>(c, lfos, write, m, reads, nextReads, fractions);
}
#endif
} // namespace

// The derived chorus values are read by the audio thread and written by any
// thread that changes a chorus knob: each is one relaxed atomic float, and
// every writer maps the same knobs, which processChorus maps again each block.
void Instrument::updateChorusParameters()
{
    const ChorusLaw law =
        chorusLaw(loadRelaxed(chorus.chorusRate.value), loadRelaxed(chorus.chorusDepth.value),
                  loadRelaxed(chorus.chorusDelay.value), loadRelaxed(chorus.chorusFeedback.value),
                  loadRelaxed(chorus.chorusMix.value));
    storeRelaxed(chorusState.mix, law.mix);
    storeRelaxed(chorusState.rateHz, law.rateHz);
    storeRelaxed(chorusState.depthMs, law.depthMs);
    storeRelaxed(chorusState.delayMs, law.delayMs);
    storeRelaxed(chorusState.feedback, law.feedback);
}

void Instrument::prepareChorus()
{
    const int length = std::max(8, static_cast<int>(std::ceil(sampleRate * 0.08)));
    juce::AudioBuffer<float>& line = chorusState.delayLine;
    if (line.getNumChannels() != 2 || line.getNumSamples() != length)
        line.setSize(2, length);
    line.clear();
    startChorusLfoAt(0.0);
    chorusState.writeIndex = 0;
    chorusState.linesAgree = true;
}

void Instrument::startChorusLfoAt(double phase)
{
    chorusState.lfoPhase = phase;
    chorusState.lfoSin = std::sin(phase);
    chorusState.lfoCos = std::cos(phase);
}

void Instrument::processChorus(juce::AudioBuffer<float>& buffer, int start, int n)
{
    juce::AudioBuffer<float>& line = chorusState.delayLine;
    const int length = line.getNumSamples();
    if (sampleRate <= 0.0 || n <= 0 || buffer.getNumChannels() == 0 || line.getNumChannels() == 0 ||
        length < 5)
        return;

    updateChorusParameters();
    if (!(chorusState.lfoPhase >= 0.0 && chorusState.lfoPhase < 2.0 * juce::MathConstants<double>::pi))
        startChorusLfoAt(0.0);
    const float rate = loadRelaxed(chorusState.rateHz);
    const float mix = loadRelaxed(chorusState.mix);
    const float feedback = loadRelaxed(chorusState.feedback);
    const float sr = static_cast<float>(sampleRate);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double increment = static_cast<double>(rate) * twoPi / sampleRate;
    const float depthSamples = loadRelaxed(chorusState.depthMs) * 0.001f * sr;
    const float delaySamples = loadRelaxed(chorusState.delayMs) * 0.001f * sr;

    // The LFO sin(phase) turns by the increment each sample: a rotation of
    // (sin, cos), started afresh from the phase each time the phase wraps so
    // its error (about 1e-16 a step) never builds up. It goes on from block
    // to block, so the sound does not depend on where blocks begin.
    typedef double SinCos __attribute__((vector_size(16)));
    SinCos lfo = {chorusState.lfoSin, chorusState.lfoCos};
    const SinCos turnCos = std::cos(increment) - SinCos{};
    const SinCos turnSin = {std::sin(increment), -std::sin(increment)};

    const int channels = buffer.getNumChannels();
    float* const* const outs = buffer.getArrayOfWritePointers();
    float* const lines[2] = {line.getWritePointer(0),
                             line.getWritePointer(std::min(1, line.getNumChannels() - 1))};
    // The synth writes one signal to every channel. While both delay lines
    // hold the same samples as well, every channel comes out the same: the
    // first is worked out, its line's writes go to both lines, and it is copied.
    bool agree = chorusState.linesAgree && channels >= 2;
    for (int c = 1; c < channels && agree; ++c)
        agree = std::memcmp(outs[c] + start, outs[0] + start, sizeof(float) * static_cast<size_t>(n)) == 0;
    const int worked = agree ? 1 : channels;

    // The block goes in chunks of at most chunkLength samples that end at the
    // end of the line at the latest, so the write position within a chunk
    // runs on without wrapping. Each chunk first turns the LFO (one sample after the other), then
    // works out every sample's read position k, k + 1 and the fraction
    // between them (sample by sample independent), then reads, interpolates,
    // writes the line and mixes, in that order per sample.
    constexpr int chunkLength = 128;
    double lfos[chunkLength], fractions[chunkLength], wet[chunkLength];
    int readAt[chunkLength], nextReads[chunkLength];

    const ChorusReads reads{static_cast<double>(depthSamples), static_cast<double>(delaySamples), 2.0,
                            static_cast<double>(length - 3),   static_cast<double>(length),       length};
    const float dryShare = 1.0f - mix;
    const double wetShare = static_cast<double>(mix), feedbackShare = static_cast<double>(feedback);
    int write = chorusState.writeIndex >= 0 && chorusState.writeIndex < length ? chorusState.writeIndex : 0;
    double phase = chorusState.lfoPhase;
    for (int done = 0; done < n;)
    {
        const int m = std::min({chunkLength, n - done, length - write});

        // (sin, cos) in one vector: sin cos' + cos sin' and cos cos' + sin (-sin'),
        // the latter the same as cos cos' - sin sin'.
        for (int i = 0; i < m; ++i)
        {
            lfos[i] = lfo[0];
            lfo = lfo * turnCos + __builtin_shufflevector(lfo, lfo, 1, 0) * turnSin;
            phase += increment;
            if (phase >= twoPi)
            {
                phase -= twoPi;
                lfo = SinCos{std::sin(phase), std::cos(phase)};
            }
        }

#if defined(__x86_64__) || defined(__i386__)
        if (voicePath == VoicePath::avx2) // the lanes' choice of vectors holds here too
            readPositionsAvx2(reads, lfos, write, m, readAt, nextReads, fractions);
        else
#endif
            readPositionsSse2(reads, lfos, write, m, readAt, nextReads, fractions);

        if (worked == 1)
        {
            // One channel (or all alike): its wet samples are kept and mixed after.
            float* const delayLine = lines[0];
            float* const twin = agree ? lines[1] : lines[0];
            const float* const in = outs[0] + start + done;
            for (int i = 0; i < m; ++i)
            {
                const double a = static_cast<double>(delayLine[readAt[i]]);
                const double b = static_cast<double>(delayLine[nextReads[i]]);
                const double y = a + (b - a) * fractions[i];
                const float stored = static_cast<float>(y * feedbackShare + static_cast<double>(in[i]));
                delayLine[write + i] = stored;
                twin[write + i] = stored;
                wet[i] = y;
            }
            float* const out = outs[0] + start + done;
            for (int i = 0; i < m; ++i)
                out[i] = static_cast<float>(wetShare * wet[i] + static_cast<double>(out[i] * dryShare));
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                for (int c = 0; c < worked; ++c)
                {
                    float* const delayLine = lines[std::min(c, 1)];
                    float* const out = outs[c] + start + done;
                    const float x = out[i];
                    const double a = static_cast<double>(delayLine[readAt[i]]);
                    const double b = static_cast<double>(delayLine[nextReads[i]]);
                    const double y = a + (b - a) * fractions[i];
                    delayLine[write + i] = static_cast<float>(y * feedbackShare + static_cast<double>(x));
                    out[i] = static_cast<float>(wetShare * y + static_cast<double>(x * dryShare));
                }
            }
        }
        write = write + m == length ? 0 : write + m;
        done += m;
    }
    chorusState.writeIndex = write;
    chorusState.lfoPhase = phase;
    chorusState.lfoSin = lfo[0];
    chorusState.lfoCos = lfo[1];
    for (int c = worked; c < channels; ++c)
        std::memcpy(outs[c] + start, outs[0] + start, sizeof(float) * static_cast<size_t>(n));
    chorusState.linesAgree = agree;
}

void Instrument::updateReverbParameters()
{
    reverbParametersChanged.store(true, std::memory_order_release);
}

void Instrument::applyReverbParameters()
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = clampUnit(loadRelaxed(reverb.reverbRoom.value));
    parameters.damping = clampUnit(loadRelaxed(reverb.reverbDamp.value));
    parameters.wetLevel = clampUnit(loadRelaxed(reverb.reverbWet.value));
    parameters.dryLevel = clampUnit(loadRelaxed(reverb.reverbDry.value));
    parameters.width = clampUnit(loadRelaxed(reverb.reverbWidth.value));
    parameters.freezeMode = 0.0f;
    masterReverb.setParameters(parameters);
}

void Instrument::switchChorus(bool on)
{
    storeRelaxed(chorus.chorusOn, on ? 1 : 0);
    if (!on)
        chorusClearRequested.store(true, std::memory_order_release);
    updateChorusParameters();
}

void Instrument::switchReverb(bool on)
{
    storeRelaxed(reverb.reverbOn, on ? 1 : 0);
    if (!on)
        reverbResetRequested.store(true, std::memory_order_release);
    updateReverbParameters();
}

void Instrument::applyPendingEffectRequests()
{
    if (chorusClearRequested.exchange(false, std::memory_order_acquire))
        prepareChorus();

    if (reverbResetRequested.exchange(false, std::memory_order_acquire))
        masterReverb.reset();
    if (reverbParametersChanged.exchange(false, std::memory_order_acquire))
        applyReverbParameters();
}

} // namespace talvane
