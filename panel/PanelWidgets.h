#pragma once
// The panel's widgets have no objects: these routines draw a lamp, a pot, a
// slider thumb, a rocker and a top-bar button from the prescaled panel images
// (or their vector stand-ins when an image is missing).

#include "panel/PanelImages.h"
#include "panel/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace talvane::panel
{

constexpr juce::uint32 lampGreen = 0xff00ff00; // oscillator selectors
constexpr juce::uint32 lampBlue = 0xff009be6;  // filter mode
constexpr juce::uint32 lampRed = 0xffdc231e;   // modulator, priority and rhythm lamps
constexpr juce::uint32 topBarIdle = 0xff464646;

constexpr float rockerScale = 0.6f;
constexpr float glideRockerScale = 0.58f;

// Where a rocker's image goes inside its square: rnd(w x scale) by rnd(h x scale), centred.
Rect rockerImageRect(Rect square, float scale);
// The pot's rotation for a value: 0 at 0, 280 degrees clockwise at 1 (value clamped).
float potAngleRadians(float value);

class WidgetPainter
{
public:
    explicit WidgetPainter(PanelImages& images);

    // A 14 x 14 lamp with its top-left corner at (x, y).
    void drawLamp(juce::Graphics& g, int x, int y, bool lit, juce::uint32 colour);
    void drawPot(juce::Graphics& g, Rect rect, float value);
    void drawSliderThumb(juce::Graphics& g, Rect rect, bool vertical);
    void drawRocker(juce::Graphics& g, Rect rect, bool on, float imageScale);
    // 0 or less: off image; 1: centre image; 2 or more: on image.
    void drawRocker3(juce::Graphics& g, Rect rect, int value);

    PanelImages& images;
    // The device pixels per panel pixel of the context drawn into: 1 on the
    // window, the magnification in the lens. Above 1 the images are prescaled
    // for that size (so they stay sharp) and only what the clip shows is drawn.
    float scale = 1.0f;

    // A paint is two passes over the same section drawers: the still layer
    // (every lamp unlit, into the background picture kept per window size) and
    // the moving layer (lit lamps, thumbs, pots, rockers) over it.
    enum class Layer
    {
        still,
        moving
    };
    Layer layer = Layer::moving;
    bool drawingStill() const { return layer == Layer::still; }

    // A picture stretched into rect, or the missing-image placeholder.
    void drawPicture(juce::Graphics& g, PanelImage image, Rect rect);

private:
    bool hidden(juce::Graphics& g, Rect rect) const;
    // The image for rect at the current scale, drawn into rect.
    void drawScaled(juce::Graphics& g, PanelImage image, Rect rect);
    // Each lamp look drawn once into a small image, then blitted.
    const juce::Image& lampSprite(bool lit, juce::uint32 colour);
    std::map<juce::uint32, juce::Image> lampSprites; // by inner colour
};

// A top-bar button: rounded rectangle (corner 4) in `fill`, black 1 px outline,
// the caption in white, centred, one line.
void drawTopBarButton(juce::Graphics& g, Rect rect, const juce::String& caption, juce::uint32 fill,
                      float fontHeight);

} // namespace talvane::panel
