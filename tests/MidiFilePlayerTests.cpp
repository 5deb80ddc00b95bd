// The MIDI file player: what a file's notes become, and how the player
// dispatches them block by block through the held-key table.
#include "EngineFixture.h"
#include "input/MidiFilePlayer.h"

#include <atomic>
#include <thread>

namespace talvane::testing
{

// A note message of a file: ticks at 960 a quarter note, 120 beats a minute
// unless the file says otherwise (so 1920 ticks are one second).
struct FileNote
{
    int track;
    int ticks;
    juce::MidiMessage message;
};

inline juce::File writeMidiFile(const juce::File& file, const std::vector<FileNote>& notes,
                                const std::vector<juce::MidiMessage>& firstTrackExtras = {})
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    int tracks = 0;
    for (const FileNote& note : notes)
        tracks = std::max(tracks, note.track + 1);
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
    file.deleteFile();
    juce::FileOutputStream stream(file);
    midi.writeTo(stream);
    return file;
}

using juce::MidiMessage;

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
    const Expected expected[] = {{0.0, 60, 1}, {0.5, 36, 1},   {0.75, 36, 0}, {1.0, 60, 0},
                                 {1.0, 62, 1}, {1.25, 127, 1}, {2.0, 62, 0},  {2.0, 127, 0}};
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

TEST(MidiFileNotes, UnreadableFilesGiveNothing)
{
    TemporaryFolder temporary;
    const juce::File text = temporary.folder.getChildFile("notes.mid");
    text.replaceWithText("not a MIDI file");
    EXPECT_FALSE(readMidiFileNotes(text).has_value());
    EXPECT_FALSE(readMidiFileNotes(temporary.folder.getChildFile("missing.mid")).has_value());
    EXPECT_FALSE(readMidiFileNotes(temporary.folder).has_value());
}

TEST(MidiFileNotes, TheFileLineShowsTheNameAfterTheLastSeparator)
{
    const juce::String separator = juce::File::getSeparatorString();
    EXPECT_EQ(midiFileDisplayName("songs" + separator + "live" + separator + "take 2.mid"), "take 2.mid");
    EXPECT_EQ(midiFileDisplayName("take 2.mid"), "take 2.mid");
}

class MidiFilePlayer : public EngineFixture
{
protected:
    // One block of n samples.
    void block(int n = blockSize)
    {
        juce::AudioBuffer<float> buffer(2, n);
        instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
    }

    bool held(int key) const { return instrument->keysHeld[key] != 0; }

    juce::File file(const char* name, const std::vector<FileNote>& notes)
    {
        return writeMidiFile(temporary.folder.getChildFile(name), notes);
    }

    // One note of a key from a time to a time, in seconds (1920 ticks a second).
    juce::File oneNote(int key, double from, double to)
    {
        return file("one.mid", {{0, static_cast<int>(from * 1920), MidiMessage::noteOn(1, key, 0.8f)},
                                {0, static_cast<int>(to * 1920), MidiMessage::noteOff(1, key)}});
    }
};

TEST_F(MidiFilePlayer, AFirstNoteAtTimeZeroSoundsInTheFirstBlockAfterPlay)
{
    soloChannel(0);
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(60, 0.0, 1.0)));
    instrument->playMidiFile();
    const auto out = render(blockSize);
    EXPECT_TRUE(held(60));
    EXPECT_GT(peakLevel(out), 0.1f);
}

TEST_F(MidiFilePlayer, EventsAreDispatchedAtTheFirstBlockWhoseEndReachesThem)
{
    // 512 samples at 48 kHz: block k ends at (k + 1) x 10.67 ms; 0.05 s falls in the fifth.
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.05, 0.1)));
    instrument->playMidiFile();
    for (int k = 0; k < 4; ++k)
    {
        block();
        EXPECT_FALSE(held(70)) << "block " << k;
    }
    block();
    EXPECT_TRUE(held(70));
    EXPECT_EQ(instrument->nextEvent.load(), 1u);
}

TEST_F(MidiFilePlayer, AVeryLongBlockAdvancesTheClockByATenthOfASecond)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.15, 5.0)));
    instrument->playMidiFile();
    block(48000);
    EXPECT_NEAR(instrument->playClock.load(), 0.1, 1e-12);
    EXPECT_FALSE(held(70));
    block(48000);
    EXPECT_TRUE(held(70));
}

TEST_F(MidiFilePlayer, AnEmptyBlockDoesNotMoveTheClock)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 5.0)));
    instrument->playMidiFile();
    block();
    const double clock = instrument->playClock.load();
    block(0);
    EXPECT_EQ(instrument->playClock.load(), clock);
}

TEST_F(MidiFilePlayer, TheEndOfTheFileStopsAndReleasesEveryKey)
{
    press(40); // held on a MIDI keyboard
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 0.02)));
    instrument->playMidiFile();
    block();
    EXPECT_TRUE(held(70));
    EXPECT_EQ(instrument->midiPlaying.load(), 1);
    block();
    EXPECT_FALSE(held(70));
    EXPECT_FALSE(held(40));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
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
    block();
    EXPECT_FALSE(held(60));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
}

TEST_F(MidiFilePlayer, WithNothingLoadedPlayChangesNothingAndStopOnlySilences)
{
    press(50);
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
    broken.replaceWithText("MThd but not really");
    EXPECT_FALSE(instrument->loadMidiFile(broken));
    EXPECT_FALSE(instrument->loadMidiFile(temporary.folder.getChildFile("missing.mid")));
    EXPECT_EQ(instrument->midiFileName, "one.mid");
    EXPECT_EQ(instrument->midiLoaded.load(), 1);
    EXPECT_TRUE(held(70));
    block();
    EXPECT_EQ(instrument->midiPlaying.load(), 1);
}

TEST_F(MidiFilePlayer, AFileWithoutNotesLeavesNothingToPlay)
{
    ASSERT_TRUE(instrument->loadMidiFile(oneNote(70, 0.0, 1.0)));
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
    EXPECT_FALSE(held(70));
    block();
    EXPECT_FALSE(held(72));
    EXPECT_EQ(instrument->midiPlaying.load(), 0);
}

// The audio thread plays while the message thread loads, plays and stops
// (the thread-sanitizer build checks the hand-over of the event lists).
TEST_F(MidiFilePlayer, LoadingWhileTheAudioThreadPlaysIsSafe)
{
    const juce::File a = file("a.mid", {{0, 0, MidiMessage::noteOn(1, 60, 0.8f)},
                                        {0, 30, MidiMessage::noteOff(1, 60)},
                                        {0, 30, MidiMessage::noteOn(1, 61, 0.8f)},
                                        {0, 60, MidiMessage::noteOff(1, 61)}});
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
        if (i % 3 == 0)
            instrument->stopMidiFile();
    }
    instrument->stopMidiFile();
    running.store(false);
    audio.join();
    block();
    for (int key = 0; key < numKeys; ++key)
        EXPECT_FALSE(held(key)) << key;
}

} // namespace talvane::testing
