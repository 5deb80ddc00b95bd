// The MIDI button, the device box and the MIDI INPUT popup, over a list of
// fake devices: painted at the standard size, then clicked and scrolled.
#include "PanelTestSupport.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "input/MidiInputDevices.h"
#include "panel/FrontPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace talvane;
using namespace talvane::panel;

namespace
{

// Devices that a test lists; an identifier in failing cannot be opened.
class FakeDevices : public MidiInputSystem
{
public:
    std::vector<MidiInputDeviceInfo> list;
    std::set<juce::String> failing;
    std::vector<juce::String> opened; // identifiers asked for, in order

    std::vector<MidiInputDeviceInfo> availableDevices() override { return list; }

    std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier) override
    {
        // The request is noted before the failure check, so an attempt on a device in failing
        // shows up in opened as well.
        opened.push_back(identifier);
        if (failing.count(identifier) != 0)
            return nullptr;
        return std::make_unique<Port>();
    }

    // Replaces the whole list, so a smaller count means unplugging. Device i is "Keyboard i" with
    // the identifier "usb-i"; the connection learns of the change when refreshDevices runs or the
    // panel paints.
    void setCount(int count)
    {
        list.clear();
        for (int i = 0; i < count; ++i)
            list.push_back({"Keyboard " + juce::String(i), "usb-" + juce::String(i)});
    }

private:
    struct Port : MidiInputPort
    {
        void start() override {}
        void stop() override {}
    };
};

struct TemporaryFolder
{
    // createTempFile merely picks an unused name; the directory exists from the constructor on and
    // goes, with whatever was saved in it, in the destructor.
    juce::File folder = juce::File::createTempFile("talvane-midi-popup");
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

// Where the controls lie on the 1600 px wide window.
constexpr int W = 1600;
// The positions are counted from the right edge, so midiButton starts at x = 1142, the same column
// as popupFrame. Right and bottom edges are exclusive: the frame covers y = 58 to 284.
const Rect midiButton{W - 458, 28, 54, 24};
const Rect deviceBox{W - 608, 28, 144, 24};
const Rect popupFrame{W - 458, 58, 260, 227};
const Rect upArrow{W - 448, 92, 240, 18};
// Five rows of 22 px: a longer list has to scroll, and firstVisibleRow can reach the device count
// less five.
const Rect listArea{W - 448, 115, 240, 110};
const Rect downArrow{W - 448, 230, 240, 18};
const Rect connectButton{W - 448, 253, 240, 24};
// k counts the visible places 0 to 4, not the devices: device d lies in place d - firstVisibleRow.
// Place 0 covers y = 115 to 134 and place 1 starts at 137, so the two pixels between belong to
// neither.
Rect listRow(int k)
{
    return {W - 448, 115 + 22 * k, 240, 20};
}

constexpr juce::uint32 accent = 0xffe6aa37;

bool near(juce::Colour a, juce::uint32 expected, int tolerance = 3)
{
    return talvane::testing::nearColour(a, expected, tolerance);
}

// Members are built from top to bottom and destroyed in reverse. The instrument needs the folder,
// midi needs the instrument and the devices, and the panel needs the instrument, so the panel goes
// first and the folder last.
class MidiPopup : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    FakeDevices devices;
    Instrument instrument{temporary.folder};
    MidiInputConnection midi{instrument, &devices};
    std::unique_ptr<FrontPanel> panel = std::make_unique<FrontPanel>(instrument);
    juce::Image picture{juce::Image::RGB, W, 850, true};

    // The panel's constructor gets no MIDI connection; without this pointer the box would say NO
    // MIDI and the button would open nothing. The first paint gives the tests a picture before any
    // click.
    void SetUp() override
    {
        panel->midiInput = &midi;
        paint();
    }

    // Painting does more than refresh the picture: it also brings the device list up to date,
    // which the plugging test relies on. It draws over the previous picture.
    void paint()
    {
        juce::Graphics g(picture);
        panel->paint(g, picture.getWidth(), picture.getHeight());
    }

    // Returns the answer from mouseDown, true when the panel consumed the press. A test that needs
    // to see a drag in progress calls mouseDown itself, because the release comes before click
    // returns.
    bool click(juce::Point<int> p)
    {
        const bool consumed = panel->mouseDown(p, false);
        panel->mouseUp();
        paint();
        return consumed;
    }

    bool wheel(juce::Point<int> p, float deltaY)
    {
        const bool repaint = panel->mouseWheel(p, deltaY);
        paint();
        return repaint;
    }

    // count devices listed, the one at connectedIndex (-1: none) open.
    void startWith(int count, int connectedIndex)
    {
        devices.setCount(count);
        midi.refreshDevices();
        // No device has an empty identifier: opening it leaves "NO MIDI".
        const juce::String identifier = connectedIndex >= 0 ? "usb-" + juce::String(connectedIndex) : "";
        // The false keeps the choice file unwritten. The call has to succeed exactly when an index
        // was given, and it replaces whatever device an earlier round of a loop had open.
        ASSERT_EQ(midi.openMidiDevice(identifier, false), connectedIndex >= 0);
        // Forget the open done for the setup, so that opened holds just what the test's own clicks
        // cause.
        devices.opened.clear();
        paint();
    }

    // The button toggles, so the popup must be closed on entry: a click on an open one would close
    // it and fail the second check.
    void openPopup()
    {
        ASSERT_TRUE(click(midiButton.getCentre()));
        ASSERT_EQ(midi.popupOpen, 1);
    }

    juce::File choiceFile() const { return temporary.folder.getChildFile("talvane1_midi_input.txt"); }

    juce::Colour pixel(int x, int y) const { return picture.getPixelAt(x, y); }

    // Whether the inside of a box looks exactly like one drawn with this fill
    // and text (white, or textColour) over the current picture.
    bool boxShows(Rect box, juce::uint32 fill, const juce::String& text, float fontHeight,
                  juce::Justification justification, int inset, juce::uint32 textColour = 0xffffffff) const
    {
        // Starting from a copy keeps the pixels that the fill doesn't reach equal. The fill then
        // covers the text already there, so a different text, colour or position in the panel's
        // picture leaves differing pixels.
        juce::Image expected = picture.createCopy();
        {
            juce::Graphics g(expected);
            g.setColour(juce::Colour(fill));
            g.fillRoundedRectangle(box.toFloat(), 4.0f);
            g.setColour(juce::Colour(textColour));
            g.setFont(juce::Font(fontHeight));
            g.drawText(text, box.reduced(inset, 0), justification, true);
        }
        // The two outermost pixels on each side, where the rounded corners are blended, are left
        // out; of the 144 by 24 device box 140 by 20 pixels are compared, without any tolerance.
        const Rect inside = box.reduced(2);
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                if (expected.getPixelAt(x, y) != picture.getPixelAt(x, y))
                    return false;
        return true;
    }

    // The prefix is part of text: the tick for the connected device, two spaces for another one. A
    // wrong prefix therefore fails the comparison just as a wrong name does.
    bool rowShows(int k, juce::uint32 fill, const juce::String& text) const
    {
        return boxShows(listRow(k), fill, text, 10.0f, juce::Justification::centredLeft, 6);
    }
};

const juce::String tick = juce::String::fromUTF8("\xe2\x9c\x93 ");
const juce::String upText = juce::String::fromUTF8("\xe2\x96\xb2");
const juce::String downText = juce::String::fromUTF8("\xe2\x96\xbc");

} // namespace

TEST_F(MidiPopup, SevenDevicesWithTheLastConnected)
{
    startWith(7, 6);
    // Closed: the button idle, the box green with the device's name.
    EXPECT_TRUE(near(pixel(midiButton.getX() + 3, midiButton.getY() + 3), 0xff464646));
    EXPECT_TRUE(boxShows(deviceBox, 0xff2d462d, "Keyboard 6", 9.5f, juce::Justification::centredLeft, 5));
    // Names that differ in one digit must not match; this shows that boxShows is sharp enough for
    // the checks that expect a match.
    EXPECT_FALSE(boxShows(deviceBox, 0xff2d462d, "Keyboard 5", 9.5f, juce::Justification::centredLeft, 5));

    // Opened on the connected device, scrolled as far as the list goes: rows 2..6.
    openPopup();
    EXPECT_EQ(midi.selectedRow, 6);
    // Five of seven devices fit, so the furthest position is 7 - 5 = 2 and device 6 lands in place
    // 4.
    EXPECT_EQ(midi.firstVisibleRow, 2);
    EXPECT_TRUE(near(pixel(midiButton.getX() + 3, midiButton.getY() + 3), accent));
    EXPECT_TRUE(near(pixel(popupFrame.getX() + 5, popupFrame.getBottom() - 30), 0xff191919, 10));
    EXPECT_TRUE(near(pixel(popupFrame.getX() + 100, popupFrame.getY()), accent, 40)); // the outline
    EXPECT_TRUE(boxShows(upArrow, 0xff4b4b4b, upText, 10.0f, juce::Justification::centred, 0));
    EXPECT_TRUE(
        boxShows(downArrow, 0xff2d2d2d, downText, 10.0f, juce::Justification::centred, 0, 0xff828282));
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(rowShows(k, 0xff414141, "  Keyboard " + juce::String(2 + k))) << k;
    EXPECT_TRUE(rowShows(4, accent, tick + "Keyboard 6"));
    EXPECT_FALSE(rowShows(4, accent, "  Keyboard 6"));
    EXPECT_TRUE(boxShows(connectButton, accent, "CONNECT", 11.0f, juce::Justification::centred, 0));

    // Another row selected: the connected one keeps its mark on green.
    EXPECT_TRUE(click(listRow(0).getCentre()));
    EXPECT_EQ(midi.selectedRow, 2);
    EXPECT_TRUE(rowShows(0, accent, "  Keyboard 2"));
    EXPECT_TRUE(rowShows(4, 0xff505f41, tick + "Keyboard 6"));

    // The arrows move by one row and stay within 0..2.
    const struct
    {
        Rect arrow;
        int expectedFirst;
    } steps[] = {{downArrow, 2}, {upArrow, 1},   {upArrow, 0},  {upArrow, 0},
                 {downArrow, 1}, {downArrow, 2}, {downArrow, 2}};
    for (const auto& step : steps)
    {
        EXPECT_TRUE(click(step.arrow.getCentre())); // consumed even when disabled
        EXPECT_EQ(midi.firstVisibleRow, step.expectedFirst);
    }
    EXPECT_TRUE(devices.opened.empty()); // selecting and scrolling connect nothing
}

TEST_F(MidiPopup, ArrowsAndWheelScrollWithinTheList)
{
    // Up to five devices fit and last is 0; six give 1, seven 2 and twelve 7.
    for (const int count : {0, 1, 5, 6, 7, 12})
    {
        SCOPED_TRACE(count);
        midi.popupOpen = 0;
        // With nothing connected, opening keeps the scroll position, so the one from the previous
        // round would carry over.
        midi.firstVisibleRow = 0;
        startWith(count, -1);
        openPopup();
        const int last = std::max(0, count - 5);

        // More clicks than needed, for twelve devices 14 where 7 suffice: the surplus ones must be
        // consumed without moving the list.
        for (int i = 0; i < count + 2; ++i)
            EXPECT_TRUE(click(downArrow.getCentre()));
        EXPECT_EQ(midi.firstVisibleRow, last);
        EXPECT_TRUE(boxShows(upArrow, last > 0 ? 0xff4b4b4b : 0xff2d2d2d, upText, 10.0f,
                             juce::Justification::centred, 0, last > 0 ? 0xffffffff : 0xff828282));
        for (int i = 0; i < count + 2; ++i)
            EXPECT_TRUE(click(upArrow.getCentre()));
        EXPECT_EQ(midi.firstVisibleRow, 0);
        EXPECT_TRUE(boxShows(downArrow, last > 0 ? 0xff4b4b4b : 0xff2d2d2d, downText, 10.0f,
                             juce::Justification::centred, 0, last > 0 ? 0xffffffff : 0xff828282));

        // Towards the user moves the list on, away moves it back, one row a step.
        const juce::Point<int> inside = listArea.getCentre();
        if (last > 0)
        {
            EXPECT_TRUE(wheel(inside, -0.5f));
            EXPECT_EQ(midi.firstVisibleRow, 1);
            EXPECT_TRUE(wheel(inside, 0.0f)); // repaints only
            EXPECT_EQ(midi.firstVisibleRow, 1);
            // The size of the delta plays no part, just its sign: 0.01 moves one row as -0.5 did.
            EXPECT_TRUE(wheel(inside, 0.01f));
            EXPECT_EQ(midi.firstVisibleRow, 0);
        }
        for (int i = 0; i < count + 2; ++i)
            EXPECT_TRUE(wheel({popupFrame.getX() + 2, popupFrame.getBottom() - 2}, -1.0f));
        EXPECT_EQ(midi.firstVisibleRow, last);
        for (int i = 0; i < count + 2; ++i)
            EXPECT_TRUE(wheel({popupFrame.getRight() - 1, popupFrame.getY()}, 3.0f));
        EXPECT_EQ(midi.firstVisibleRow, 0);

        // Outside the frame, or with the popup closed, the wheel does nothing.
        EXPECT_FALSE(wheel({popupFrame.getX() - 1, inside.y}, -1.0f));
        // getBottom() is the first line below the frame. The wheel turns towards the user here
        // because, at position 0, the other direction would change nothing even if it got through.
        EXPECT_FALSE(wheel({inside.x, popupFrame.getBottom()}, -1.0f));
        EXPECT_EQ(midi.firstVisibleRow, 0);
        midi.popupOpen = 0;
        EXPECT_FALSE(wheel(inside, -1.0f));
        EXPECT_EQ(midi.firstVisibleRow, 0);
    }
}

TEST_F(MidiPopup, OpeningSelectsTheConnectedDeviceAndScrollsToIt)
{
    struct Case
    {
        int count;
        int connected;  // -1: none open
        int firstAfter; // the first visible row once opened
    };
    // Opening puts the connected device in the middle place, at connected - 2, held within 0 and
    // count - 5. For {12, 5, 3} that is 5 - 2 = 3; for {12, 11, 7} it is 9, cut to 7; for {7, 1,
    // 0} it is -1, raised to 0.
    const Case cases[] = {
        {7, 6, 2}, {7, 0, 0}, {7, 1, 0}, {7, 3, 1}, {12, 5, 3}, {12, 11, 7}, {3, 2, 0}, {5, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.count << " devices, connected " << c.connected);
        midi.popupOpen = 0;
        startWith(c.count, c.connected);
        // Where the list can scroll it starts at 1, so a result of 0 has to come from opening.
        // Device 1 of 7 is in view already and the list still moves.
        midi.firstVisibleRow = c.count > 5 ? 1 : 0;
        openPopup();
        EXPECT_EQ(midi.selectedRow, c.connected);
        EXPECT_EQ(midi.firstVisibleRow, c.firstAfter);
        const int k = c.connected - c.firstAfter;
        ASSERT_TRUE(k >= 0 && k < 5);
        EXPECT_TRUE(rowShows(k, accent, tick + "Keyboard " + juce::String(c.connected)));
    }

    // Nothing connected: no selection, the scroll position kept, CONNECT dark.
    midi.popupOpen = 0;
    startWith(9, -1);
    midi.firstVisibleRow = 3;
    midi.selectedRow = 4;
    openPopup();
    EXPECT_EQ(midi.selectedRow, -1);
    EXPECT_EQ(midi.firstVisibleRow, 3);
    EXPECT_TRUE(rowShows(0, 0xff414141, "  Keyboard 3"));
    EXPECT_TRUE(boxShows(connectButton, 0xff373737, "CONNECT", 11.0f, juce::Justification::centred, 0));
    EXPECT_TRUE(boxShows(deviceBox, 0xff412d2d, "NO MIDI", 9.5f, juce::Justification::centredLeft, 5));

    // The button and the device box both toggle it.
    EXPECT_TRUE(click(deviceBox.getCentre()));
    EXPECT_EQ(midi.popupOpen, 0);
    EXPECT_TRUE(click(deviceBox.getCentre()));
    EXPECT_EQ(midi.popupOpen, 1);
    EXPECT_TRUE(click(midiButton.getCentre()));
    EXPECT_EQ(midi.popupOpen, 0);
}

TEST_F(MidiPopup, RowsSelectAndOnlyConnectOpens)
{
    startWith(3, 0);
    openPopup();
    EXPECT_EQ(midi.selectedRow, 0);

    EXPECT_TRUE(click({listRow(2).getX() + 1, listRow(2).getBottom() - 1}));
    EXPECT_EQ(midi.selectedRow, 2);
    EXPECT_EQ(midi.connectedIdentifier, "usb-0");
    EXPECT_TRUE(devices.opened.empty());
    // A row without a device, and the gap between rows: consumed by the frame, nothing changes.
    EXPECT_TRUE(click(listRow(3).getCentre()));
    EXPECT_TRUE(click({listRow(0).getCentreX(), listRow(0).getBottom()}));
    EXPECT_EQ(midi.selectedRow, 2);
    EXPECT_EQ(midi.popupOpen, 1);

    // CONNECT opens the selected device, remembers it and closes the popup.
    EXPECT_TRUE(click(connectButton.getCentre()));
    EXPECT_EQ(devices.opened, std::vector<juce::String>{"usb-2"});
    EXPECT_EQ(midi.connectedIdentifier, "usb-2");
    EXPECT_EQ(midi.connectedName, "Keyboard 2");
    EXPECT_EQ(midi.popupOpen, 0);
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-2");
    EXPECT_TRUE(boxShows(deviceBox, 0xff2d462d, "Keyboard 2", 9.5f, juce::Justification::centredLeft, 5));

    // A device that fails to open: "NO MIDI", the remembered choice unchanged.
    devices.failing.insert("usb-1");
    openPopup();
    EXPECT_TRUE(click(listRow(1).getCentre()));
    EXPECT_TRUE(click(connectButton.getCentre()));
    EXPECT_EQ(midi.popupOpen, 0);
    // The device that was open before, usb-2, is given up even though its successor fails.
    EXPECT_FALSE(midi.isConnected());
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-2");
    EXPECT_TRUE(boxShows(deviceBox, 0xff412d2d, "NO MIDI", 9.5f, juce::Justification::centredLeft, 5));

    // Without a selection CONNECT does nothing but swallow the click.
    openPopup();
    EXPECT_EQ(midi.selectedRow, -1);
    devices.opened.clear();
    EXPECT_TRUE(click(connectButton.getCentre()));
    EXPECT_TRUE(devices.opened.empty());
    EXPECT_EQ(midi.popupOpen, 1);
}

TEST_F(MidiPopup, TheListFollowsTheSystemAndSaysWhenItIsEmpty)
{
    startWith(0, -1);
    openPopup();
    EXPECT_TRUE(
        boxShows(listArea, 0xff4b4b4b, "No MIDI input found", 11.0f, juce::Justification::centred, 6));
    EXPECT_TRUE(click(listRow(0).getCentre())); // inside the frame: swallowed
    EXPECT_EQ(midi.selectedRow, -1);

    // A device plugged in shows at the next paint.
    devices.setCount(2);
    paint();
    EXPECT_TRUE(rowShows(1, 0xff414141, "  Keyboard 1"));
    EXPECT_TRUE(click(listRow(1).getCentre()));
    EXPECT_EQ(midi.selectedRow, 1);
    // Unplugged again: the selection goes.
    devices.setCount(1);
    paint();
    // Row 1 no longer exists in a list of one; the selection becomes -1 and does not slide to row
    // 0.
    EXPECT_EQ(midi.selectedRow, -1);
    EXPECT_TRUE(boxShows(connectButton, 0xff373737, "CONNECT", 11.0f, juce::Justification::centred, 0));
}

TEST_F(MidiPopup, ClicksInsideTheFrameAreSwallowedAndOutsidePassedOn)
{
    startWith(7, 3);
    openPopup();

    // A slider lying under the frame is not grabbed through it.
    const KnobState* covered = nullptr;
    // Takes the first filter knob whose centre the frame covers. The check after the loop stops
    // the test if the layout leaves none there, since the press below would then prove nothing.
    for (const FilterKnobs& knobs : instrument.filterKnobs)
        for (const KnobState* knob : {&knobs.cutoff, &knobs.resonance, &knobs.attack, &knobs.decay})
            if (covered == nullptr && popupFrame.contains(toRect(knob->bounds).getCentre()))
                covered = knob;
    ASSERT_NE(covered, nullptr);
    // Whatever element of the popup lies there acts instead; nothing is grabbed.
    EXPECT_TRUE(panel->mouseDown(toRect(covered->bounds).getCentre(), false));
    EXPECT_EQ(panel->drag.dragTarget, dragNone);
    panel->mouseUp();
    // Read after the press above, which may have hit an arrow or a row and moved these values; the
    // points that follow lie on the frame's bare parts.
    const int first = midi.firstVisibleRow, selected = midi.selectedRow;
    for (const juce::Point<int> p :
         {popupFrame.getTopLeft() + juce::Point<int>(3, 3), juce::Point<int>(popupFrame.getCentreX(), 70),
          listRow(1).getTopLeft() - juce::Point<int>(2, 0),
          juce::Point<int>(popupFrame.getRight() - 1, popupFrame.getBottom() - 1)})
    {
        EXPECT_TRUE(panel->mouseDown(p, false)) << p.toString();
        EXPECT_EQ(panel->drag.dragTarget, dragNone) << p.toString();
        panel->mouseUp();
    }
    EXPECT_EQ(midi.firstVisibleRow, first);
    EXPECT_EQ(midi.selectedRow, selected);
    EXPECT_EQ(midi.popupOpen, 1);

    // Outside the frame the panel works on and the popup stays open.
    paint();
    const Rect thumb = toRect(instrument.ampKnobs[0].volume.bounds);
    ASSERT_FALSE(popupFrame.intersects(thumb));
    EXPECT_TRUE(panel->mouseDown(thumb.getCentre(), false));
    EXPECT_EQ(panel->drag.dragTarget, dragVcaVertical);
    panel->mouseUp();
    // No control takes this point, so the press is reported as not consumed, unlike a press on the
    // popup's bare frame.
    EXPECT_FALSE(panel->mouseDown({40, 400}, false));
    EXPECT_EQ(midi.popupOpen, 1);
}

TEST_F(MidiPopup, OpeningClosesEveryOtherPopup)
{
    startWith(2, 0);
    // The flags are of different kinds, plain members of the panel and values of the instrument
    // reached by relaxed access, so each case brings its own way to set and read one.
    struct Case
    {
        const char* what;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        {"memory panel", [this] { panel->memoryPanel.open = true; },
         [this] { return panel->memoryPanel.open; }},
        {"copy dialog", [this] { panel->copyDialog.open = true; }, [this] { return panel->copyDialog.open; }},
        {"key octave", [this] { storeRelaxed(instrument.keyOctaves.popupOpen, uint8_t(1)); },
         [this] { return loadRelaxed(instrument.keyOctaves.popupOpen) != 0; }},
        {"noise routing", [this] { storeRelaxed(instrument.noiseRouting.popupOpen, uint8_t(1)); },
         [this] { return loadRelaxed(instrument.noiseRouting.popupOpen) != 0; }},
        {"chorus", [this] { storeRelaxed(instrument.chorus.popupOpen, uint8_t(1)); },
         [this] { return loadRelaxed(instrument.chorus.popupOpen) != 0; }},
        {"reverb", [this] { storeRelaxed(instrument.reverb.popupOpen, uint8_t(1)); },
         [this] { return loadRelaxed(instrument.reverb.popupOpen) != 0; }},
    };
    for (const Case& c : cases)
    {
        // The button toggles: left open from the previous case, the popup would close here instead
        // of closing the others.
        midi.popupOpen = 0;
        c.open();
        EXPECT_TRUE(panel->mouseDown(midiButton.getCentre(), false)) << c.what;
        panel->mouseUp();
        EXPECT_EQ(midi.popupOpen, 1) << c.what;
        EXPECT_FALSE(c.isOpen()) << c.what;
    }

    // Closing it touches nothing else.
    panel->copyDialog.open = true;
    EXPECT_TRUE(click(midiButton.getCentre()));
    EXPECT_EQ(midi.popupOpen, 0);
    EXPECT_TRUE(panel->copyDialog.open);
}

TEST_F(MidiPopup, WithoutAMidiInputTheBoxSaysNoMidiAndNothingOpens)
{
    // midi stays connected to usb-1 throughout, so the NO MIDI text below comes from the panel's
    // null pointer and not from the connection.
    startWith(3, 1);
    panel->midiInput = nullptr;
    paint();
    EXPECT_TRUE(boxShows(deviceBox, 0xff412d2d, "NO MIDI", 9.5f, juce::Justification::centredLeft, 5));
    EXPECT_TRUE(click(midiButton.getCentre()));
    EXPECT_TRUE(click(deviceBox.getCentre()));
    EXPECT_EQ(midi.popupOpen, 0);
    EXPECT_FALSE(panel->mouseWheel(listArea.getCentre(), -1.0f));
}
