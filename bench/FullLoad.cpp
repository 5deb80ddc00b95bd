/*
 * Puts an instrument into one fixed, costly playing state for timing. It prepares the engine
 * first, then sets switches and knobs, and starts the rhythm and the keys last. The keys are not
 * released here, so they stay held while the caller renders. Modulator wave, voice path and
 * oscillator mode are left to the caller.
 */
#include "FullLoad.h"
#include "engine/Instrument.h"

namespace talvane
{

void setUpFullLoad(Instrument& instrument)
{
    instrument.prepareToPlay(benchBlock, benchRate);
    for (int side = 0; side < numSides; ++side)
    {
        instrument.keyboardHalves[side].sameNoteAll = 0; // POLYTIMBRE: eight keys on eight channels
        instrument.glideOn[side] = 1;
        instrument.doubleVco[side].glideTime.value = 1.0f;
        instrument.modulatorRate[side].value = 0.6f;
    }
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
    {
        // Cycles through waveforms 0 to 3 so the load mixes them: slot 5 gets 5 % 4 = 1.
        instrument.oscillators[slot].waveform = slot % 4;
        instrument.oscillators[slot].pitchModOn = 1;
    }
    for (int channel = 0; channel < numChannels; ++channel)
    {
        instrument.filterMode[channel] = filterLowPass;
        instrument.filterSwitches[channel].envelopeOn = 1;
        instrument.filterSwitches[channel].keyTrack = 1;
        instrument.filterSwitches[channel].modulationOn = 1;
        instrument.ampSwitches[channel].envelopeOn = 1;
        instrument.ampSwitches[channel].modulationOn = 1;
        // Well above the 0.002 at which ampChannel returns silence early.
        instrument.ampKnobs[channel].volume.value = 0.7f;
    }
    instrument.noiseType = 0;
    instrument.noiseLevel.value = 1.0f;
    instrument.noiseRouting.noiseRouteNormal = 1;
    instrument.switchChorus(true);
    instrument.switchReverb(true);
    for (int drum = 0; drum < numDrums; ++drum)
        instrument.setInstrumentSwitch(drum, true);
    instrument.rhythmTempo.value = 1.0f;
    instrument.selectRhythmStyle(6);
    instrument.startRhythm();
    for (const int key : {48, 52, 55, 60, 79, 84, 88, 91})
        instrument.setKeyState(key, 1);
}

} // namespace talvane
