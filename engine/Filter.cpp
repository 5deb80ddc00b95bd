/*
 * Filters a channel one sample at a time. The knob, key, envelope and modulator laws give factors
 * that filterChannel multiplies into one cutoff in Hz, which svfStep then uses. Integrators and
 * envelope persist in filterStates, so a channel's samples must arrive in order.
 */
#include "engine/FilterLaws.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

float filterBaseCutoffHz(float cutoffKnob)
{
    return 30.0f * std::pow(600.0f, cutoffKnob);
}

float keyTrackFactor(int key)
{
    // Dividing by 24 doubles the cutoff every two octaves: key 84 gives 2, key 36 gives 0.5.
    return std::pow(2.0f, static_cast<float>(key - 60) / 24.0f);
}

float envelopeCutoffFactor(float envelopeAmount, float envelopeLevel)
{
    // Amount 0.75 at level 1 gives 2.5 octaves, a factor of about 5.7.
    return std::pow(2.0f, (envelopeAmount - 0.5f) * 2.0f * envelopeLevel * 5.0f);
}

float modulationCutoffFactor(float depth, float modulation)
{
    return std::pow(2.0f, depth * modulation * 4.0f);
}

float limitCutoffHz(float cutoffHz, double sampleRate)
{
    if (!(cutoffHz >= 20.0f)) // NaN included
        return 20.0f;
    // At 44100 Hz the ceiling is 17640 Hz, which keeps the tangent in filterChannel well below its
    // pole at half the rate.
    return std::min(cutoffHz, 0.4f * static_cast<float>(sampleRate));
}

float filterQ(float resonanceKnob)
{
    return std::clamp(28.0f * std::pow(resonanceKnob, 2.4f) + 0.5f, 0.5f, 30.0f);
}

SvfOutputs svfStep(float x, float g, float k, float& ic1, float& ic2)
{
    const float a1 = 1.0f / ((g + k) * g + 1.0f);
    const float a2 = a1 * g;
    const float a3 = a2 * g;
    const float d = x - ic2;
    const float bp = a1 * ic1 + a2 * d;
    const float lp = ic2 + a2 * ic1 + a3 * d;
    // Both outputs must be computed from the old integrator values before either is overwritten.
    ic1 = 2.0f * bp - ic1;
    ic2 = 2.0f * lp - ic2;
    return {bp, lp};
}

void Instrument::resetFilterState(int channel)
{
    filterStates[channel] = FilterState{};
}

float Instrument::filterEnvelopeStep(int channel, uint8_t gate)
{
    const AdsrSettings settings = envelopeSettingsOf(filterEnvelopeSettings, filterKnobs[channel]);
    return adsrStep(filterStates[channel].envelope, gate, settings, static_cast<float>(sampleRate));
}

float Instrument::filterChannel(int channel, float x, int key, uint8_t gate, float mod)
{
    if (channel < 0 || channel >= numChannels)
        return x;

    FilterState& state = filterStates[channel];
    const FilterSwitches& switches = filterSwitches[channel];
    const FilterKnobs& knobs = filterKnobs[channel];

    // A new key restarts the envelope's attack, even with the gate held.
    if (key != state.envelope.lastKey)
    {
        state.envelope.lastKey = key;
        state.envelope.lastGate = 0;
    }
    if (!std::isfinite(state.ic2) || !std::isfinite(state.ic1) || !std::isfinite(state.envelope.level))
        resetFilterState(channel);

    const bool envelopeOn = loadRelaxed(switches.envelopeOn) != 0;
    // Without its envelope the filter's envelope state just follows the gate.
    auto followGate = [&state, gate]
    {
        // Tracking the gate here means switching the envelope on mid-note continues from full
        // level instead of seeing a new press.
        state.envelope.lastGate = gate;
        state.envelope.stage = gate != 0 ? stageDecaySustain : stageIdle;
        state.envelope.level = gate != 0 ? 1.0f : 0.0f;
    };

    // Values above low-pass count as low-pass, and zero or negative ones as bypass.
    const int32_t mode = std::min(loadRelaxed(filterMode[channel]), int32_t{filterLowPass});
    if (mode <= filterBypass)
    {
        if (envelopeOn)
            filterEnvelopeStep(channel, gate); // keeps time, not applied
        else
            followGate();
        return x;
    }

    float fc = filterBaseCutoffHz(clampUnit(loadRelaxed(knobs.cutoff.value)));
    // An empty slot has key -1, which must not shift the cutoff.
    if (loadRelaxed(switches.keyTrack) != 0 && key >= 0)
        fc *= keyTrackFactor(key);
    if (envelopeOn)
    {
        const float e = filterEnvelopeStep(channel, gate);
        fc *= envelopeCutoffFactor(clampUnit(loadRelaxed(knobs.envelopeAmount.value)), e);
    }
    else
    {
        followGate();
    }
    if (loadRelaxed(switches.modulationOn) != 0)
        fc *= modulationCutoffFactor(clampUnit(loadRelaxed(knobs.modulationDepth.value)), mod);
    fc = limitCutoffHz(fc, sampleRate);

    const float k = 1.0f / filterQ(clampUnit(loadRelaxed(knobs.resonance.value)));
    const float g = std::tan(fc * 3.1415927f / static_cast<float>(sampleRate));
    const SvfOutputs svf = svfStep(x, g, k, state.ic1, state.ic2);

    // The input equals high-pass plus k times band-pass plus low-pass, so the high-pass is what
    // remains.
    const float out = mode == filterHighPass ? x - k * svf.bandPass - svf.lowPass : svf.lowPass;
    // This test precedes the clamp because a NaN would pass through it and stay in the
    // integrators.
    if (!std::isfinite(out))
    {
        resetFilterState(channel);
        return 0.0f;
    }
    // Only the output is limited; the integrators keep their unclamped resonance peaks.
    return std::clamp(out, -1.0f, 1.0f);
}

} // namespace talvane
