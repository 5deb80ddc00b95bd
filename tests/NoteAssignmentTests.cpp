// Held keys to channels: the split, the priority table, POLYTIMBRE and
// MONOTIMBRE, dropped keys, key octaves and all notes off.
#include "EngineFixture.h"
#include "engine/Oscillators.h"
#include "input/NoteAssignment.h"

namespace talvane::testing
{

// The priority table as the panel prints it (VCO numbers), mapped to channels:
// left VCO v is channel 4 - v, right VCO v is channel 3 + v.
TEST(PriorityTable, EachPriorityOrdersTheVcosOfItsHalf)
{
    const int leftVcos[4][4] = {{4, 1, 2, 3}, {3, 4, 1, 2}, {2, 3, 4, 1}, {1, 2, 3, 4}};
    const int rightVcos[4][4] = {{1, 2, 3, 4}, {2, 3, 4, 1}, {3, 4, 1, 2}, {4, 1, 2, 3}};
    for (int priority = 0; priority < 4; ++priority)
    {
        const auto left = priorityChannelOrder(0, priority);
        const auto right = priorityChannelOrder(1, priority);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(left[static_cast<size_t>(i)], 4 - leftVcos[priority][i])
                << "left priority " << priority;
            EXPECT_EQ(right[static_cast<size_t>(i)], 3 + rightVcos[priority][i])
                << "right priority " << priority;
        }
    }
    EXPECT_EQ(priorityChannelOrder(0, 9), priorityChannelOrder(0, 3)); // clamped
    EXPECT_EQ(priorityChannelOrder(1, -2), priorityChannelOrder(1, 0));
}

TEST(KeyOctave, ShiftsByOctavesAndClampsTheResult)
{
    struct Case
    {
        int key, octave, expected;
    };
    for (const Case c : {Case{60, 0, 60}, Case{60, 2, 84}, Case{60, -1, 48}, Case{5, -3, 0}, Case{10, -3, 0},
                         Case{125, 3, 127}, Case{120, 3, 127}, Case{60, 9, 96}, Case{60, -7, 24}})
        EXPECT_EQ(shiftKeyByOctave(c.key, c.octave), c.expected) << c.key << " " << c.octave;
}

class NoteAssignment : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        instrument->keyboardHalves[0].sameNoteAll = 0;
        instrument->keyboardHalves[1].sameNoteAll = 0;
    }
    void assign() { instrument->assignNotes(); }
    int channelOf(int key) const { return instrument->keyChannel[key]; }
    const ChannelSlot& slot(int channel) const { return instrument->channelSlots[channel]; }
};

TEST_F(NoteAssignment, PolytimbreGivesEachNewKeyTheNextFreeVcoAndDropsTheFifth)
{
    for (const int key : {60, 62, 64, 65, 67})
        press(key);
    assign();
    EXPECT_EQ(channelOf(60), 0); // L VCO4
    EXPECT_EQ(channelOf(62), 3); // L VCO1
    EXPECT_EQ(channelOf(64), 2); // L VCO2
    EXPECT_EQ(channelOf(65), 1); // L VCO3
    EXPECT_EQ(channelOf(67), keyDropped);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(slot(channel).gate, 1);

    release(62);
    assign();
    EXPECT_EQ(channelOf(62), keyUnplaced);
    EXPECT_EQ(channelOf(67), keyDropped); // a dropped key stays silent until released
    EXPECT_EQ(slot(3).gate, 0);
    EXPECT_EQ(slot(3).note, 62); // the note stays for the release tail

    press(69);
    assign();
    EXPECT_EQ(channelOf(69), 3);
    EXPECT_EQ(slot(3).note, 69);
    EXPECT_EQ(slot(3).gate, 1);
}

TEST_F(NoteAssignment, RightHalfPriorityPicksTheFirstVco)
{
    instrument->keyboardHalves[1].priority = 2;
    for (const int key : {90, 85, 100})
        press(key);
    assign();
    EXPECT_EQ(channelOf(90), 6);  // R VCO3: first pressed, not lowest
    EXPECT_EQ(channelOf(85), 7);  // R VCO4
    EXPECT_EQ(channelOf(100), 4); // R VCO1
}

TEST_F(NoteAssignment, KeysSplitBetween76And77)
{
    press(76);
    press(77);
    assign();
    EXPECT_EQ(channelOf(76), 0);
    EXPECT_EQ(channelOf(77), 4);
}

TEST_F(NoteAssignment, MonotimbreGivesTheLowestKeyToEverySwitchedOnVco)
{
    instrument->keyboardHalves[0].sameNoteAll = 1;
    instrument->ampKnobs[2].volume.value = 0.0f;
    press(55);
    press(48);
    assign();
    for (const int channel : {0, 1, 3})
    {
        EXPECT_EQ(slot(channel).note, 48);
        EXPECT_EQ(slot(channel).gate, 1);
    }
    EXPECT_EQ(slot(2).gate, 0); // switched off
    EXPECT_EQ(channelOf(48), keyUnplaced);

    release(48);
    assign();
    EXPECT_EQ(slot(0).note, 55);
}

TEST_F(NoteAssignment, SwitchedOffVcosStillTakeKeysInPolytimbreButNotInMonotimbre)
{
    for (int channel = 0; channel < 4; ++channel)
        instrument->ampKnobs[channel].volume.value = 0.0f;
    press(60);
    assign();
    EXPECT_EQ(channelOf(60), 0);
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);

    instrument->keyboardHalves[0].sameNoteAll = 1;
    assign();
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(slot(channel).gate, 0);
}

TEST_F(NoteAssignment, RepeatedKeyDownNeitherRestampsNorRestartsAndOneKeyUpReleasesIt)
{
    press(60);
    assign();
    const int32_t stamp = instrument->keyOrder[60];
    instrument->oscPhase[0][60] = 0.25;
    instrument->repaintRequested = 0;
    press(60); // a second source presses the same key
    assign();
    EXPECT_EQ(instrument->keyOrder[60], stamp);
    EXPECT_EQ(instrument->oscPhase[0][60], 0.25);
    EXPECT_EQ(instrument->repaintRequested.load(), 0);
    release(60);
    EXPECT_EQ(instrument->keysHeld[60], 0);
    EXPECT_EQ(instrument->keyOrder[60], 0);
    EXPECT_EQ(instrument->repaintRequested.load(), 1);

    press(60);
    EXPECT_GT(instrument->keyOrder[60], stamp); // stamps keep growing
    assign();                                   // the pass that sees the new press restarts its waveform
    EXPECT_EQ(instrument->oscPhase[0][60], 0.0);
}

TEST_F(NoteAssignment, KeysOutsideTheMidiRangeAreIgnored)
{
    instrument->repaintRequested = 0;
    press(-1);
    press(128);
    EXPECT_EQ(instrument->repaintRequested.load(), 0);
    EXPECT_FALSE(instrument->anyKeyHeld());
}

TEST_F(NoteAssignment, AllNotesOffSilencesAtOnceWithoutTails)
{
    instrument->ampSwitches[0].envelopeOn = 1;
    instrument->ampKnobs[0].attack.value = 0.0f;
    instrument->ampKnobs[0].release.value = 1.0f; // a 10 s tail if released normally
    press(60);
    render(blockSize);
    const int32_t counter = instrument->keyOrderCounter.load();
    instrument->allNotesOff();
    EXPECT_FALSE(instrument->anyKeyHeld());
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);
    EXPECT_EQ(channelOf(60), keyUnplaced);
    EXPECT_EQ(instrument->ampStage(0), stageIdle);
    EXPECT_EQ(slot(0).note, 60); // notes are kept
    EXPECT_EQ(instrument->keyOrderCounter.load(), counter);
}

TEST_F(NoteAssignment, KeyOctaveMovesThePitchAtRenderTime)
{
    instrument->keyOctaves.keyOctave[0] = 1;
    instrument->keyOctaves.keyOctave[1] = -5; // clamps to -3
    EXPECT_EQ(instrument->shiftedKey(60, true), 72);
    EXPECT_EQ(instrument->shiftedKey(100, false), 64);
    press(60);
    assign();
    EXPECT_EQ(slot(0).note, 60); // the slot keeps the key as pressed
}

// A key released and pressed again is a new press however close the two are:
// one attack per note, whether the re-press lands on the same tick of a MIDI
// file, within one audio block, or blocks later.
struct RepressCase
{
    const char* name;  // a test name
    double gapSeconds; // from a note's end to the next note's start
};

class Repress : public EngineFixture, public ::testing::WithParamInterface<RepressCase>
{
};

TEST_P(Repress, EveryNoteOfARepeatedKeyStartsItsOwnAttack)
{
    const RepressCase c = GetParam();
    soloChannel(1);
    instrument->ampSwitches[1].envelopeOn = 1;
    instrument->ampKnobs[1].attack.value = 0.4f; // about 30 ms
    instrument->ampKnobs[1].decay.value = 0.2f;
    instrument->ampKnobs[1].sustain.value = 0.3f;
    instrument->filterMode[1] = filterLowPass;
    instrument->filterSwitches[1].envelopeOn = 1;

    // Three notes of key 60, 0.3 s each, at 120 beats a minute and 960 ticks a beat.
    juce::MidiMessageSequence sequence;
    const double ticksPerSecond = 1920.0;
    for (int note = 0; note < 3; ++note)
    {
        const double start = note * (0.3 + c.gapSeconds);
        sequence.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), std::round(start * ticksPerSecond));
        sequence.addEvent(juce::MidiMessage::noteOff(1, 60), std::round((start + 0.3) * ticksPerSecond));
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    midi.addTrack(sequence);
    const juce::File file = temporary.folder.getChildFile("repeated.mid");
    {
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(midi.writeTo(stream));
    }
    ASSERT_TRUE(instrument->loadMidiFile(file));
    instrument->playMidiFile();

    // The attack lasts about three blocks: it shows between them.
    int attacks = 0, filterAttacks = 0;
    int32_t lastStage = stageIdle, lastFilterStage = stageIdle;
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int block = 0; block < static_cast<int>(rate * 1.2) / blockSize; ++block)
    {
        instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
        const int32_t stage = instrument->ampStage(1);
        const int32_t filterStage = instrument->filterStates[1].envelope.stage;
        attacks += stage == stageAttack && lastStage != stageAttack ? 1 : 0;
        filterAttacks += filterStage == stageAttack && lastFilterStage != stageAttack ? 1 : 0;
        lastStage = stage;
        lastFilterStage = filterStage;
    }
    EXPECT_EQ(attacks, 3) << c.name;
    EXPECT_EQ(filterAttacks, 3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ReleaseAndPressAgain, Repress,
                         ::testing::Values(RepressCase{"OnTheSameTick", 0.0},
                                           RepressCase{"WithinOneBlock", 0.002},
                                           RepressCase{"BlocksApart", 0.03}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(NoteAssignment, ARepressWithAKeyOctaveRestartsTheWaveformItPlays)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->keyOctaves.keyOctave[0] = 1; // key 60 sounds as 72
    press(60);
    const std::vector<float> first = render(1000);
    release(60);
    render(blockSize);
    press(60);
    const std::vector<float> again = render(1000);
    ASSERT_GT(peakLevel(first), 0.05f);
    EXPECT_EQ(first, again); // the same waveform from the same phase
}

} // namespace talvane::testing
