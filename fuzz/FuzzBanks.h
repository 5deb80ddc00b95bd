#pragma once
// What the two bank targets share: comparing banks byte for byte, and a bank
// that no file gives, to show whether a refused input left the memories alone.

#include "memories/BankFile.h"

#include <cstring>

namespace talvane::fuzzing
{

inline bool sameBank(const MemoryBank& a, const MemoryBank& b)
{
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Every memory used, every byte 0x5a but the floats.
inline MemoryBank sentinelBank()
{
    MemorySlot record;
    std::memset(static_cast<void*>(&record), 0x5a, sizeof record);
    MemoryBank bank;
    bank.fill(record);
    return bank;
}

} // namespace talvane::fuzzing
