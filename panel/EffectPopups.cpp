// The MASTER CHORUS and MASTER REVERB popups.
// (First cut: the buttons; the popups themselves come next.)
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawReverbPopup(juce::Graphics& g)
{
    const bool on = loadRelaxed(instrument.reverb.reverbOn) != 0;
    const Rect button = topBarPopupButton(layout.width, revButtonOffset);
    storeRect(instrument.reverb.revButton, button);
    drawTopBarButton(g, button, on ? "REV ON" : "REV", on ? 0xff5096ff : topBarIdle, 12.0f);
}

bool FrontPanel::clickReverbPopup(juce::Point<int> p)
{
    return topBarPopupButton(layout.width, revButtonOffset).contains(p);
}

void FrontPanel::drawChorusPopup(juce::Graphics& g)
{
    const bool on = loadRelaxed(instrument.chorus.chorusOn) != 0;
    const Rect button = topBarPopupButton(layout.width, choButtonOffset);
    storeRect(instrument.chorus.choButton, button);
    drawTopBarButton(g, button, on ? "CHO ON" : "CHO", on ? 0xff50b496 : topBarIdle, 12.0f);
}

bool FrontPanel::clickChorusPopup(juce::Point<int> p)
{
    return topBarPopupButton(layout.width, choButtonOffset).contains(p);
}

} // namespace talvane::panel
