/*
 * Turns a key into a frequency, steps the oscillators and renders one sample of a channel. The
 * free functions hold the pitch and waveform laws and keep no state; the Instrument methods feed
 * them the current settings and keep a phase per slot and key. renderChannel picks noise, a double
 * VCO or a single oscillator as the source, then passes it through the channel's filter and
 * amplifier.
 */
#include "engine/Oscillators.h"
#include "engine/BandLimitedWaveforms.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvane
{

float oscillatorFrequencyHz(int key, int32_t footage, float generalPitch)
{
    // Key 81 lies 12 semitones below key 93, so it gives 220 Hz here and 440 Hz once footage 3
    // doubles it.
    float base = std::pow(2.0f, static_cast<float>((key - 24) - 69) / 12.0f) * 440.0f;
    base *= footageMultipliers[std::clamp(footage, 0, 3)];
    const float gp = clampUnit(generalPitch);
    return std::pow(2.0f, (gp - 0.5f) * 2.0f * 2.0f / 12.0f) * base;
}

float pitchModulationFactor(float depth, float modulation)
{
    return std::pow(2.0f, clampUnit(depth) * modulation / 12.0f);
}

float doubleVcoIntervalFactor(float interval)
{
    // At interval 1 the exponent is 7/12, a factor of about 1.498.
    return std::pow(2.0f, (clampUnit(interval) - 0.5f) * 2.0f * 7.0f / 12.0f);
}

std::pair<float, float> doubleVcoMixWeights(float mix)
{
    const float theta = clampUnit(mix) * 1.5707964f;
    // The squares of the weights add up to 1; at mix 0.5 both are about 0.707.
    return {std::cos(theta), std::sin(theta)};
}

double pulseFallPhase(float high)
{
    const float below = std::nextafter(high, -INFINITY);
    // Neighbouring floats have a midpoint that a double holds exactly. For high = 0.5 the float
    // below is 0.5 - 2^-25 and the midpoint 0.5 - 2^-26.
    return (static_cast<double>(below) + static_cast<double>(high)) * 0.5;
}

bool pulseHighOnFallPhase(float high)
{
    uint32_t bits;
    const float below = std::nextafter(high, -INFINITY);
    std::memcpy(&bits, &below, sizeof bits);
    // A phase on the midpoint rounds to the neighbour whose last mantissa bit is 0. Below 0.5 that
    // bit is 1, so the tie rounds up to 0.5 and the pulse is already low there.
    return (bits & 1u) == 0;
}

float waveformValue(int32_t waveform, double phase, float pulseWidth)
{
    switch (waveform)
    {
        case waveformPulse:
            return (pulseHighFraction(pulseWidth) > static_cast<float>(phase)) ? 1.0f : -1.0f;
        case waveformSquare:
            return phase < 0.5 ? 1.0f : -1.0f;
        case waveformSawtooth:
            return static_cast<float>(1.0 - 2.0 * phase);
        case waveformTriangle:
        {
            // Rises from -1 at phase 0 to 1 at 0.5, then falls back; both halves give 1 at 0.5, so
            // there is no jump.
            const double t = 4.0 * phase;
            return static_cast<float>(phase < 0.5 ? t - 1.0 : 3.0 - t);
        }
        default:
            return 0.0f;
    }
}

double advancePhase(double phase, float frequencyHz, double sampleRate)
{
    phase += static_cast<double>(frequencyHz) / sampleRate;
    // Taking off the floor rather than 1 also wraps a step of several cycles, as when the
    // frequency exceeds the sample rate.
    if (phase >= 1.0)
        phase -= std::floor(phase);
    // A phase stays a number in 0..1 whatever it was given.
    return phase >= 0.0 && phase < 1.0 ? phase : 0.0;
}

float Instrument::oscillatorFrequency(int key, int32_t footage) const
{
    return oscillatorFrequencyHz(key, footage, loadRelaxed(generalPitch.value));
}

float Instrument::oscillatorStep(int slot, int key, float frequencyHz)
{
    // An index out of range gives silence and moves no phase.
    if (slot < 0 || slot >= numOscillatorSlots || key < 0 || key >= numKeys)
        return 0.0f;
    double& phase = oscPhase[slot][key];
    const int32_t waveform = loadRelaxed(oscillators[slot].waveform);
    const float width = loadRelaxed(pulseWidth[slot].value);
    // The band-limited form also needs the phase step in cycles per sample; the naive one depends
    // on the phase alone.
    const float y = blockOscillatorMode == OscillatorMode::bandLimited
                        ? bandlimit::bandLimitedWaveformValue(
                              waveform, phase, static_cast<double>(frequencyHz) * (1.0 / sampleRate), width)
                        : waveformValue(waveform, phase, width);
    // Stepped only after y is drawn, so a phase of 0 sounds its first sample at 0.
    phase = advancePhase(phase, frequencyHz, sampleRate);
    return y;
}

float Instrument::slotFrequency(int slot, int key)
{
    return oscillatorFrequencyHz(key, loadRelaxed(oscillators[slot].footage),
                                 loadRelaxed(generalPitch.value));
}

float Instrument::slotPitchFactor(int slot, float mod)
{
    return pitchModulationFactor(loadRelaxed(pitchModDepth[slot].value), mod);
}

float Instrument::standardVco(int slot, int key, float mod)
{
    float f = slotFrequency(slot, key);
    if (loadRelaxed(oscillators[slot].pitchModOn) != 0)
        f *= slotPitchFactor(slot, mod);
    return oscillatorStep(slot, key, f);
}

float Instrument::doubleVcoSample(int side, int slotA, int slotB, int key, float mod)
{
    // side indexes the knobs before glideStep checks it, so it must already be valid here.
    const DoubleVcoKnobs& knobs = doubleVco[side];
    const auto [wa, wb] = doubleVcoMixWeights(loadRelaxed(knobs.mix.value));

    float fa = slotFrequency(slotA, key);
    float fb = slotFrequency(slotB, key);
    fb *= doubleVcoIntervalFactor(loadRelaxed(knobs.interval.value));
    if (loadRelaxed(oscillators[slotA].pitchModOn) != 0)
        fa *= slotPitchFactor(slotA, mod);
    if (loadRelaxed(oscillators[slotB].pitchModOn) != 0)
        fb *= slotPitchFactor(slotB, mod);

    // Interval and pitch modulation are already in the targets, so the glide smooths them along
    // with key changes.
    const float ga = glideStep(side, slotA, fa);
    const float gb = glideStep(side, slotB, fb);
    const float ya = oscillatorStep(slotA, key, ga);
    const float yb = oscillatorStep(slotB, key, gb);
    // Dividing by the sum of the weights keeps the level: at mix 0.5 two samples of 1 give 1, not
    // 1.414.
    return (yb * wb + ya * wa) * (1.0f / std::max(wb + wa, 0.001f));
}

float Instrument::renderChannel(int channel, int note, uint8_t gate, float modL, float modR)
{
    // A disabled channel returns before any source runs, so its oscillator phases and glide stay
    // where they were.
    if (channel < 0 || channel >= numChannels || note < 0 || note >= numKeys || !channelEnabled(channel))
        return 0.0f;

    const bool left = isLeftChannel(channel);
    const float mod = left ? modL : modR;
    // Only note has been range-checked; oscillatorStep checks the shifted key again.
    const int key = shiftedKey(note, left);
    const ChannelLayout& layout = channelLayouts[channel];

    // On channels 0 and 7 routed noise replaces the oscillators, whose phases stand still
    // meanwhile.
    float x;
    if (channel == 0 && loadRelaxed(noiseRouting.noiseToLeftVco4) != 0)
        x = vco4NoiseSample(0);
    else if (channel == 7 && loadRelaxed(noiseRouting.noiseToRightVco4) != 0)
        x = vco4NoiseSample(1);
    else if (layout.doubleVcoSide >= 0)
        x = doubleVcoSample(layout.doubleVcoSide, layout.firstSlot, layout.secondSlot, key, mod);
    else
        x = standardVco(layout.firstSlot, key, mod);

    const float y = filterChannel(channel, x, key, gate, mod);
    return ampChannel(channel, y, key, gate, mod);
}

const char* oscillatorModeName(OscillatorMode mode)
{
    return mode == OscillatorMode::bandLimited ? "band-limited" : "naive";
}

bool parseOscillatorModeName(std::string_view text, OscillatorMode& mode)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    const auto is = [text](std::string_view name)
    {
        // The sizes are compared first because std::equal is given no end for name. Only text is
        // lowered, so the names passed in must be lower case: " Naive " is trimmed and matches
        // "naive".
        return text.size() == name.size() &&
               std::equal(text.begin(), text.end(), name.begin(),
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    };
    if (is("naive"))
        mode = OscillatorMode::naive;
    else if (is("band-limited"))
        mode = OscillatorMode::bandLimited;
    else
        return false;
    return true;
}

} // namespace talvane
