/*
 * Builds empty records and moves panel settings between the live instrument and the ten stored
 * slots. Storing goes through captureMemory, recalling through applyMemory, and both set
 * currentMemory and clear currentMemoryEdited, so these two tell which slot the panel came from
 * and whether it has changed since. noteLivePanelChange raises the second flag by capturing the
 * panel again and comparing it with the current slot.
 */
#include "memories/MemorySlot.h"
#include "engine/Instrument.h"
#include "memories/MemoryFields.h"
#include "memories/RelaxedCopy.h"

#include <algorithm>
#include <cstring>

namespace talvane
{

MemorySlot emptyMemorySlot()
{
    MemorySlot slot;
    // Clears the padding and the panel rectangles too, so two empty records hold the same bytes.
    // Whatever is not set below stays 0, which leaves used, chorusOn and reverbOn off.
    std::memset(static_cast<void*>(&slot), 0, sizeof slot);

    auto halfKnob = [](KnobState& knob) { knob.value = 0.5f; };
    for (int s = 0; s < numOscillatorSlots; ++s)
    {
        halfKnob(slot.pulseWidth[s]);
        halfKnob(slot.pitchModDepth[s]);
    }
    for (int channel = 0; channel < numChannels; ++channel)
    {
        FilterKnobs& f = slot.filterKnobs[channel];
        for (KnobState* knob : {&f.cutoff, &f.resonance, &f.attack, &f.decay, &f.sustain, &f.release,
                                &f.envelopeAmount, &f.modulationDepth})
            halfKnob(*knob);
        AmpKnobs& a = slot.ampKnobs[channel];
        for (KnobState* knob :
             {&a.attack, &a.decay, &a.sustain, &a.release, &a.volume, &a.envelopeAmount, &a.modulationDepth})
            halfKnob(*knob);
    }
    halfKnob(slot.modulatorRate[0]);
    halfKnob(slot.modulatorRate[1]);
    halfKnob(slot.rhythmVolume);
    halfKnob(slot.rhythmTempo);
    slot.patternLength = maxRhythmSteps;
    slot.noiseType = 1;
    halfKnob(slot.noiseLevel);
    slot.noiseRouting.noiseRouteNormal = 1;

    slot.chorus.chorusRate.value = 0.28f;
    slot.chorus.chorusDepth.value = 0.45f;
    slot.chorus.chorusDelay.value = 0.35f;
    slot.chorus.chorusFeedback.value = 0.18f;
    slot.chorus.chorusMix.value = 0.32f;

    slot.reverb.reverbRoom.value = 0.35f;
    slot.reverb.reverbDamp.value = 0.45f;
    slot.reverb.reverbWet.value = 0.18f;
    slot.reverb.reverbDry.value = 0.82f;
    slot.reverb.reverbWidth.value = 0.75f;
    return slot;
}

MemoryBank emptyMemoryBank()
{
    MemoryBank bank;
    bank.fill(emptyMemorySlot());
    return bank;
}

// Fills the record from the live panel. The memset has to come first, because the field copies
// below skip the padding and used and would leave there whatever the caller's memory held. used
// therefore comes out as 0.
void Instrument::captureMemory(MemorySlot& record) const
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);

    relaxedCopy(record.oscillators, oscillators);
    relaxedCopy(record.pulseWidth, pulseWidth);
    relaxedCopy(record.pitchModDepth, pitchModDepth);
    relaxedCopy(record.filterSwitches, filterSwitches);
    relaxedCopy(record.filterKnobs, filterKnobs);
    relaxedCopy(record.filterMode, filterMode);
    relaxedCopy(record.modulatorRate, modulatorRate);
    relaxedCopy(record.modulatorWave, modulatorWave);
    relaxedCopy(record.modulatorSectionBounds, modulatorSectionBounds);
    relaxedCopy(record.ampSwitches, ampSwitches);
    relaxedCopy(record.ampKnobs, ampKnobs);

    relaxedCopy(record.rhythmVolume, rhythmVolume);
    relaxedCopy(record.rhythmTempo, rhythmTempo);
    relaxedCopy(record.tempoLamp, tempoLamp);
    relaxedCopy(record.instrumentSwitch, instrumentSwitch);
    relaxedCopy(record.rhythmKnobsSectionBounds, rhythmKnobsSectionBounds);
    relaxedCopy(record.keyboardHalves, keyboardHalves);
    relaxedCopy(record.rhythmRunning, rhythmRunning);
    relaxedCopy(record.rhythmSync, rhythmSync);
    relaxedCopy(record.rhythmStyle, rhythmStyle);
    relaxedCopy(record.rhythmSectionBounds, rhythmSectionBounds);
    // Cells and length come from one grid object, so they belong together; read as separate live
    // fields they could pair a new pattern with an old length.
    const RhythmGrid grid = liveRhythmGrid();
    std::memcpy(record.rhythmPattern, grid.cells, sizeof record.rhythmPattern);
    record.patternLength = grid.patternLength;
    relaxedCopy(record.rhythmStep, rhythmStep);
    relaxedCopy(record.sequenceStarted, sequenceStarted);

    relaxedCopy(record.glideOn, glideOn);
    relaxedCopy(record.doubleVco, doubleVco);
    relaxedCopy(record.generalPitch, generalPitch);
    relaxedCopy(record.noiseType, noiseType);
    relaxedCopy(record.noiseLevel, noiseLevel);
    relaxedCopy(record.generalPitchSectionBounds, generalPitchSectionBounds);
    relaxedCopy(record.noiseRouting, noiseRouting);
    relaxedCopy(record.keyOctaves, keyOctaves);
    relaxedCopy(record.chorus, chorus);
    relaxedCopy(record.reverb, reverb);
}

// Writes a record into the live panel and leaves the record itself unchanged. Values that need
// limiting or resetting are altered in a local copy first, so a stored octave of 5 reaches the
// live field as 3 and is not seen there as 5 even briefly. sequenceStarted is not applied.
void Instrument::applyMemory(const MemorySlot& record)
{
    allNotesOff();

    relaxedCopy(oscillators, record.oscillators);
    relaxedCopy(pulseWidth, record.pulseWidth);
    relaxedCopy(pitchModDepth, record.pitchModDepth);
    relaxedCopy(filterSwitches, record.filterSwitches);
    relaxedCopy(filterKnobs, record.filterKnobs);
    relaxedCopy(filterMode, record.filterMode);
    relaxedCopy(modulatorRate, record.modulatorRate);
    relaxedCopy(modulatorWave, record.modulatorWave);
    relaxedCopy(modulatorSectionBounds, record.modulatorSectionBounds);
    relaxedCopy(ampSwitches, record.ampSwitches);
    relaxedCopy(ampKnobs, record.ampKnobs);

    relaxedCopy(rhythmVolume, record.rhythmVolume);
    relaxedCopy(rhythmTempo, record.rhythmTempo);
    relaxedCopy(instrumentSwitch, record.instrumentSwitch);
    relaxedCopy(rhythmKnobsSectionBounds, record.rhythmKnobsSectionBounds);
    relaxedCopy(keyboardHalves, record.keyboardHalves);
    relaxedCopy(rhythmSync, record.rhythmSync);
    relaxedCopy(rhythmStyle, record.rhythmStyle);
    relaxedCopy(rhythmSectionBounds, record.rhythmSectionBounds);

    // The grid reaches the audio thread as a whole; the clock takes the
    // recalled running state, step and lamp with it and restarts the bar.
    const int32_t length = std::clamp(record.patternLength, 1, maxRhythmSteps);
    // A stored length of 0 becomes 1 and one of 40 becomes 16, so the clock gets neither an empty
    // bar nor steps beyond the pattern's 16 columns.
    installRhythmGrid(record.rhythmPattern, length);
    recallRhythmTransport(record.rhythmRunning, record.rhythmStep, record.tempoLamp);

    relaxedCopy(glideOn, record.glideOn);
    relaxedCopy(doubleVco, record.doubleVco);
    relaxedCopy(generalPitch, record.generalPitch);
    relaxedCopy(noiseType, record.noiseType);
    relaxedCopy(noiseLevel, record.noiseLevel);
    relaxedCopy(generalPitchSectionBounds, record.generalPitchSectionBounds);

    // Every popup closes; the key octaves are limited to three octaves either way.
    NoiseRoutingBlock routing = record.noiseRouting;
    routing.popupOpen = 0;
    relaxedCopy(noiseRouting, routing);
    KeyOctaveBlock octaves = record.keyOctaves;
    octaves.popupOpen = 0;
    for (int32_t& octave : octaves.keyOctave)
        octave = std::clamp(octave, -3, 3);
    relaxedCopy(keyOctaves, octaves);
    ChorusBlock chorusSettings = record.chorus;
    chorusSettings.popupOpen = 0;
    relaxedCopy(chorus, chorusSettings);
    // Takes no argument, so the live chorus block has to be written before this call; the reverb
    // below keeps the same order.
    updateChorusParameters();
    ReverbBlock reverbSettings = record.reverb;
    reverbSettings.popupOpen = 0;
    relaxedCopy(reverb, reverbSettings);
    updateReverbParameters();

    repaintRequested.exchange(1);
}

void Instrument::storeMemory(int slot)
{
    if (slot < 0 || slot >= numMemories)
        return;
    MemorySlot& record = memorySlots[static_cast<size_t>(slot)];
    captureMemory(record);
    // Must follow captureMemory, which zeroes this flag; recallMemory refuses a slot where it is
    // 0.
    record.used = 1;
    // A stored memory never opens a popup when recalled.
    record.noiseRouting.popupOpen = 0;
    record.keyOctaves.popupOpen = 0;
    record.chorus.popupOpen = 0;
    slotBlink[slot] = 90;
    // One bit for each slot: storing slot 3 adds the value 8 and leaves the bits of other slots as
    // they were. The save comes after this, when the record is complete.
    unsavedMemories |= 1u << slot;
    currentMemory = slot;
    currentMemoryEdited = false;
    saveChangedMemories(true);
}

void Instrument::recallMemory(int slot)
{
    // The range tests stand first, so a bad index never reaches the array. An empty slot leaves
    // the panel and currentMemory alone.
    if (slot < 0 || slot >= numMemories || memorySlots[static_cast<size_t>(slot)].used == 0)
        return;
    applyMemory(memorySlots[static_cast<size_t>(slot)]);
    currentMemory = slot;
    currentMemoryEdited = false;
}

// Returns true only on the call that first finds a difference. After a recall, turning a cutoff
// from 0.5 to 0.6 gives true once and then false, because the flag is already set; turning the
// knob back does not clear it here.
bool Instrument::noteLivePanelChange()
{
    if (currentMemory < 0 || currentMemory >= numMemories || currentMemoryEdited)
        return false;
    MemorySlot live;
    captureMemory(live);
    // The captured record has used at 0 while a stored one has 1; the comparison still works
    // because sameSound leaves that flag out.
    if (sameSound(live, memorySlots[static_cast<size_t>(currentMemory)]))
        return false;
    currentMemoryEdited = true;
    repaintRequested.exchange(1);
    return true;
}

} // namespace talvane
