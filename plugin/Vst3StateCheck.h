#pragma once
// The bytes a VST3 host hands back as a component's state, checked before
// JUCE's wrapper reads them (Vst3StateGuard.cpp does the reading).
//
// JUCE's wrapper saves our state followed by its own private data:
//
//   our state              PluginState.h, 57544 bytes
//   zero                   int64
//   private data           a ValueTree in JUCE's binary form ("Bypass")
//   private data's size    int64, little-endian, of the ValueTree alone
//   "JUCEPrivateData"      15 bytes, no terminator
//
// and, loading, trusts the size it finds before the tag: a size larger than
// the bytes sends it reading outside them, and the ValueTree reader believes
// the counts inside the private data (children, array items, binary sizes).
// A state passes only when every size fits inside the bytes, the private data
// is a flat tree of plain values, and what JUCE would hand our processor is a
// state it takes. Pure, no host needed; the tests call it directly.

#include <cstddef>
#include <cstdint>

namespace talvane::plugin
{

// A saved state is about 57.6 KB; nothing larger is read at all.
constexpr size_t vst3StateLimit = size_t{1} << 20;

enum class Vst3StateVerdict
{
    accepted,
    empty,
    tooLarge,                // more than vst3StateLimit bytes
    privateDataOutOfBounds,  // the size before the tag does not fit the bytes
    privateDataDamaged,      // the private data is not a flat tree of plain values
    notThisInstrumentsState, // what is left is not a state PluginState.h reads
};

Vst3StateVerdict checkVst3State(const void* data, size_t size);

const char* describe(Vst3StateVerdict verdict);

} // namespace talvane::plugin
