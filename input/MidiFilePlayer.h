#pragma once
// The note events of a standard MIDI file, as the MIDI file player dispatches
// them: every Note On and Note Off of every track and channel, timed in seconds
// through the file's tempo map, sorted by time with key-ups before key-downs
// at the same time (a note that ends and restarts on one tick is released,
// then pressed again).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace talvane
{

struct MidiFileEvent
{
    double time = 0.0; // seconds from the start of the file
    int32_t key = 0;   // note number 0..127
    uint8_t down = 0;  // 1 a sounding Note On; 0 a Note Off or a Note On with velocity 0
    uint8_t spare[3] = {0, 0, 0};
};
static_assert(sizeof(MidiFileEvent) == 16);

using MidiEventList = std::vector<MidiFileEvent>;

struct MidiFileNotes
{
    MidiEventList events;
    double lengthSeconds = 0.0; // time of the file's last event of any kind
};

// Nothing when the file cannot be opened or is not a standard MIDI file.
std::optional<MidiFileNotes> readMidiFileNotes(const juce::File& file);

// Sorts by time, key-ups before key-downs at the same time; other ties keep their order.
void sortMidiEvents(MidiEventList& events);

// The file line's text: the path after its last separator (the whole path if it has none).
juce::String midiFileDisplayName(const juce::String& fullPath);

} // namespace talvane
