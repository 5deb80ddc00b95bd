#pragma once
// The lens: one section of the panel magnified to nearly the whole window,
// still operable, with clicks and drags mapped back to panel coordinates.

#include "panel/PanelLayout.h"

#include <cstdint>

namespace talvane::panel
{

struct LensState
{
    uint8_t lensActive = 0;
    Rect lensSource; // the magnified panel region
    Rect lensTarget; // where it is shown in the window
};

// The window rectangle that shows `source` as large as fits in (42, 42, W - 84, H - 84), centred.
Rect lensTargetRect(Rect source, int width, int height);
// Panel coordinates of window point p for a source shown at target (p unchanged when either is empty).
juce::Point<int> lensMap(Rect source, Rect target, juce::Point<int> p);

} // namespace talvane::panel
