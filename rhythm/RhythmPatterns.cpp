/*
 * Turns a style number into a numeric grid of struck steps, and a tempo knob position into the
 * length of one step in samples. The styles are kept as constant strings, one per drum, so a bar
 * can be read and edited as text; buildPatternGrid translates the chosen entry into ones and zeros
 * in a fresh RhythmGrid. The two functions keep no state between them and can be called in either
 * order.
 */
#include "rhythm/RhythmPatterns.h"
#include "engine/SoundParameters.h"

#include <algorithm>
#include <cstring>

namespace talvane
{

namespace
{
// steps has to agree with the length of the strings: the copy loop stops at the end of each
// string, while patternLength is taken from steps.
struct StyleRows
{
    int steps;
    const char* rows[numDrums]; // BASS DRUM .. CYMBAL, 'x' = struck
};

// clang-format off
constexpr StyleRows styleTable[numRhythmStyles] = {
    {12, {"x...........", "............", "............", "............", "............", "....x...x...", "....x...x...", "x..........."}},
    {16, {"x...x...x...x...", "................", "................", "................", "................", "..x...x...x...x.", "x.x.x.x.x.x...x.", "x..............."}},
    {16, {"x...x...x...x...", "................", "................", "................", "................", "x...x...x...x.x.", "....x.......x...", "x..............."}},
    {16, {"x.....x.x.....x.", "................", "................", "x.....x.....x...", "................", "................", "x.x.x.x.x.x.x.x.", "x..............."}},
    {16, {"x.....x.x.....x.", "............x.x.", "................", "..x.......x.....", "x...x...x...x...", "......x.........", "....x.......x...", "x..............."}},
    {16, {"x...x.x.x...x.x.", "x..x..x.x..x..x.", "................", "x..x..x...x.x...", "................", "................", "xxxxxxxxx.xxxxxx", "x..............."}},
    {16, {"x..xx..xx..xx..x", "x.x....x.x......", ".....x.....x.xx.", "................", "x.x.x..x.x.xx...", "................", "................", "x.xxx.xxx.xxx.xx"}},
    {16, {"x...x.x.x...x.x.", "......x.x.....x.", "x..xx.....x.x...", "x..x..x...x.x...", "................", "................", "xxxxxxxxxxxxxxxx", "x..............."}},
    {16, {"x.x.......x..xx.", "................", "................", "................", "................", "....x..xxx..x..x", "x.x.x.x.x.x.x.x.", "x..............."}},
    {12, {"x.........x.", "............", "............", "............", "............", "......x.....", "x.x.x.x.x.x.", "x..........."}},
    {16, {"x...x...x...x.x.", "...........x..x.", "................", "................", "................", "....x.......x...", "x.x.x.x.x.x.x.x.", "x..............."}},
    {12, {"x....xx....x", "............", "............", "............", "............", "...x.....x..", "...x.....x..", "x..x.xx..x.x"}},
};
// clang-format on

constexpr int waltz = 0;
// Row indices in the order of drumNames; reordering the drums means changing these and the columns
// of styleTable together.
constexpr int snareDrum = 5;
constexpr int brush = 6;
} // namespace

RhythmGrid buildPatternGrid(int32_t style)
{
    // A style out of range gives the nearest one, so -3 reads entry 0 and 40 reads entry 11.
    const int s = std::clamp(style, 0, numRhythmStyles - 1);
    const StyleRows& table = styleTable[s];
    RhythmGrid grid;
    grid.patternLength = table.steps;
    for (int drum = 0; drum < numDrums; ++drum)
    {
        // A 12-step row ends at its terminator, which leaves cells 12 to 15 at the zero the grid
        // was initialised with.
        const char* row = table.rows[drum];
        for (int step = 0; step < maxRhythmSteps && row[step] != '\0'; ++step)
            grid.cells[drum][step] = row[step] == 'x' ? 1 : 0;
    }
    // The waltz grid carries two extra strokes at step 15 that its 12-step bar
    // never reaches; they are part of the grid a memory stores.
    if (s == waltz)
    {
        // Index 14 is step 15 counted from 1; patternLength stays 12.
        grid.cells[snareDrum][14] = 1;
        grid.cells[brush][14] = 1;
    }
    grid.downBeatSteps[0] = 1;
    return grid;
}

double rhythmSamplesPerStep(float tempoKnob, double sampleRate)
{
    // Knob 0.5 gives 120 beats per minute, a step of 0.125 s, so 6000 samples at 48 kHz. The
    // result is not rounded to whole samples.
    const double bpm = 60.0 + 120.0 * static_cast<double>(clampUnit(tempoKnob));
    return std::max(1.0, (60.0 / bpm) * 0.25 * sampleRate);
}

} // namespace talvane
