#include "engine/Instrument.h"

namespace talvane
{

// The rhythm section is not built yet: it has no settings and its bus is silent.
void Instrument::setDefaultRhythmSettings() {}

void Instrument::prepareRhythm(int samplesPerBlockExpected)
{
    (void) samplesPerBlockExpected;
}

float Instrument::nextRhythmSample()
{
    return 0.0f;
}

void Instrument::syncStartRhythm() {}

} // namespace talvane
