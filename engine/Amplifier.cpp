/*
 * Shapes one channel's sample by envelope, modulation and volume, one call per sample. ampChannel
 * and ampEnvelopeStep share the channel's entry in ampStates, so a second call for the same sample
 * would advance the envelope twice. A volume near zero or a non-finite result puts that entry back
 * to its defaults.
 */
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

void Instrument::resetAmpState(int channel)
{
    ampStates[channel] = EnvelopeState{};
}

float Instrument::ampEnvelopeStep(int channel, uint8_t gate)
{
    const AdsrSettings settings = envelopeSettingsOf(ampEnvelopeSettings, ampKnobs[channel]);
    return adsrStep(ampStates[channel], gate, settings, static_cast<float>(sampleRate));
}

float Instrument::ampChannel(int channel, float x, int key, uint8_t gate, float mod)
{
    if (channel < 0 || channel >= numChannels)
        return x;

    const AmpKnobs& knobs = ampKnobs[channel];
    EnvelopeState& state = ampStates[channel];

    const float volume = clampUnit(loadRelaxed(knobs.volume.value));
    if (volume <= 0.002f)
    {
        resetAmpState(channel);
        return 0.0f;
    }

    // A new key restarts the envelope's attack from its current level, even
    // while the gate stays on.
    if (key != state.lastKey)
    {
        state.lastKey = key;
        state.lastGate = 0;
    }
    if (!std::isfinite(state.level))
        resetAmpState(channel);

    const float volumeGain = ampVolumeGain(volume);

    float level;
    if (loadRelaxed(ampSwitches[channel].envelopeOn) != 0)
    {
        const float amount = clampUnit(loadRelaxed(knobs.envelopeAmount.value));
        // Amount 0 still leaves 15 % of the envelope and amount 1 all of it; 0.5 gives a factor of
        // 0.575.
        level = ampEnvelopeStep(channel, gate) * (amount * 0.85f + 0.15f);
    }
    else
    {
        // Gate mode: a released key stops at once, with no tail.
        level = gate != 0 ? 1.0f : 0.0f;
        // The state follows the gate here too, so switching the envelope on during a held note
        // finds it at full level in decay-sustain, not at the start of an attack.
        state.lastGate = gate;
        state.stage = gate != 0 ? stageDecaySustain : stageIdle;
        state.level = level;
    }

    if (loadRelaxed(ampSwitches[channel].modulationOn) != 0)
    {
        const float depth = clampUnit(loadRelaxed(knobs.modulationDepth.value));
        // For mod from -1 to 1 this can only lower the level: depth 0.5 with mod -1 halves it,
        // with mod 1 leaves it unchanged.
        level *= (mod * 0.5f + 0.5f) * depth + (1.0f - depth);
    }

    const float out = ((level * x) * volumeGain) * 0.32f;
    if (!std::isfinite(out))
    {
        resetAmpState(channel);
        return 0.0f;
    }
    return std::clamp(out, -1.0f, 1.0f);
}

} // namespace talvane
