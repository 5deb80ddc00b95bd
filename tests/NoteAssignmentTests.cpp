// Held keys to channels: the split, the priority table, POLYTIMBRE and
// MONOTIMBRE, dropped keys, key octaves and all notes off.
#include "EngineFixture.h"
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
    const int32_t stamp = instrument->keyOrder[60];
    instrument->oscPhase[0][60] = 0.25;
    instrument->repaintRequested = 0;
    press(60); // a second source presses the same key
    EXPECT_EQ(instrument->keyOrder[60], stamp);
    EXPECT_EQ(instrument->oscPhase[0][60], 0.25);
    EXPECT_EQ(instrument->repaintRequested.load(), 0);
    release(60);
    EXPECT_EQ(instrument->keysHeld[60], 0);
    EXPECT_EQ(instrument->keyOrder[60], 0);
    EXPECT_EQ(instrument->repaintRequested.load(), 1);

    press(60);
    EXPECT_GT(instrument->keyOrder[60], stamp); // stamps keep growing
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
    EXPECT_EQ(channelOf(60), keyUnplaced);
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);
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

} // namespace talvane::testing
