#pragma once
// The seventeen panel images: the masters decoded from the embedded resources
// when first needed, and copies prescaled once per drawn size with an area
// filter, so that a paint only blits pixels and a large master never aliases
// when it is shown small. The large section pictures are needed only to make
// the background (and the lens picture): afterwards they are dropped, masters
// and copies, and decoded again when the window changes size or the lens needs
// them. Each section picture comes twice: the master, and a copy at three
// times the standard size that serves any window up to 3840 x 2160 and
// decodes in a fraction of the master's time; the master serves the lens. No
// picture is shared with another panel.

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

    // The 17 images of the embedded resources ("vco_standard_png" and so on),
    // decoded when first needed; a missing or undecodable one stays a null juce::Image.
    PanelImages();
    // The lookup decides which resources exist (an empty ResourceBytes for a missing one).
    explicit PanelImages(const ResourceLookup& lookup);

    const juce::Image& master(PanelImage image) const; // decoded now if it is not; null when missing
    bool isMissing(PanelImage image) const;
    // Decodes every large section picture's window copy (its master where it
    // has none) not decoded yet, the cores sharing the work.
    void decodeLargePictures();
    // Drops the large section pictures' masters and prescaled copies; the
    // small ones (rockers, pot, thumbs) stay.
    void releaseLargePictures();
    static bool isLargePicture(PanelImage image)
    {
        return static_cast<int>(image) <= static_cast<int>(PanelImage::power);
    }
    // How many masters are decoded now.
    int decodedCount() const;

    // The image at exactly w x h, made once by areaResample and kept until clearScaled; a null image when the
    // master is missing or w/h <= 0. Message thread only. The returned reference stays valid until
    // clearScaled.
    const juce::Image& scaled(PanelImage image, int w, int h);
    // Forgets every prescaled copy (the window changed size).
    void clearScaled();
    size_t scaledCount() const { return scaledCopies.size(); }

private:
    std::array<ResourceBytes, panelImageCount> encoded{};
    mutable std::array<juce::Image, panelImageCount> masters;
    mutable std::array<bool, panelImageCount> undecodable{};
    // The section pictures' copies at three times their standard size ("vco_standard_3x_png"):
    // the bytes, their size as the PNG header gives it, and the decoded copy.
    std::array<ResourceBytes, panelImageCount> encodedWindowCopy{};
    std::array<juce::Point<int>, panelImageCount> windowCopySize{};
    mutable std::array<juce::Image, panelImageCount> windowCopies;
    // The picture a copy of w x h is resampled from: the window copy when it is large enough.
    const juce::Image& sourceFor(PanelImage image, int w, int h) const;
    std::map<std::tuple<int, int, int>, juce::Image> scaledCopies; // (image, w, h); nodes never move
    juce::Image none;
};

// Draws `image` into `rect` as the panel does: the prescaled copy at rect's size drawn at rect's top-left
// with drawImageAt (skipped when the graphics clip is empty or rect is empty); when the master is missing,
// fills rect with 0xff8b0000 and writes "IMAGE\nMISSING" (two lines) in white, centred, at most two lines, in
// the graphics' current font.
void drawPanelImage(juce::Graphics& g, PanelImages& images, PanelImage image, juce::Rectangle<int> rect);

} // namespace talvane::panel
