// The MIDI file player: what a file's notes become, and how the player
// dispatches them block by block through the held-key table.
#include "EngineFixture.h"
#include "MidiFileBytes.h"
#include "input/MidiFilePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <thread>

namespace talvane::testing
{

// A note message of a file: ticks at 960 a quarter note, 120 beats a minute
// unless the file says otherwise (so 1920 ticks are one second).
struct FileNote
{
    // Counted from 0. The highest number used decides how many tracks the file gets, and tracks
    // skipped below it are written empty.
    int track;
    // An absolute time from the start of the file, not a delta. It replaces whatever time stamp
    // the message carries.
    int ticks;
    juce::MidiMessage message;
};

// Writes the notes through JUCE's own writer, one sequence per track. The extras go into track 0
// and keep their own time stamps, which suits tempo events that must stand before the notes they
// affect.
inline juce::File writeMidiFile(const juce::File& file, const std::vector<FileNote>& notes,
                                const std::vector<juce::MidiMessage>& firstTrackExtras = {})
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    int tracks = 0;
    for (const FileNote& note : notes)
        tracks = std::max(tracks, note.track + 1);
    // At least one track is written even when the list of notes is empty.
    for (int t = 0; t < std::max(tracks, 1); ++t)
    {
        juce::MidiMessageSequence sequence;
        if (t == 0)
            for (const juce::MidiMessage& extra : firstTrackExtras)
                sequence.addEvent(extra);
        for (const FileNote& note : notes)
            if (note.track == t)
                sequence.addEvent(juce::MidiMessage(note.message, static_cast<double>(note.ticks)));
        midi.addTrack(sequence);
    }
    // A FileOutputStream opens an existing file at its end, so without this a second file written
    // under the same name would be appended to the first. The stream is flushed when it goes out
    // of scope on return.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    midi.writeTo(stream);
    return file;
}

using juce::MidiMessage;

// The notes are spread over two tracks and three channels with other events between them. The list
// must merge them by time and drop the controller, the pitch wheel and the program change.
// Channels play no part in it: key 60 is pressed on channel 1 and released on channel 10.
TEST(MidiFileNotes, EveryNoteOfEveryTrackAndChannelInTimeOrderKeyUpsFirst)
{
    TemporaryFolder temporary;
    const juce::File file =
        writeMidiFile(temporary.folder.getChildFile("song.mid"),
                      {
                          {0, 0, MidiMessage::noteOn(1, 60, 0.8f)},
                          {0, 1920, MidiMessage::noteOn(1, 62, 0.5f)}, // a new note at 1 s...
                          {1, 1920, MidiMessage::noteOff(10, 60)},     // ...and the end of another
                          {1, 960, MidiMessage::noteOn(10, 36, 1.0f)},
                          {1, 1440, MidiMessage::noteOn(10, 36, 0.0f)}, // velocity 0 releases
                          {0, 480, MidiMessage::controllerEvent(1, 7, 100)},
                          {0, 480, MidiMessage::pitchWheel(1, 9000)},
                          {0, 480, MidiMessage::programChange(1, 5)},
                          {1, 2400, MidiMessage::noteOn(2, 127, 0.5f)},
                          {0, 3840, MidiMessage::noteOff(1, 62, 0.5f)},
                          {1, 3840, MidiMessage::noteOff(2, 127)},
                      });
    const std::optional<MidiFileNotes> notes = readMidiFileNotes(file);
    ASSERT_TRUE(notes.has_value());

    struct Expected
    {
        double time;
        int key;
        int down;
    };
    // At 1920 ticks a second, tick 1440 is 0.75 s and 2400 is 1.25 s. At 1.0 s the release of 60
    // comes before the press of 62, although that press is in the earlier track. The two releases
    // at 2.0 s keep the order of their tracks.
    const Expected expected[] = {{0.0, 60, 1}, {0.5, 36, 1},   {0.75, 36, 0}, {1.0, 60, 0},
                                 {1.0, 62, 1}, {1.25, 127, 1}, {2.0, 62, 0},  {2.0, 127, 0}};
    // An ASSERT, because the loop below indexes the expected array by the size of the list that
    // was read.
    ASSERT_EQ(notes->events.size(), std::size(expected));
    for (size_t i = 0; i < notes->events.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(notes->events[i].time, expected[i].time) << i;
        EXPECT_EQ(notes->events[i].key, expected[i].key) << i;
        EXPECT_EQ(notes->events[i].down, expected[i].down) << i;
    }
    EXPECT_DOUBLE_EQ(notes->lengthSeconds, 2.0);
}

TEST(MidiFileNotes, ANoteThatEndsAndRestartsOnOneTickIsReleasedThenPressed)
{
    // The release comes later in the file than the new press at the same time.
    MidiEventList events{
        {1.0, 64, 1, {}}, {0.0, 64, 1, {}}, {1.0, 64, 0, {}}, {1.0, 65, 1, {}}, {1.0, 66, 0, {}}};
    // Sorts by time, then releases before presses, and leaves other ties alone. After the event at
    // 0.0 this gives 64 up, 66 up, 64 down, 65 down. Were the press of 64 handled before its
    // release, the restarted note would be cut off at once.
    sortMidiEvents(events);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].time, 0.0);
    EXPECT_EQ(events[1].key, 64);
    EXPECT_EQ(events[1].down, 0);
    EXPECT_EQ(events[2].key, 66);
    EXPECT_EQ(events[2].down, 0);
    EXPECT_EQ(events[3].key, 64); // other ties keep their order
    EXPECT_EQ(events[4].key, 65);
}

TEST(MidiFileNotes, TimesFollowTheTempoMap)
{
    TemporaryFolder temporary;
    // 60 beats a minute from the start: a quarter note is one second.
    auto tempo = MidiMessage::tempoMetaEvent(1000000);
    // Time stamp 0 puts the tempo ahead of both notes. At 1000000 microseconds a quarter note,
    // tick 960 falls at 1.0 s, where the default tempo would give 0.5 s.
    tempo.setTimeStamp(0);
    const juce::File file = writeMidiFile(
        temporary.folder.getChildFile("slow.mid"),
        {{0, 960, MidiMessage::noteOn(1, 50, 0.5f)}, {0, 1920, MidiMessage::noteOff(1, 50)}}, {tempo});
    const auto notes = readMidiFileNotes(file);
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ(notes->events.size(), 2u);
    EXPECT_DOUBLE_EQ(notes->events[0].time, 1.0);
    EXPECT_DOUBLE_EQ(notes->events[1].time, 2.0);
}

TEST(MidiFileNotes, UnreadableFilesGiveNothingAndSayWhy)
{
    TemporaryFolder temporary;
    const juce::File text = temporary.folder.getChildFile("notes.mid");
    text.replaceWithText("not a MIDI file");
    struct Case
    {
        juce::File file;
        const char* reason;
    };
    // One case each for contents that are not MIDI, a path with nothing at it and a path to a
    // folder. Each must give its own reason and not one general message.
    const Case cases[] = {
        {text, "not a MIDI file"},
        {temporary.folder.getChildFile("missing.mid"), "no such file"},
        {temporary.folder, "is a directory"},
    };
    for (const Case& c : cases)
    {
        juce::String why;
        EXPECT_FALSE(readMidiFileNotes(c.file, &why).has_value()) << c.reason;
        EXPECT_TRUE(why.contains(c.reason)) << why;
        // The same read without a place for the reason: the second argument is optional, and
        // leaving it out must not change the outcome.
        EXPECT_FALSE(readMidiFileNotes(c.file).has_value()) << c.reason;
    }
}

namespace
{
// The note events as JUCE's own reader gives them (as this player read files
// before): the whole file read into MIDI message sequences, note-offs added
// where a note-on follows a note-on of the same channel and key, the times
// converted to seconds through the tempo map; then collected and sorted.
std::optional<MidiFileNotes> readWithJuce(const juce::File& file)
{
    // Serves as the yardstick for the reader under test. It returns nothing when JUCE refuses the
    // file, so that refusals can be compared as well as events.
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    if (!stream.openedOk() || !midi.readFrom(stream))
        return std::nullopt;
    // Has to come before the loop, since readFrom leaves the time stamps in ticks, or in the
    // file's own SMPTE units.
    midi.convertTimestampTicksToSeconds();
    MidiFileNotes notes;
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack(track))
        {
            const juce::MidiMessage& message = holder->message;
            // Every message counts towards the length, also those the filter below skips, so a
            // controller or meta event after the last note makes the file longer.
            notes.lengthSeconds = std::max(notes.lengthSeconds, message.getTimeStamp());
            const juce::uint8* raw = message.getRawData();
            // Lets through status bytes 0x80 to 0x9f, the note-offs and note-ons of all sixteen
            // channels. The size is tested first, so that raw[0] and raw[1] are there to be read.
            if (message.getRawDataSize() < 2 || raw[0] < 0x80 || raw[0] > 0x9f)
                continue;
            // A note-on with velocity 0 is a release, so down is 1 just for status 0x90 and up
            // with a velocity other than 0.
            notes.events.push_back({message.getTimeStamp(),
                                    raw[1],
                                    static_cast<uint8_t>(raw[0] >= 0x90 && raw[2] != 0 ? 1 : 0),
                                    {}});
        }
    // The same sort as in the other reader's tests, so a difference that remains comes from the
    // reading and not from the order of ties.
    sortMidiEvents(notes.events);
    return notes;
}

// Equal lists: the same times to the bit, keys and directions in the same order.
::testing::AssertionResult sameNotes(const std::optional<MidiFileNotes>& ours,
                                     const std::optional<MidiFileNotes>& juces)
{
    if (ours.has_value() != juces.has_value())
        return ::testing::AssertionFailure() << (ours ? "read here only" : "read by JUCE only");
    // Two refusals count as equal. A test that needs the file to be readable has to check that
    // separately.
    if (!ours)
        return ::testing::AssertionSuccess();
    if (ours->events.size() != juces->events.size())
        return ::testing::AssertionFailure()
               << ours->events.size() << " events, JUCE " << juces->events.size();
    for (size_t i = 0; i < ours->events.size(); ++i)
    {
        const MidiFileEvent& a = ours->events[i];
        const MidiFileEvent& b = juces->events[i];
        // The times are compared as bytes, with no tolerance. A tempo map that adds up its
        // segments in another order can be off in the last bit, and that must show.
        if (std::memcmp(&a.time, &b.time, sizeof a.time) != 0 || a.key != b.key || a.down != b.down)
            return ::testing::AssertionFailure()
                   << "event " << i << ": " << a.time << " " << a.key << " " << int(a.down) << ", JUCE "
                   << b.time << " " << b.key << " " << int(b.down);
    }
    if (std::memcmp(&ours->lengthSeconds, &juces->lengthSeconds, sizeof(double)) != 0)
        return ::testing::AssertionFailure()
               << "length " << ours->lengthSeconds << ", JUCE " << juces->lengthSeconds;
    return ::testing::AssertionSuccess();
}
} // namespace

// JUCE sorts each track so that the note-offs of a tick come before its
// note-ons, with a comparison that is no strict weak order (a controller ties
// with both): where a note-off that follows a note-on of its tick ends up
// depends on where the sort's chunks fall. So JUCE reads the file with each
// tick's note-offs already first, where its sort changes nothing, and this
// reader reads the file as written.
TEST(MidiFileNotes, RealLookingFilesGiveTheEventsJuceReads)
{
    TemporaryFolder temporary;
    const juce::File file = temporary.folder.getChildFile("song.mid");
    const juce::File offsFirst = temporary.folder.getChildFile("offs first.mid");
    size_t events = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        // Both files come from one seed and hold the same events with the same choice of running
        // status. They differ just in the order of events within a tick.
        ASSERT_TRUE(writeMidiBytes(file, realLookingMidiFile(seed)));
        ASSERT_TRUE(writeMidiBytes(offsFirst, realLookingMidiFile(seed, true)));
        const std::optional<MidiFileNotes> ours = readMidiFileNotes(file);
        // Needed before the count below uses the notes, and also because sameNotes would accept a
        // file that both readers refuse.
        ASSERT_TRUE(ours.has_value()) << seed;
        EXPECT_TRUE(sameNotes(ours, readWithJuce(offsFirst))) << "seed " << seed;
        EXPECT_TRUE(sameNotes(readMidiFileNotes(offsFirst), readWithJuce(offsFirst))) << "seed " << seed;
        events += ours->events.size();
    }
    // Guards against a run that compares next to nothing: 300 files must yield over 30000 events,
    // more than 100 a file on average.
    EXPECT_GT(events, 30000u);
}

TEST(MidiFileNotes, UnusualFilesAreReadAsJuceReadsThem)
{
    // Key 60 goes down at tick 0 and up 0x60 = 96 ticks later, followed by the End of Track. With
    // a division of 96 that is one quarter note.
    const MidiBytes notes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00};
    const MidiBytes header = midiHeader(1, 1, 96);
    struct Case
    {
        const char* name;
        MidiBytes bytes;
        // Stated for each case because agreement with JUCE is not enough: two readers that both
        // refused a good file would agree too.
        bool readable;
    };
    const Case cases[] = {
        {"plain", joinMidi({header, midiTrack(notes)}), true},
        {"running status and velocity 0",
         joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x10, 62, 90, 0x10, 60, 0, 0x10, 62, 0})}), true},
        {"RIFF wrapper",
         joinMidi({{'R', 'I', 'F', 'F', 0, 0, 0, 30, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 22},
                   header,
                   midiTrack(notes)}),
         true},
        {"a chunk of another type",
         joinMidi({midiHeader(1, 2, 96), midiTrack({1, 2, 3}, "XTRA"), midiTrack(notes)}), true},
        {"system exclusive with and without F7",
         joinMidi({header, midiTrack({0x00, 0xf0, 0x03, 0x43, 0x12, 0xf7, 0x00, 0x90, 61,   50, 0x00,
                                      0xf0, 0x02, 0x01, 0x02, 0x90, 64,   50,   0x30, 0x80, 61, 0})}),
         true},
        {"an F7 escape", joinMidi({header, midiTrack({0x00, 0xf7, 0x02, 0x90, 0x40, 0x10, 0x90, 65, 50})}),
         true},
        {"a track cut inside a note", joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x20, 0x90, 60})}),
         true},
        {"a tempo change at a note",
         joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x60, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00,
                                      0x80, 60, 0, 0x60, 0x90, 61, 1})}),
         true},
        {"a zero tempo",
         joinMidi(
             {header, midiTrack({0x10, 0xff, 0x51, 0x03, 0, 0, 0, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}),
         true},
        {"SMPTE timing", joinMidi({midiHeader(0, 1, 0xe728), midiTrack(notes)}), true},
        {"no tracks", midiHeader(1, 0, 96), true},
        {"empty", {}, false},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false},
        {"a header cut short", MidiBytes(header.begin(), header.begin() + 11), false},
        {"type 3", joinMidi({midiHeader(3, 1, 96), midiTrack(notes)}), false},
        {"type 0 with two tracks", joinMidi({midiHeader(0, 2, 96), midiTrack(notes), midiTrack(notes)}),
         false},
        {"a missing track", joinMidi({midiHeader(1, 2, 96), midiTrack(notes)}), false},
        {"a track longer than the file",
         [&]
         {
             // Two bytes are cut off while the chunk still declares its full length of 12, so the
             // declared length runs past the end of the file.
             MidiBytes b = joinMidi({header, midiTrack(notes)});
             b.resize(b.size() - 2);
             return b;
         }(),
         false},
        {"bytes after the last track", joinMidi({header, midiTrack(notes), {0}}), false},
    };
    TemporaryFolder temporary;
    const juce::File file = temporary.folder.getChildFile("edge.mid");
    for (const Case& c : cases)
    {
        // An empty file is made with replaceWithText, since replaceWithData given no bytes deletes
        // the file instead of leaving an empty one.
        ASSERT_TRUE(c.bytes.empty() ? file.replaceWithText("") : writeMidiBytes(file, c.bytes));
        const std::optional<MidiFileNotes> ours = readMidiFileNotes(file);
        EXPECT_EQ(ours.has_value(), c.readable) << c.name;
        EXPECT_TRUE(sameNotes(ours, readWithJuce(file))) << c.name;
    }
}

namespace
{
// Runs the reader on bytes in memory, without a file. The false tells the stream to refer to the
// bytes instead of copying them, which holds because the stream does not outlive this call.
std::optional<MidiFileNotes> readMidiBytes(const MidiBytes& bytes, juce::String& why)
{
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    return readMidiNotes(stream, &why);
}
} // namespace

// A damaged file is refused with one line that names the damage, the track
// (counted from 1) and, for damage inside a track, the byte offset in the
// file; it does not play as the silence its readable part may be. The header
// and a track's chunk header take 22 bytes, so the first track's events start
// at offset 22.
TEST(MidiFileNotes, DamagedFilesAreRefusedSayingWhereTheDamageIs)
{
    const MidiBytes header = midiHeader(1, 1, 96);
    const MidiBytes twoTracks = midiHeader(1, 2, 96);
    // A whole track of 8 + 12 = 20 bytes. Placed first after the 14-byte header, it puts the
    // events of a second track at 14 + 20 + 8 = 42, from which the offsets of the two-track cases
    // are counted.
    const MidiBytes good = midiTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00});
    struct Case
    {
        const char* name;
        MidiBytes bytes;
        const char* says;
    };
    // The offset points at the item that is broken: the status byte when a message is too long,
    // the first byte of the number when a length or delta time is. In the first case the delta is
    // at 22, the note at 23 to 25, the next delta at 26 and the meta event at 27.
    const Case cases[] = {
        // A meta event or a system exclusive message longer than what is left of its track.
        {"a meta event cut short",
         joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x10, 0xff, 0x51, 0x09, 1})}),
         "track 1, at byte offset 27: a meta event of 9 bytes runs past the end of its track"},
        {"a meta event cut short in the second track",
         joinMidi({twoTracks, good, midiTrack({0x00, 0xff, 0x03, 0x05, 'l', 'e', 'a'})}),
         "track 2, at byte offset 43: a meta event of 5 bytes runs past the end of its track"},
        {"a meta event with no type", joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x00, 0xff})}),
         "track 1, at byte offset 27: a meta event runs past the end of its track"},
        {"a meta event with no length", joinMidi({header, midiTrack({0x00, 0xff, 0x2f})}),
         "track 1, at byte offset 25: a meta event's length does not end within its track"},
        {"a system exclusive message cut short",
         joinMidi({header, midiTrack({0x00, 0xf0, 0x20, 0x43, 0x12, 0xf7})}),
         "track 1, at byte offset 23: a system exclusive message of 32 bytes runs past the end of its track"},
        {"a system exclusive length past the End of Track",
         joinMidi({header, midiTrack({0x00, 0xf0, 0x09, 0x43, 0xf7, 0x00, 0xff, 0x2f, 0x00})}),
         "track 1, at byte offset 23: a system exclusive message of 9 bytes runs past the end of its track"},
        // Variable-length numbers that never end, or take more than four bytes.
        {"a track cut inside a delta time", joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x81, 0x82})}),
         "track 1, at byte offset 26: a delta time does not end within its track"},
        {"a delta time of five bytes",
         joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x01, 0x80, 60, 0})}),
         "track 1, at byte offset 26: a delta time takes more than 4 bytes"},
        {"a meta event with a broken length",
         joinMidi({header, midiTrack({0x00, 0xff, 0x01, 0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 62, 1})}),
         "track 1, at byte offset 25: a meta event's length takes more than 4 bytes"},
        {"a system exclusive length cut short",
         joinMidi({header, midiTrack({0x00, 0x90, 60, 100, 0x00, 0xf0, 0x81})}),
         "track 1, at byte offset 28: a system exclusive message's length does not end within its track"},
        {"a system exclusive length of five bytes",
         joinMidi({header, midiTrack({0x00, 0xf0, 0x81, 0x81, 0x81, 0x81, 0x01, 0xf7})}),
         "track 1, at byte offset 24: a system exclusive message's length takes more than 4 bytes"},
        // Running status with nothing to run on.
        {"data before any status", joinMidi({header, midiTrack({0x00, 60, 100, 0x00, 0x90, 60, 100})}),
         "track 1, at byte offset 23: a data byte with no status byte before it"},
        {"data before any status in the second track",
         joinMidi({twoTracks, good, midiTrack({0x00, 0xff, 0x01, 0x00, 0x10, 60, 100})}),
         "track 2, at byte offset 47: a data byte with no status byte before it"},
        // Track counts the chunks do not hold.
        {"65535 tracks declared, one held", joinMidi({midiHeader(1, 65535, 96), good}),
         "its header declares 65535 tracks but holds 1"},
        {"a missing track", joinMidi({twoTracks, good}), "its header declares 2 tracks but holds 1"},
        {"a track more than declared", joinMidi({header, good, good}),
         "its header declares 1 track but holds 2"},
        {"no track where one is declared", header, "its header declares 1 track but holds 0"},
        // Headers too short to hold their fields.
        {"a header of length 0", joinMidi({{'M', 'T', 'h', 'd', 0, 0, 0, 0}, good}),
         "its header is too short: 0 bytes where 6 are needed"},
        {"a header of length 4", joinMidi({{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 1, 0, 1}, good}),
         "its header is too short: 4 bytes where 6 are needed"},
    };
    for (const Case& c : cases)
    {
        juce::String why;
        EXPECT_FALSE(readMidiBytes(c.bytes, why).has_value()) << c.name;
        // The expected text is looked for within the reason, so words around it, such as a prefix,
        // are allowed. Track number, offset and sizes still have to be exact.
        EXPECT_TRUE(why.contains(c.says)) << c.name << ": " << why;
        EXPECT_EQ(why.indexOfChar('\n'), -1) << c.name;
    }
}

// What many writers leave, and what the file format lets a file hold, plays as
// the plain file plays: chunks of unknown types wherever they stand (counted
// among the declared tracks or not), a header longer than six bytes, bytes
// after a track's End of Track, even damaged ones, and a track without an End of
// Track whose events are whole.
TEST(MidiFileNotes, UnknownChunksLongerHeadersAndBytesAfterTheEndOfATrackPlayAsThePlainFile)
{
    const MidiBytes events{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x10, 0x90, 64, 90, 0x30, 0x90, 64, 0};
    const MidiBytes endOfTrack{0x00, 0xff, 0x2f, 0x00};
    const MidiBytes track = midiTrack(joinMidi({events, endOfTrack}));
    const MidiBytes header = midiHeader(1, 1, 96);
    // The contents end in 0x81, which read as track events would be an unfinished delta time. The
    // chunk has to be skipped by its length without its bytes being looked at.
    const MidiBytes foreign = midiTrack({1, 2, 3, 0x81}, "XTRA");
    juce::String why;
    const std::optional<MidiFileNotes> plain = readMidiBytes(joinMidi({header, track}), why);
    ASSERT_TRUE(plain.has_value()) << why;
    // The plain file is the measure for the others, so its own contents are pinned first: two
    // presses and two releases, the last of them by velocity 0.
    ASSERT_EQ(plain->events.size(), 4u);

    MidiBytes longerHeader = header;
    // Byte 7 is the lowest byte of the header's length field. It goes from 6 to 9 to match the
    // three bytes added below, so a reader has to use the declared length to find the first track.
    longerHeader[7] = 9;
    longerHeader.insert(longerHeader.end(), {0xde, 0xad, 0x00});
    const std::pair<const char*, MidiBytes> cases[] = {
        {"an unknown chunk before the track", joinMidi({header, foreign, track})},
        {"an unknown chunk after the track", joinMidi({header, track, foreign})},
        {"an unknown chunk counted as a track", joinMidi({midiHeader(1, 2, 96), foreign, track})},
        {"a header of nine bytes", joinMidi({longerHeader, track})},
        {"an unended delta time after the End of Track",
         joinMidi({header, midiTrack(joinMidi({events, endOfTrack, {0x81}}))})},
        {"a meta event cut short after the End of Track",
         joinMidi({header, midiTrack(joinMidi({events, endOfTrack, {0x00, 0xff, 0x01, 0x40, 'x'}}))})},
        {"no End of Track", joinMidi({header, midiTrack(events)})},
    };
    for (const auto& [name, bytes] : cases)
    {
        const std::optional<MidiFileNotes> notes = readMidiBytes(bytes, why);
        ASSERT_TRUE(notes.has_value()) << name << ": " << why;
        EXPECT_EQ(notes->lengthSeconds, plain->lengthSeconds) << name;
        ASSERT_EQ(notes->events.size(), plain->events.size()) << name;
        // Compares whole events as bytes, the fourth member included, so each byte of an event has
        // to have a definite value. The ASSERT on the size above keeps the read within both lists.
        EXPECT_EQ(std::memcmp(notes->events.data(), plain->events.data(),
                              plain->events.size() * sizeof(MidiFileEvent)),
                  0)
            << name;
    }
}

// Time division 0 gives times in ticks, and SMPTE timing with 0 subframes
// divides by zero: no finite times, so the file is refused.
TEST(MidiFileNotes, FilesWhoseTimingGivesNoFiniteTimesAreRefused)
{
    const MidiBytes notes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};
    struct Case
    {
        uint16_t division;
        const char* reason;
    };
    // A set top bit marks SMPTE timing, with the subframes in the low byte. 0xe700 and 0x8000 both
    // have 0 there, while 0x0000 is a plain division of 0 ticks a quarter note. The two reasons
    // must be told apart.
    const Case cases[] = {{0x0000, "time division is 0"}, {0xe700, "0 subframes"}, {0x8000, "0 subframes"}};
    TemporaryFolder temporary;
    const juce::File file = temporary.folder.getChildFile("timing.mid");
    for (const Case& c : cases)
    {
        ASSERT_TRUE(writeMidiBytes(file, joinMidi({midiHeader(0, 1, c.division), midiTrack(notes)})));
        juce::String why;
        EXPECT_FALSE(readMidiFileNotes(file, &why).has_value()) << c.division;
        EXPECT_TRUE(why.contains(c.reason)) << why;
    }
    // 25 frames of 40 subframes: a tick is a millisecond.
    ASSERT_TRUE(writeMidiBytes(file, joinMidi({midiHeader(0, 1, 0xe728), midiTrack(notes)})));
    const auto smpte = readMidiFileNotes(file);
    ASSERT_TRUE(smpte.has_value());
    ASSERT_EQ(smpte->events.size(), 2u);
    // 0xe7 is -25 as a signed byte, which stands for 25 frames a second, and 0x28 is 40 subframes.
    // That makes 1000 ticks a second, so the release after 0x60 = 96 ticks falls at 0.096 s.
    EXPECT_DOUBLE_EQ(smpte->events[1].time, 0.096);
}

// A note event with a data byte of 0x80 or more is malformed and dropped: every
// key of the list is 0..127, and the events around it stay.
TEST(MidiFileNotes, MalformedNoteEventsAreDropped)
{
    TemporaryFolder temporary;
    const juce::File file = temporary.folder.getChildFile("malformed.mid");
    ASSERT_TRUE(writeMidiBytes(
        file, joinMidi({midiHeader(0, 1, 96), midiTrack({0x00, 0x90, 60,   100,  // a good note on
                                                         0x00, 0x90, 0xc8, 100,  // key 200
                                                         0x00, 0x91, 61,   0xff, // velocity 255
                                                         0x10, 0x80, 0x85, 0,    // note off of key 133
                                                         0x10, 0x80, 60,   0x90, // note off with velocity 144
                                                         0x10, 0x80, 60,   0})})));
    const auto notes = readMidiFileNotes(file);
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ(notes->events.size(), 2u);
    EXPECT_EQ(notes->events[0].key, 60);
    EXPECT_EQ(notes->events[0].down, 1);
    EXPECT_EQ(notes->events[1].key, 60);
    EXPECT_EQ(notes->events[1].down, 0);
    // The time of a dropped event still counts. The last release comes after three deltas of 16
    // ticks, two of them in front of dropped events, so it falls at tick 48 of 96 a quarter note:
    // 0.25 s.
    EXPECT_DOUBLE_EQ(notes->events[1].time, 0.5 * 48 / 96);
}

// 2048 notes that are never released, followed by a million controllers: each
// note's end is looked for once, not through everything after it.
TEST(MidiFileNotes, ManyUnreleasedNotesBeforeManyOtherEventsLoad)
{
    // 2048 notes are 16 channels times 128 keys, each pair once: i / 128 is the channel and i %
    // 128 the key. Searching the events after each note for its end would take about two billion
    // steps.
    MidiBytes events;
    for (int i = 0; i < 2048; ++i)
        events.insert(events.end(),
                      {0x00, static_cast<uint8_t>(0x90 | (i / 128)), static_cast<uint8_t>(i % 128), 64});
    // The first controller carries the status byte, and the 999999 after it rely on running
    // status. Each has a delta of 1, so together they move the time on by exactly a million ticks.
    events.insert(events.end(), {0x01, 0xb0, 0x07, 0x00});
    for (int i = 1; i < 1000000; ++i)
        events.insert(events.end(), {0x01, 0x07, static_cast<uint8_t>(i % 128)}); // running status
    // And each note again, which ends the first one.
    for (int i = 0; i < 2048; ++i)
        events.insert(events.end(),
                      {0x00, static_cast<uint8_t>(0x90 | (i / 128)), static_cast<uint8_t>(i % 128), 64});
    TemporaryFolder temporary;
    const juce::File file = temporary.folder.getChildFile("large.mid");
    ASSERT_TRUE(writeMidiBytes(file, joinMidi({midiHeader(0, 1, 1000), midiTrack(events)})));

    const auto notes = readMidiFileNotes(file);
    ASSERT_TRUE(notes.has_value());
    // Three groups of 2048: the first presses, the releases added where each key is pressed again,
    // and the second presses. Nothing follows the second presses, so they get no release.
    ASSERT_EQ(notes->events.size(), 3u * 2048u);
    // With 1000 ticks a quarter note and half a second each, this comes to 500 seconds.
    const double end = 1000000 * 0.5 / 1000; // a million ticks at 120 beats a minute
    for (size_t i = 0; i < notes->events.size(); ++i)
    {
        const MidiFileEvent& event = notes->events[i];
        // Releases and second presses share one time, so the sort puts the releases at 2048 to
        // 4095 and the presses after them. Ties keep their order, which is why the key is i % 128
        // in all three groups.
        const bool first = i < 2048, release = !first && i < 4096;
        EXPECT_DOUBLE_EQ(event.time, first ? 0.0 : end) << i;
        EXPECT_EQ(event.down, release ? 0 : 1) << i;
        EXPECT_EQ(event.key, static_cast<int>(i % 128)) << i;
    }
    EXPECT_DOUBLE_EQ(notes->lengthSeconds, end);
}

TEST(MidiFileNotes, TheFileLineShowsTheNameAfterTheLastSeparator)
{
    // The platform's own separator is used, so the test holds wherever it is built. The name is
    // taken from the text of the path, and no such file needs to exist.
    const juce::String separator = juce::File::getSeparatorString();
    EXPECT_EQ(midiFileDisplayName("songs" + separator + "live" + separator + "take 2.mid"), "take 2.mid");
    EXPECT_EQ(midiFileDisplayName("take 2.mid"), "take 2.mid");
}

// Drives the player the way the audio device would, block by block, and reads the outcome from the
// held-key table or from the samples. The file helpers write into the fixture's temporary folder,
// where a later file of the same name replaces the earlier one.
class MidiFilePlayer : public EngineFixture
{
protected:
    // One block of n samples.
    void block(int n = blockSize)
    {
        juce::AudioBuffer<float> buffer(2, n);
        instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
    }

    // Looks at the table shared by all sources of notes, so a key pressed by hand counts as held
    // just like one from the file.
    bool held(int key) const { return instrument->keysHeld[key] != 0; }

    // Channel 0 of numSamples rendered in blocks of n.
    std::vector<float> renderInBlocks(int numSamples, int n)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, n);
        for (int done = 0; done < numSamples; done += n)
        {
            // The last block is shortened to what is left. 4800 samples in blocks of 512 make nine
            // full blocks and one of 192, so every block size yields the same number of samples.
            const int m = std::min(n, numSamples - done);
            // Cleared each time, so that nothing from the previous block can pass for new output.
            buffer.clear();
            instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, m));
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + m);
        }
        return out;
    }

    juce::File file(const char* name, const std::vector<FileNote>& notes)
    {
        return writeMidiFile(temporary.folder.getChildFile(name), notes);
    }

    // One note of a key from a time to a time, in seconds (1920 ticks a second).
    juce::File oneNote(int key, double from, double to)
    {
        // The cast cuts to whole ticks: 0.05 s is tick 96 exactly, while 0.02 s is 38.4 ticks and
        // becomes 38, a little under 0.0198 s.
        return file("one.mid", {{0, static_cast<int>(from * 1920), MidiMessage::noteOn(1, key, 0.8f)},
                                {0, static_cast<int>(to * 1920), MidiMessage::noteOff(1, key)}});
    }
};

// An event due at the very moment the clock starts is the edge case here. It must be dispatched in
// the first block, neither skipped as already past nor put off to the second.
TEST_F(MidiFilePlayer, AFirstNoteAtTimeZeroSoundsInTheFirstBlockAfterPlay)
{
    soloChannel(0);
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(60, 0.0, 1.0)));
    instrument->playMidiFile();
    const auto out = render(blockSize);
    EXPECT_TRUE(held(60));
    EXPECT_GT(peakLevel(out), 0.1f);
}

TEST_F(MidiFilePlayer, EveryNoteSoundsFromItsOwnSampleAtEveryBlockSize)
{
    // 0.05 s at 48 kHz is sample 2400: silence before it, the note from it on.
    for (const int n : {1, 7, 512, 4096, 48000})
    {
        // Setting up again for every block size gives each run the fixture's starting state, so no
        // clock, held key or voice carries over from the run before.
        SetUp();
        soloChannel(0);
        ASSERT_TRUE(instrument->loadMidiFile(oneNote(60, 0.05, 0.5)));
        instrument->playMidiFile();
        const std::vector<float> out = renderInBlocks(4800, n);
        size_t first = 0;
        // Silence means exactly 0.0, so a note that starts early is caught even if it is very
        // faint. Without any sound the index ends at 4800 and fails the upper bound.
        while (first < out.size() && out[first] == 0.0f)
            ++first;
        EXPECT_GE(first, 2400u) << n;
        // One sample of leeway is left, so that a waveform whose first sample is itself 0 still
        // passes.
        EXPECT_LE(first, 2401u) << n;
    }
}

TEST_F(MidiFilePlayer, AVeryLongBlockPlaysTheFileAtItsOwnPace)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.15, 5.0)));
    instrument->playMidiFile();
    block(48000);
    // 48000 samples at 48 kHz are one second. The press at 0.15 s has been dispatched and the
    // release at 5.0 s has not, so the next event is number 1.
    EXPECT_DOUBLE_EQ(instrument->playClock.load(), 1.0);
    EXPECT_TRUE(held(70));
    EXPECT_EQ(instrument->nextEvent.load(), 1u);
}

TEST_F(MidiFilePlayer, TheSoundIsTheSameBitForBitAtEveryBlockSize)
{
    // A file of overlapping notes and a stream of host messages (notes, all
    // notes off) through noise on a VCO4, glide, chorus, reverb and the
    // rhythm, on the plain chain and on the lanes.
    const juce::File song = file("song.mid", {{0, 0, MidiMessage::noteOn(1, 48, 0.8f)},
                                              {0, 100, MidiMessage::noteOn(1, 55, 0.8f)},
                                              {0, 101, MidiMessage::noteOn(1, 84, 0.8f)},
                                              {0, 400, MidiMessage::noteOff(1, 48)},
                                              {0, 401, MidiMessage::noteOn(1, 90, 0.8f)},
                                              {0, 700, MidiMessage::noteOff(1, 55)},
                                              {0, 900, MidiMessage::noteOff(1, 84)},
                                              {0, 950, MidiMessage::noteOff(1, 90)}});
    // The times are sample positions counted from the start. At 15000 the all-notes-off and a new
    // note share one sample, so their order decides whether key 62 sounds. 20480 is a multiple of
    // 512 and of 4096 and so falls on the first sample of a block.
    const std::vector<std::pair<int, MidiMessage>> hostMessages = {
        {333, MidiMessage::noteOn(1, 79, 0.8f)},     {9001, MidiMessage::noteOn(1, 81, 0.8f)},
        {12345, MidiMessage::noteOff(1, 79)},        {15000, MidiMessage::controllerEvent(1, 123, 0)},
        {15000, MidiMessage::noteOn(1, 62, 0.8f)},   {20480, MidiMessage::noteOff(1, 62)}};
    // A tick is 25 samples at 48 kHz, so the file's last event, at tick 950, is at sample 23750.
    // The run goes on past it and thus covers the end of the file too.
    const int total = 28000;
    for (const VoicePath path : {VoicePath::reference, fastestVoicePath()})
    {
        std::vector<float> first;
        // Size 1 comes first and becomes the reference: there each event falls on the start of a
        // block, with nothing to split.
        for (const int n : {1, 32, 512, 4096})
        {
            SetUp();
            instrument->voicePath = path;
            // The seed is fixed, so the noise is the same in each run. It also makes the noise a
            // test of its own, since drawing one random number more or fewer in a block would
            // shift everything after it.
            instrument->noiseRandom.setSeed(7);
            instrument->noiseType = 2;
            instrument->noiseRouting.noiseToLeftVco4 = 1;
            instrument->glideOn[1] = 1;
            instrument->switchChorus(true);
            instrument->switchReverb(true);
            instrument->startRhythm();
            ASSERT_TRUE(instrument->loadMidiFile(song));
            instrument->playMidiFile();

            std::vector<float> out;
            juce::AudioBuffer<float> buffer(2, n);
            juce::MidiBuffer midi;
            for (int done = 0; done < total; done += n)
            {
                const int m = std::min(n, total - done);
                midi.clear();
                // The range takes in its start and leaves out its end, so each message lands in
                // exactly one block. Position 9001 in blocks of 512 belongs to the block starting
                // at 8704, with offset 297.
                for (const auto& [at, message] : hostMessages)
                    if (at >= done && at < done + m)
                        midi.addEvent(message, at - done);
                buffer.clear();
                instrument->renderBlock(buffer, 0, m, midi);
                out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + m);
            }
            // Silent runs would be equal as well, so there has to be sound before the comparison
            // means anything.
            ASSERT_GT(peakLevel(out), 0.05f);
            // The reference is declared inside the loop over the paths, so block sizes are
            // compared within one voice path. Nothing here asks the two paths to match each other.
            if (first.empty())
                first = out;
            else
                EXPECT_EQ(out, first) << "block " << n << ", path " << static_cast<int>(path);
        }
    }
}

TEST_F(MidiFilePlayer, AnEmptyBlockDoesNotMoveTheClock)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 5.0)));
    instrument->playMidiFile();
    block();
    // Taken after a real block, when the clock has already moved, so that a clock set back to 0 by
    // the empty block would be noticed as well as one moved on.
    const double clock = instrument->playClock.load();
    block(0);
    EXPECT_EQ(instrument->playClock.load(), clock);
}

TEST_F(MidiFilePlayer, TheEndOfTheFileStopsAndReleasesEveryKey)
{
    press(40); // held on a MIDI keyboard
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 0.02)));
    // The note ends at tick 38, which is sample 950 at 48 kHz. The test counts on that falling
    // within the second block, after the first has shown the key held.
    instrument->playMidiFile();
    block();
    EXPECT_TRUE(held(70));
    EXPECT_EQ(instrument->midiPlaying.load(), 1);
    block();
    EXPECT_FALSE(held(70));
    // Key 40 did not come from the file, yet it is released too: the end of the file silences
    // every held key, not just the player's own.
    EXPECT_FALSE(held(40));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
    // The position goes back to the start together with the stop, so nothing is left over from
    // this run.
    EXPECT_EQ(instrument->nextEvent.load(), 0u);
    EXPECT_EQ(instrument->playClock.load(), 0.0);
    block();
    EXPECT_FALSE(held(70)); // no looping
}

TEST_F(MidiFilePlayer, PlayRestartsFromTheBeginningAndStopSilences)
{
    ASSERT_TRUE(instrument->loadMidiFile(file("two.mid", {{0, 0, MidiMessage::noteOn(1, 60, 0.8f)},
                                                          {0, 192, MidiMessage::noteOff(1, 60)},
                                                          {0, 192, MidiMessage::noteOn(1, 62, 0.8f)},
                                                          {0, 3840, MidiMessage::noteOff(1, 62)}})));
    instrument->playMidiFile();
    // The change of notes is at tick 192, or 0.1 s, which is 4800 samples at 48 kHz. Twelve blocks
    // have to get past that point for key 62 to be the one held.
    for (int k = 0; k < 12; ++k)
        block();
    EXPECT_TRUE(held(62));
    EXPECT_FALSE(held(60));

    instrument->playMidiFile();
    EXPECT_FALSE(held(62)); // PLAY silences at once...
    block();
    EXPECT_TRUE(held(60)); // ...and starts again from the first note
    EXPECT_FALSE(held(62));

    instrument->stopMidiFile();
    EXPECT_FALSE(held(60));
    // A block after the stop shows that the release lasts: no further event of the file is
    // dispatched.
    block();
    EXPECT_FALSE(held(60));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
}

TEST_F(MidiFilePlayer, WithNothingLoadedPlayChangesNothingAndStopOnlySilences)
{
    press(50);
    // Play normally silences first, but with nothing loaded it must leave key 50 alone. Stop has
    // no such condition and releases the key in the same state.
    instrument->playMidiFile();
    block();
    EXPECT_TRUE(held(50));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
    instrument->stopMidiFile();
    EXPECT_FALSE(held(50));
}

TEST_F(MidiFilePlayer, AFileThatCannotBeReadKeepsThePreviousOne)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 1.0)));
    instrument->playMidiFile();
    block();
    const juce::File broken = temporary.folder.getChildFile("broken.mid");
    // The text begins with the right four letters, so the refusal has to come from the rest of the
    // header and not from the first check alone.
    broken.replaceWithText("MThd but not really");
    EXPECT_FALSE(instrument->loadMidiFile(broken));
    EXPECT_FALSE(instrument->loadMidiFile(temporary.folder.getChildFile("missing.mid")));
    // A failed load must leave name, loaded flag, held key and playback as they were. The new file
    // therefore has to be read and accepted before anything of the old one is given up.
    EXPECT_EQ(instrument->midiFileName, "one.mid");
    EXPECT_EQ(instrument->midiLoaded.load(), 1);
    EXPECT_TRUE(held(70));
    block();
    EXPECT_EQ(instrument->midiPlaying.load(), 1);
}

TEST_F(MidiFilePlayer, AFileWithoutFiniteTimesIsRefusedAndKeepsThePreviousOne)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 1.0)));
    const juce::File smpte = temporary.folder.getChildFile("smpte.mid");
    // 0xe700 is 25 frames a second with 0 subframes. The chunks themselves are well formed, so it
    // is the timing that leads to the refusal.
    ASSERT_TRUE(writeMidiBytes(
        smpte, joinMidi({midiHeader(0, 1, 0xe700), midiTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})})));
    EXPECT_FALSE(instrument->loadMidiFile(smpte));
    EXPECT_EQ(instrument->midiFileName, "one.mid");
    EXPECT_EQ(instrument->midiLoaded.load(), 1);
}

TEST_F(MidiFilePlayer, AFileWithoutNotesLeavesNothingToPlay)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 1.0)));
    // Such a file is readable, so the load succeeds and replaces the earlier file, unlike a
    // refused one. The loaded flag drops to 0 because there are no notes, and play then does
    // nothing.
    ASSERT_TRUE(
        instrument->loadMidiFile(file("empty.mid", {{0, 0, MidiMessage::controllerEvent(1, 7, 90)}})));
    EXPECT_EQ(instrument->midiLoaded.load(), 0);
    instrument->playMidiFile();
    block();
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
}

TEST_F(MidiFilePlayer, LoadingStopsPlaybackAndSilences)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 1.0)));
    instrument->playMidiFile();
    block();
    ASSERT_TRUE(held(70));
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(72, 0.0, 1.0)));
    // Checked before the next block, so the release has to happen within the load itself. The
    // block after it shows that a newly loaded file waits for play.
    EXPECT_FALSE(held(70));
    block();
    EXPECT_FALSE(held(72));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
}

// The audio thread plays while the message thread loads, plays and stops
// (the thread-sanitizer build checks the hand-over of the event lists).
TEST_F(MidiFilePlayer, LoadingWhileTheAudioThreadPlaysIsSafe)
{
    // This file is over after 60 ticks, or 1500 samples, so its end can be reached on the audio
    // thread while the other thread is loading or stopping.
    const juce::File a = file("a.mid", {{0, 0, MidiMessage::noteOn(1, 60, 0.8f)},
                                        {0, 30, MidiMessage::noteOff(1, 60)},
                                        {0, 30, MidiMessage::noteOn(1, 61, 0.8f)},
                                        {0, 60, MidiMessage::noteOff(1, 61)}});
    // The counterpart to the short file: its note lasts 9000 ticks, about 4.7 s, so loads and
    // stops are likely to arrive while a key is down.
    const juce::File b =
        file("b.mid", {{0, 0, MidiMessage::noteOn(1, 80, 0.8f)}, {0, 9000, MidiMessage::noteOff(1, 80)}});
    std::atomic<bool> running{true};
    std::thread audio(
        [this, &running]
        {
            juce::AudioBuffer<float> buffer(2, 64);
            while (running.load())
                instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 64));
        });
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(instrument->loadMidiFile(i % 2 == 0 ? a : b));
        instrument->playMidiFile();
        std::this_thread::yield();
        // Stopping in every third round leaves the other rounds to load over a file that may still
        // be playing, so both ways of ending playback are exercised.
        if (i % 3 == 0)
            instrument->stopMidiFile();
    }
    instrument->stopMidiFile();
    running.store(false);
    // The thread uses the flag, the instrument and this test's stack by reference, so it is joined
    // before any of them goes away. After the join this thread may render a block itself.
    audio.join();
    block();
    // Goes through the whole key table, since a release lost in a hand-over could leave any key of
    // either file stuck.
    for (int key = 0; key < numKeys; ++key)
        EXPECT_FALSE(held(key)) << key;
}

} // namespace talvane::testing
