// The memory in view (the one last recalled or stored, and whether the panel
// was edited since), the live panel kept over a quit, and the bank kept
// before a store.
#include "BankTestSupport.h"
#include "memories/LivePanelFile.h"
#include "memories/MemoryFields.h"
#include "panel/MemoryPanel.h"
#include "resources/ResourceCatalogue.h"

#include <cmath>
#include <limits>

namespace talvane::testing
{
namespace
{

// Starts and quits the whole instrument in a temporary folder and checks what survives: which
// memory is in view, whether the panel was edited, the panel file written at a quit and the bank
// copy kept by a store. The fixture holds one MainComponent at a time; resetting the pointer is
// the quit, and the next start reads the same folder. The folder is declared before the
// instrument, so it outlives it and the closing writes still have somewhere to go. Two plain tests
// check the top bar's text and layout and the panel file's bytes without an instrument.
class LivePanel : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    std::unique_ptr<MainComponent> instrument;

    juce::File file(const char* name) const { return temporary.folder.getChildFile(name); }
    // The new component is built before the assignment destroys an old one. A test that restarts
    // must therefore reset the pointer first, or the new instrument would read the folder before
    // the old one had written its panel.
    void start() { instrument = std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false}); }
    // Takes a copy of the sound, so it can still be compared after the instrument it came from is
    // gone.
    MemorySlot live() const
    {
        MemorySlot record;
        instrument->captureMemory(record);
        return record;
    }
};

TEST_F(LivePanel, TheMemoryInViewFollowsRecallStoreFactoryClearAndImport)
{
    start(); // a first start: the factory bank, M1
    EXPECT_EQ(instrument->currentMemory, 0);
    EXPECT_FALSE(instrument->currentMemoryEdited);

    instrument->recallMemory(2);
    EXPECT_EQ(instrument->currentMemory, 2);
    // Opening a popup or a recall moves nothing of the sound.
    storeRelaxed(instrument->reverb.popupOpen, uint8_t{1});
    EXPECT_FALSE(instrument->noteLivePanelChange());
    EXPECT_FALSE(instrument->currentMemoryEdited);
    // A control that moves marks it edited, once.
    storeRelaxed(instrument->ampKnobs[3].volume.value, 0.123f);
    EXPECT_TRUE(instrument->noteLivePanelChange());
    EXPECT_TRUE(instrument->currentMemoryEdited);
    // No control moved between the two calls, so there is nothing new to report.
    EXPECT_FALSE(instrument->noteLivePanelChange());

    // A store moves the view to the slot written, from 2 to 4, and clears the edited mark, since
    // panel and memory now agree.
    instrument->storeMemory(4);
    EXPECT_EQ(instrument->currentMemory, 4);
    EXPECT_FALSE(instrument->currentMemoryEdited);
    // Puts 7 in view first, so the 0 after the factory restore cannot be left over from before.
    instrument->recallMemory(7);
    instrument->restoreFactoryBank();
    EXPECT_EQ(instrument->currentMemory, 0);
    // -1 stands for no memory in view, the state the next recall of an empty slot has to leave
    // alone.
    instrument->clearMemories();
    EXPECT_EQ(instrument->currentMemory, -1);
    instrument->recallMemory(1); // empty: nothing
    EXPECT_EQ(instrument->currentMemory, -1);

    const juce::File chosen = file("mine.bin");
    writeBytes(chosen, version7Bytes(distinctBank()));
    instrument->recallMemory(0);
    // Brings the index back to 0. The clear above left it at -1, so without this step the -1
    // expected after the import would prove nothing.
    instrument->restoreFactoryBank();
    ASSERT_TRUE(instrument->importBank(chosen));
    EXPECT_EQ(instrument->currentMemory, -1);
}

TEST(MemoryInView, TextAndRoomInTheTopBar)
{
    // Labels count from 1, so index 2 reads M3 and index 9, the last valid one, reads M10. Both -1
    // and 10 fall outside and give NO MEMORY, even with the edited flag set.
    EXPECT_EQ(panel::memoryInViewText(2, false), "M3");
    EXPECT_EQ(panel::memoryInViewText(9, true), "M10 EDITED");
    EXPECT_EQ(panel::memoryInViewText(-1, true), "NO MEMORY");
    EXPECT_EQ(panel::memoryInViewText(10, false), "NO MEMORY");
    for (const int width : {900, 1280, 1600, 1920, 3000})
    {
        const panel::MemoryInViewGeometry geometry = panel::memoryInViewGeometry(width);
        // The fixed box to the left of the memory box. Its right edge is 96 + 62 = 158, so the
        // memory box has to begin beyond 158 at each width.
        const panel::Rect docs{96, 28, 62, 24};
        const panel::Rect box = panel::midiDeviceBox(width);
        ASSERT_FALSE(geometry.memoryBox.isEmpty()) << width;
        EXPECT_GT(geometry.memoryBox.getX(), docs.getRight()) << width;
        // The file box may be dropped when room is short. The rightmost box that is present is the
        // one that has to end before the MIDI device box.
        const int right = geometry.fileBox.isEmpty() ? geometry.memoryBox.getRight() : geometry.fileBox.getRight();
        EXPECT_LT(right, box.getX()) << width;
        EXPECT_FALSE(geometry.fileBox.intersects(geometry.memoryBox)) << width;
    }
    // Keeps the loop above from passing with a file box that is empty at every width.
    EXPECT_FALSE(panel::memoryInViewGeometry(1600).fileBox.isEmpty());
}

TEST(LivePanelFormat, RoundTripsAndRefusesWhatIsNotOne)
{
    talvane::LivePanel panel;
    panel.record = distinctRecord(3);
    panel.currentMemory = 6;
    panel.edited = true;
    const juce::MemoryBlock bytes = encodeLivePanel(panel);
    ASSERT_EQ(static_cast<int64_t>(bytes.getSize()), livePanelFileSize);
    // A bank reader sees a bank file's header.
    EXPECT_EQ(std::memcmp(bytes.getData(), "EM1T\x07\0\0\0", 8), 0);
    const auto read = decodeLivePanel(bytes.getData(), bytes.getSize());
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(sameBytes(read->record, panel.record));
    EXPECT_EQ(read->currentMemory, 6);
    EXPECT_TRUE(read->edited);

    Bytes raw(static_cast<const uint8_t*>(bytes.getData()),
              static_cast<const uint8_t*>(bytes.getData()) + bytes.getSize());
    struct Refused
    {
        const char* what;
        Bytes bytes;
    };
    Bytes newer = raw, foreign = raw;
    // Byte 4 is the low byte of the version, so this turns 7 into 8 and leaves the rest of the
    // file intact.
    newer.at(4) = 8;
    foreign.at(0) = 'X';
    // Each case breaks one thing: one byte missing at the end, a later version, a wrong first
    // letter, and no bytes at all, where the decoder has to go by the size before it reads a
    // header.
    for (const Refused& c : {Refused{"short", Bytes(raw.begin(), raw.end() - 1)}, Refused{"newer", newer},
                             Refused{"foreign", foreign}, Refused{"empty", Bytes{}}})
        EXPECT_FALSE(decodeLivePanel(c.bytes.data(), c.bytes.size()).has_value()) << c.what;

    // Non-finite knobs read as an empty memory's; an index out of range as none.
    Bytes damaged = raw;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The record starts after the 8 header bytes, and the index follows it at 8 +
    // sizeof(MemorySlot). A change to MemorySlot moves both places.
    std::memcpy(damaged.data() + 8 + offsetof(MemorySlot, generalPitch), &nan, 4);
    const int32_t outOfRange = 12;
    std::memcpy(damaged.data() + 8 + sizeof(MemorySlot), &outOfRange, 4);
    const auto mended = decodeLivePanel(damaged.data(), damaged.size());
    ASSERT_TRUE(mended.has_value());
    EXPECT_EQ(mended->record.generalPitch.value, emptyMemorySlot().generalPitch.value);
    EXPECT_EQ(mended->currentMemory, -1);
    // The source bytes said edited. With the index 12 turned into -1 there is no memory left for
    // the panel to differ from, so the mark goes too.
    EXPECT_FALSE(mended->edited);
}

// Mended: a quit lost the sound on the panel; the next start played the
// start-up defaults.
TEST_F(LivePanel, TheSoundOnThePanelSurvivesAQuit)
{
    start();
    instrument->recallMemory(2);
    // Moves the panel away from memory 2, so that merely recalling that memory at the next start
    // would not pass.
    storeRelaxed(instrument->ampKnobs[5].volume.value, 0.25f);
    storeRelaxed(instrument->oscillators[1].waveform, int32_t{3});
    instrument->noteLivePanelChange();
    // Leaves the rhythm running at the quit, so that finding it stopped later shows it was not
    // carried over.
    instrument->startRhythm();
    const MemorySlot before = live();
    instrument.reset();

    // The first start left a bank file in the folder, so this one is no first start and takes up
    // the kept panel instead of M1.
    start();
    EXPECT_TRUE(sameSound(live(), before));
    EXPECT_EQ(instrument->currentMemory, 2);
    EXPECT_TRUE(instrument->currentMemoryEdited);
    EXPECT_EQ(instrument->rhythmRunning, 0) << "the rhythm waits for START after a start";
}

TEST_F(LivePanel, AnUnreadablePanelFileIsIgnoredAndKeptAside)
{
    // With a bank file present this is not a first start. Without it the factory bank's M1 would
    // come into view and the index would be 0, not -1.
    writeEmptyBank(temporary.folder);
    const Bytes junk(300, 0x5a);
    writeBytes(file("talvane1_panel.bin"), junk);
    start();
    EXPECT_TRUE(instrument->bankProblem.startsWith("panel not restored: not a panel of this program"))
        << instrument->bankProblem;
    // Declared outside the instrument because the callback holds a reference to it and is called
    // during the reset below. The problem found at the start is read from bankProblem, as no
    // callback was set yet.
    juce::StringArray said;
    instrument->onBankProblem = [&](const juce::String& problem) { said.add(problem); };
    EXPECT_EQ(instrument->currentMemory, -1);
    // The expected sound comes from a separate Instrument given an empty File, captured just after
    // construction: the start-up defaults.
    EXPECT_TRUE(sameSound(live(), [] {
        Instrument defaults{juce::File()};
        MemorySlot record;
        defaults.captureMemory(record);
        return record;
    }()));
    // The quit writes a new panel file. The junk has to be moved aside first, and that move is the
    // one message expected.
    instrument.reset();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("the unreadable panel file was kept aside as ")) << said[0];
    EXPECT_EQ(readBytes(file("talvane1_panel.bin.unreadable")), junk);
    EXPECT_EQ(static_cast<int64_t>(readBytes(file("talvane1_panel.bin")).size()), livePanelFileSize);
}

TEST_F(LivePanel, AFirstStartRecallsM1WhateverPanelFileIsThere)
{
    // No bank file: the factory bank and its M1, even beside a panel file.
    talvane::LivePanel panel;
    panel.record = distinctRecord(1);
    // Index 5 differs from M1's 0, so a start that wrongly took the panel file would show.
    panel.currentMemory = 5;
    const juce::MemoryBlock bytes = encodeLivePanel(panel);
    file("talvane1_panel.bin").replaceWithData(bytes.getData(), bytes.getSize());
    start();
    EXPECT_EQ(instrument->currentMemory, 0);
    EXPECT_TRUE(sameSound(live(), instrument->memorySlots[0]));
}

// Mended: SAVE replaced a memory with one click and no way back.
TEST_F(LivePanel, EachStoreKeepsTheBankItReplaces)
{
    start();
    const Bytes factory = readBytes(file("talvane1_memories.bin"));
    // Puts another sound on the panel, so the store has something new to write into slot 4.
    instrument->applyMemory(distinctRecord(4));
    instrument->storeMemory(4);
    EXPECT_EQ(readBytes(file("talvane1_memories.bin.previous")), factory);
    // Read before the second store, because the kept copy goes back one step only: after storing
    // slot 5 it holds the bank with slot 4 changed, no longer the factory bank.
    const Bytes afterFirst = readBytes(file("talvane1_memories.bin"));
    instrument->storeMemory(5);
    EXPECT_EQ(readBytes(file("talvane1_memories.bin.previous")), afterFirst);
}

} // namespace
} // namespace talvane::testing
