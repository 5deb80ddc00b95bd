/*
 * Fixes the layout of a stored panel setting down to the byte and turns an accidental change of it
 * into a compile error. MemorySlot is the record and MemoryBank ten of them in a row; the
 * static_asserts pin the offset of each member and of many fields inside the element records,
 * whose types come from the included headers. Adding, resizing or reordering a member moves what
 * follows it and so changes the file format.
 */
#pragma once
// One memory: a complete panel setting as a 5228-byte record. The ten records
// lie contiguously and are the payload of the bank file exactly as they lie in
// memory, so every offset below is part of the file format (little-endian,
// int32 two's complement, IEEE-754 single floats, one-byte flags 0 or 1).
// Padding carries nothing: a writer writes 0 there, a reader ignores it.

#include "engine/SoundParameters.h"
#include "rhythm/RhythmPatterns.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace talvane
{

// No bytes are swapped on the way to or from the file. A patternLength of 16 lies there as 10 00
// 00 00, which a big-endian machine would read as 268435456.
static_assert(std::endian::native == std::endian::little,
              "the bank file is the in-memory image of the records");

// Slot numbers run from 0 to 9. storeMemory keeps one bit per slot in a mask built from 1u, so the
// count must not exceed the bits of an unsigned int.
constexpr int numMemories = 10;

// Gives its members no starting values of its own, so begin with emptyMemorySlot or captureMemory,
// which both clear the whole record before filling it.
struct MemorySlot
{
    uint8_t used; // nonzero: holds a stored setting
    // Takes bytes 1 to 3, so that the four-byte fields that follow start at a multiple of 4. Being
    // a named member, it can be checked and addressed like the rest.
    uint8_t padding0[3];
    OscillatorSettings oscillators[numOscillatorSlots];
    KnobState pulseWidth[numOscillatorSlots];
    KnobState pitchModDepth[numOscillatorSlots];
    FilterSwitches filterSwitches[numChannels];
    FilterKnobs filterKnobs[numChannels];
    int32_t filterMode[numChannels];
    KnobState modulatorRate[numSides];
    int32_t modulatorWave[numSides];
    PanelRect modulatorSectionBounds;
    AmpSwitches ampSwitches[numChannels];
    AmpKnobs ampKnobs[numChannels];
    KnobState rhythmVolume;
    KnobState rhythmTempo;
    uint8_t tempoLamp;
    uint8_t padding1[3];
    int32_t instrumentSwitch[numDrums];
    PanelRect rhythmKnobsSectionBounds;
    KeyboardHalf keyboardHalves[numSides];
    uint8_t rhythmRunning;
    uint8_t rhythmSync;
    uint8_t padding2[2];
    int32_t rhythmStyle;
    PanelRect rhythmSectionBounds;
    // Step s of drum d lies at 3736 + 4 x (16 x d + s), so drum 2, step 5 is at byte 3884. The 8 x
    // 16 cells fill 512 bytes, up to patternLength at 4248.
    int32_t rhythmPattern[numDrums][maxRhythmSteps]; // instrument-major, 1 = struck
    // Applied as a value from 1 to 16, whatever the record holds.
    int32_t patternLength;
    int32_t rhythmStep;
    uint8_t sequenceStarted; // as it stood when stored; never restored
    uint8_t padding3[3];
    uint8_t glideOn[numSides];
    uint8_t padding4[2];
    DoubleVcoKnobs doubleVco[numSides];
    KnobState generalPitch;
    int32_t noiseType;
    KnobState noiseLevel;
    PanelRect generalPitchSectionBounds;
    // This block and the three after it each carry a popupOpen flag, which applyMemory clears in a
    // copy before the live panel gets the block.
    NoiseRoutingBlock noiseRouting;
    KeyOctaveBlock keyOctaves;
    ChorusBlock chorus;
    ReverbBlock reverb;
};

// The last block starts at 5076 and takes 152 bytes, which gives 5228 with no tail padding.
static_assert(sizeof(MemorySlot) == 5228);
static_assert(offsetof(MemorySlot, used) == 0);
static_assert(offsetof(MemorySlot, padding0) == 1);
static_assert(offsetof(MemorySlot, oscillators) == 4);
static_assert(offsetof(MemorySlot, pulseWidth) == 324);
static_assert(offsetof(MemorySlot, pitchModDepth) == 524);
static_assert(offsetof(MemorySlot, filterSwitches) == 724);
static_assert(offsetof(MemorySlot, filterKnobs) == 916);
static_assert(offsetof(MemorySlot, filterMode) == 2196);
static_assert(offsetof(MemorySlot, modulatorRate) == 2228);
// Pins the second modulator-rate knob too: 2228 + 20 = 2248, and 20 bytes more reach modulatorWave
// at 2268.
static_assert(offsetof(MemorySlot, modulatorRate) + sizeof(KnobState) == 2248);
static_assert(offsetof(MemorySlot, modulatorWave) == 2268);
static_assert(offsetof(MemorySlot, modulatorSectionBounds) == 2276);
static_assert(offsetof(MemorySlot, ampSwitches) == 2292);
static_assert(offsetof(MemorySlot, ampKnobs) == 2452);
static_assert(offsetof(MemorySlot, rhythmVolume) == 3572);
static_assert(offsetof(MemorySlot, rhythmTempo) == 3592);
static_assert(offsetof(MemorySlot, tempoLamp) == 3612);
static_assert(offsetof(MemorySlot, padding1) == 3613);
static_assert(offsetof(MemorySlot, instrumentSwitch) == 3616);
static_assert(offsetof(MemorySlot, rhythmKnobsSectionBounds) == 3648);
static_assert(offsetof(MemorySlot, keyboardHalves) == 3664);
static_assert(offsetof(MemorySlot, rhythmRunning) == 3712);
static_assert(offsetof(MemorySlot, rhythmSync) == 3713);
static_assert(offsetof(MemorySlot, padding2) == 3714);
static_assert(offsetof(MemorySlot, rhythmStyle) == 3716);
static_assert(offsetof(MemorySlot, rhythmSectionBounds) == 3720);
static_assert(offsetof(MemorySlot, rhythmPattern) == 3736);
static_assert(offsetof(MemorySlot, patternLength) == 4248);
static_assert(offsetof(MemorySlot, rhythmStep) == 4252);
static_assert(offsetof(MemorySlot, sequenceStarted) == 4256);
static_assert(offsetof(MemorySlot, padding3) == 4257);
static_assert(offsetof(MemorySlot, glideOn) == 4260);
static_assert(offsetof(MemorySlot, padding4) == 4262);
static_assert(offsetof(MemorySlot, doubleVco) == 4264);
static_assert(offsetof(MemorySlot, generalPitch) == 4384);
static_assert(offsetof(MemorySlot, noiseType) == 4404);
static_assert(offsetof(MemorySlot, noiseLevel) == 4408);
static_assert(offsetof(MemorySlot, generalPitchSectionBounds) == 4428);
static_assert(offsetof(MemorySlot, noiseRouting) == 4444);
static_assert(offsetof(MemorySlot, keyOctaves) == 4528);
static_assert(offsetof(MemorySlot, chorus) == 4924);
static_assert(offsetof(MemorySlot, reverb) == 5076);

// Offsets inside the element records that the bank file relies on.
static_assert(offsetof(KnobState, value) == 0 && offsetof(KnobState, bounds) == 4);
static_assert(offsetof(OscillatorSettings, footage) == 4 && offsetof(OscillatorSettings, pitchModOn) == 8 &&
              offsetof(OscillatorSettings, partOfDoubleVco) == 9 &&
              offsetof(OscillatorSettings, spare) == 10 &&
              offsetof(OscillatorSettings, doubleVcoHalf) == 12 &&
              offsetof(OscillatorSettings, bounds) == 16);
static_assert(offsetof(FilterSwitches, keyTrack) == 4 && offsetof(FilterSwitches, envelopeOn) == 5 &&
              offsetof(FilterSwitches, modulationOn) == 6 && offsetof(FilterSwitches, spare) == 7 &&
              offsetof(FilterSwitches, bounds) == 8);
// The eight knobs lie 20 bytes apart, so the second starts at 20 and the last at 7 x 20 = 140.
static_assert(offsetof(FilterKnobs, resonance) == 20 && offsetof(FilterKnobs, modulationDepth) == 140);
static_assert(offsetof(AmpSwitches, modulationOn) == 1 && offsetof(AmpSwitches, bounds) == 4);
static_assert(offsetof(AmpKnobs, volume) == 80 && offsetof(AmpKnobs, modulationDepth) == 120);
static_assert(offsetof(DoubleVcoKnobs, interval) == 20 && offsetof(DoubleVcoKnobs, glideTime) == 40);
static_assert(offsetof(KeyboardHalf, sameNoteAll) == 4 && offsetof(KeyboardHalf, bounds) == 8);
static_assert(offsetof(NoiseRoutingBlock, noiseRouteNormal) == 1 &&
              offsetof(NoiseRoutingBlock, noiseToLeftVco4) == 2 &&
              offsetof(NoiseRoutingBlock, noiseToRightVco4) == 3 &&
              offsetof(NoiseRoutingBlock, noiseButton) == 4);
static_assert(offsetof(KeyOctaveBlock, keyOctave) == 4 && offsetof(KeyOctaveBlock, octButton) == 12 &&
              offsetof(KeyOctaveBlock, popupFrame) == 28 && offsetof(KeyOctaveBlock, leftButtons) == 44 &&
              offsetof(KeyOctaveBlock, rightButtons) == 220);
// Five 20-byte knobs from byte 4 on end at 104, where the button rectangle starts; the reverb
// block has the same shape.
static_assert(offsetof(ChorusBlock, chorusOn) == 1 && offsetof(ChorusBlock, chorusRate) == 4 &&
              offsetof(ChorusBlock, chorusDepth) == 24 && offsetof(ChorusBlock, chorusDelay) == 44 &&
              offsetof(ChorusBlock, chorusFeedback) == 64 && offsetof(ChorusBlock, chorusMix) == 84 &&
              offsetof(ChorusBlock, choButton) == 104);
static_assert(offsetof(ReverbBlock, reverbOn) == 1 && offsetof(ReverbBlock, reverbRoom) == 4 &&
              offsetof(ReverbBlock, reverbDamp) == 24 && offsetof(ReverbBlock, reverbWet) == 44 &&
              offsetof(ReverbBlock, reverbDry) == 64 && offsetof(ReverbBlock, reverbWidth) == 84 &&
              offsetof(ReverbBlock, revButton) == 104);

using MemoryBank = std::array<MemorySlot, numMemories>;
// No gap may lie between records: record 3 has to start at 5228 x 3 = 15684.
static_assert(sizeof(MemoryBank) == 52280, "ten records, record i at byte 5228 x i");

// The record of an empty memory: used 0, every byte 0 except the pulse-width,
// pitch-modulation, VCF, modulator-rate, VCA, rhythm-volume, tempo and
// noise-level knob values (0.5), patternLength 16, noiseType 1, NORMAL noise
// routing 1 and the chorus and reverb knob defaults.
MemorySlot emptyMemorySlot();
// Ten copies of the one empty record. As used is 0 in each, recallMemory refuses them until a slot
// is filled.
MemoryBank emptyMemoryBank();

} // namespace talvane
