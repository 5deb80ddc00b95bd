#pragma once
// The seventeen panel images: the masters decoded once from the embedded
// resources, and copies prescaled once per drawn size with an area filter, so
// that a paint only blits pixels and a large master never aliases when it is
// shown small.

#include "resources/ResourceCatalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <tuple>

namespace talvane::panel
{

enum class PanelImage : int
{
    vcoStandard,
    vcoDouble,
    vcf,
    vca,
    modulator,
    rithSection,
    priorityLeft,
    priorityRight,
    rhythmSection,
    generalPitch,
    power,
    rockerOn,
    rockerOff,
    rockerCenter,
    pot,
    sliderH,
    sliderV,
    count
};

constexpr int panelImageCount = static_cast<int>(PanelImage::count);

// The image's source file name ("vco_standard.png"); "" for PanelImage::count or a value out of range.
const char* panelImageFileName(PanelImage image);

// Area-filtered resample of any image to exactly w x h (ARGB result, premultiplied as JUCE keeps it): halve
// with a 2x2 box filter while the image is at least twice the target in a dimension (a mip chain), then one
// final resample to the exact size that weighs every source pixel by the part of it an output pixel covers.
// Upscaling (target larger) is a bilinear resample. A null image or w/h <= 0 gives a null image.
// Pure: no window needed.
juce::Image areaResample(const juce::Image& source, int w, int h);

class PanelImages
{
public:
    using ResourceLookup = std::function<ResourceBytes(const char* resourceName)>;

    // Loads the 17 images once with juce::ImageCache::getFromMemory from the embedded resources
    // ("vco_standard_png" and so on); a missing or undecodable one stays a null juce::Image.
    PanelImages();
    // The lookup decides which resources exist (an empty ResourceBytes for a missing one).
    explicit PanelImages(const ResourceLookup& lookup);

    const juce::Image& master(PanelImage image) const; // null when missing
    bool isMissing(PanelImage image) const;

    // The image at exactly w x h, made once by areaResample and kept until clearScaled; a null image when the
    // master is missing or w/h <= 0. Message thread only. The returned reference stays valid until
    // clearScaled.
    const juce::Image& scaled(PanelImage image, int w, int h);
    // Forgets every prescaled copy (the window changed size).
    void clearScaled();
    size_t scaledCount() const { return scaledCopies.size(); }

private:
    std::array<juce::Image, panelImageCount> masters;
    std::map<std::tuple<int, int, int>, juce::Image> scaledCopies; // (image, w, h); nodes never move
    juce::Image none;
};

// Draws `image` into `rect` as the panel does: the prescaled copy at rect's size drawn at rect's top-left
// with drawImageAt (skipped when the graphics clip is empty or rect is empty); when the master is missing,
// fills rect with 0xff8b0000 and writes "IMAGE\nMISSING" (two lines) in white, centred, at most two lines, in
// the graphics' current font.
void drawPanelImage(juce::Graphics& g, PanelImages& images, PanelImage image, juce::Rectangle<int> rect);

} // namespace talvane::panel
