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

// Nothing when the file cannot be opened, is not a standard MIDI file, is
// damaged (a track with a message running past its end, a variable-length
// number that never ends or takes more than four bytes, or a data byte with no
// status before it, ahead of its End of Track; a header declaring tracks the
// file does not hold), or its timing cannot give finite times (a time division
// of 0, SMPTE timing with 0 subframes); whyNot, when given, then says why on
// one line ("not a MIDI file (no MThd header)", "permission denied", "a
// damaged MIDI file (track 2, at byte offset 140: ...)"). Chunks of unknown
// types are skipped. The file is read in one pass with memory
// for the note events it keeps. A note event whose data bytes are 0x80 or more
// is malformed and dropped; a sounding Note On followed by another on the same
// track, channel and key is ended by a Note Off at the time of the second.
std::optional<MidiFileNotes> readMidiFileNotes(const juce::File& file, juce::String* whyNot = nullptr);

// The same from a stream of known length, read from its current position.
std::optional<MidiFileNotes> readMidiNotes(juce::InputStream& stream, juce::String* whyNot = nullptr);

// The player's sample for an event's time: the first sample at or after it
// (a time within rounding of a sample is that sample), counted from PLAY.
int64_t midiEventSample(double seconds, double sampleRate);

// Files larger than this are refused.
constexpr int64_t largestMidiFileBytes = 200 * 1024 * 1024;

// Sorts by time, key-ups before key-downs at the same time; other ties keep their order.
void sortMidiEvents(MidiEventList& events);

// The file line's text: the path after its last separator (the whole path if it has none).
juce::String midiFileDisplayName(const juce::String& fullPath);

} // namespace talvane
