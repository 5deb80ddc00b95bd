#pragma once
// Where the windows go, given the user areas (work areas, without task bars) of
// the displays in the desktop's order, the main display first.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace talvane
{

// The main window fills the second display when there are two or more, else
// the only one; with no display, an empty rectangle.
juce::Rectangle<int> mainWindowArea(const juce::Array<juce::Rectangle<int>>& userAreas);

// The splash is centred on the second display when there are two or more;
// otherwise nothing, and it centres itself on the main display.
std::optional<juce::Rectangle<int>> splashWindowBounds(const juce::Array<juce::Rectangle<int>>& userAreas,
                                                       int width, int height);

// The user areas of the desktop's displays, in its order.
juce::Array<juce::Rectangle<int>> displayUserAreas();

} // namespace talvane
