// The two key priority sections of the bottom strip: four priority lamps and
// the POLYTIMBRE / MONOTIMBRE rocker of each keyboard half.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawPriority(juce::Graphics& g, Rect section, int side)
{
    KeyboardHalf& half = instrument.keyboardHalves[side];
    storeRect(half.bounds, section);
    const PriorityGeometry geometry = priorityGeometry(section, layout.width);
    const int32_t priority = loadRelaxed(half.priority);
    for (int k = 0; k < 4; ++k)
        widgets.drawLamp(g, geometry.faces[k].getX(), geometry.faces[k].getY(), priority == k, lampRed);
    // The rocker reads POLYTIMBRE when on: it shows MONOTIMBRE inverted.
    widgets.drawRocker(g, geometry.rocker, loadRelaxed(half.sameNoteAll) == 0, rockerScale);
}

bool FrontPanel::clickPriority(juce::Point<int> p, int side)
{
    KeyboardHalf& half = instrument.keyboardHalves[side];
    const Rect section = toRect(half.bounds);
    if (!section.contains(p))
        return false;
    const PriorityGeometry geometry = priorityGeometry(section, layout.width);
    if (geometry.rocker.contains(p))
    {
        storeRelaxed(half.sameNoteAll, loadRelaxed(half.sameNoteAll) != 0 ? 0 : 1);
        return true;
    }
    for (int k = 0; k < 4; ++k)
        if (geometry.lamps[k].contains(p))
        {
            storeRelaxed(half.priority, k);
            return true;
        }
    return false;
}

} // namespace talvane::panel
