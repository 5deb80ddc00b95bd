#pragma once
// The twelve built-in styles of the rhythm section and the step timing. Each
// style is a bar of 12 or 16 steps for the eight drum instruments; the Down
// Beat lamp lights on step 1.

#include <array>
#include <cstdint>

namespace talvane
{

constexpr int numDrums = 8;
constexpr int maxRhythmSteps = 16;
constexpr int numRhythmStyles = 12;

// Instrument order of the switches, the grid rows and the drum voices.
constexpr std::array<const char*, numDrums> drumNames{"BASS DRUM", "LARGE BONGO", "SMALL BONGO", "CLAVE",
                                                      "CENCERRO",  "SNARE DRUM",  "BRUSH",       "CYMBAL"};

constexpr std::array<const char*, numRhythmStyles> rhythmStyleNames{
    "WALTZ", "MARCH",   "TANGO",        "BOSSA NOVA", "CHA-CHA", "RHUMBA",
    "SAMBA", "BEGUINE", "RHYTHM BLUES", "SLOW ROCK",  "SHAKE",   "FOX TROT"};

// One built bar: nonzero cells are struck steps. A memory stores the cells and
// the length; the down-beat row is always rebuilt from the style.
struct RhythmGrid
{
    int32_t cells[numDrums][maxRhythmSteps] = {};
    int32_t patternLength = maxRhythmSteps; // steps per bar; clamped to 1..16 where used
    int32_t downBeatSteps[maxRhythmSteps] = {};
};

// The grid of a style (clamped to 0..11).
RhythmGrid buildPatternGrid(int32_t style);

// Tempo knob 0..1 -> 60..180 beats per minute; a step is a quarter beat.
// At least one sample; double precision, as the step clock accumulates it.
double rhythmSamplesPerStep(float tempoKnob, double sampleRate);

} // namespace talvane
