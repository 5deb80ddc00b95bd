// The NOISE ROUTING popup.
// (First cut: the button; the popup itself comes next.)
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawNoiseRoutingPopup(juce::Graphics& g)
{
    const Rect button = topBarPopupButton(layout.width, noiseButtonOffset);
    storeRect(instrument.noiseRouting.noiseButton, button);
    drawTopBarButton(g, button, "NOISE", loadRelaxed(instrument.noiseType) != 1 ? 0xffe6aa37 : topBarIdle,
                     11.0f);
}

bool FrontPanel::clickNoiseRoutingPopup(juce::Point<int> p)
{
    return topBarPopupButton(layout.width, noiseButtonOffset).contains(p);
}

} // namespace talvane::panel
