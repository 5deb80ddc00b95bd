#pragma once
// What talvane-bank-saver stores, shared by the saver and the test that kills
// it. Store number s (1, 2, 3, ...) puts the instrument's live panel, its
// general pitch set to s / 2^20, into memory (s - 1) mod 10 and saves the bank.
// So the bank after s stores is known exactly: memory i holds the latest store
// into it, the others are still empty. A bank file that is not one of these,
// byte for byte, is a bank that a save has damaged.

#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "memories/BankFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvane::testing
{

constexpr float saverStepScale = 1.0f / 1048576.0f;

inline void setSaverStep(Instrument& instrument, int step)
{
    storeRelaxed(instrument.generalPitch.value, static_cast<float>(step) * saverStepScale);
}

inline int saverSlotOf(int step)
{
    return (step - 1) % numMemories;
}

// What storeMemory writes for a store of the live panel the saver keeps (the
// defaults of a new instrument), step 0. No file is written: the instrument
// has no settings folder.
inline MemorySlot saverRecordTemplate()
{
    Instrument instrument{juce::File()};
    setSaverStep(instrument, 0);
    instrument.storeMemory(0);
    return instrument.memorySlots[0];
}

// The bank after `step` stores, starting from ten empty memories.
inline MemoryBank saverBankAfter(int step, const MemorySlot& recordTemplate)
{
    MemoryBank bank = emptyMemoryBank();
    for (int s = std::max(1, step - numMemories + 1); s <= step; ++s)
    {
        MemorySlot& record = bank[static_cast<size_t>(saverSlotOf(s))];
        record = recordTemplate;
        record.generalPitch.value = static_cast<float>(s) * saverStepScale;
    }
    return bank;
}

inline bool sameRecord(const MemorySlot& a, const MemorySlot& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What one record holds: 0 an empty memory, s > 0 the record of store s,
// -1 anything else (a record no saver wrote).
inline int saverRecordStep(const MemorySlot& record, const MemorySlot& recordTemplate)
{
    if (sameRecord(record, emptyMemorySlot()))
        return 0;
    const int step = static_cast<int>(std::lround(record.generalPitch.value / saverStepScale));
    MemorySlot expected = recordTemplate;
    expected.generalPitch.value = static_cast<float>(step) * saverStepScale;
    return step > 0 && std::memcmp(&record, &expected, sizeof record) == 0 ? step : -1;
}

// A saver that owns the memories first .. first + count - 1 puts store s into
// memory first + (s - 1) mod count. The highest store its memories hold when
// they hold exactly the latest store of each (0 when all are empty), -1 when
// they do not: a store was lost or a record is damaged.
inline int saverRangeStep(const MemoryBank& bank, int first, int count, const MemorySlot& recordTemplate)
{
    int latest = 0;
    for (int i = first; i < first + count; ++i)
    {
        const int step = saverRecordStep(bank[static_cast<size_t>(i)], recordTemplate);
        if (step < 0)
            return -1;
        latest = std::max(latest, step);
    }
    for (int i = 0; i < count; ++i)
    {
        // The latest store s <= latest with (s - 1) mod count == i, or none.
        int expected = latest - ((latest - 1 - i) % count + count) % count;
        if (expected < 1)
            expected = 0;
        if (saverRecordStep(bank[static_cast<size_t>(first + i)], recordTemplate) != expected)
            return -1;
    }
    return latest;
}

// The number of stores that made this bank, or -1 when no number of stores makes it.
inline int saverStepOf(const MemoryBank& bank, const MemorySlot& recordTemplate)
{
    int step = 0;
    for (const MemorySlot& record : bank)
        if (record.used != 0)
            step = std::max(step, static_cast<int>(std::lround(record.generalPitch.value / saverStepScale)));
    const MemoryBank expected = saverBankAfter(step, recordTemplate);
    return std::memcmp(expected.data(), bank.data(), sizeof bank) == 0 ? step : -1;
}

} // namespace talvane::testing
