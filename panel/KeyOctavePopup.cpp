// The KEY OCTAVE popup.
// (First cut: the button; the popup itself comes next.)
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawKeyOctavePopup(juce::Graphics& g)
{
    const bool moved = loadRelaxed(instrument.keyOctaves.keyOctave[0]) != 0 ||
                       loadRelaxed(instrument.keyOctaves.keyOctave[1]) != 0;
    const Rect button = topBarPopupButton(layout.width, octButtonOffset);
    storeRect(instrument.keyOctaves.octButton, button);
    drawTopBarButton(g, button, "OCT", moved ? 0xffe6aa37 : topBarIdle, 11.0f);
}

bool FrontPanel::clickKeyOctavePopup(juce::Point<int> p)
{
    return topBarPopupButton(layout.width, octButtonOffset).contains(p);
}

} // namespace talvane::panel
