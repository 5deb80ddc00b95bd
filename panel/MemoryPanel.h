#pragma once
// The memory panel's own state: open or closed (the memories, their blink and
// the MIDI file player live in the instrument).

namespace talvane::panel
{

struct MemoryPanelState
{
    bool open = false;
};

} // namespace talvane::panel
