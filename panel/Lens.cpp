// The lens: a right click on a section shows it magnified, dimming the rest
// of the window; its controls work through the mapping back to the panel.
#include "panel/Lens.h"
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

Rect lensTargetRect(Rect source, int width, int height)
{
    const Rect a(42, 42, std::max(0, width - 84), std::max(0, height - 84));
    if (source.getWidth() <= 0 || source.getHeight() <= 0 || a.getHeight() <= 0)
        return a;
    const float r = static_cast<float>(source.getWidth()) / static_cast<float>(source.getHeight());
    if (static_cast<float>(a.getWidth()) / static_cast<float>(a.getHeight()) > r)
    {
        const int tw = rnd(static_cast<float>(a.getHeight()) * r);
        return {42 + (a.getWidth() - tw) / 2, 42, tw, a.getHeight()};
    }
    const int th = rnd(static_cast<float>(a.getWidth()) / r);
    return {42, 42 + (a.getHeight() - th) / 2, a.getWidth(), th};
}

juce::Point<int> lensMap(Rect source, Rect target, juce::Point<int> p)
{
    if (source.getWidth() <= 0 || source.getHeight() <= 0 || target.getWidth() <= 0 ||
        target.getHeight() <= 0)
        return p;
    const float fx = static_cast<float>(p.x - target.getX()) / static_cast<float>(target.getWidth()) *
                     static_cast<float>(source.getWidth());
    const float fy = static_cast<float>(p.y - target.getY()) / static_cast<float>(target.getHeight()) *
                     static_cast<float>(source.getHeight());
    return {source.getX() + rnd(fx), source.getY() + rnd(fy)};
}

juce::Point<int> FrontPanel::lensToPanel(juce::Point<int> p) const
{
    if (lens.lensActive == 0)
        return p;
    const Rect target = lens.lensTarget.getWidth() > 0 && lens.lensTarget.getHeight() > 0
                            ? lens.lensTarget
                            : lensTargetRect(lens.lensSource, view.width, view.height);
    return lensMap(lens.lensSource, target, p);
}

void FrontPanel::enterLens(Rect region)
{
    lens.lensActive = 1;
    lens.lensSource = region;
    lens.lensTarget = lensTargetRect(region, view.width, view.height);
    closeAllPopups();
}

void FrontPanel::exitLens()
{
    lens = {};
    lensPicture = {};
    drag.dragTarget = dragNone;
}

bool FrontPanel::rightClickForLens(juce::Point<int> p)
{
    if (lens.lensActive != 0)
    {
        exitLens();
        return true;
    }
    // The lens regions, in order: VCOs (a double section whole), VCFs, VCAs,
    // modulator, rhythm control area, rhythm strip, general pitch, priorities.
    const juce::Point<int> onPanel = view.toPanel(p);
    std::vector<Rect> regions;
    for (const OscillatorSettings& osc : instrument.oscillators)
        regions.push_back(toRect(osc.bounds));
    for (const FilterSwitches& f : instrument.filterSwitches)
        regions.push_back(toRect(f.bounds));
    for (const AmpSwitches& a : instrument.ampSwitches)
        regions.push_back(toRect(a.bounds));
    regions.push_back(toRect(instrument.modulatorSectionBounds));
    regions.push_back(toRect(instrument.rhythmKnobsSectionBounds));
    regions.push_back(toRect(instrument.rhythmSectionBounds));
    regions.push_back(toRect(instrument.generalPitchSectionBounds));
    regions.push_back(toRect(instrument.keyboardHalves[0].bounds));
    regions.push_back(toRect(instrument.keyboardHalves[1].bounds));
    for (const Rect& region : regions)
        if (region.getWidth() > 0 && region.getHeight() > 0 && region.contains(onPanel))
        {
            enterLens(region);
            return true;
        }
    return false;
}

void FrontPanel::drawLens(juce::Graphics& g)
{
    if (lens.lensActive == 0 || lens.lensSource.getWidth() <= 0 || lens.lensSource.getHeight() <= 0)
        return;
    const Rect source = lens.lensSource;
    // The lens takes the whole window, whatever the panel's scale.
    const Rect target = lensTargetRect(source, view.width, view.height);
    lens.lensTarget = target; // follows the window's size
    g.fillAll(juce::Colour(0xb8000000));
    g.setColour(juce::Colour(0xffe6aa37));
    g.drawRoundedRectangle(target.expanded(4).toFloat(), 10.0f, 3.0f);

    const float sx = static_cast<float>(target.getWidth()) / static_cast<float>(source.getWidth());
    const float sy = static_cast<float>(target.getHeight()) / static_cast<float>(source.getHeight());
    const auto lensTransform = juce::AffineTransform::scale(sx, sy).translated(
        static_cast<float>(target.getX()) - static_cast<float>(source.getX()) * sx,
        static_cast<float>(target.getY()) - static_cast<float>(source.getY()) * sy);
    // The panel is drawn again at the lens scale from images prescaled for it,
    // so the magnified section stays sharp. Its still part is kept as one
    // picture of the target's size, made once per section and window size.
    widgets.scale = std::max(sx, sy);
    if (lensPicture.isNull() || lensPictureSource != source || lensPictureTarget != target)
    {
        lensPicture = juce::Image(juce::Image::RGB, target.getWidth(), target.getHeight(), false);
        juce::Graphics lg(lensPicture);
        lg.addTransform(
            lensTransform.translated(static_cast<float>(-target.getX()), static_cast<float>(-target.getY())));
        paintBackground(lg);
        // The section pictures it was made from, at the lens's size, are not needed again.
        images.releaseLargePictures();
        lensPictureSource = source;
        lensPictureTarget = target;
    }
    g.drawImageAt(lensPicture, target.getX(), target.getY());
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(target);
        g.addTransform(lensTransform);
        drawControls(g);
        drawTopBar(g);
        drawPopups(g);
    }
    widgets.scale = view.scale;
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(13.0f));
    const int captionY = target.getY() - 30 < 4 ? target.getY() + 8 : target.getY() - 30;
    g.drawFittedText("LENS - right click or ENTER to exit", {target.getX(), captionY, target.getWidth(), 24},
                     juce::Justification::centred, 1);
}

} // namespace talvane::panel
