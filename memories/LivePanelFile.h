#pragma once
// The live panel kept over a quit, "talvane1_panel.bin": the bank file's
// header (magic "EM1T", version 7), the panel as one 5228-byte memory record,
// then the memory in view as two int32 (its index 0..9 or -1, and 1 when the
// panel was edited since). A reader of banks sees a one-record file and
// ignores the rest.
//
// These are pure functions over bytes; the instrument's save and restore are
// in LivePanelFile.cpp too.

#include "memories/MemorySlot.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace talvane
{

constexpr int64_t livePanelFileSize = 8 + static_cast<int64_t>(sizeof(MemorySlot)) + 8; // 5244

struct LivePanel
{
    MemorySlot record;
    int32_t currentMemory = -1;
    bool edited = false;
};

juce::MemoryBlock encodeLivePanel(const LivePanel& panel);

// Nothing for a file that is not one (short, another magic, another
// version); non-finite knob values read as an empty memory's, an index out
// of range as none.
std::optional<LivePanel> decodeLivePanel(const void* data, size_t size);

} // namespace talvane
