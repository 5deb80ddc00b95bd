#pragma once
// The panel's widgets have no objects: these routines draw a lamp, a pot, a
// slider thumb, a rocker and a top-bar button from the prescaled panel images
// (or their vector stand-ins when an image is missing).

#include "panel/PanelImages.h"
#include "panel/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <vector>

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

// One moving element of the panel as a survey records it: the window area
// its drawing may touch, and a number that differs whenever it looks different.
struct PanelMark
{
    Rect area;
    uint64_t look = 0;
    // A change repaints the whole window: what it shows stays exactly as a
    // whole repaint draws it (the memory in view, compared across starts).
    bool wholeWindow = false;
};

// The window areas to paint again when the panel showed `before` and now
// shows `after`: the old and the new area of every mark whose area or look
// changed; the whole window when the two do not list the same elements or a
// mark that asks for it changed.
std::vector<Rect> changedAreas(const std::vector<PanelMark>& before, const std::vector<PanelMark>& after,
                               Rect whole);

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
    // the moving layer (lit lamps, thumbs, pots, rockers) over it. A survey
    // draws nothing: each moving element is noted in `marks` instead (panel
    // pixels), so that only what changed is painted again.
    enum class Layer
    {
        still,
        moving,
        survey
    };
    Layer layer = Layer::moving;
    bool drawingStill() const { return layer == Layer::still; }
    bool surveying() const { return layer == Layer::survey; }
    std::vector<PanelMark> marks;
    void note(Rect area, uint64_t look, bool wholeWindow = false)
    {
        marks.push_back({area, look, wholeWindow});
    }

    // A top-bar box (the memory in view, the OSCILLATORS switch): dark,
    // rounded (corner 4), with a brown 1 px outline.
    static void drawTopBarBox(juce::Graphics& g, Rect box);

    // A top-bar button: rounded rectangle (corner 4) in `fill`, black 1 px
    // outline, the caption in white, centred, one line.
    void drawTopBarButton(juce::Graphics& g, Rect rect, const juce::String& caption, juce::uint32 fill,
                          float fontHeight);

    // A picture stretched into rect, or the missing-image placeholder.
    void drawPicture(juce::Graphics& g, PanelImage image, Rect rect);

private:
    bool hidden(juce::Graphics& g, Rect rect) const;
    // The image for rect at the current scale, drawn into rect.
    void drawScaled(juce::Graphics& g, PanelImage image, Rect rect);
    // Each lamp look drawn once into a small image, then blitted.
    const juce::Image& lampSprite(bool lit, juce::uint32 colour);
    std::map<juce::uint32, juce::Image> lampSprites; // by inner colour

    // Each top-bar button look drawn once into a small picture, then blitted.
    struct ButtonLook
    {
        juce::String caption;
        juce::uint32 fill;
        int w, h;
        float fontHeight;
        bool operator<(const ButtonLook& o) const;
    };
    std::map<ButtonLook, juce::Image> buttonLooks;
};

} // namespace talvane::panel
