#include "input/MidiFilePlayer.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>

namespace talvane
{

namespace
{
// The bytes of a stream of known length, read ahead in blocks, with a look
// of a few bytes ahead.
class ByteReader
{
public:
    ByteReader(juce::InputStream& source, int64_t length)
        : stream(source)
        , total(length)
        , left(length)
    {
    }

    // Bytes not yet taken.
    int64_t remaining() const { return left; }
    // Where the next byte is, counted from the first.
    int64_t offset() const { return total - left; }
    bool failed() const { return readFailed; }

    // The byte `ahead` places after the next one (0 the next); false past the end.
    bool peek(uint8_t& byte, int ahead = 0)
    {
        if (ahead >= left || !fill(ahead + 1))
            return false;
        byte = buffer[position + static_cast<size_t>(ahead)];
        return true;
    }

    bool next(uint8_t& byte)
    {
        if (!peek(byte))
            return false;
        ++position;
        --left;
        return true;
    }

    bool bigEndian(uint32_t& value, int bytes)
    {
        value = 0;
        for (int i = 0; i < bytes; ++i)
        {
            uint8_t byte = 0;
            if (!next(byte))
                return false;
            value = value << 8 | byte;
        }
        return true;
    }

    bool skip(int64_t count)
    {
        if (count > left)
            return false;
        const int64_t buffered = std::min<int64_t>(count, static_cast<int64_t>(filled - position));
        position += static_cast<size_t>(buffered);
        left -= count;
        if (count > buffered && !stream.setPosition(stream.getPosition() + (count - buffered)))
            readFailed = true;
        return !readFailed;
    }

private:
    juce::InputStream& stream;
    int64_t total, left;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
    size_t position = 0, filled = 0;
    bool readFailed = false;

    // At least `count` bytes buffered (count is at most a few).
    bool fill(int count)
    {
        if (filled - position >= static_cast<size_t>(count))
            return true;
        std::memmove(buffer.data(), buffer.data() + position, filled - position);
        filled -= position;
        position = 0;
        const auto wanted = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(buffer.size() - filled),
                                                               left - static_cast<int64_t>(filled)));
        const int got = wanted > 0 ? stream.read(buffer.data() + filled, wanted) : 0;
        if (got > 0)
            filled += static_cast<size_t>(got);
        if (filled < static_cast<size_t>(count))
            readFailed = true;
        return !readFailed;
    }
};

// A point of the tempo map: a tempo or a time signature event. A time
// signature changes no tempo but starts a new stretch all the same, so that
// the times come out as they always have, to the last bit.
struct TempoPoint
{
    double tick;
    int32_t microsecondsPerQuarter; // -1: a time signature, or a tempo event too short to read
};

// A stretch of the tempo map from its first tick on.
struct TempoStretch
{
    double tick;
    double seconds;        // the time at tick
    double secondsPerTick; // after tick
};

class MidiFileReader
{
public:
    MidiFileReader(juce::InputStream& stream, int64_t length)
        : in(stream, length)
    {
    }

    std::optional<MidiFileNotes> read(juce::String& whyNot)
    {
        if (!readHeader(whyNot) || !readTracks(whyNot))
            return std::nullopt;
        return convertToSeconds(whyNot);
    }

private:
    ByteReader in;
    int numTracks = 0;  // as the header says, 0..65535
    int timeFormat = 0; // the header's time division as a signed 16-bit value

    int track = 0;           // the track being read, from 1
    bool trackEnded = false; // its End of Track event has passed
    juce::String damage;     // why the file is refused, once a track is found damaged

    MidiEventList events; // time holds the tick until convertToSeconds
    std::vector<TempoPoint> tempoPoints;
    double lastTick = 0.0;
    bool anyEvent = false;

    // The note events of one tick of a track, in file order.
    struct GroupNote
    {
        uint8_t channel, key, down;
    };
    std::vector<GroupNote> group;
    double groupTick = 0.0;
    // A sounding Note On waits for its end, by track, channel and key.
    std::array<std::array<uint8_t, 128>, 16> sounding{};

    bool fail(juce::String& whyNot, const juce::String& reason)
    {
        whyNot = in.failed() ? juce::String("cannot be read to its end") : reason;
        return false;
    }

    bool readHeader(juce::String& whyNot)
    {
        const juce::String notMidi = "not a MIDI file (no MThd header)";
        uint32_t word = 0;
        if (!in.bigEndian(word, 4))
            return fail(whyNot, notMidi);
        if (word != 0x4d546864) // "MThd"
        {
            // A RIFF MIDI file: the standard file follows a few words in.
            bool found = false;
            for (int i = 0; i < 8 && !found && word == 0x52494646; ++i) // "RIFF"
            {
                uint32_t inner = 0;
                if (!in.bigEndian(inner, 4))
                    return fail(whyNot, notMidi);
                found = inner == 0x4d546864;
            }
            if (!found)
                return fail(whyNot, notMidi);
        }
        uint32_t headerLength = 0, fileType = 0, tracks = 0, division = 0;
        if (!in.bigEndian(headerLength, 4) || headerLength > in.remaining())
            return fail(whyNot, "not a MIDI file (its header is cut short)");
        if (headerLength < 6)
            return fail(whyNot, "not a MIDI file (its header is too short: " + juce::String(headerLength) +
                                    " bytes where 6 are needed)");
        if (!in.bigEndian(fileType, 2) || fileType > 2)
            return fail(whyNot, "not a MIDI file (unknown file type " + juce::String(fileType) + ")");
        if (!in.bigEndian(tracks, 2) || (fileType == 0 && tracks != 1))
            return fail(whyNot, "not a MIDI file (a type 0 file holds one track)");
        if (!in.bigEndian(division, 2))
            return fail(whyNot, "not a MIDI file (its header is cut short)");
        // A longer header has fields this reader does not know: skipped.
        if (!in.skip(headerLength - 6))
            return fail(whyNot, "cannot be read to its end");
        numTracks = static_cast<int>(tracks);
        timeFormat = static_cast<int16_t>(division);
        if (timeFormat == 0)
            return fail(whyNot, "a MIDI file whose time division is 0 (its times cannot be read)");
        if (timeFormat < 0 && (timeFormat & 0xff) == 0)
            return fail(whyNot, "a MIDI file whose SMPTE timing has 0 subframes (its times cannot be read)");
        return true;
    }

    static juce::String trackCount(int count)
    {
        return juce::String(count) + (count == 1 ? " track" : " tracks");
    }

    // The chunks after the header. Chunks of other types than MTrk are
    // skipped wherever they stand. A file whose header counts them among its
    // tracks (as some writers do) is read all the same.
    bool readTracks(juce::String& whyNot)
    {
        int tracks = 0, otherChunks = 0, tracksBeyond = 0;
        while (in.remaining() > 0)
        {
            const bool wanted = tracks < numTracks;
            uint32_t type = 0, size = 0;
            if (!in.bigEndian(type, 4) || !in.bigEndian(size, 4) || size > in.remaining())
                return fail(whyNot,
                            wanted ? "not a MIDI file (cut short in track " + juce::String(tracks + 1) + ")"
                                   : juce::String("not a MIDI file (bytes after its last track)"));
            const int64_t end = in.remaining() - size;
            if (type != 0x4d54726b) // "MTrk"
                ++otherChunks;
            else if (!wanted)
                ++tracksBeyond;
            else if (!readTrack(static_cast<int64_t>(size), ++tracks))
                return fail(whyNot, damage);
            if (in.failed() || !in.skip(in.remaining() - end))
                return fail(whyNot, "cannot be read to its end");
        }
        if (tracksBeyond > 0 || tracks + otherChunks < numTracks)
            return fail(whyNot, "a damaged MIDI file (its header declares " + trackCount(numTracks) +
                                    " but holds " + juce::String(tracks + tracksBeyond) + ")");
        return !in.failed() || fail(whyNot, "cannot be read to its end");
    }

    // Damage at a byte of the track: before its End of Track it refuses the
    // file (damage says why); after it, the rest of the chunk is read as far
    // as it can be, as it always was (many writers leave bytes there), and
    // nothing is refused.
    void refuse(int64_t offset, const juce::String& what)
    {
        if (!trackEnded && damage.isEmpty())
            damage = "a damaged MIDI file (track " + juce::String(track) + ", at byte offset " +
                     juce::String(offset) + ": " + what + ")";
    }

    // Why a variable-length number of `used` bytes did not end.
    static const char* unendedNumber(int used)
    {
        return used >= 4 ? "takes more than 4 bytes" : "does not end within its track";
    }

    // One track chunk: false when damage refuses the file.
    bool readTrack(int64_t size, int trackNumber)
    {
        double tick = 0.0;
        uint8_t runningStatus = 0;
        track = trackNumber;
        trackEnded = false;
        for (auto& channel : sounding)
            channel.fill(0);
        group.clear();

        while (size > 0 && damage.isEmpty())
        {
            // The delta time: at most four bytes.
            const int64_t deltaStart = in.offset();
            uint32_t delta = 0;
            int used = 0;
            bool complete = false;
            for (uint8_t byte = 0; used < std::min<int64_t>(size, 4) && in.next(byte);)
            {
                ++used;
                delta = (delta << 7) + (byte & 0x7fu);
                if ((byte & 0x80) == 0)
                {
                    complete = true;
                    break;
                }
            }
            if (!complete)
            {
                refuse(deltaStart, juce::String("a delta time ") + unendedNumber(used));
                break;
            }
            size -= used;
            tick += delta;
            if (size <= 0)
                break;

            const int64_t eventStart = in.offset();
            uint8_t status = 0;
            if (!in.peek(status))
                break;
            int64_t available = size; // bytes after the status byte, or from the first data byte
            int64_t taken = 0;
            if (status < 0x80)
            {
                status = runningStatus;
                if (status < 0x80)
                {
                    refuse(eventStart, "a data byte with no status byte before it");
                    break;
                }
            }
            else
            {
                in.next(status);
                available = size - 1;
                taken = 1;
            }

            if (status == 0xf0)
                taken += systemExclusiveLength(available, eventStart);
            else if (status == 0xff)
                taken += metaEvent(available, tick, eventStart);
            else
            {
                static constexpr uint8_t lengths[8] = {3, 3, 3, 3, 2, 2, 3, 0};
                static constexpr uint8_t systemLengths[16] = {1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
                const int length = status < 0xf0 ? lengths[(status >> 4) & 7] : systemLengths[status & 15];
                const int64_t dataBytes = std::min<int64_t>(length - 1, available);
                uint8_t data[2] = {0, 0};
                for (int64_t i = 0; i < dataBytes; ++i)
                    in.next(data[i]);
                taken += dataBytes;
                if (status < 0xa0)
                    noteEvent(status, data[0], data[1], tick);
            }
            if ((status & 0xf0) != 0xf0)
                runningStatus = status;
            size -= taken;
            lastTick = anyEvent ? std::max(lastTick, tick) : tick;
            anyEvent = true;
        }
        endGroup();
        return damage.isEmpty();
    }

    // A variable-length number of at most four bytes, of which at most
    // `available` are in the track, looked at without taking it: its value
    // and byte count, or false (used then says how many bytes were looked at).
    bool peekVariableLength(int64_t available, uint32_t& value, int& used)
    {
        value = 0;
        used = 0;
        for (uint8_t byte = 0; used < std::min<int64_t>(available, 4) && in.peek(byte, used);)
        {
            ++used;
            value = (value << 7) + (byte & 0x7fu);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }

    // A system exclusive message after its F0: its length bytes, then data up
    // to and with an F7, or up to the next status byte. A length that does not
    // end, or that runs past the end of the track, is damage.
    int64_t systemExclusiveLength(int64_t available, int64_t start)
    {
        uint32_t declared = 0;
        int lengthBytes = 0;
        if (!peekVariableLength(available, declared, lengthBytes))
            refuse(start + 1,
                   juce::String("a system exclusive message's length ") + unendedNumber(lengthBytes));
        else if (lengthBytes + static_cast<int64_t>(declared) > available)
            refuse(start, "a system exclusive message of " + juce::String(declared) +
                              " bytes runs past the end of its track");

        int64_t taken = 0;
        bool lengthRead = false;
        uint8_t byte = 0;
        while (taken < available && in.peek(byte))
        {
            if (byte >= 0x80)
            {
                if (byte == 0xf7)
                {
                    in.next(byte);
                    ++taken;
                    break;
                }
                if (lengthRead)
                    break;
            }
            else if (!lengthRead)
                lengthRead = true;
            in.next(byte);
            ++taken;
        }
        return taken;
    }

    // A meta event after its FF: type, length, data. Tempo and time signature
    // events mark the tempo map; End of Track ends the track's damage checks.
    int64_t metaEvent(int64_t available, double tick, int64_t start)
    {
        uint8_t type = 0;
        if (available <= 0 || !in.next(type))
        {
            refuse(start, "a meta event runs past the end of its track");
            return 0;
        }
        uint32_t length = 0;
        int lengthBytes = 0;
        if (!peekVariableLength(available - 1, length, lengthBytes))
        {
            refuse(start + 2, juce::String("a meta event's length ") + unendedNumber(lengthBytes));
            lengthBytes = 0; // only the type is taken
            length = 0;
        }
        else if (1 + lengthBytes + static_cast<int64_t>(length) > available)
            refuse(start,
                   "a meta event of " + juce::String(length) + " bytes runs past the end of its track");
        else if (type == 0x2f)
            trackEnded = true;
        // The message is cut at the end of the chunk.
        const int64_t messageSize =
            std::min<int64_t>(available + 1, 2 + lengthBytes + static_cast<int64_t>(length));
        int64_t dataLeft = messageSize - 2 - lengthBytes;
        in.skip(lengthBytes);
        if (type == 0x51 || type == 0x58)
        {
            TempoPoint point{tick, -1};
            uint32_t tempo = 0;
            if (type == 0x51 && dataLeft >= 3 && in.bigEndian(tempo, 3))
            {
                point.microsecondsPerQuarter = static_cast<int32_t>(tempo);
                dataLeft -= 3;
            }
            tempoPoints.push_back(point);
        }
        in.skip(dataLeft);
        return messageSize - 1;
    }

    void noteEvent(uint8_t status, uint8_t key, uint8_t velocity, double tick)
    {
        if (key >= 0x80 || velocity >= 0x80)
            return; // malformed: dropped
        if (tick != groupTick)
            endGroup();
        groupTick = tick;
        group.push_back({static_cast<uint8_t>(status & 15), key,
                         static_cast<uint8_t>(status >= 0x90 && velocity != 0 ? 1 : 0)});
    }

    // The notes of one tick: its key-ups first, then its key-downs, each in
    // file order. A key-down whose key already sounds on that channel ends it
    // first with a key-up at the same time.
    void endGroup()
    {
        for (const GroupNote& note : group)
            if (note.down == 0)
            {
                sounding[note.channel][note.key] = 0;
                events.push_back({groupTick, note.key, 0, {}});
            }
        for (const GroupNote& note : group)
            if (note.down != 0)
            {
                if (sounding[note.channel][note.key] != 0)
                    events.push_back({groupTick, note.key, 0, {}});
                sounding[note.channel][note.key] = 1;
                events.push_back({groupTick, note.key, 1, {}});
            }
        group.clear();
    }

    std::optional<MidiFileNotes> convertToSeconds(juce::String& whyNot)
    {
        std::vector<TempoStretch> stretches;
        double startSecondsPerTick = 0.0;
        int smpteTicksPerSecond = 0;
        if (timeFormat < 0)
        {
            smpteTicksPerSecond = -(timeFormat >> 8) * (timeFormat & 0xff);
        }
        else
        {
            // 120 beats a minute until the first tempo event. Points at one
            // tick take the last tempo among them, track by track in file order.
            std::stable_sort(tempoPoints.begin(), tempoPoints.end(),
                             [](const TempoPoint& a, const TempoPoint& b) { return a.tick < b.tick; });
            const double tickLength = 1.0 / (timeFormat & 0x7fff);
            double secondsPerTick = 0.5 * tickLength;
            startSecondsPerTick = secondsPerTick;
            double seconds = 0.0, last = 0.0;
            for (size_t i = 0; i < tempoPoints.size(); ++i)
            {
                const double tick = tempoPoints[i].tick;
                seconds += (tick - last) * secondsPerTick;
                last = tick;
                for (; i < tempoPoints.size() && tempoPoints[i].tick == tick; ++i)
                    if (tempoPoints[i].microsecondsPerQuarter >= 0)
                        secondsPerTick = tickLength * (tempoPoints[i].microsecondsPerQuarter / 1000000.0);
                --i;
                stretches.push_back({tick, seconds, secondsPerTick});
            }
            tempoPoints = {};
        }

        const auto toSeconds = [&](double tick)
        {
            if (smpteTicksPerSecond != 0)
                return tick / smpteTicksPerSecond;
            // The last stretch that starts before tick.
            const auto after = std::lower_bound(stretches.begin(), stretches.end(), tick,
                                                [](const TempoStretch& s, double t) { return s.tick < t; });
            if (after == stretches.begin())
                return 0.0 + (tick - 0.0) * startSecondsPerTick;
            const TempoStretch& stretch = *(after - 1);
            return stretch.seconds + (tick - stretch.tick) * stretch.secondsPerTick;
        };

        MidiFileNotes notes;
        notes.lengthSeconds = anyEvent ? std::max(0.0, toSeconds(lastTick)) : 0.0;
        bool finite = std::isfinite(notes.lengthSeconds);
        for (MidiFileEvent& event : events)
        {
            event.time = toSeconds(event.time);
            finite = finite && std::isfinite(event.time);
        }
        if (!finite)
        {
            whyNot = "a MIDI file whose event times are not finite";
            return std::nullopt;
        }
        notes.events = std::move(events);
        sortMidiEvents(notes.events);
        return notes;
    }
};
} // namespace

std::optional<MidiFileNotes> readMidiNotes(juce::InputStream& stream, juce::String* whyNot)
{
    juce::String reason;
    const int64_t length = stream.getTotalLength() - stream.getPosition();
    std::optional<MidiFileNotes> notes;
    if (stream.getTotalLength() < 0)
        reason = "cannot be read (its length is unknown)";
    else if (length > largestMidiFileBytes)
        reason = "larger than " + juce::String(largestMidiFileBytes / (1024 * 1024)) +
                 " MB, too large for a MIDI file";
    else
        notes = MidiFileReader(stream, length).read(reason);
    if (!notes && whyNot != nullptr)
        *whyNot = reason;
    return notes;
}

std::optional<MidiFileNotes> readMidiFileNotes(const juce::File& file, juce::String* whyNot)
{
    if (file.isDirectory())
    {
        if (whyNot != nullptr)
            *whyNot = "is a directory";
        return std::nullopt;
    }
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
    {
        if (whyNot != nullptr)
            *whyNot = stream.getStatus().getErrorMessage().toLowerCase();
        return std::nullopt;
    }
    return readMidiNotes(stream, whyNot);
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

void Instrument::beginMidiPlayerBlock()
{
    midiEventReaders.fetch_add(1, std::memory_order_seq_cst);
    const MidiEventList* list = midiEventList.load(std::memory_order_seq_cst);
    playingEvents = list != nullptr && !list->empty() ? list : nullptr;

    // PLAY, STOP and a new file rewind the player here, in the audio thread,
    // so a block that was dispatching meanwhile cannot leave a key held.
    const uint32_t transport = midiTransport.load(std::memory_order_acquire);
    if ((transport >> 1) != appliedMidiTransport)
    {
        appliedMidiTransport = transport >> 1;
        const bool wasPlaying = midiPlaying.load(std::memory_order_relaxed) != 0;
        nextEvent.store(0, std::memory_order_relaxed);
        playSample = 0;
        playClock.store(0.0, std::memory_order_relaxed);
        midiPlaying.store((transport & 1u) != 0 && playingEvents != nullptr ? 1 : 0, std::memory_order_relaxed);
        if (wasPlaying)
            allNotesOff();
        // The PLAY button shows the new state at the next timer tick.
        repaintRequested.exchange(1);
    }
}

void Instrument::endMidiPlayerBlock()
{
    playingEvents = nullptr;
    midiEventReaders.fetch_sub(1, std::memory_order_seq_cst);
}

int64_t midiEventSample(double seconds, double sampleRate)
{
    // The first sample at or after the event's time; a time that lands on a
    // sample within rounding is that sample.
    // Far beyond any playing time, the sample is held where it still fits.
    const double exact = std::clamp(seconds * sampleRate, 0.0, 1e18);
    return static_cast<int64_t>(std::ceil(exact - 1e-6));
}

int Instrument::dispatchMidiFileEvents(int maxSamples)
{
    if (playingEvents == nullptr || midiPlaying.load(std::memory_order_relaxed) == 0)
        return maxSamples;

    const MidiEventList& events = *playingEvents;
    uint64_t index = nextEvent.load(std::memory_order_relaxed);
    bool dispatched = false;
    while (index < events.size() && midiEventSample(events[index].time, sampleRate) <= playSample)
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
        playSample = 0;
        playClock.store(0.0, std::memory_order_relaxed);
        allNotesOff();
        return maxSamples;
    }
    const int64_t untilNext = midiEventSample(events[index].time, sampleRate) - playSample;
    return static_cast<int>(std::clamp<int64_t>(untilNext, 1, std::max(1, maxSamples)));
}

void Instrument::advanceMidiPlayerClock(int numSamples)
{
    if (midiPlaying.load(std::memory_order_relaxed) == 0 || numSamples <= 0)
        return;
    playSample += numSamples;
    playClock.store(static_cast<double>(playSample) / sampleRate, std::memory_order_relaxed);
}

void Instrument::advanceMidiPlayer(int numSamples)
{
    beginMidiPlayerBlock();
    int done = 0;
    do
    {
        const int step = dispatchMidiFileEvents(numSamples - done);
        if (done >= numSamples)
            break;
        advanceMidiPlayerClock(step);
        done += step;
    } while (done < numSamples);
    endMidiPlayerBlock();
}

} // namespace talvane
