#pragma once
// Geometry of the splash picture for a content size W x H (898 x 472 in the
// 900 x 500 splash window).

#include <juce_graphics/juce_graphics.h>

namespace talvane
{

struct SplashLayout
{
    juce::Rectangle<float> outerFrame; // corner 22, 2.5 px
    juce::Rectangle<float> innerFrame; // corner 18, 1.5 px
    juce::Rectangle<int> logoBox;      // (34, 22, 360, 86) at the usual size
    juce::Rectangle<int> logoArea;     // the logo is fitted here, never enlarged
    juce::Rectangle<int> titleBox;     // "TALVANE"
    juce::Rectangle<int> versionBox;   // the three-line credit text
    juce::Rectangle<int> progressBar;  // (120, 432, 658, 22) at the usual size
    juce::Rectangle<int> loadingText;  // "Loading..."
};

SplashLayout splashLayout(int width, int height);

// The filled part of the progress bar for progress 0..1.
juce::Rectangle<int> splashProgressFill(const juce::Rectangle<int>& progressBar, float progress);

// Progress 0..1 after elapsedMs of the splash's 3000 ms.
float splashProgress(double elapsedMs);

constexpr double splashDurationMs = 3000.0;
// When the instrument behind the splash is made: after its first frames.
constexpr int splashFirstFramesMs = 300;

} // namespace talvane
