/*
 * Resets the live sound parameters by assigning freshly built records, so most defaults come from
 * the member initializers in SoundParameters.h, and stored panel rectangles and popup flags are
 * cleared along with the sound.
 */
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>

namespace talvane
{

void Instrument::setDefaultParameters()
{
    // The state of a freshly started instrument before any memory is recalled.
    for (auto& oscillator : oscillators)
        oscillator = OscillatorSettings{};
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
    {
        pulseWidth[slot] = KnobState{};
        pitchModDepth[slot] = KnobState{};
    }
    for (int channel = 0; channel < numChannels; ++channel)
    {
        filterSwitches[channel] = FilterSwitches{};
        filterKnobs[channel] = FilterKnobs{};
        filterMode[channel] = filterBypass;
        ampSwitches[channel] = AmpSwitches{};
        // Volume becomes 0.5, above the 0.002 switch-on threshold, for a gain of 0.5^1.6, about
        // 0.33.
        ampKnobs[channel] = AmpKnobs{};
    }
    for (int side = 0; side < numSides; ++side)
    {
        modulatorRate[side] = KnobState{};
        modulatorWave[side] = 0;
        glideOn[side] = 0;
        glideSwitchBounds[side] = PanelRect{};
        // The interval knob's 0.5 is its centre, so the second oscillator starts without detune.
        doubleVco[side] = DoubleVcoKnobs{};
        keyboardHalves[side] = KeyboardHalf{};
    }
    glideSpare[0] = glideSpare[1] = 0;
    modulatorSectionBounds = PanelRect{};
    generalPitch = KnobState{};
    noiseType = 1;
    noiseLevel = KnobState{};
    generalPitchSectionBounds = PanelRect{};
    noiseRouting = NoiseRoutingBlock{};
    keyOctaves = KeyOctaveBlock{};
    // Switched off but preset: rate 0.28 maps to 0.28 x 4.95 + 0.05 = 1.436 Hz.
    chorus = ChorusBlock{};
    reverb = ReverbBlock{};
}

} // namespace talvane
