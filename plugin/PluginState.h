#pragma once
// What a plugin instance keeps in its host's project, in one block of bytes:
//
//   "TLVS"                 4 bytes
//   version                int32, 1
//   live panel             5244 bytes: the live panel file's form (the bank's
//                          header, the panel as one memory record, the memory
//                          in view and whether it was edited since)
//   memories               52288 bytes: the bank file's form of the ten memories
//   flags                  int32: bit 0 the rhythm follows the host, bit 1
//                          the oscillators are band-limited
//
// 57544 bytes in all; all integers little-endian. The key octaves and the
// rhythm settings travel in the panel's record. A reader takes its own
// version only: a short, damaged, foreign or newer state is refused whole.

#include "memories/LivePanelFile.h"
#include "memories/MemorySlot.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace talvane
{
class Instrument;
}

namespace talvane::plugin
{

constexpr int32_t pluginStateVersion = 1;
constexpr size_t pluginStateSize = 57544;

struct PluginState
{
    LivePanel panel;
    MemoryBank memories = emptyMemoryBank();
    bool rhythmFollowsHost = false;
    bool bandLimitedOscillators = false;
};

constexpr int32_t rhythmFollowsHostFlag = 1, bandLimitedOscillatorsFlag = 2;

juce::MemoryBlock encodePluginState(const PluginState& state);
// Nothing for bytes that are not a state of this version (see above).
std::optional<PluginState> decodePluginState(const void* data, size_t size);

// The LV2 wrapper keeps a state in its host's project as text: the byte
// count in decimal, a '.', then the bytes six bits a character, least
// significant bits first, in the alphabet ".A-Za-z0-9+". Hosts hand that text
// back as they find it in a project or a preset file, so it is checked here
// before anything is made for it.
constexpr size_t largestStateBytes = 1u << 20;
// The bytes of such a text, or nothing for a text that is not one: a count
// that is not plain decimal, is 0 or above largestStateBytes, or differs from
// what the characters after the '.' hold; a character outside the alphabet.
// size counts the bytes at text; the text ends there or at its first NUL.
std::optional<juce::MemoryBlock> decodeStateText(const char* text, size_t size);

// The instrument's state as a project keeps it; the rhythm waits for START
// (or the host's transport) when the project is opened again. Message thread.
PluginState capturePluginState(const Instrument& instrument);
// The state made live as a recall is (silence first, popups closed); the
// memories replace the instrument's. Message thread.
void applyPluginState(Instrument& instrument, const PluginState& state);

} // namespace talvane::plugin
