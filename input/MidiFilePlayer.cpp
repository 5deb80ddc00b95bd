#include "engine/Instrument.h"

namespace talvane
{

// No MIDI file can be loaded yet, so the player's clock has nothing to dispatch.
void Instrument::advanceMidiPlayer(int numSamples)
{
    (void) numSamples;
}

} // namespace talvane
