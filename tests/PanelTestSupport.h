#pragma once
// What the panel tests share.

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace talvane::testing
{

// Each of red, green and blue within the tolerance of the expected colour.
inline bool nearColour(juce::Colour a, juce::uint32 expected, int tolerance)
{
    const juce::Colour b(expected);
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace talvane::testing
