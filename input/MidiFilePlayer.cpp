#include "input/MidiFilePlayer.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <thread>

namespace talvane
{

std::optional<MidiFileNotes> readMidiFileNotes(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return std::nullopt;
    juce::MidiFile midi;
    if (!midi.readFrom(stream))
        return std::nullopt;
    midi.convertTimestampTicksToSeconds();

    MidiFileNotes notes;
    for (int track = 0; track < midi.getNumTracks(); ++track)
    {
        for (const auto* holder : *midi.getTrack(track))
        {
            const juce::MidiMessage& message = holder->message;
            notes.lengthSeconds = std::max(notes.lengthSeconds, message.getTimeStamp());
            const juce::uint8* raw = message.getRawData();
            const int size = message.getRawDataSize();
            if (size < 2 || raw[0] < 0x80 || raw[0] > 0x9f)
                continue;
            MidiFileEvent event;
            event.time = message.getTimeStamp();
            event.key = raw[1];
            event.down = (raw[0] >= 0x90 && size >= 3 && raw[2] != 0) ? 1 : 0;
            notes.events.push_back(event);
        }
    }
    sortMidiEvents(notes.events);
    return notes;
}

void sortMidiEvents(MidiEventList& events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiFileEvent& a, const MidiFileEvent& b)
                     {
                         if (a.time != b.time)
                             return a.time < b.time;
                         return a.down < b.down;
                     });
}

juce::String midiFileDisplayName(const juce::String& fullPath)
{
    return fullPath.fromLastOccurrenceOf(juce::File::getSeparatorString(), false, false);
}

void Instrument::requestMidiTransport(bool play)
{
    // Only the message thread writes the request; the audio thread applies it.
    const uint32_t generation = (midiTransport.load(std::memory_order_relaxed) >> 1) + 1;
    midiTransport.store(generation << 1 | (play ? 1u : 0u), std::memory_order_release);
}

bool Instrument::loadMidiFile(const juce::File& file)
{
    std::optional<MidiFileNotes> notes = readMidiFileNotes(file);
    if (!notes)
        return false; // the previous file, its name and the playback state stay

    auto list = std::make_unique<MidiEventList>(std::move(notes->events));
    const bool loaded = !list->empty();

    // The audio thread stops and rewinds before it reads the new list (the
    // request is visible to whoever sees the new pointer); the old list is
    // freed only once no block is reading it.
    requestMidiTransport(false);
    midiEventList.store(list.get(), std::memory_order_seq_cst);
    while (midiEventReaders.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    ownedMidiEvents = std::move(list);

    midiLoaded.store(loaded ? 1 : 0);
    midiFileName = midiFileDisplayName(file.getFullPathName());
    allNotesOff();
    repaintRequested.exchange(1);
    return true;
}

void Instrument::playMidiFile()
{
    if (midiLoaded.load() == 0)
        return;
    allNotesOff();
    requestMidiTransport(true);
    repaintRequested.exchange(1);
}

void Instrument::stopMidiFile()
{
    requestMidiTransport(false);
    allNotesOff();
    repaintRequested.exchange(1);
}

void Instrument::advanceMidiPlayer(int numSamples)
{
    midiEventReaders.fetch_add(1, std::memory_order_seq_cst);
    const MidiEventList* list = midiEventList.load(std::memory_order_seq_cst);
    const bool hasEvents = list != nullptr && !list->empty();

    // PLAY, STOP and a new file rewind the player here, in the audio thread,
    // so a block that was dispatching meanwhile cannot leave a key held.
    const uint32_t transport = midiTransport.load(std::memory_order_acquire);
    if ((transport >> 1) != appliedMidiTransport)
    {
        appliedMidiTransport = transport >> 1;
        const bool wasPlaying = midiPlaying.load(std::memory_order_relaxed) != 0;
        nextEvent.store(0, std::memory_order_relaxed);
        playClock.store(0.0, std::memory_order_relaxed);
        midiPlaying.store((transport & 1u) != 0 && hasEvents ? 1 : 0, std::memory_order_relaxed);
        if (wasPlaying)
            allNotesOff();
    }

    if (midiPlaying.load(std::memory_order_relaxed) == 0 || !hasEvents)
    {
        midiEventReaders.fetch_sub(1, std::memory_order_seq_cst);
        return;
    }

    const double clock = playClock.load(std::memory_order_relaxed) +
                         std::clamp(static_cast<double>(numSamples) / sampleRate, 0.0, 0.1);
    playClock.store(clock, std::memory_order_relaxed);

    const MidiEventList& events = *list;
    uint64_t index = nextEvent.load(std::memory_order_relaxed);
    bool dispatched = false;
    while (index < events.size() && clock >= events[index].time)
    {
        setKeyState(events[index].key, events[index].down);
        ++index;
        dispatched = true;
    }
    nextEvent.store(index, std::memory_order_relaxed);
    if (dispatched)
        repaintRequested.exchange(1);

    if (index >= events.size())
    {
        // The file has ended: no looping, every key is released.
        midiPlaying.store(0, std::memory_order_relaxed);
        nextEvent.store(0, std::memory_order_relaxed);
        playClock.store(0.0, std::memory_order_relaxed);
        allNotesOff();
    }
    midiEventReaders.fetch_sub(1, std::memory_order_seq_cst);
}

} // namespace talvane
