#include "engine/Instrument.h"

namespace talvane
{

// The modulators are not built yet: both stay at rest.
float Instrument::modulatorStep(int side)
{
    (void) side;
    return 0.0f;
}

// Glide is not built yet: the oscillator jumps to its target at once.
float Instrument::glideStep(int side, int slot, float targetHz)
{
    (void) side;
    (void) slot;
    return targetHz;
}

} // namespace talvane
