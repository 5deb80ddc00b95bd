/*
 * Picks window rectangles from a list of display areas. The two placement functions read nothing
 * but their arguments; displayUserAreas supplies the live list from the desktop.
 */
#include "app/WindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvane
{

juce::Rectangle<int> mainWindowArea(const juce::Array<juce::Rectangle<int>>& userAreas)
{
    if (userAreas.size() >= 2)
        return userAreas[1];
    if (userAreas.size() == 1)
        return userAreas[0];
    return {};
}

std::optional<juce::Rectangle<int>> splashWindowBounds(const juce::Array<juce::Rectangle<int>>& userAreas,
                                                       int width, int height)
{
    // Keeps the area's centre and replaces its size: 800 x 600 on a 1920 x 1080 area at (1920, 0)
    // lands at (2480, 240).
    if (userAreas.size() >= 2)
        return userAreas[1].withSizeKeepingCentre(width, height);
    return std::nullopt;
}

juce::Array<juce::Rectangle<int>> displayUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add(display.userArea);
    return areas;
}

} // namespace talvane
