// The memory panel with the MIDI file row: drawn over everything while open,
// operated by the clicks the front panel hands it first among the popups.
#include "panel/MemoryPanel.h"
#include "engine/Instrument.h"
#include "panel/FrontPanel.h"
#include "platform/Platform.h"

#include <functional>

namespace talvane::panel
{

// Every rectangle hangs from the right edge, so the panel keeps its place in the upper right
// corner as the width changes. Drawing and clicking both call this with layout.width, which keeps
// the painted buttons and their click areas the same; a position changed here moves both.
MemoryPanelGeometry memoryPanelGeometry(int width)
{
    MemoryPanelGeometry geometry;
    geometry.frame = {width - 360, 58, 328, 238};
    geometry.factory = {width - 291, 70, 58, 22};
    geometry.import = {width - 228, 70, 58, 22};
    geometry.exportButton = {width - 165, 70, 58, 22};
    geometry.clear = {width - 102, 70, 58, 22};
    // Two columns (M1, M3 .. M9 on the left), five rows 28 px apart.
    for (int i = 0; i < numMemories; ++i)
    {
        // The parity of i picks the column and i / 2 the row. For M6, i is 5: x is width - 348 +
        // 150 = width - 198 and y is 102 + 28 * 2 = 158, with its SAVE button 72 px further right,
        // leaving a 6 px gap.
        const int x = width - 348 + 150 * (i % 2);
        const int y = 102 + 28 * (i / 2);
        geometry.recall[static_cast<size_t>(i)] = {x, y, 66, 22};
        geometry.save[static_cast<size_t>(i)] = {x + 72, y, 66, 22};
    }
    geometry.loadMidi = {width - 348, 256, 78, 22};
    geometry.play = {width - 262, 256, 78, 22};
    geometry.stop = {width - 176, 256, 78, 22};
    geometry.fileLine = {width - 348, 282, 250, 16};
    // The frame ends at y 58 + 238 = 296, so this line lies wholly outside it and needs its own
    // hit test in clickMemoryPanel.
    geometry.problemLine = {width - 360, 300, 328, 22};
    return geometry;
}

// The boxes share what is left between DOCS and the next control to the right: the oscillator
// switch where there is one, else the MIDI device box. The memory box is served first and the file
// box gets the rest.
MemoryInViewGeometry memoryInViewGeometry(int width)
{
    MemoryInViewGeometry geometry;
    const int left = 96 + 62 + 14; // after DOCS
    const Rect oscillatorSwitch = oscillatorSwitchGeometry(width).box;
    const int right = (oscillatorSwitch.isEmpty() ? midiDeviceBox(width) : oscillatorSwitch).getX() - 14;
    const int room = right - left;
    // Under 60 px both boxes stay empty, and drawMemoryInView takes an empty memory box as the
    // sign to draw nothing.
    if (room < 60)
        return geometry;
    const int memoryWidth = std::min(170, room);
    geometry.memoryBox = {left, 28, memoryWidth, 24};
    // The 8 is the gap between the boxes. A room of 400 gives a memory box of 170 and a file box
    // of 222; a room of 200 would leave 22, under the minimum of 90, so the file box stays empty.
    // It first appears at a room of 268.
    const int fileWidth = std::min(300, room - memoryWidth - 8);
    if (fileWidth >= 90)
        geometry.fileBox = {left + memoryWidth + 8, 28, fileWidth, 24};
    return geometry;
}

// The index counts from 0 and the caption from 1, so 2 with edits reads "M3 EDITED". An index
// outside the bank gives "NO MEMORY", and the edited flag is then ignored.
juce::String memoryInViewText(int32_t currentMemory, bool edited)
{
    if (currentMemory < 0 || currentMemory >= numMemories)
        return "NO MEMORY";
    return "M" + juce::String(currentMemory + 1) + (edited ? " EDITED" : "");
}

juce::uint32 memoryButtonColour(int32_t blink, bool used)
{
    // Counts 1 to 7 are yellow, 8 to 15 show the steady colour, 16 to 23 are yellow again. The
    // test for at least 1 is needed because 0 / 8 is even too, and a button at rest would
    // otherwise stay yellow.
    if (blink >= 1 && (blink / 8) % 2 == 0)
        return memoryBlinkYellow;
    return used ? memoryUsedGreen : memoryEmptyGrey;
}

juce::String midiFileLineText(const Instrument& instrument)
{
    return instrument.midiLoaded.load() != 0 ? instrument.midiFileName : juce::String("Nessun MIDI caricato");
}

void importChosenBank(Instrument& instrument, const juce::File& chosen)
{
    if (chosen != juce::File() && platform::pathKind(chosen) == platform::PathKind::file)
        instrument.importBank(chosen);
}

// Unlike the two loading functions, this one does not ask for an existing file, since an export
// may name a file that is yet to be created.
void exportChosenBank(Instrument& instrument, const juce::File& chosen)
{
    if (chosen != juce::File())
        instrument.exportBank(chosen);
}

void loadChosenMidiFile(Instrument& instrument, const juce::File& chosen)
{
    if (chosen != juce::File() && platform::pathKind(chosen) == platform::PathKind::file)
        instrument.loadMidiFile(chosen);
}

namespace
{

// A panel button: rounded rectangle (corner 4), white caption centred on one line.
void drawPanelButton(juce::Graphics& g, Rect rect, const juce::String& caption, juce::uint32 fill,
                     float fontHeight)
{
    g.setColour(juce::Colour(fill));
    g.fillRoundedRectangle(rect.toFloat(), 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(fontHeight));
    g.drawFittedText(caption, rect, juce::Justification::centred, 1);
}

// Opens a file dialog of the operating system without waiting for it. Its
// answer is acted on only while the component that launched it still exists
// (the panel goes with it); without a host component no dialog opens.
void launchChooser(FrontPanel& panel, std::unique_ptr<juce::FileChooser>& chooser, const juce::String& title,
                   const juce::File& initial, const juce::String& pattern, int flags,
                   std::function<void(Instrument&, const juce::File&)> act)
{
    if (panel.host == nullptr)
        return;
    // The chooser has to outlive this call, because the dialog answers later; that is why it is
    // stored in the panel's state and not in a local. Assigning it destroys the chooser held there
    // before.
    chooser = std::make_unique<juce::FileChooser>(title, initial, pattern, true);
    juce::Component::SafePointer<juce::Component> owner(panel.host);
    FrontPanel* launchedBy = &panel;
    chooser->launchAsync(flags,
                         [owner, launchedBy, act = std::move(act)](const juce::FileChooser& answered)
                         {
                             // This test must come before launchedBy is used: that is a plain
                             // pointer and cannot tell whether the panel is still there, while the
                             // SafePointer turns null when the host is deleted.
                             if (owner == nullptr)
                                 return;
                             // A cancelled dialog also arrives here, with an empty file, so each
                             // function passed as act has to check for that itself.
                             act(launchedBy->instrument, answered.getResult());
                             if (launchedBy->requestRepaint)
                                 launchedBy->requestRepaint();
                         });
}

constexpr int openFileFlags =
    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int saveFileFlags =
    juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

} // namespace

// On a surveying pass this only notes each box with a value standing for its content and paints
// nothing. On a painting pass it draws the memory box, then the file box if a file is playing and
// the panel is closed.
void FrontPanel::drawMemoryInView(juce::Graphics& g)
{
    const MemoryInViewGeometry geometry = memoryInViewGeometry(layout.width);
    if (geometry.memoryBox.isEmpty())
        return;
    if (widgets.surveying())
    {
        // The text is enough to stand for the box, as its colour changes with the same memory
        // index and edited flag.
        widgets.note(
            geometry.memoryBox.expanded(1),
            static_cast<uint64_t>(
                memoryInViewText(instrument.currentMemory, instrument.currentMemoryEdited).hashCode64()),
            true);
        // Must stay the same condition as the early return before the file box is painted, or the
        // survey would report something other than what is drawn.
        const bool fileShown =
            !geometry.fileBox.isEmpty() && !memoryPanel.open && instrument.midiPlaying.load() != 0;
        // Setting the lowest bit makes the value of a shown file odd, so it can never equal the 0
        // that stands for a hidden box.
        widgets.note(geometry.fileBox.expanded(1),
                     fileShown ? static_cast<uint64_t>(instrument.midiFileName.hashCode64()) | 1u : 0u);
        return;
    }
    const auto drawBox = [&g](Rect box) { WidgetPainter::drawTopBarBox(g, box); };
    if (!g.getClipBounds().intersects(geometry.memoryBox.getUnion(geometry.fileBox)))
        return;
    drawBox(geometry.memoryBox);
    // The label takes the 52 px after an 8 px margin; the memory text below trims 8 + 52 from the
    // left to start right where the label ends.
    const Rect label = geometry.memoryBox.reduced(8, 0).withWidth(52);
    g.setColour(juce::Colour(0xffa0a0a0));
    g.setFont(juce::Font(9.0f));
    g.drawFittedText("MEMORY", label, juce::Justification::centredLeft, 1);
    const bool none = instrument.currentMemory < 0;
    g.setColour(juce::Colour(none                             ? 0xffa0a0a0
                             : instrument.currentMemoryEdited ? 0xffe6aa37
                                                              : memoryBlinkYellow));
    g.setFont(juce::Font(none ? 10.0f : 13.0f, none ? juce::Font::plain : juce::Font::bold));
    g.drawFittedText(memoryInViewText(instrument.currentMemory, instrument.currentMemoryEdited),
                     geometry.memoryBox.withTrimmedLeft(8 + 52).withTrimmedRight(8),
                     juce::Justification::centredLeft, 1);

    if (geometry.fileBox.isEmpty() || memoryPanel.open || instrument.midiPlaying.load() == 0)
        return;
    drawBox(geometry.fileBox);
    // The playing mark: a green triangle.
    const auto mark = geometry.fileBox.reduced(9, 7).withWidth(9).toFloat();
    juce::Path triangle;
    // Top left, bottom left and the middle of the right edge, so it points right. It ends 18 px
    // into the box, and the name starts at 24.
    triangle.addTriangle(mark.getX(), mark.getY(), mark.getX(), mark.getBottom(), mark.getRight(),
                         mark.getCentreY());
    g.setColour(juce::Colour(0xff5ac85a));
    g.fillPath(triangle);
    g.setColour(juce::Colour(0xffd3d3d3));
    g.setFont(juce::Font(11.0f));
    g.drawFittedText(instrument.midiFileName, geometry.fileBox.withTrimmedLeft(24).withTrimmedRight(8),
                     juce::Justification::centredLeft, 1);
}

void FrontPanel::drawMemoryPanel(juce::Graphics& g)
{
    const MemoryPanelGeometry geometry = memoryPanelGeometry(layout.width);
    // The buttons are noted by colour, not by counter, so the value changes only when the look
    // does: counts 16 to 23 all give the same yellow.
    if (widgets.surveying())
    {
        // What changes while the panel stays open: the memory buttons' colours
        // (a blink, a store), PLAY, the file line and the problem line.
        for (int i = 0; i < numMemories; ++i)
            widgets.note(geometry.recall[static_cast<size_t>(i)].expanded(1),
                         memoryButtonColour(instrument.slotBlink[i],
                                            instrument.memorySlots[static_cast<size_t>(i)].used != 0));
        widgets.note(geometry.play.expanded(1), instrument.midiPlaying.load() != 0 ? 1u : 0u);
        widgets.note(geometry.fileLine.expanded(1),
                     static_cast<uint64_t>(midiFileLineText(instrument).hashCode64()));
        widgets.note(geometry.problemLine.expanded(2),
                     static_cast<uint64_t>(instrument.bankProblem.hashCode64()));
        return;
    }

    const auto frame = geometry.frame.toFloat();
    g.setColour(juce::Colour(memoryPanelFill));
    g.fillRoundedRectangle(frame, 8.0f);
    g.setColour(juce::Colour(memoryPanelAccent));
    g.drawRoundedRectangle(frame, 8.0f, 2.0f);

    drawPanelButton(g, geometry.factory, "FACTORY", 0xff5a4b2d, 8.5f);
    drawPanelButton(g, geometry.import, "IMPORT", memoryPanelButtonFill, 9.0f);
    drawPanelButton(g, geometry.exportButton, "EXPORT", memoryPanelButtonFill, 9.0f);
    drawPanelButton(g, geometry.clear, "CLEAR", 0xff82372d, 9.0f);

    for (int i = 0; i < numMemories; ++i)
    {
        const auto index = static_cast<size_t>(i);
        const juce::uint32 fill =
            memoryButtonColour(instrument.slotBlink[i], instrument.memorySlots[index].used != 0);
        drawPanelButton(g, geometry.recall[index], "M" + juce::String(i + 1), fill, 11.0f);
        drawPanelButton(g, geometry.save[index], "SAVE", 0xff784637, 11.0f);
    }

    const bool playing = instrument.midiPlaying.load() != 0;
    drawPanelButton(g, geometry.loadMidi, "LOAD MID", memoryPanelButtonFill, 11.0f);
    drawPanelButton(g, geometry.play, "PLAY", playing ? midiPlayingGreen : memoryPanelButtonFill, 11.0f);
    drawPanelButton(g, geometry.stop, "STOP", memoryPanelButtonFill, 11.0f);

    g.setColour(juce::Colour(0xffd3d3d3));
    g.setFont(juce::Font(10.0f));
    g.drawFittedText(midiFileLineText(instrument), geometry.fileLine, juce::Justification::centred, 1);

    if (instrument.bankProblem.isNotEmpty())
    {
        const auto strip = geometry.problemLine.toFloat();
        g.setColour(juce::Colour(memoryPanelFill));
        g.fillRoundedRectangle(strip, 6.0f);
        g.setColour(juce::Colour(memoryProblemRed));
        // The stroke is centred on its path, so the half pixel inset leaves just 0.25 px of the
        // 1.5 px line outside the strip.
        g.drawRoundedRectangle(strip.reduced(0.5f), 6.0f, 1.5f);
        g.setFont(juce::Font(11.0f));
        g.drawFittedText(instrument.bankProblem, geometry.problemLine.reduced(8, 0),
                         juce::Justification::centred, 1);
    }
}

// Returns true when the click is used up and false when it may go on to other controls. The tests
// run from the MEM button, which works in both states, through the open flag and the problem line
// to the frame and its buttons.
bool FrontPanel::clickMemoryPanel(juce::Point<int> p)
{
    if (layout.memButton.contains(p))
    {
        if (memoryPanel.open)
            memoryPanel.open = false;
        else
        {
            // The flag is set after closeAllPopups, so the panel ends up open whatever that call
            // does to the popups' state.
            closeAllPopups();
            memoryPanel.open = true;
        }
        return true;
    }
    if (!memoryPanel.open)
        return false;
    const MemoryPanelGeometry geometry = memoryPanelGeometry(layout.width);
    // Tested before the frame, which does not contain this line and would let the click pass.
    // Without a problem the strip is not drawn, and a click there goes through.
    if (instrument.bankProblem.isNotEmpty() && geometry.problemLine.contains(p))
        return true; // the problem line is read, not clicked through
    // A click outside is passed on and leaves the panel open.
    if (!geometry.frame.contains(p))
        return false;

    if (geometry.import.contains(p))
    {
        // Returns at once; the bank is imported only when the dialog answers. EXPORT uses the same
        // bankChooser, so starting either one replaces the other's dialog.
        launchChooser(*this, memoryPanel.bankChooser, "Importa banco memorie Talvane", {}, "*.bin",
                      openFileFlags, importChosenBank);
        return true;
    }
    if (geometry.exportButton.contains(p))
    {
        launchChooser(*this, memoryPanel.bankChooser, "Esporta banco memorie Talvane", instrument.bankFile(),
                      "*.bin", saveFileFlags, exportChosenBank);
        return true;
    }
    if (geometry.factory.contains(p))
    {
        instrument.restoreFactoryBank();
        return true;
    }
    if (geometry.clear.contains(p))
    {
        instrument.clearMemories();
        return true;
    }
    // The rectangles do not overlap, so at most one can match. A click in the gaps between them
    // matches none and reaches the final return.
    for (int i = 0; i < numMemories; ++i)
    {
        if (geometry.recall[static_cast<size_t>(i)].contains(p))
        {
            instrument.recallMemory(i);
            return true;
        }
        if (geometry.save[static_cast<size_t>(i)].contains(p))
        {
            instrument.storeMemory(i);
            return true;
        }
    }
    if (geometry.loadMidi.contains(p))
    {
        launchChooser(*this, memoryPanel.midiChooser, "Carica file MIDI", {}, "*.mid;*.midi", openFileFlags,
                      loadChosenMidiFile);
        return true;
    }
    if (geometry.play.contains(p))
    {
        instrument.playMidiFile();
        return true;
    }
    if (geometry.stop.contains(p))
    {
        instrument.stopMidiFile();
        return true;
    }
    return true; // anywhere else inside the frame: swallowed
}

} // namespace talvane::panel
