#include "engine/Instrument.h"

namespace talvane
{

// The noise source is not built yet: it is silent on every path.
float Instrument::directNoiseSample()
{
    return 0.0f;
}

float Instrument::vco4NoiseSample(int side)
{
    (void) side;
    return 0.0f;
}

} // namespace talvane
