#include "panel/PanelWidgets.h"

namespace talvane::panel
{

Rect rockerImageRect(Rect square, float scale)
{
    const int rw = rnd(static_cast<float>(square.getWidth()) * scale);
    const int rh = rnd(static_cast<float>(square.getHeight()) * scale);
    return {square.getX() + (square.getWidth() - rw) / 2, square.getY() + (square.getHeight() - rh) / 2, rw,
            rh};
}

float potAngleRadians(float value)
{
    const float v = juce::jlimit(0.0f, 1.0f, value >= 0.0f ? value : 0.0f);
    return v * 280.0f * 0.017453292f;
}

WidgetPainter::WidgetPainter(PanelImages& imageSet)
    : images(imageSet)
{
}

const juce::Image& WidgetPainter::lampSprite(bool lit, juce::uint32 colour)
{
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
    g.drawImageAt(lampSprite(lit, colour), x, y);
}

void WidgetPainter::drawPot(juce::Graphics& g, Rect rect, float value)
{
    if (images.isMissing(PanelImage::pot))
    {
        g.setColour(juce::Colour(0xff555555));
        g.fillEllipse(rect.toFloat());
        g.setColour(juce::Colours::black);
        g.drawEllipse(rect.toFloat(), 2.0f);
        return;
    }
    const juce::Image& image = images.scaled(PanelImage::pot, rect.getWidth(), rect.getHeight());
    if (!image.isValid())
        return;
    const float angle = potAngleRadians(value);
    if (angle == 0.0f)
    {
        g.drawImageAt(image, rect.getX(), rect.getY());
        return;
    }
    const float cx = static_cast<float>(rect.getX() + rect.getWidth() / 2);
    const float cy = static_cast<float>(rect.getY() + rect.getHeight() / 2);
    g.drawImageTransformed(image, juce::AffineTransform::translation(static_cast<float>(rect.getX()),
                                                                     static_cast<float>(rect.getY()))
                                      .rotated(angle, cx, cy));
}

void WidgetPainter::drawSliderThumb(juce::Graphics& g, Rect rect, bool vertical)
{
    const PanelImage which = vertical ? PanelImage::sliderH : PanelImage::sliderV;
    if (images.isMissing(which))
    {
        g.setColour(juce::Colour(0xffa0a0a0));
        g.fillRoundedRectangle(rect.toFloat(), 3.0f);
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(rect.toFloat(), 3.0f, 1.0f);
        return;
    }
    const juce::Image& image = images.scaled(which, rect.getWidth(), rect.getHeight());
    if (image.isValid())
        g.drawImageAt(image, rect.getX(), rect.getY());
}

void WidgetPainter::drawRocker(juce::Graphics& g, Rect rect, bool on, float scale)
{
    const Rect target = rockerImageRect(rect, scale);
    const juce::Image& image = images.scaled(on ? PanelImage::rockerOn : PanelImage::rockerOff,
                                             target.getWidth(), target.getHeight());
    if (image.isValid())
        g.drawImageAt(image, target.getX(), target.getY());
}

void WidgetPainter::drawRocker3(juce::Graphics& g, Rect rect, int value)
{
    const PanelImage which = value <= 0   ? PanelImage::rockerOff
                             : value == 1 ? PanelImage::rockerCenter
                                          : PanelImage::rockerOn;
    const Rect target = rockerImageRect(rect, rockerScale);
    const juce::Image& image = images.scaled(which, target.getWidth(), target.getHeight());
    if (image.isValid())
        g.drawImageAt(image, target.getX(), target.getY());
}

void drawTopBarButton(juce::Graphics& g, Rect rect, const juce::String& caption, juce::uint32 fill,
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

} // namespace talvane::panel
