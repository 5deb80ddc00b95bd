#include "engine/Instrument.h"

namespace talvane
{

void Instrument::resetFilterState(int channel)
{
    filterStates[channel] = FilterState{};
}

float Instrument::filterEnvelopeStep(int channel, uint8_t gate)
{
    (void) gate;
    return filterStates[channel].envelope.level;
}

// The resonant filter is not built yet: every channel passes its oscillator through.
float Instrument::filterChannel(int channel, float x, int key, uint8_t gate, float mod)
{
    (void) channel;
    (void) key;
    (void) gate;
    (void) mod;
    return x;
}

} // namespace talvane
