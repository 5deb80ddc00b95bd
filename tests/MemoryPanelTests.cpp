// The memory panel as a user meets it: opened with MEM, painted into an image
// at the standard size, clicked. The instrument keeps its bank in a temporary
// folder; no window is given, so the file dialogs do not open and their
// answers are given through the functions the dialogs call.
#include "BankTestSupport.h"
#include "PanelTestSupport.h"
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"
#include "platform/Platform.h"
#include "resources/ResourceCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>

using namespace talvane;
using namespace talvane::panel;
using talvane::testing::Bytes;
using talvane::testing::distinctBank;
using talvane::testing::readBytes;
using talvane::testing::TemporaryFolder;
using talvane::testing::version7Bytes;
using talvane::testing::writeBytes;

namespace
{

// The picture's size in pixels. The fixture derives its geometry from the same width, so the
// rectangles clicked and the pixels read back belong to one layout.
constexpr int width = 1600, height = 850;

// Each test gets its own folder, instrument, panel and picture. The member order matters: the
// instrument is built on the folder and the panel on the instrument, and destruction runs the
// other way, so the folder outlives both. A test acts through click(), which repaints, then reads
// colours from the picture and state from the instrument or the bank files.
class MemoryPanel : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    Instrument instrument{temporary.folder};
    std::unique_ptr<FrontPanel> panel = std::make_unique<FrontPanel>(instrument);
    juce::Image picture{juce::Image::RGB, width, height, true};
    const MemoryPanelGeometry geometry = memoryPanelGeometry(width);

    juce::File bank() const { return temporary.folder.getChildFile("talvane1_memories.bin"); }
    juce::File previous() const { return temporary.folder.getChildFile("talvane1_memories.bin.previous"); }

    // Draws over the same picture each time. A test that changes state without a click must call
    // this before it reads a pixel.
    void paint()
    {
        juce::Graphics g(picture);
        panel->paint(g, width, height);
    }
    // One paint before the test body, so that colours can be read before the first click.
    void SetUp() override { paint(); }

    // Press and release at one point, then a repaint. The result is that of the press alone: true
    // if the panel took it, even when nothing else happened.
    bool click(juce::Point<int> p)
    {
        const bool consumed = panel->mouseDown(p, false);
        panel->mouseUp();
        paint();
        return consumed;
    }
    bool clickOn(Rect r) { return click(r.getCentre()); }
    // MEM toggles the panel, so it is clicked only while the panel is closed; a second click would
    // shut it again. A failed ASSERT here leaves this helper only, not the test that called it.
    void openPanel()
    {
        if (!panel->memoryPanel.open)
            clickOn(panel->layout.memButton);
        ASSERT_TRUE(panel->memoryPanel.open);
    }

    // A point of a button's fill beside its caption.
    juce::Colour fillOf(Rect r) const { return picture.getPixelAt(r.getX() + 3, r.getCentreY()); }

    static bool near(juce::Colour a, juce::uint32 expected, int tolerance = 3)
    {
        return talvane::testing::nearColour(a, expected, tolerance);
    }

    // Compares the banks byte for byte. The parameter is a reference, so sizeof gives the size of
    // the whole bank and not of a pointer.
    bool slotsAre(const MemoryBank& expected) const
    {
        return std::memcmp(expected.data(), instrument.memorySlots.data(), sizeof expected) == 0;
    }
};

ResourceBytes factoryBank()
{
    return firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
}

// The factory bank as a byte vector, header included, so that it compares directly with what
// readBytes() returns for a file.
Bytes factoryBytes()
{
    const ResourceBytes factory = factoryBank();
    const auto* data = static_cast<const uint8_t*>(factory.data);
    return Bytes(data, data + factory.size);
}

} // namespace

TEST(MemoryPanelGeometry, EveryRectangleAtTheStandardWidthAndAnchoredToTheRightEdge)
{
    const MemoryPanelGeometry g = memoryPanelGeometry(1600);
    // The frame ends at 1240 + 328 = 1568, 32 px short of the right edge; the anchoring keeps that
    // margin at other widths.
    EXPECT_EQ(g.frame, Rect(1240, 58, 328, 238));
    EXPECT_EQ(g.factory, Rect(1309, 70, 58, 22));
    EXPECT_EQ(g.import, Rect(1372, 70, 58, 22));
    EXPECT_EQ(g.exportButton, Rect(1435, 70, 58, 22));
    // The top buttons stand 63 px apart: 58 px of button and a gap of 5, in which a click reaches
    // no button.
    EXPECT_EQ(g.clear, Rect(1498, 70, 58, 22));
    // M1, M3 .. M9 on the left, M2 .. M10 on the right, rows 28 px apart.
    const int rowY[] = {102, 102, 130, 130, 158, 158, 186, 186, 214, 214};
    for (int i = 0; i < numMemories; ++i)
    {
        // Even indices fall in the left column: i = 6 is M7, at x 1252 and y 186. Its SAVE starts
        // 72 px further right, after 66 px of button and a gap of 6.
        const int x = i % 2 == 0 ? 1252 : 1402;
        EXPECT_EQ(g.recall[static_cast<size_t>(i)], Rect(x, rowY[i], 66, 22)) << "M" << i + 1;
        EXPECT_EQ(g.save[static_cast<size_t>(i)], Rect(x + 72, rowY[i], 66, 22)) << "M" << i + 1;
    }
    EXPECT_EQ(g.loadMidi, Rect(1252, 256, 78, 22));
    EXPECT_EQ(g.play, Rect(1338, 256, 78, 22));
    EXPECT_EQ(g.stop, Rect(1424, 256, 78, 22));
    EXPECT_EQ(g.fileLine, Rect(1252, 282, 250, 16));

    // 1920 - 1600 = 320, so everything moves right by 320 px while heights and sizes stay.
    const MemoryPanelGeometry wide = memoryPanelGeometry(1920);
    EXPECT_EQ(wide.frame, g.frame.translated(320, 0));
    EXPECT_EQ(wide.save[9], g.save[9].translated(320, 0));
    EXPECT_EQ(wide.fileLine, g.fileLine.translated(320, 0));
}

TEST(MemoryPanelColours, MemoryButtonsBlinkInRunsOfEightCounts)
{
    struct Case
    {
        int32_t blink;
        bool used;
        juce::uint32 colour;
    };
    // A positive count divided by 8 gives the run: even runs are yellow, odd ones normal. 87 / 8 =
    // 10 is yellow, 79 / 8 = 9 is normal, 7 / 8 = 0 is yellow. Zero would also count as even, so
    // zero and negative counts must be handled as settled. During a yellow run it does not matter
    // whether the memory is used.
    const Case cases[] = {
        {0, false, memoryEmptyGrey},   {0, true, memoryUsedGreen},    // settled
        {90, true, memoryUsedGreen},   {88, true, memoryUsedGreen},   // just stored: normal first
        {87, true, memoryBlinkYellow}, {80, true, memoryBlinkYellow}, // yellow for 87..80
        {79, true, memoryUsedGreen},   {72, true, memoryUsedGreen},   // normal for 79..72
        {71, true, memoryBlinkYellow}, {8, true, memoryUsedGreen},    //
        {7, true, memoryBlinkYellow},  {1, true, memoryBlinkYellow},  // ends yellow
        {5, false, memoryBlinkYellow}, {-3, true, memoryUsedGreen},   //
    };
    for (const Case& c : cases)
        EXPECT_EQ(memoryButtonColour(c.blink, c.used), c.colour) << c.blink << (c.used ? " used" : " empty");
}

TEST_F(MemoryPanel, MemButtonOpensThePanelClosesOtherPopupsAndShowsItsColour)
{
    const Rect mem = panel->layout.memButton;
    EXPECT_EQ(mem, Rect(1514, 28, 54, 24));
    EXPECT_TRUE(near(fillOf(mem), topBarIdle));

    // The popups are opened through their flags, not their buttons, so that this test depends on
    // MEM alone.
    storeRelaxed(instrument.reverb.popupOpen, uint8_t{1});
    storeRelaxed(instrument.chorus.popupOpen, uint8_t{1});
    storeRelaxed(instrument.noiseRouting.popupOpen, uint8_t{1});
    storeRelaxed(instrument.keyOctaves.popupOpen, uint8_t{1});
    panel->copyDialog.open = true;
    EXPECT_TRUE(clickOn(mem));
    EXPECT_TRUE(panel->memoryPanel.open);
    EXPECT_EQ(instrument.reverb.popupOpen, 0);
    EXPECT_EQ(instrument.chorus.popupOpen, 0);
    EXPECT_EQ(instrument.noiseRouting.popupOpen, 0);
    EXPECT_EQ(instrument.keyOctaves.popupOpen, 0);
    EXPECT_FALSE(panel->copyDialog.open);
    EXPECT_TRUE(near(fillOf(mem), memoryPanelAccent));
    // The frame is drawn: its outline in the accent colour, its inside dark.
    EXPECT_TRUE(
        near(picture.getPixelAt(geometry.frame.getX(), geometry.frame.getCentreY()), memoryPanelAccent));
    // Six pixels in from the left edge is x = 1246, short of the first button column at 1252, so
    // the pixel read is the frame's background.
    EXPECT_LT(picture.getPixelAt(geometry.frame.getX() + 6, geometry.frame.getCentreY()).getBrightness(),
              0.15f);

    // Closing touches nothing else.
    storeRelaxed(instrument.reverb.popupOpen, uint8_t{1});
    EXPECT_TRUE(clickOn(mem));
    EXPECT_FALSE(panel->memoryPanel.open);
    EXPECT_EQ(instrument.reverb.popupOpen, 1);
    EXPECT_TRUE(near(fillOf(mem), topBarIdle));
}

TEST_F(MemoryPanel, ButtonsTakeExactlyTheirRectanglesAndTheFrameSwallowsTheRest)
{
    openPanel();
    // Each SAVE below stores 0.25. Memory 7 is later given 0.75, so a recall that really reads the
    // slot can be told from one that leaves the pitch alone.
    instrument.generalPitch.value = 0.25f;
    for (int i = 0; i < numMemories; ++i)
    {
        // getRight() and getBottom() lie one past the last pixel. SAVE of M1 starts at 1324 and is
        // 66 wide: 1389 still stores, 1390 is already the gap.
        const Rect save = geometry.save[static_cast<size_t>(i)];
        const Rect recall = geometry.recall[static_cast<size_t>(i)];
        // The gap right of each button is inside the frame: taken, nothing happens.
        EXPECT_TRUE(click({save.getRight(), save.getY()}));
        EXPECT_TRUE(click({recall.getRight(), recall.getBottom() - 1}));
        EXPECT_EQ(instrument.memorySlots[static_cast<size_t>(i)].used, 0) << "M" << i + 1;
        // The last pixel of SAVE stores.
        EXPECT_TRUE(click({save.getRight() - 1, save.getBottom() - 1}));
        EXPECT_EQ(instrument.memorySlots[static_cast<size_t>(i)].used, 1) << "M" << i + 1;
        // The memories after this one must still be empty, which shows that the click stored into
        // its own slot and no later one.
        for (int j = i + 1; j < numMemories; ++j)
            EXPECT_EQ(instrument.memorySlots[static_cast<size_t>(j)].used, 0) << "M" << j + 1;
    }
    // The first pixel of a memory button recalls it.
    instrument.memorySlots[6].generalPitch.value = 0.75f;
    EXPECT_TRUE(click(geometry.recall[6].getTopLeft()));
    EXPECT_FLOAT_EQ(instrument.generalPitch.value, 0.75f);

    // CLEAR from its first to its last pixel, not beside it.
    EXPECT_TRUE(click({geometry.clear.getX() - 1, geometry.clear.getY()}));
    EXPECT_EQ(instrument.memorySlots[0].used, 1);
    EXPECT_TRUE(click({geometry.clear.getRight() - 1, geometry.clear.getBottom() - 1}));
    EXPECT_EQ(instrument.memorySlots[0].used, 0);

    // The frame's corners are the panel's; one pixel outside is not.
    const Rect f = geometry.frame;
    // getBottomRight() is exclusive as well: (1568, 296) becomes (1567, 295), the last pixel
    // inside.
    for (const juce::Point<int> inside : {f.getTopLeft(), f.getBottomRight() - juce::Point<int>(1, 1)})
        EXPECT_TRUE(click(inside));
    panel->memoryPanel.open = false;
    paint();
    // Closed, its buttons are not there: the click goes to what lies below.
    click(geometry.save[9].getCentre());
    // CLEAR emptied this memory above, so it could only be in use again if the closed panel had
    // taken the click.
    EXPECT_EQ(instrument.memorySlots[9].used, 0);
}

TEST_F(MemoryPanel, SaveStoresAndWritesTheBankRecallTakesItBackAnEmptyMemoryDoesNothing)
{
    openPanel();
    instrument.generalPitch.value = 0.3f;
    instrument.rhythmStyle = 4;
    EXPECT_TRUE(clickOn(geometry.save[2]));
    EXPECT_EQ(instrument.memorySlots[2].used, 1);
    // The blink starts at 90, inside a normal run, so the button keeps its stored colour for a
    // moment before it first turns yellow.
    EXPECT_EQ(instrument.slotBlink[2], 90);
    const Bytes written = readBytes(bank());
    // 8 bytes of header and ten memories of 5228 bytes each: 8 + 52280 = 52288. The memories
    // follow the header exactly as they lie in the instrument.
    ASSERT_EQ(written.size(), 52288u);
    EXPECT_EQ(std::memcmp(written.data() + 8, instrument.memorySlots.data(), 52280), 0);
    EXPECT_TRUE(panel->memoryPanel.open) << "operations leave the panel open";

    // Both values are changed after the SAVE, so that the recall has something to bring back. The
    // empty memory is tried first and must leave the new values standing.
    instrument.generalPitch.value = 0.9f;
    instrument.rhythmStyle = 9;
    EXPECT_TRUE(clickOn(geometry.recall[3])); // empty
    EXPECT_FLOAT_EQ(instrument.generalPitch.value, 0.9f);
    EXPECT_TRUE(clickOn(geometry.recall[2]));
    EXPECT_FLOAT_EQ(instrument.generalPitch.value, 0.3f);
    EXPECT_EQ(instrument.rhythmStyle, 4);
}

TEST_F(MemoryPanel, ButtonColoursFollowTheBlinkAndTheStoredMemories)
{
    openPanel();
    clickOn(geometry.save[4]);
    struct Case
    {
        int32_t blink;
        juce::uint32 colour;
    };
    for (const Case c : {Case{90, memoryUsedGreen}, Case{85, memoryBlinkYellow}, Case{75, memoryUsedGreen},
                         Case{3, memoryBlinkYellow}, Case{0, memoryUsedGreen}})
    {
        // The count is set by hand right before the paint, so the test does not wait for the blink
        // to run down. The counts chosen fall in runs 11, 10, 9 and 0, then settled.
        instrument.slotBlink[4] = c.blink;
        paint();
        EXPECT_TRUE(near(fillOf(geometry.recall[4]), c.colour)) << c.blink;
    }
    EXPECT_TRUE(near(fillOf(geometry.recall[5]), memoryEmptyGrey));
    EXPECT_TRUE(near(fillOf(geometry.save[5]), 0xff784637));
    EXPECT_TRUE(near(fillOf(geometry.factory), 0xff5a4b2d));
    EXPECT_TRUE(near(fillOf(geometry.import), memoryPanelButtonFill));
    EXPECT_TRUE(near(fillOf(geometry.clear), 0xff82372d));
}

// Mended: CLEAR, FACTORY and IMPORT keep the bank they delete or replace as
// talvane1_memories.bin.previous, one level deep.
TEST_F(MemoryPanel, ClearFactoryAndImportKeepTheBankTheyReplace)
{
    ASSERT_TRUE(factoryBank().exists());
    const Bytes mine = version7Bytes(distinctBank());
    // The bank is written as a file and then loaded, so file and memory start out the same, and
    // each later step can be checked on both.
    writeBytes(bank(), mine);
    instrument.loadBank();
    openPanel();

    EXPECT_TRUE(clickOn(geometry.clear));
    EXPECT_FALSE(bank().exists());
    EXPECT_EQ(readBytes(previous()), mine);
    for (const MemorySlot& slot : instrument.memorySlots)
        EXPECT_EQ(slot.used, 0);

    // With no bank file there is nothing to keep: the kept bank stays.
    EXPECT_TRUE(clickOn(geometry.clear));
    EXPECT_EQ(readBytes(previous()), mine);

    // SAVE creates a bank file again, with one memory in it. Its bytes are read now because
    // FACTORY is about to replace the file.
    clickOn(geometry.save[0]);
    const Bytes oneMemory = readBytes(bank());
    EXPECT_TRUE(clickOn(geometry.factory));
    EXPECT_EQ(readBytes(previous()), oneMemory);
    EXPECT_EQ(readBytes(bank()), factoryBytes());
    // The comparison skips the 8 header bytes. The temporary vector lives until the end of the
    // whole expression, so its pointer stays valid during memcmp.
    EXPECT_EQ(std::memcmp(instrument.memorySlots.data(), factoryBytes().data() + 8, 52280), 0);

    // IMPORT as the dialog's answer runs it; a refused file keeps nothing.
    const juce::File refused = temporary.folder.getChildFile("short.bin");
    // One byte short of a full bank, which is enough for the import to refuse it. The refusal has
    // to come before anything is kept, or the kept bank would be lost to a failed import.
    writeBytes(refused, Bytes(mine.begin(), mine.end() - 1));
    importChosenBank(instrument, refused);
    EXPECT_EQ(readBytes(previous()), oneMemory);
    importChosenBank(instrument, temporary.folder); // a folder
    importChosenBank(instrument, {});               // cancelled
    EXPECT_EQ(readBytes(previous()), oneMemory);
    EXPECT_EQ(readBytes(bank()), factoryBytes());

    const juce::File chosen = temporary.folder.getChildFile("mine.bin");
    writeBytes(chosen, mine);
    importChosenBank(instrument, chosen);
    EXPECT_EQ(readBytes(previous()), factoryBytes());
    EXPECT_EQ(readBytes(bank()), mine);
    EXPECT_TRUE(slotsAre(distinctBank()));

    // The kept bank can itself be imported: the one it replaces is kept in its place.
    importChosenBank(instrument, previous());
    // Source and kept file are the same here, so the source must be read before the current bank
    // is moved onto it. Before: bank mine, previous factory. After: the two have changed places.
    // Keeping first and reading later would import mine again.
    EXPECT_EQ(readBytes(bank()), factoryBytes());
    EXPECT_EQ(readBytes(previous()), mine);
    EXPECT_FALSE(temporary.folder.getChildFile("talvane1_memories.bin.previous.tmp").exists());
}

TEST_F(MemoryPanel, ABankThatCannotBeKeptIsNeitherClearedNorReplaced)
{
    const Bytes mine = version7Bytes(distinctBank());
    writeBytes(bank(), mine);
    instrument.loadBank();
    openPanel();
    const juce::File previousFile = previous();
    // Only the replacement that would write the kept bank fails; others go through as usual. A
    // bank wrongly replaced after the failure would therefore show up below. The file is captured
    // by value because the instrument, a fixture member, outlives this test body.
    instrument.replaceBankFile = [previousFile](const juce::File& source, const juce::File& target)
    { return target != previousFile && platform::replaceFileAtomically(source, target); };

    EXPECT_TRUE(clickOn(geometry.clear));
    EXPECT_TRUE(clickOn(geometry.factory));
    const juce::File chosen = temporary.folder.getChildFile("empty.bin");
    // An empty bank is a valid file and differs from the loaded one, so an import that went ahead
    // would be noticed.
    writeBytes(chosen, version7Bytes(emptyMemoryBank()));
    importChosenBank(instrument, chosen);

    EXPECT_EQ(readBytes(bank()), mine);
    EXPECT_TRUE(slotsAre(distinctBank()));
    EXPECT_FALSE(previous().exists());
    EXPECT_FALSE(temporary.folder.getChildFile("talvane1_memories.bin.previous.tmp").exists());
}

TEST_F(MemoryPanel, ExportAsTheDialogsAnswerCopiesTheBankOutWithoutAWindowNoDialogOpens)
{
    openPanel();
    EXPECT_TRUE(clickOn(geometry.import));
    EXPECT_TRUE(clickOn(geometry.exportButton));
    EXPECT_TRUE(clickOn(geometry.loadMidi));
    EXPECT_EQ(panel->memoryPanel.bankChooser, nullptr);
    EXPECT_EQ(panel->memoryPanel.midiChooser, nullptr);

    // The memories are set directly and no bank file exists yet. The cancelled export must not
    // create one, while the real export writes the bank file as well as the copy.
    instrument.memorySlots = distinctBank();
    exportChosenBank(instrument, {}); // cancelled
    EXPECT_FALSE(bank().exists());
    // The name has no extension on purpose: the export adds .bin and the copy is looked for under
    // that name.
    const juce::File chosen = temporary.folder.getChildFile("out").getChildFile("copy");
    chosen.getParentDirectory().createDirectory();
    exportChosenBank(instrument, chosen);
    EXPECT_EQ(readBytes(chosen.withFileExtension(".bin")), version7Bytes(distinctBank()));
    EXPECT_EQ(readBytes(bank()), version7Bytes(distinctBank()));
}

TEST_F(MemoryPanel, MidiRowLoadsPlaysAndStops)
{
    openPanel();
    EXPECT_EQ(midiFileLineText(instrument), "Nessun MIDI caricato");

    // PLAY with nothing loaded: taken, nothing happens.
    EXPECT_TRUE(clickOn(geometry.play));
    // Stands in for the audio thread, which here runs only when the test calls it. PLAY takes
    // effect in this call, so the playing flag is checked after it.
    instrument.advanceMidiPlayer(512);
    EXPECT_EQ(instrument.midiPlaying.load(), 0);
    EXPECT_TRUE(near(fillOf(geometry.play), memoryPanelButtonFill));

    juce::MidiMessageSequence notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0.0);
    // Times are in ticks: 1920 at 960 per quarter note is two quarters, one second at MIDI's
    // default tempo. The key is thus still held after one block of 512 samples.
    notes.addEvent(juce::MidiMessage::noteOff(1, 60), 1920.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    midi.addTrack(notes);
    const juce::File song = temporary.folder.getChildFile("song.mid");
    {
        // The inner scope closes the stream, so the song is completely on disk before it is
        // loaded.
        juce::FileOutputStream stream(song);
        ASSERT_TRUE(midi.writeTo(stream));
    }
    loadChosenMidiFile(instrument, temporary.folder); // a folder: nothing
    loadChosenMidiFile(instrument, {});               // cancelled
    EXPECT_EQ(instrument.midiLoaded.load(), 0);
    loadChosenMidiFile(instrument, song);
    EXPECT_EQ(instrument.midiLoaded.load(), 1);
    EXPECT_EQ(midiFileLineText(instrument), "song.mid");

    EXPECT_TRUE(clickOn(geometry.play));
    instrument.advanceMidiPlayer(512); // the audio thread's next block
    EXPECT_EQ(instrument.midiPlaying.load(), 1);
    EXPECT_NE(instrument.keysHeld[60], 0);
    paint();
    EXPECT_TRUE(near(fillOf(geometry.play), midiPlayingGreen));
    EXPECT_TRUE(near(fillOf(geometry.stop), memoryPanelButtonFill));

    EXPECT_TRUE(clickOn(geometry.stop));
    // STOP lets go of the sounding key during the click itself, before the player advances again;
    // otherwise the note would hang until the next block.
    EXPECT_EQ(instrument.keysHeld[60], 0);
    instrument.advanceMidiPlayer(512);
    EXPECT_EQ(instrument.midiPlaying.load(), 0);
    paint();
    EXPECT_TRUE(near(fillOf(geometry.play), memoryPanelButtonFill));

    // The file line is drawn in light grey.
    int light = 0;
    for (int y = geometry.fileLine.getY(); y < geometry.fileLine.getBottom(); ++y)
        for (int x = geometry.fileLine.getX(); x < geometry.fileLine.getRight(); ++x)
            light += picture.getPixelAt(x, y).getBrightness() > 0.6f ? 1 : 0;
    // The line's 250 by 16 rectangle holds 4000 pixels. Asking for just over 20 bright ones proves
    // that text is there without depending on the font's exact shapes.
    EXPECT_GT(light, 20);
}
