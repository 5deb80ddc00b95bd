#include "engine/Instrument.h"

namespace talvane
{

// The master chorus and reverb are not built yet: the output passes dry.
void Instrument::updateChorusParameters() {}

void Instrument::prepareChorus() {}

void Instrument::processChorus(juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    (void) buffer;
    (void) startSample;
    (void) numSamples;
}

void Instrument::updateReverbParameters() {}

} // namespace talvane
