#pragma once
// Small bank files built in the tests: records with distinct values in every
// group, and bank files of each version laid out from the version table of
// the bank format (record sizes, where the chorus, the reverb and the old noise
// block lie).

#include "EngineFixture.h"
#include "memories/BankFile.h"
#include "memories/MemorySlot.h"

#include <cstring>
#include <vector>

namespace talvane::testing
{

using Bytes = std::vector<uint8_t>;

inline const uint8_t* bytesOf(const MemorySlot& record)
{
    return reinterpret_cast<const uint8_t*>(&record);
}

inline bool sameBytes(const MemorySlot& a, const MemorySlot& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A used record whose groups all differ from an empty memory and from each
// other record (seed); padding stays 0 as a writer leaves it.
inline MemorySlot distinctRecord(int seed)
{
    MemorySlot r = emptyMemorySlot();
    const float s = static_cast<float>(seed);
    r.used = 1;
    for (int i = 0; i < numOscillatorSlots; ++i)
    {
        r.oscillators[i].waveform = (seed + i) % 4;
        r.oscillators[i].footage = (seed + 2 * i) % 4;
        r.oscillators[i].pitchModOn = static_cast<uint8_t>((seed + i) % 2);
        r.oscillators[i].bounds = {10 * i, 20 + seed, 30, 40};
        r.pulseWidth[i].value = 0.01f * static_cast<float>(i) + 0.001f * s;
        r.pitchModDepth[i].value = 0.9f - 0.01f * static_cast<float>(i);
        r.pulseWidth[i].bounds = {i, seed, 7, 8};
    }
    for (int c = 0; c < numChannels; ++c)
    {
        r.filterSwitches[c].keyTrack = 1;
        r.filterSwitches[c].envelopeOn = static_cast<uint8_t>(c % 2);
        r.filterSwitches[c].modeCopy = c % 3;
        r.filterKnobs[c].cutoff.value = 0.1f + 0.05f * static_cast<float>(c) + 0.001f * s;
        r.filterKnobs[c].modulationDepth.value = 0.33f;
        r.filterKnobs[c].resonance.bounds = {c, c, 50, 50};
        r.filterMode[c] = (c + seed) % 3;
        r.ampSwitches[c].envelopeOn = 1;
        r.ampKnobs[c].volume.value = 0.7f - 0.02f * static_cast<float>(c);
        r.ampKnobs[c].release.value = 0.25f;
    }
    r.modulatorRate[1].value = 0.61f;
    r.modulatorWave[0] = 2;
    r.modulatorSectionBounds = {1, 2, 3, 4};
    r.rhythmVolume.value = 0.8f;
    r.rhythmTempo.value = 0.3f + 0.01f * s;
    r.tempoLamp = 1;
    for (int d = 0; d < numDrums; ++d)
    {
        r.instrumentSwitch[d] = d % 2;
        for (int step = 0; step < maxRhythmSteps; ++step)
            r.rhythmPattern[d][step] = (d + step + seed) % 3 == 0 ? 1 : 0;
    }
    r.keyboardHalves[0] = KeyboardHalf{2, 0, {0, 0, 0}, {5, 6, 7, 8}};
    r.keyboardHalves[1] = KeyboardHalf{1, 1, {0, 0, 0}, {9, 10, 11, 12}};
    r.rhythmRunning = 1;
    r.rhythmSync = 1;
    r.rhythmStyle = (seed + 5) % 12;
    r.patternLength = 12;
    r.rhythmStep = 7;
    r.sequenceStarted = 1;
    r.glideOn[0] = 1;
    r.doubleVco[1].interval.value = 0.75f;
    r.doubleVco[0].glideTime.value = 0.2f;
    r.generalPitch.value = 0.55f;
    r.noiseType = 2;
    r.noiseLevel.value = 0.15f;
    r.generalPitchSectionBounds = {100, 200, 300, 400};
    r.noiseRouting.noiseRouteNormal = 0;
    r.noiseRouting.noiseToLeftVco4 = 1;
    r.noiseRouting.popupFrame = {3, 3, 3, 3};
    r.keyOctaves.keyOctave[0] = 2;
    r.keyOctaves.keyOctave[1] = -1;
    r.keyOctaves.leftButtons[4] = {4, 4, 4, 4};
    r.chorus.chorusOn = 1;
    r.chorus.chorusRate.value = 0.9f;
    r.chorus.chorusMix.value = 0.5f + 0.01f * s;
    r.reverb.reverbOn = 1;
    r.reverb.reverbRoom.value = 0.77f;
    r.reverb.reverbWet.value = 0.4f + 0.01f * s;
    return r;
}

inline MemoryBank distinctBank()
{
    MemoryBank bank;
    for (size_t i = 0; i < bank.size(); ++i)
        bank[i] = distinctRecord(static_cast<int>(i) + 1);
    bank[4].used = 0; // one empty memory among them
    return bank;
}

// Header (magic, version) and payload.
inline Bytes bankFileBytes(int32_t magic, int32_t version, const Bytes& payload)
{
    juce::MemoryOutputStream stream;
    stream.writeInt(magic);
    stream.writeInt(version);
    stream.write(payload.data(), payload.size());
    const auto* begin = static_cast<const uint8_t*>(stream.getData());
    return Bytes(begin, begin + stream.getDataSize());
}

inline Bytes version7Bytes(const MemoryBank& bank)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(bank.data());
    return bankFileBytes(bankMagic, 7, Bytes(begin, begin + sizeof bank));
}

// The version table of older banks.
struct OldLayout
{
    int32_t version;
    size_t recordSize;
    size_t payload;
    size_t sharedUpTo; // last byte laid out as today (inclusive); the double-VCO stretch starts at 4264
    long chorusAt;     // -1: none
    size_t reverbAt;
    long noiseBlockAt; // version 4's own noise block; -1: none
};

inline const OldLayout oldLayouts[] = {
    {6, 4832, 48320, 4527, 4528, 4680, -1}, {5, 4680, 46800, 4527, -1, 4528, -1},
    {4, 4716, 47160, 4443, -1, 4564, 4444}, {3, 4596, 46000, 4443, -1, 4444, -1},
    {2, 4596, 46000, 4443, -1, 4444, -1},
};

// One record of an older version holding the values of a record of today;
// noiseFlags are version 4's bytes +2..+5 of its noise block.
inline Bytes oldRecord(const OldLayout& layout, const MemorySlot& record,
                       const uint8_t noiseFlags[4] = nullptr)
{
    Bytes bytes(layout.recordSize, 0);
    const uint8_t* from = bytesOf(record);
    std::memcpy(bytes.data(), from, layout.sharedUpTo + 1);
    if (layout.chorusAt >= 0)
        std::memcpy(bytes.data() + layout.chorusAt, &record.chorus, sizeof record.chorus);
    std::memcpy(bytes.data() + layout.reverbAt, &record.reverb, sizeof record.reverb);
    if (layout.noiseBlockAt >= 0)
    {
        bytes[static_cast<size_t>(layout.noiseBlockAt)] = 1; // popup open
        bytes[static_cast<size_t>(layout.noiseBlockAt) + 1] = 0x5a;
        if (noiseFlags != nullptr)
            std::memcpy(bytes.data() + layout.noiseBlockAt + 2, noiseFlags, 4);
        for (size_t i = 6; i < 120; ++i)
            bytes[static_cast<size_t>(layout.noiseBlockAt) + i] = 0xee; // not used by the conversion
    }
    return bytes;
}

inline Bytes oldBankBytes(const OldLayout& layout, const MemoryBank& bank,
                          const uint8_t noiseFlags[4] = nullptr)
{
    Bytes payload;
    for (const MemorySlot& record : bank)
    {
        const Bytes one = oldRecord(layout, record, noiseFlags);
        payload.insert(payload.end(), one.begin(), one.end());
    }
    payload.resize(layout.payload, 0x33); // versions 2 and 3 carry 40 bytes more
    return bankFileBytes(bankMagic, layout.version, payload);
}

inline void writeBytes(const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    if (bytes.empty())
        ASSERT_TRUE(file.create().wasOk()); // an empty file, which replaceWithData would delete
    else
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

inline Bytes readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* begin = static_cast<const uint8_t*>(block.getData());
    return Bytes(begin, begin + block.getSize());
}

} // namespace talvane::testing
