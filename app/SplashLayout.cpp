/*
 * Works out where the parts of the splash go, how much of the progress bar is filled and how far
 * the splash has got. The results depend on the arguments alone, and sizes are held at zero or
 * more so that a tiny window gives empty areas.
 */
#include "app/SplashLayout.h"

#include <algorithm>

namespace talvane
{

SplashLayout splashLayout(int width, int height)
{
    using juce::jmax;
    using juce::jmin;
    const int w = width;
    const int h = height;
    SplashLayout layout;
    layout.outerFrame = juce::Rectangle<int>(18, 18, jmax(w - 36, 0), jmax(h - 36, 0)).toFloat();
    layout.innerFrame = juce::Rectangle<int>(24, 24, jmax(w - 48, 0), jmax(h - 48, 0)).toFloat();
    layout.logoBox = {34, 22, 360, jmax(jmin(h, 130) - 44, 0)};
    layout.logoArea = {52, 36, 324, jmax(layout.logoBox.getHeight() - 28, 0)};

    juce::Rectangle<int> text(40, 40, jmax(w - 80, 0), jmax(h - 80, 0));
    // Slices are cut from the bottom up. At height 472 the text area spans y 40 to 432, the title
    // box takes 242 to 327 and the version box 150 to 180.
    auto titlePart = text.removeFromBottom(jmin(190, text.getHeight()));
    layout.titleBox = titlePart.removeFromTop(jmin(titlePart.getHeight(), 85));
    auto versionPart = text.removeFromBottom(jmin(92, text.getHeight()));
    layout.versionBox = versionPart.removeFromTop(jmin(versionPart.getHeight(), 30));

    const int h0 = jmin(h, 58);
    layout.progressBar = {120, h - h0 + 18, jmax(w - 240, 0), jmax(h0 - 36, 0)};
    layout.loadingText = {120, layout.progressBar.getY() - 24, layout.progressBar.getWidth(),
                          layout.progressBar.getHeight()};
    return layout;
}

juce::Rectangle<int> splashProgressFill(const juce::Rectangle<int>& bar, float progress)
{
    // Leaves 3 px free at each side: a bar 658 wide at progress 0.5 is filled for 326 px.
    const int fillWidth =
        juce::jmax(0, juce::roundToInt(static_cast<float>(juce::jmax(bar.getWidth() - 6, 0)) * progress));
    return {123, bar.getY() + 3, fillWidth, juce::jmax(bar.getHeight() - 6, 0)};
}

float splashProgress(double elapsedMs)
{
    return static_cast<float>(std::clamp(elapsedMs / splashDurationMs, 0.0, 1.0));
}

} // namespace talvane
