// The MIDI file loader with any bytes as the file.
//
// Properties: a refused file says why; an accepted one gives note events with
// keys 0..127, flags 0 or 1, spare bytes 0 and finite times from 0 up to the
// file's length, sorted by time with the key-ups of a time before its key-downs.

#include "FuzzCheck.h"

#include "input/MidiFilePlayer.h"

#include <cmath>

using namespace talvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream(data, size, false);
    juce::String whyNot;
    const std::optional<MidiFileNotes> notes = readMidiNotes(stream, &whyNot);
    if (!notes)
    {
        FUZZ_CHECK(whyNot.isNotEmpty());
        return 0;
    }

    FUZZ_CHECK(std::isfinite(notes->lengthSeconds) && notes->lengthSeconds >= 0.0);
    const MidiFileEvent* previous = nullptr;
    for (const MidiFileEvent& event : notes->events)
    {
        FUZZ_CHECK(event.key >= 0 && event.key <= 127);
        FUZZ_CHECK(event.down == 0 || event.down == 1);
        FUZZ_CHECK(event.spare[0] == 0 && event.spare[1] == 0 && event.spare[2] == 0);
        FUZZ_CHECK(std::isfinite(event.time) && event.time >= 0.0);
        FUZZ_CHECK(event.time <= notes->lengthSeconds);
        if (previous != nullptr)
            FUZZ_CHECK(previous->time < event.time ||
                       (previous->time == event.time && previous->down <= event.down));
        previous = &event;
    }
    return 0;
}
