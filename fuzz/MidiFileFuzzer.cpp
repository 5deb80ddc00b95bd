// The MIDI file loader with any bytes as the file, read as the instrument's
// LOAD MID reads it, and then played for a few seconds.
//
// Properties: a refused file says why and leaves the loaded file as it was; an
// accepted one gives note events with keys 0..127, flags 0 or 1, spare bytes 0
// and finite times from 0 up to the file's length, sorted by time with the
// key-ups of a time before its key-downs; the player takes exactly those
// events, dispatches them in order and stops at their end with no key held.

#include "FuzzCheck.h"

#include "engine/Instrument.h"
#include "input/MidiFilePlayer.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace talvane;

namespace
{
struct Workspace
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("talvane-fuzz-midi", "");
    juce::File input;
    std::unique_ptr<Instrument> instrument;

    Workspace()
    {
        folder.createDirectory();
        input = folder.getChildFile("input.mid");
        instrument = std::make_unique<Instrument>(juce::File()); // 44100 Hz, no audio device
    }
    ~Workspace() { folder.deleteRecursively(); }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// Plays up to five seconds of the loaded file in blocks of 0.1 s.
void play(Instrument& instrument, const MidiEventList& events)
{
    instrument.playMidiFile();
    uint64_t dispatched = 0;
    for (int block = 0; block < 50; ++block)
    {
        instrument.advanceMidiPlayer(4410);
        const uint64_t next = instrument.nextEvent.load();
        FUZZ_CHECK(next <= events.size());
        if (instrument.midiPlaying.load() == 0)
        {
            // The end of the file: every event went out, every key is released.
            FUZZ_CHECK(next == 0);
            for (int key = 0; key < 128; ++key)
                FUZZ_CHECK(loadRelaxed(instrument.keysHeld[key]) == 0);
            FUZZ_CHECK(events.empty() || events.back().time <= 0.1 * (block + 1) + 1e-9);
            return;
        }
        FUZZ_CHECK(next >= dispatched);
        dispatched = next;
        // Every event due before the clock's sample is out, none from it on.
        const int64_t clock = instrument.playSample;
        const double rate = instrument.sampleRate;
        FUZZ_CHECK(next == events.size() || midiEventSample(events[next].time, rate) >= clock);
        FUZZ_CHECK(next == 0 || midiEventSample(events[next - 1].time, rate) < clock);
    }
    instrument.stopMidiFile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream(data, size, false);
    juce::String whyNot;
    const std::optional<MidiFileNotes> notes = readMidiNotes(stream, &whyNot);

    Workspace& w = workspace();
    Instrument& instrument = *w.instrument;
    const MidiEventList* before = instrument.midiEventList.load();
    if (size == 0)
        FUZZ_CHECK(w.input.create().wasOk() && w.input.replaceWithText({}));
    else
        FUZZ_CHECK(w.input.replaceWithData(data, size));
    const bool loaded = instrument.loadMidiFile(w.input);
    FUZZ_CHECK(loaded == notes.has_value());

    if (!notes)
    {
        FUZZ_CHECK(whyNot.isNotEmpty());
        FUZZ_CHECK(instrument.midiEventList.load() == before);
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

    const MidiEventList* list = instrument.midiEventList.load();
    FUZZ_CHECK(list != nullptr && list->size() == notes->events.size());
    FUZZ_CHECK(list->empty() ||
               std::memcmp(list->data(), notes->events.data(), list->size() * sizeof(MidiFileEvent)) == 0);
    FUZZ_CHECK(instrument.midiLoaded.load() == (list->empty() ? 0 : 1));
    if (!list->empty())
        play(instrument, *list);
    return 0;
}
