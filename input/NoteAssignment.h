#pragma once
// Pure rules of the note assignment: the split of the keyboard into halves,
// the priority table that orders each half's VCOs, and the key octave shift.

#include <array>
#include <cstdint>

namespace talvane
{

// Keys 0..76 belong to the left half, 77..127 to the right half (fixed split).
constexpr int firstRightHalfKey = 77;

// One channel of the assignment pass.
struct ChannelSlot
{
    int32_t note = -1; // key the channel plays; kept after release for the tail
    uint8_t gate = 0;  // 1 while a key is assigned in the current block
};

// keyChannel values besides a channel 0..7.
constexpr int32_t keyUnplaced = -1; // up, or held and not placed yet
constexpr int32_t keyDropped = -2;  // no channel was free: silent until released

// The four channels of a half in the order its priority gives them keys.
// Left VCO v is channel 4 - v, right VCO v is channel 3 + v; the first VCO is
// 4 - priority on the left and priority + 1 on the right, then upward with wrap.
std::array<int, 4> priorityChannelOrder(int side, int32_t priority);

// key + 12 x octave (octave clamped to -3..+3), clamped to 0..127.
inline int shiftKeyByOctave(int key, int32_t octave)
{
    const int clampedOctave = octave < -3 ? -3 : (octave > 3 ? 3 : octave);
    const int shifted = key + 12 * clampedOctave;
    return shifted < 0 ? 0 : (shifted > 127 ? 127 : shifted);
}

} // namespace talvane
