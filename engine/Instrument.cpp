#include "engine/Instrument.h"

namespace talvane
{

Instrument::Instrument(juce::File folder)
    : settingsFolder(std::move(folder))
{
    // Channel slots start empty (note -1, gate 0) and key stamps at 0 through
    // their member initialisers; every key is unplaced.
    for (auto& channel : keyChannel)
        channel = keyUnplaced;
    noiseRandom.setSeedRandomly();
    rhythmRandom.setSeedRandomly();
    setDefaultParameters();
    setDefaultRhythmSettings();
    // Room for a full queue of MIDI input in one block: the audio thread
    // never grows it. Each event takes its time, its size and its bytes.
    midiInputBlock.ensureSize(MidiInputQueue::capacity * 16);
}

Instrument::~Instrument() = default;

} // namespace talvane
