#pragma once
// Oscillator maths: the frequency law and the naive waveforms. Free functions,
// all in the precision the instrument has always used (single for the pitch
// law and the pulse comparison, double for the phase).

#include <cstdint>
#include <string_view>
#include <utility>

namespace talvane
{

enum Waveform : int32_t
{
    waveformPulse = 0,
    waveformSquare = 1,
    waveformSawtooth = 2,
    waveformTriangle = 3
};

// How the oscillators draw their waveforms: the naive waveforms every stored
// sound was made with, or the same waveforms with their steps and corners
// band-limited. A setting of the instrument, not of a sound: the bank keeps none.
enum class OscillatorMode : uint8_t
{
    naive = 0,
    bandLimited = 1
};

// "naive" or "band-limited", as the command lines and the settings file spell them.
const char* oscillatorModeName(OscillatorMode mode);
// The mode a name gives (surrounding spaces and case ignored); false for
// anything else, and mode is left as it was.
bool parseOscillatorModeName(std::string_view text, OscillatorMode& mode);

// Multipliers of the four footages 32', 16', 8', 4'.
constexpr float footageMultipliers[4] = {0.25f, 0.5f, 1.0f, 2.0f};

// Frequency in Hz of a key: key 93 is 440 Hz at footage 2 (x1), so MIDI key 69
// sounds 110 Hz. Footage is clamped to 0..3; generalPitch (clamped 0..1) tunes
// by +-2 semitones, 0.5 neutral.
float oscillatorFrequencyHz(int key, int32_t footage, float generalPitch);

// Pitch bend by the modulator: up to +-1 semitone at depth 1, modulation -1..+1.
float pitchModulationFactor(float depth, float modulation);

// Second oscillator of a double VCO: -7..+7 semitones, 0 at interval 0.5.
float doubleVcoIntervalFactor(float interval);

// The crossfade of a double VCO: cos and sin of mix (clamped) x pi/2, the
// weights of the first and the second oscillator.
std::pair<float, float> doubleVcoMixWeights(float mix);

// The share of the cycle a pulse of this width is high (width used unclamped).
inline float pulseHighFraction(float pulseWidth)
{
    return pulseWidth * 0.96f + 0.02f;
}

// The phase where the naive pulse falls: float(p) < high exactly when p lies
// below this midpoint between high and the float below it, or on it when
// that float is even (pulseHighOnFallPhase).
double pulseFallPhase(float high);
bool pulseHighOnFallPhase(float high);

// Naive waveform value at phase 0 <= p < 1; silent (0) for an unknown waveform.
// The pulse width is used unclamped: 0..1 gives a 2 %..98 % duty cycle.
float waveformValue(int32_t waveform, double phase, float pulseWidth);

// Advances a phase by one sample of frequencyHz, wrapping into 0..1.
double advancePhase(double phase, float frequencyHz, double sampleRate);

} // namespace talvane
