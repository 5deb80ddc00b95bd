// The MIDI button, the device box and the MIDI INPUT popup: a list of the
// system's MIDI inputs, five rows at a time, scrolled by its arrows or the
// wheel; a row is selected by a click and opened by CONNECT.
//
// The device list is read again from the system each time these controls are
// laid out (every paint, every click and wheel event they look at), so a device
// plugged in or removed shows up at the next repaint.
#include "panel/FrontPanel.h"

#include <algorithm>

namespace talvane::panel
{

namespace
{
constexpr juce::uint32 accent = 0xffe6aa37;
constexpr juce::uint32 frameFill = 0xf5191919;
constexpr juce::uint32 connectedBoxFill = 0xff2d462d;
constexpr juce::uint32 disconnectedBoxFill = 0xff412d2d;
constexpr juce::uint32 arrowEnabledFill = 0xff4b4b4b;
constexpr juce::uint32 arrowDisabledFill = 0xff2d2d2d;
constexpr juce::uint32 arrowDisabledText = 0xff828282;
constexpr juce::uint32 emptyListFill = 0xff4b4b4b;
constexpr juce::uint32 connectedRowFill = 0xff505f41;
constexpr juce::uint32 rowFill = 0xff414141;
constexpr juce::uint32 connectDisabledFill = 0xff373737;

constexpr int rows = MidiInputConnection::visibleRows;

// Where the MIDI controls lie for a window width W.
struct MidiControls
{
    Rect button;    // (W - 458, 28, 54, 24)
    Rect deviceBox; // (W - 608, 28, 144, 24)
    Rect frame;     // (W - 458, 58, 260, 227)
    Rect title;     // the title strip
    Rect upArrow;
    Rect list;
    Rect downArrow;
    Rect connect;
    Rect rowRects[rows];
};

MidiControls midiControls(int width)
{
    MidiControls c;
    c.button = topBarPopupButton(width, midiButtonOffset);
    c.deviceBox = midiDeviceBox(width);
    c.frame = {width - 458, 58, 260, 227};
    // Inside the frame, from the top: margin 8, title 20, gap 6, up arrow 18,
    // gap 5, list 110, gap 5, down arrow 18, gap 5, CONNECT 24, margin 8.
    const int x = c.frame.getX() + 10;
    const int w = 240;
    int y = c.frame.getY() + 8;
    c.title = {x, y, w, 18};
    y += 20 + 6;
    c.upArrow = {x, y, w, 18};
    y += 18 + 5;
    c.list = {x, y, w, 110};
    y += 110 + 5;
    c.downArrow = {x, y, w, 18};
    y += 18 + 5;
    c.connect = {x, y, w, 24};
    for (int k = 0; k < rows; ++k)
        c.rowRects[k] = {c.list.getX(), c.list.getY() + 22 * k, c.list.getWidth(), 20};
    return c;
}

int deviceCount(const MidiInputConnection& midi)
{
    return static_cast<int>(midi.devices().size());
}

// The last first visible row: the list scrolls until its last device is in the bottom row.
int lastFirstRow(const MidiInputConnection& midi)
{
    return std::max(0, deviceCount(midi) - rows);
}

void scrollUp(MidiInputConnection& midi)
{
    midi.firstVisibleRow = std::max(0, midi.firstVisibleRow - 1);
}

void scrollDown(MidiInputConnection& midi)
{
    midi.firstVisibleRow = std::min(midi.firstVisibleRow + 1, lastFirstRow(midi));
}

bool validRow(const MidiInputConnection& midi, int row)
{
    return row >= 0 && row < deviceCount(midi);
}

// A rounded box (corner 4) with a black 1 px outline and a white or grey text.
void drawBox(juce::Graphics& g, Rect rect, juce::uint32 fill, const juce::String& text, float fontHeight,
             juce::Justification justification, int textInset, juce::uint32 textColour = 0xffffffff)
{
    g.setColour(juce::Colour(fill));
    g.fillRoundedRectangle(rect.toFloat(), 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(rect.toFloat(), 4.0f, 1.0f);
    g.setColour(juce::Colour(textColour));
    g.setFont(juce::Font(fontHeight));
    g.drawText(text, rect.reduced(textInset, 0), justification, true);
}

const juce::String& upArrowText()
{
    static const juce::String text = juce::String::fromUTF8("\xe2\x96\xb2"); // U+25B2
    return text;
}

const juce::String& downArrowText()
{
    static const juce::String text = juce::String::fromUTF8("\xe2\x96\xbc"); // U+25BC
    return text;
}

const juce::String& connectedMark()
{
    static const juce::String text = juce::String::fromUTF8("\xe2\x9c\x93 "); // U+2713 and a space
    return text;
}
} // namespace

void FrontPanel::drawMidiInputPopup(juce::Graphics& g)
{
    const MidiControls c = midiControls(layout.width);
    const bool open = midiInput != nullptr && midiInput->popupOpen != 0;
    // The system's device list is asked for only while it is shown: asking
    // walks every MIDI port of the system.
    if (open && !widgets.surveying())
        midiInput->refreshDevices();

    widgets.drawTopBarButton(g, c.button, "MIDI", open ? accent : topBarIdle, 11.0f);

    if (midiFromHost)
    {
        if (!widgets.surveying())
            drawBox(g, c.deviceBox, connectedBoxFill, midiFromHostText, 9.5f, juce::Justification::centredLeft, 5);
        return;
    }
    const bool connected = midiInput != nullptr && midiInput->isConnected();
    if (widgets.surveying())
    {
        widgets.note(c.deviceBox.expanded(1),
                     static_cast<uint64_t>(connected ? midiInput->connectedName.hashCode64() : 0));
        return;
    }
    drawBox(g, c.deviceBox, connected ? connectedBoxFill : disconnectedBoxFill,
            connected ? midiInput->connectedName : juce::String(MidiInputConnection::noMidiName), 9.5f,
            juce::Justification::centredLeft, 5);

    if (!open)
        return;
    MidiInputConnection& midi = *midiInput;
    const int count = deviceCount(midi);

    g.setColour(juce::Colour(frameFill));
    g.fillRoundedRectangle(c.frame.toFloat(), 8.0f);
    g.setColour(juce::Colour(accent));
    g.drawRoundedRectangle(c.frame.toFloat(), 8.0f, 2.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(12.0f));
    g.drawText("MIDI INPUT", c.title, juce::Justification::centredLeft, true);

    const bool upEnabled = midi.firstVisibleRow > 0;
    const bool downEnabled = midi.firstVisibleRow < lastFirstRow(midi);
    drawBox(g, c.upArrow, upEnabled ? arrowEnabledFill : arrowDisabledFill, upArrowText(), 10.0f,
            juce::Justification::centred, 0, upEnabled ? 0xffffffff : arrowDisabledText);
    drawBox(g, c.downArrow, downEnabled ? arrowEnabledFill : arrowDisabledFill, downArrowText(), 10.0f,
            juce::Justification::centred, 0, downEnabled ? 0xffffffff : arrowDisabledText);

    if (count == 0)
    {
        drawBox(g, c.list, emptyListFill, "No MIDI input found", 11.0f, juce::Justification::centred, 6);
    }
    else
    {
        for (int k = 0; k < rows && midi.firstVisibleRow + k < count; ++k)
        {
            const int i = midi.firstVisibleRow + k;
            const MidiInputDeviceInfo& device = midi.devices()[static_cast<size_t>(i)];
            const bool isConnected = device.identifier == midi.connectedIdentifier;
            const juce::uint32 fill =
                i == midi.selectedRow ? accent : (isConnected ? connectedRowFill : rowFill);
            drawBox(g, c.rowRects[k], fill,
                    (isConnected ? connectedMark() : juce::String("  ")) + device.name, 10.0f,
                    juce::Justification::centredLeft, 6);
        }
    }

    drawBox(g, c.connect, validRow(midi, midi.selectedRow) ? accent : connectDisabledFill, "CONNECT", 11.0f,
            juce::Justification::centred, 0);
}

bool FrontPanel::clickMidiInputPopup(juce::Point<int> p)
{
    if (midiInput != nullptr)
        midiInput->refreshDevices();
    const MidiControls c = midiControls(layout.width);

    if (c.button.contains(p) || c.deviceBox.contains(p))
    {
        // Without a MIDI input (tools) there is nothing to open.
        if (midiInput == nullptr)
            return true;
        MidiInputConnection& midi = *midiInput;
        if (midi.popupOpen != 0)
        {
            midi.popupOpen = 0;
            return true;
        }
        closeAllPopups();
        midi.popupOpen = 1;
        // Opened on the connected device, scrolled to show it in the middle row
        // where the list allows.
        midi.selectedRow = -1;
        for (int i = 0; i < deviceCount(midi); ++i)
        {
            if (midi.devices()[static_cast<size_t>(i)].identifier == midi.connectedIdentifier)
            {
                midi.selectedRow = i;
                midi.firstVisibleRow = std::clamp(i - 2, 0, lastFirstRow(midi));
                break;
            }
        }
        return true;
    }

    if (midiInput == nullptr || midiInput->popupOpen == 0)
        return false;
    MidiInputConnection& midi = *midiInput;

    if (c.upArrow.contains(p))
    {
        scrollUp(midi);
        return true;
    }
    if (c.downArrow.contains(p))
    {
        scrollDown(midi);
        return true;
    }
    for (int k = 0; k < rows; ++k)
    {
        if (c.rowRects[k].contains(p) && validRow(midi, midi.firstVisibleRow + k))
        {
            midi.selectedRow = midi.firstVisibleRow + k;
            return true;
        }
    }
    if (c.connect.contains(p) && validRow(midi, midi.selectedRow))
    {
        // Taken by value: opening the device reads the list again.
        const juce::String identifier = midi.devices()[static_cast<size_t>(midi.selectedRow)].identifier;
        midi.openMidiDevice(identifier, true);
        midi.popupOpen = 0;
        return true;
    }
    // The rest of the frame swallows the click; outside it the panel takes it.
    return c.frame.contains(p);
}

bool FrontPanel::wheelMidiInputPopup(juce::Point<int> position, float deltaY)
{
    if (midiInput == nullptr || midiInput->popupOpen == 0)
        return false;
    juce::Point<int> p = view.toPanel(position);
    if (lens.lensActive != 0)
    {
        if (!lensTargetRect(lens.lensSource, view.width, view.height).contains(position))
            return false;
        p = lensToPanel(position);
    }
    midiInput->refreshDevices();
    if (!midiControls(layout.width).frame.contains(p))
        return false;
    // Towards the user (negative) moves the list on by one row, away moves it back.
    if (deltaY < 0.0f)
        scrollDown(*midiInput);
    else if (deltaY > 0.0f)
        scrollUp(*midiInput);
    return true;
}

} // namespace talvane::panel
