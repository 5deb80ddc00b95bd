// The keyboard display of the bottom strip: 49 white keys from key 36 to 119
// and their 35 black keys, lit while held from any source.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawKeyboardDisplay(juce::Graphics& g, Rect d)
{
    if (d.getWidth() <= 0 || d.getHeight() <= 0)
        return;
    if (widgets.surveying())
    {
        for (int key = whiteKeyNumber(0); key <= whiteKeyNumber(displayWhiteKeys - 1); ++key)
            widgets.note(displayKeyArea(d, key), loadRelaxed(instrument.keysHeld[key]) != 0 ? 1u : 0u);
        return;
    }
    const auto held = [&](int key)
    {
        return !widgets.drawingStill() && key >= 0 && key < numKeys &&
               loadRelaxed(instrument.keysHeld[key]) != 0;
    };
    const float x = static_cast<float>(d.getX()), y = static_cast<float>(d.getY());
    const float kh = static_cast<float>(d.getHeight());
    const float z = static_cast<float>(d.getWidth()) / static_cast<float>(displayWhiteKeys);
    const auto separator = [&](int k)
    {
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x59)));
        g.fillRect(x + static_cast<float>(k) * z - 0.5f, y, 1.0f, kh); // a 1 px line centred on the boundary
    };
    const auto blackKey = [&](const BlackKey& black)
    {
        g.setColour(held(black.key) ? juce::Colour(0xff5a5a5a) : juce::Colours::black);
        g.fillRect(x + static_cast<float>(black.boundary) * z - 0.28f * z, y, 0.55f * z, 0.62f * kh);
    };

    if (widgets.drawingStill())
    {
        // No key held: background, separators, black keys.
        g.setColour(juce::Colour(0xfff5f0be));
        g.fillRect(d);
        for (int k = 0; k <= displayWhiteKeys; ++k)
            separator(k);
        for (const BlackKey& black : displayBlackKeys())
            blackKey(black);
        return;
    }
    // Over the still picture, only the held keys: a held white key is filled
    // again with what lies over it (its two separators and the black keys at
    // its edges); a held black key is filled grey.
    const auto& blacks = displayBlackKeys();
    for (int j = 0; j < displayWhiteKeys; ++j)
    {
        if (!held(whiteKeyNumber(j)))
            continue;
        g.setColour(juce::Colour(0xffffdc78));
        g.fillRect(x + static_cast<float>(j) * z, y, z, kh);
        separator(j);
        separator(j + 1);
        for (const BlackKey& black : blacks)
            if (black.boundary == j || black.boundary == j + 1)
                blackKey(black);
    }
    for (const BlackKey& black : blacks)
        if (held(black.key))
            blackKey(black);
}

} // namespace talvane::panel
