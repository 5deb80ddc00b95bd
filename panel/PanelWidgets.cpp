/*
 * Draws the panel's lamps, pots, thumbs, rockers, pictures and top-bar buttons from prescaled
 * images, vector shapes or small cached pictures. The layer decides what a call does: a survey
 * notes moving elements in a list, the still layer paints lamps unlit, and the moving layer paints
 * lit lamps and movable parts on top. Two survey lists go through changedAreas, which turns their
 * differences into the areas to repaint. Layer and scale are shared state that must be set before
 * the drawing calls. The area noted for an element has to cover what its drawing touches, or
 * traces of the old look stay behind.
 */
#include "panel/PanelWidgets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace talvane::panel
{

// The leftover space is halved in whole pixels, so an odd remainder leaves the extra pixel at the
// right and bottom. A 48 pixel square at 0.6 gives 28.8, rounded to 29; of the 19 pixels left
// over, 9 go before the image and 10 after it.
Rect rockerImageRect(Rect square, float scale)
{
    const int rw = rnd(static_cast<float>(square.getWidth()) * scale);
    const int rh = rnd(static_cast<float>(square.getHeight()) * scale);
    return {square.getX() + (square.getWidth() - rw) / 2, square.getY() + (square.getHeight() - rh) / 2, rw,
            rh};
}

float potAngleRadians(float value)
{
    // NaN fails the comparison just as a negative value does, so both become 0. With jlimit alone
    // a NaN would pass through, since it compares false with both limits.
    const float v = juce::jlimit(0.0f, 1.0f, value >= 0.0f ? value : 0.0f);
    // The last factor turns degrees into radians: 0.5 gives 140 degrees, about 2.443.
    return v * 280.0f * 0.017453292f;
}

std::vector<Rect> changedAreas(const std::vector<PanelMark>& before, const std::vector<PanelMark>& after,
                               Rect whole)
{
    // Marks are paired by index, so both surveys must note their elements in the same order.
    // Different counts leave nothing to pair.
    if (before.size() != after.size())
        return {whole};
    std::vector<Rect> areas;
    for (size_t i = 0; i < after.size(); ++i)
    {
        if (before[i].look == after[i].look && before[i].area == after[i].area)
            continue;
        // The areas gathered so far are dropped here, as the whole window covers them.
        if (after[i].wholeWindow)
            return {whole};
        // The old area has to be painted to erase the element, the new one to show it. If only the
        // look changed, the same area is listed twice.
        for (const Rect& area : {before[i].area, after[i].area})
        {
            const Rect visible = area.getIntersection(whole);
            if (!visible.isEmpty())
                areas.push_back(visible);
        }
    }
    return areas;
}

namespace
{
// Compares values by bit pattern, so the smallest change of a pot counts as a new look. memcpy
// reads the bits without breaking the aliasing rules.
uint64_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

WidgetPainter::WidgetPainter(PanelImages& imageSet)
    : images(imageSet)
{
}

// Clip and rect are both in panel pixels. The extra pixel on each side keeps soft edges that spill
// over rect from being skipped.
bool WidgetPainter::hidden(juce::Graphics& g, Rect rect) const
{
    // A repaint of a few changed areas skips everything else at once.
    return !g.getClipBounds().intersects(rect.expanded(1));
}

// At scale 1 the image is made at rect's own size and copied pixel for pixel. Otherwise it is made
// at device size and drawn into the smaller rect: at scale 3 a 20 x 10 rect takes a 60 x 30 image,
// which the magnified context shows at full detail.
void WidgetPainter::drawScaled(juce::Graphics& g, PanelImage which, Rect rect)
{
    if (scale == 1.0f)
    {
        const juce::Image& image = images.scaled(which, rect.getWidth(), rect.getHeight());
        if (image.isValid())
            g.drawImageAt(image, rect.getX(), rect.getY());
        return;
    }
    const juce::Image& image = images.scaled(which, rnd(static_cast<float>(rect.getWidth()) * scale),
                                             rnd(static_cast<float>(rect.getHeight()) * scale));
    if (image.isValid())
        g.drawImage(image, rect.toFloat());
}

// A survey gets no mark from a picture, so a changed picture does not cause a repaint by itself.
// The still and moving layers are not told apart here: the caller chooses the pass.
void WidgetPainter::drawPicture(juce::Graphics& g, PanelImage which, Rect rect)
{
    if (surveying())
        return;
    if (scale == 1.0f || images.isMissing(which))
    {
        drawPanelImage(g, images, which, rect);
        return;
    }
    if (rect.isEmpty() || hidden(g, rect))
        return;
    drawScaled(g, which, rect);
}

const juce::Image& WidgetPainter::lampSprite(bool lit, juce::uint32 colour)
{
    // The ring and outline are the same for every lamp, so the inner colour alone is the key, and
    // unlit lamps of all colours share one sprite. The returned reference survives later
    // insertions because map nodes do not move.
    const juce::uint32 inner = lit ? colour : 0xff5a5a5a;
    auto found = lampSprites.find(inner);
    if (found != lampSprites.end())
        return found->second;
    // The lamp as the vector shapes draw it at an integer position, kept.
    juce::Image sprite(juce::Image::ARGB, lampSize, lampSize, true);
    {
        juce::Graphics g(sprite);
        g.setColour(juce::Colour(0xff969696));
        g.fillEllipse(0.0f, 0.0f, 14.0f, 14.0f);
        g.setColour(juce::Colours::black);
        g.drawEllipse(0.0f, 0.0f, 14.0f, 14.0f, 1.0f);
        g.setColour(juce::Colour(inner));
        g.fillEllipse(3.0f, 3.0f, 8.0f, 8.0f);
    }
    return lampSprites.emplace(inner, sprite).first->second;
}

void WidgetPainter::drawLamp(juce::Graphics& g, int x, int y, bool lit, juce::uint32 colour)
{
    if (surveying())
    {
        // Unlit lamps are noted too, which keeps the number of marks steady between surveys. Their
        // look is 0 whatever the colour, so a new colour on an unlit lamp repaints nothing.
        note({x, y, lampSize, lampSize}, lit ? colour : 0u);
        return;
    }
    // Unlit lamps are part of the still layer; the moving layer lights them.
    if (drawingStill())
        lit = false;
    else if (!lit)
        return;
    if (hidden(g, {x, y, lampSize, lampSize}))
        return;
    if (scale == 1.0f)
    {
        g.drawImageAt(lampSprite(lit, colour), x, y);
        return;
    }
    // Magnified lamps are drawn as shapes, since a 14 pixel sprite would blur. Sizes and colours
    // repeat those in lampSprite and must change together with them.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    g.setColour(juce::Colour(0xff969696));
    g.fillEllipse(fx, fy, 14.0f, 14.0f);
    g.setColour(juce::Colours::black);
    g.drawEllipse(fx, fy, 14.0f, 14.0f, 1.0f);
    g.setColour(juce::Colour(lit ? colour : 0xff5a5a5a));
    g.fillEllipse(fx + 3.0f, fy + 3.0f, 8.0f, 8.0f);
}

// For a 40 pixel square the spare margin is 2 + 8 = 10, while a corner turned by 45 degrees
// reaches about 8.3 past the edge. The survey and the clip test use the same margin.
void WidgetPainter::drawPot(juce::Graphics& g, Rect rect, float value)
{
    // A turned picture reaches beyond its square by up to a fifth of its side.
    const int spare = 2 + std::max(rect.getWidth(), rect.getHeight()) / 5;
    if (surveying())
    {
        note(rect.expanded(spare), bitsOf(value));
        return;
    }
    if (drawingStill())
        return;
    if (images.isMissing(PanelImage::pot))
    {
        g.setColour(juce::Colour(0xff555555));
        g.fillEllipse(rect.toFloat());
        g.setColour(juce::Colours::black);
        g.drawEllipse(rect.toFloat(), 2.0f);
        return;
    }
    if (hidden(g, rect.expanded(spare)))
        return;
    const int w = scale == 1.0f ? rect.getWidth() : rnd(static_cast<float>(rect.getWidth()) * scale);
    const int h = scale == 1.0f ? rect.getHeight() : rnd(static_cast<float>(rect.getHeight()) * scale);
    const juce::Image& image = images.scaled(PanelImage::pot, w, h);
    if (!image.isValid())
        return;
    const float angle = potAngleRadians(value);
    // An unturned pot at scale 1 is copied directly, which spares the resampling of a transformed
    // draw.
    if (angle == 0.0f && scale == 1.0f)
    {
        g.drawImageAt(image, rect.getX(), rect.getY());
        return;
    }
    const float cx = static_cast<float>(rect.getX() + rect.getWidth() / 2);
    const float cy = static_cast<float>(rect.getY() + rect.getHeight() / 2);
    // The steps apply in this order: shrink the device-size image to rect's size, move it into
    // place, then turn it about the centre in panel pixels. Turning before moving would swing it
    // around the wrong point.
    g.drawImageTransformed(
        image, juce::AffineTransform::scale(static_cast<float>(rect.getWidth()) / static_cast<float>(w),
                                            static_cast<float>(rect.getHeight()) / static_cast<float>(h))
                   .translated(static_cast<float>(rect.getX()), static_cast<float>(rect.getY()))
                   .rotated(angle, cx, cy));
}

void WidgetPainter::drawSliderThumb(juce::Graphics& g, Rect rect, bool vertical)
{
    if (surveying())
    {
        // The look holds only the direction; a moved thumb is noticed through its changed area.
        note(rect, vertical ? 1u : 0u);
        return;
    }
    if (drawingStill())
        return;
    const PanelImage which = vertical ? PanelImage::sliderH : PanelImage::sliderV;
    if (images.isMissing(which))
    {
        g.setColour(juce::Colour(0xffa0a0a0));
        g.fillRoundedRectangle(rect.toFloat(), 3.0f);
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(rect.toFloat(), 3.0f, 1.0f);
        return;
    }
    if (!hidden(g, rect))
        drawScaled(g, which, rect);
}

void WidgetPainter::drawRocker(juce::Graphics& g, Rect rect, bool on, float imageScale)
{
    const Rect target = rockerImageRect(rect, imageScale);
    if (surveying())
    {
        note(target, on ? 1u : 0u);
        return;
    }
    if (drawingStill())
        return;
    if (!hidden(g, target))
        drawScaled(g, on ? PanelImage::rockerOn : PanelImage::rockerOff, target);
}

void WidgetPainter::drawRocker3(juce::Graphics& g, Rect rect, int value)
{
    if (surveying())
    {
        // Clamping gives values that show the same image the same look: 2 and 5 both note 2, so
        // going from one to the other repaints nothing.
        note(rockerImageRect(rect, rockerScale), static_cast<uint64_t>(std::clamp(value, 0, 2)));
        return;
    }
    if (drawingStill())
        return;
    const PanelImage which = value <= 0   ? PanelImage::rockerOff
                             : value == 1 ? PanelImage::rockerCenter
                                          : PanelImage::rockerOn;
    const Rect target = rockerImageRect(rect, rockerScale);
    if (!hidden(g, target))
        drawScaled(g, which, target);
}

// Serves both the direct and the cached path, so they look alike. Anything new that affects the
// drawing must also join ButtonLook, or an outdated picture would be blitted.
static void paintButton(juce::Graphics& g, Rect rect, const juce::String& caption, juce::uint32 fill,
                        float fontHeight)
{
    const auto area = rect.toFloat();
    g.setColour(juce::Colour(fill));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(fontHeight));
    g.drawFittedText(caption, rect, juce::Justification::centred, 1);
}

bool WidgetPainter::ButtonLook::operator<(const ButtonLook& o) const
{
    return std::tie(caption, fill, w, h, fontHeight) < std::tie(o.caption, o.fill, o.w, o.h, o.fontHeight);
}

// The half-pixel inset keeps the outline inside the box. Being static, this knows no layer, so
// callers must leave before it during a survey.
void WidgetPainter::drawTopBarBox(juce::Graphics& g, Rect box)
{
    g.setColour(juce::Colour(0xff2a2422));
    g.fillRoundedRectangle(box.toFloat(), 4.0f);
    g.setColour(juce::Colour(0xff6e5a46));
    g.drawRoundedRectangle(box.toFloat().reduced(0.5f), 4.0f, 1.0f);
}

void WidgetPainter::drawTopBarButton(juce::Graphics& g, Rect rect, const juce::String& caption,
                                     juce::uint32 fill, float fontHeight)
{
    if (rect.isEmpty())
        return;
    constexpr int outlineSpare = 1;
    if (surveying())
    {
        // The fill sits in the upper 32 bits and is mixed with the caption's hash, so a change of
        // colour or caption gives another number, barring a hash collision. A change of size shows
        // in the area.
        note(rect.expanded(outlineSpare),
             (static_cast<uint64_t>(fill) << 32) ^ static_cast<uint64_t>(caption.hashCode64()));
        return;
    }
    // Asks the context itself, so a high-density display counts as well as the lens. The cached
    // pictures hold one pixel per panel pixel and would look soft there.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        paintButton(g, rect, caption, fill, fontHeight); // magnified: drawn afresh
        return;
    }
    // A button looks the same at every paint until its caption or colour
    // changes: each look is drawn once into a small picture, then blitted.
    // The outline is stroked on the button's edge, half of it outside: the
    // picture has a pixel to spare all round. Message thread only; a handful
    // of looks exist, the cache is bounded anyway.
    const ButtonLook look{caption, fill, rect.getWidth(), rect.getHeight(), fontHeight};
    auto found = buttonLooks.find(look);
    if (found == buttonLooks.end())
    {
        // Clearing invalidates iterators, but found is assigned again below before it is used.
        if (buttonLooks.size() > 64)
            buttonLooks.clear();
        juce::Image picture(juce::Image::ARGB, rect.getWidth() + 2 * outlineSpare,
                            rect.getHeight() + 2 * outlineSpare, true);
        {
            juce::Graphics pg(picture);
            // The button sits at (1, 1) inside the picture, and the blit below moves back by the
            // same pixel, so it lands exactly on rect.
            paintButton(pg, rect.withPosition(outlineSpare, outlineSpare), caption, fill, fontHeight);
        }
        found = buttonLooks.emplace(look, picture).first;
    }
    g.drawImageAt(found->second, rect.getX() - outlineSpare, rect.getY() - outlineSpare);
}

} // namespace talvane::panel
