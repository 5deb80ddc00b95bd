// The MIDI button, the device box and the MIDI INPUT popup.
// (First cut: the button and the box; the popup itself comes next.)
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawMidiInputPopup(juce::Graphics& g)
{
    const bool open = midiInput != nullptr && midiInput->popupOpen != 0;
    drawTopBarButton(g, topBarPopupButton(layout.width, midiButtonOffset), "MIDI",
                     open ? 0xffe6aa37 : topBarIdle, 11.0f);
    const bool connected = midiInput != nullptr && midiInput->isConnected();
    const Rect box = midiDeviceBox(layout.width);
    g.setColour(juce::Colour(connected ? 0xff2d462d : 0xff412d2d));
    g.fillRoundedRectangle(box.toFloat(), 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(box.toFloat(), 4.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(9.5f));
    g.drawText(connected ? midiInput->connectedName : juce::String("NO MIDI"), box.reduced(5, 0),
               juce::Justification::centredLeft, true);
}

bool FrontPanel::clickMidiInputPopup(juce::Point<int> p)
{
    return topBarPopupButton(layout.width, midiButtonOffset).contains(p) ||
           midiDeviceBox(layout.width).contains(p);
}

bool FrontPanel::wheelMidiInputPopup(juce::Point<int>, float)
{
    return false;
}

} // namespace talvane::panel
