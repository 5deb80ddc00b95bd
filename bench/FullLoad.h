#pragma once
// The heaviest state a player can set up, shared by the engine's and the
// plugin's benchmarks: eight keys on eight channels, glide, modulators on
// pitch, cutoff and level, every filter low-pass with its envelope, noise,
// chorus, reverb and the rhythm with every drum, at 48 kHz in 512-sample blocks.

namespace talvane
{

class Instrument;

constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

// Prepares the instrument at benchRate and sets it up as above.
void setUpFullLoad(Instrument& instrument);

} // namespace talvane
