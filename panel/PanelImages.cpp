#include "panel/PanelImages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace talvane::panel
{

namespace
{
constexpr const char* fileNames[panelImageCount] = {"vco_standard.png",
                                                    "vco_double.png",
                                                    "vcf.png",
                                                    "vca.png",
                                                    "modulator.png",
                                                    "rith_section.png",
                                                    "priority_left.png",
                                                    "priority_right.png",
                                                    "rhythm_section.png",
                                                    "general_pitch.png",
                                                    "power.png",
                                                    "rocket_switch_on.png",
                                                    "rocket_switch_off.png",
                                                    "rocket_switch_center.png",
                                                    "pot.png",
                                                    "sliderh.png",
                                                    "sliderv.png"};

bool isPanelImage(PanelImage image)
{
    const int index = static_cast<int>(image);
    return index >= 0 && index < panelImageCount;
}

// "vco_standard.png" is embedded as "vco_standard_png".
std::string resourceNameOf(const char* fileName)
{
    std::string name(fileName);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Pixels are premultiplied ARGB, four bytes each; every filter below treats the four bytes alike, so their
// order in memory does not matter. Averages of premultiplied pixels with non-negative weights, rounded the
// same way for the four bytes of a pixel, keep every colour byte at or below its alpha.
constexpr int bytesPerPixel = 4;

struct PlaneView
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t lineStride = 0;

    const uint8_t* line(int y) const { return pixels + y * lineStride; }
};

struct Plane
{
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;

    void setSize(int w, int h)
    {
        width = w;
        height = h;
        bytes.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * bytesPerPixel);
    }
    uint8_t* line(int y)
    {
        return bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * bytesPerPixel;
    }
    PlaneView view() const
    {
        return {bytes.data(), width, height, static_cast<ptrdiff_t>(width) * bytesPerPixel};
    }
};

inline uint32_t loadPixel(const uint8_t* line, int index)
{
    uint32_t pixel;
    std::memcpy(&pixel, line + bytesPerPixel * index, sizeof pixel);
    return pixel;
}

// One output row of a halving step. The four bytes of a pixel are summed two at a time in the 16-bit lanes of
// a 32-bit word. Exact halves round down on even output columns and up on odd ones, so repeated halving does
// not drift brighter.
template <bool HalveX, bool HalveY>
void halveRow(const uint8_t* top, const uint8_t* bottom, int outWidth, uint8_t* out)
{
    constexpr uint32_t lanes = 0x00ff00ffu;
    constexpr int shift = (HalveX && HalveY) ? 2 : 1;
    constexpr uint32_t roundDown = (HalveX && HalveY) ? 0x00010001u : 0u;
    constexpr uint32_t roundUp = (HalveX && HalveY) ? 0x00020002u : 0x00010001u;
    for (int x = 0; x < outWidth; ++x)
    {
        const uint32_t a = loadPixel(top, HalveX ? 2 * x : x);
        const uint32_t b = HalveX ? loadPixel(top, 2 * x + 1) : 0u;
        const uint32_t c = HalveY ? loadPixel(bottom, HalveX ? 2 * x : x) : 0u;
        const uint32_t d = (HalveX && HalveY) ? loadPixel(bottom, 2 * x + 1) : 0u;
        const uint32_t rounding = (x & 1) != 0 ? roundUp : roundDown;
        const uint32_t even = (a & lanes) + (b & lanes) + (c & lanes) + (d & lanes) + rounding;
        const uint32_t odd =
            ((a >> 8) & lanes) + ((b >> 8) & lanes) + ((c >> 8) & lanes) + ((d >> 8) & lanes) + rounding;
        const uint32_t mean = ((even >> shift) & lanes) | (((odd >> shift) & lanes) << 8);
        std::memcpy(out + bytesPerPixel * x, &mean, sizeof mean);
    }
}

// One level of the mip chain for even lengths: a 2x2 box filter (2x1 or 1x2 when only one dimension is
// halved), output pixel (x, y) being the mean of source pixels 2x..2x+1 by 2y..2y+1.
void halve(const PlaneView& source, bool halveX, bool halveY, Plane& destination)
{
    const int outWidth = halveX ? source.width / 2 : source.width;
    const int outHeight = halveY ? source.height / 2 : source.height;
    destination.setSize(outWidth, outHeight);
    for (int y = 0; y < outHeight; ++y)
    {
        const uint8_t* top = source.line(halveY ? 2 * y : y);
        const uint8_t* bottom = halveY ? source.line(2 * y + 1) : top;
        uint8_t* out = destination.line(y);
        if (halveX && halveY)
            halveRow<true, true>(top, bottom, outWidth, out);
        else if (halveX)
            halveRow<true, false>(top, bottom, outWidth, out);
        else
            halveRow<false, true>(top, bottom, outWidth, out);
    }
}

// Weights of the final resample along one dimension, in units of 1/4096 that add up to exactly 4096 for each
// output pixel.
constexpr int weightOne = 4096;

struct Taps
{
    struct Span
    {
        int first = 0;       // first source pixel
        int count = 0;       // source pixels used
        int weightIndex = 0; // into weights
    };
    std::vector<Span> spans; // one per output pixel
    std::vector<int> weights;
};

// Source pixels and weights for each of `outSize` output pixels made from `inSize` source pixels. Shrinking,
// output pixel i covers the source interval [i * inSize / outSize, (i + 1) * inSize / outSize) and weighs
// each source pixel by the length it covers; growing (or keeping the size), it interpolates linearly between
// the two source pixels nearest to its centre.
Taps makeTaps(int inSize, int outSize)
{
    Taps taps;
    taps.spans.resize(static_cast<size_t>(outSize));
    taps.weights.reserve(static_cast<size_t>(outSize) * 3);

    for (int i = 0; i < outSize; ++i)
    {
        Taps::Span& span = taps.spans[static_cast<size_t>(i)];
        span.weightIndex = static_cast<int>(taps.weights.size());

        if (inSize > outSize)
        {
            // Positions counted in 1/outSize of a source pixel, so every bound is a whole number.
            const int64_t low = static_cast<int64_t>(i) * inSize;
            const int64_t high = low + inSize;
            const int first = static_cast<int>(low / outSize);
            const int end = std::min(inSize, static_cast<int>((high + outSize - 1) / outSize));
            span.first = first;
            span.count = end - first;
            int total = 0;
            size_t largest = taps.weights.size();
            for (int j = first; j < end; ++j)
            {
                const int64_t covered = std::min<int64_t>(high, static_cast<int64_t>(j + 1) * outSize) -
                                        std::max<int64_t>(low, static_cast<int64_t>(j) * outSize);
                const int weight = static_cast<int>((covered * weightOne + inSize / 2) / inSize);
                if (j == first || weight > taps.weights[largest])
                    largest = taps.weights.size();
                taps.weights.push_back(weight);
                total += weight;
            }
            // The rounding error goes to the heaviest weight, so a flat image stays exactly flat.
            taps.weights[largest] += weightOne - total;
        }
        else
        {
            const double centre = (i + 0.5) * inSize / outSize - 0.5;
            const double x = std::clamp(centre, 0.0, static_cast<double>(inSize - 1));
            const int first = static_cast<int>(std::floor(x));
            const int second = juce::roundToInt((x - first) * weightOne);
            span.first = first;
            if (second == 0 || first + 1 >= inSize)
            {
                span.count = 1;
                taps.weights.push_back(weightOne);
            }
            else
            {
                span.count = 2;
                taps.weights.push_back(weightOne - second);
                taps.weights.push_back(second);
            }
        }
    }
    return taps;
}

// Separable resample of `source` to outWidth x outHeight pixels written from `destination` on, lineStride
// bytes apart: rows first into 16-bit values with four fraction bits, then columns.
void resample(const PlaneView& source, int outWidth, int outHeight, uint8_t* destination,
              ptrdiff_t lineStride)
{
    const Taps across = makeTaps(source.width, outWidth);
    const Taps down = makeTaps(source.height, outHeight);

    // Only the source rows some output row uses are filtered across.
    const int firstRow = down.spans.front().first;
    const int lastRow = down.spans.back().first + down.spans.back().count - 1;
    const size_t outRowValues = static_cast<size_t>(outWidth) * bytesPerPixel;
    std::vector<uint16_t> rows(outRowValues * static_cast<size_t>(lastRow - firstRow + 1));

    for (int y = firstRow; y <= lastRow; ++y)
    {
        const uint8_t* in = source.line(y);
        uint16_t* out = rows.data() + outRowValues * static_cast<size_t>(y - firstRow);
        for (int x = 0; x < outWidth; ++x)
        {
            const Taps::Span& span = across.spans[static_cast<size_t>(x)];
            const int* weight = across.weights.data() + span.weightIndex;
            const uint8_t* p = in + span.first * bytesPerPixel;
            unsigned sum[4] = {0, 0, 0, 0};
            for (int t = 0; t < span.count; ++t, p += bytesPerPixel)
                for (int k = 0; k < 4; ++k)
                    sum[k] += static_cast<unsigned>(weight[t]) * p[k];
            for (int k = 0; k < 4; ++k)
                out[4 * x + k] = static_cast<uint16_t>((sum[k] + 128) >> 8);
        }
    }

    std::vector<uint32_t> sums(outRowValues);
    for (int y = 0; y < outHeight; ++y)
    {
        const Taps::Span& span = down.spans[static_cast<size_t>(y)];
        const int* weight = down.weights.data() + span.weightIndex;
        std::fill(sums.begin(), sums.end(), 0u);
        for (int t = 0; t < span.count; ++t)
        {
            const uint16_t* in = rows.data() + outRowValues * static_cast<size_t>(span.first + t - firstRow);
            const auto w = static_cast<uint32_t>(weight[t]);
            for (size_t i = 0; i < outRowValues; ++i)
                sums[i] += w * in[i];
        }
        uint8_t* out = destination + y * lineStride;
        for (size_t i = 0; i < outRowValues; ++i)
            out[i] = static_cast<uint8_t>((sums[i] + 32768u) >> 16);
    }
}
} // namespace

const char* panelImageFileName(PanelImage image)
{
    return isPanelImage(image) ? fileNames[static_cast<int>(image)] : "";
}

juce::Image areaResample(const juce::Image& source, int w, int h)
{
    if (!source.isValid() || w <= 0 || h <= 0)
        return {};

    juce::Image argb = source.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData in(argb, juce::Image::BitmapData::readOnly);
    jassert(in.pixelStride == bytesPerPixel);

    // The mip chain: halve while the image is at least twice the target in a dimension. A halved odd length n
    // becomes n / 2 pixels that share the n source pixels evenly (each covers 2 + 1 / (n / 2) of them), so
    // every level keeps the whole picture in proportion.
    PlaneView level{in.data, in.width, in.height, in.lineStride};
    Plane planes[2];
    int next = 0;
    for (;;)
    {
        const bool halveX = level.width >= 2 * w;
        const bool halveY = level.height >= 2 * h;
        if (!halveX && !halveY)
            break;
        Plane& half = planes[next];
        if ((halveX && level.width % 2 != 0) || (halveY && level.height % 2 != 0))
        {
            half.setSize(halveX ? level.width / 2 : level.width, halveY ? level.height / 2 : level.height);
            resample(level, half.width, half.height, half.line(0), half.view().lineStride);
        }
        else
        {
            halve(level, halveX, halveY, half);
        }
        level = half.view();
        next = 1 - next;
    }

    juce::Image result(juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData out(result, juce::Image::BitmapData::writeOnly);
    jassert(out.pixelStride == bytesPerPixel);
    resample(level, w, h, out.data, out.lineStride);
    return result;
}

PanelImages::PanelImages()
    : PanelImages([](const char* resourceName) { return namedResource(resourceName); })
{
}

namespace
{
juce::Point<int> pngSize(const ResourceBytes& bytes);
}

PanelImages::PanelImages(const ResourceLookup& lookup)
{
    for (int i = 0; i < panelImageCount; ++i)
    {
        const ResourceBytes bytes = lookup(resourceNameOf(fileNames[i]).c_str());
        if (!bytes.exists())
            continue;
        encoded[static_cast<size_t>(i)] = bytes;
        // Bytes no image format knows are missing at once; the rest are decoded when needed.
        juce::MemoryInputStream header(bytes.data, static_cast<size_t>(bytes.size), false);
        undecodable[static_cast<size_t>(i)] =
            juce::ImageFileFormat::findImageFormatForStream(header) == nullptr;
        if (!isLargePicture(static_cast<PanelImage>(i)))
            continue;
        std::string copyName = resourceNameOf(fileNames[i]);
        copyName.insert(copyName.size() - 4, "_3x");
        const ResourceBytes copy = lookup(copyName.c_str());
        const juce::Point<int> size = pngSize(copy);
        if (size.x > 0 && size.y > 0)
        {
            encodedWindowCopy[static_cast<size_t>(i)] = copy;
            windowCopySize[static_cast<size_t>(i)] = size;
        }
    }
}

namespace
{
// Width and height from a PNG's header; (0, 0) for anything else.
juce::Point<int> pngSize(const ResourceBytes& bytes)
{
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!bytes.exists() || bytes.size < 24 || std::memcmp(bytes.data, signature, sizeof signature) != 0)
        return {};
    const auto* b = static_cast<const uint8_t*>(bytes.data);
    const auto be32 = [b](int at)
    {
        return static_cast<int>((uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) |
                                (uint32_t{b[at + 2]} << 8) | b[at + 3]);
    };
    return {be32(16), be32(20)};
}

juce::Image decode(const ResourceBytes& bytes)
{
    if (!bytes.exists())
        return {};
    return juce::ImageFileFormat::loadFrom(bytes.data,
                                           static_cast<size_t>(bytes.size)); // null when undecodable
}
} // namespace

const juce::Image& PanelImages::master(PanelImage image) const
{
    if (!isPanelImage(image))
        return none;
    const auto i = static_cast<size_t>(image);
    if (masters[i].isNull() && encoded[i].exists() && !undecodable[i])
    {
        masters[i] = decode(encoded[i]);
        undecodable[i] = masters[i].isNull();
    }
    return masters[i];
}

bool PanelImages::isMissing(PanelImage image) const
{
    if (!isPanelImage(image))
        return true;
    const auto i = static_cast<size_t>(image);
    return !encoded[i].exists() || undecodable[i];
}

const juce::Image& PanelImages::sourceFor(PanelImage image, int w, int h) const
{
    const auto i = static_cast<size_t>(image);
    const juce::Point<int> copy = windowCopySize[i];
    if (w > copy.x || h > copy.y)
        return master(image);
    if (windowCopies[i].isNull())
        windowCopies[i] = decode(encodedWindowCopy[i]);
    return windowCopies[i].isValid() ? windowCopies[i] : master(image);
}

void PanelImages::decodeLargePictures()
{
    // A window copy where there is one, else the master.
    std::vector<size_t> toDecode;
    for (int i = 0; i < panelImageCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (!isLargePicture(static_cast<PanelImage>(i)) || isMissing(static_cast<PanelImage>(i)))
            continue;
        if (encodedWindowCopy[k].exists() ? windowCopies[k].isNull() : masters[k].isNull())
            toDecode.push_back(k);
    }
    // Decoding the large masters is most of the time a new size takes: the
    // cores share it, each taking the next picture not yet taken.
    std::vector<juce::Image> decoded(toDecode.size());
    std::atomic<size_t> next{0};
    const auto decodeRemaining = [&]
    {
        for (size_t k = next++; k < toDecode.size(); k = next++)
            decoded[k] = decode(encodedWindowCopy[toDecode[k]].exists() ? encodedWindowCopy[toDecode[k]]
                                                                        : encoded[toDecode[k]]);
    };
    const size_t helpers =
        std::min<size_t>({3, toDecode.size() / 2, std::max(1u, std::thread::hardware_concurrency()) - 1u});
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t)
        threads.emplace_back(decodeRemaining);
    decodeRemaining();
    for (auto& thread : threads)
        thread.join();
    for (size_t k = 0; k < toDecode.size(); ++k)
    {
        if (encodedWindowCopy[toDecode[k]].exists())
        {
            windowCopies[toDecode[k]] = decoded[k];
            continue;
        }
        masters[toDecode[k]] = decoded[k];
        undecodable[toDecode[k]] = decoded[k].isNull();
    }
}

void PanelImages::releaseLargePictures()
{
    for (int i = 0; i < panelImageCount; ++i)
        if (isLargePicture(static_cast<PanelImage>(i)))
        {
            masters[static_cast<size_t>(i)] = {};
            windowCopies[static_cast<size_t>(i)] = {};
        }
    for (auto it = scaledCopies.begin(); it != scaledCopies.end();)
        it = isLargePicture(static_cast<PanelImage>(std::get<0>(it->first))) ? scaledCopies.erase(it)
                                                                             : std::next(it);
}

int PanelImages::decodedCount() const
{
    int count = 0;
    for (const juce::Image& image : masters)
        count += image.isValid() ? 1 : 0;
    for (const juce::Image& image : windowCopies)
        count += image.isValid() ? 1 : 0;
    return count;
}

const juce::Image& PanelImages::scaled(PanelImage image, int w, int h)
{
    if (isMissing(image) || w <= 0 || h <= 0)
        return none;

    const auto key = std::make_tuple(static_cast<int>(image), w, h);
    auto found = scaledCopies.find(key);
    if (found == scaledCopies.end())
        found = scaledCopies.emplace(key, areaResample(sourceFor(image, w, h), w, h)).first;
    return found->second;
}

void PanelImages::clearScaled()
{
    scaledCopies.clear();
}

void drawPanelImage(juce::Graphics& g, PanelImages& images, PanelImage image, juce::Rectangle<int> rect)
{
    if (images.isMissing(image))
    {
        g.setColour(juce::Colour(0xff8b0000));
        g.fillRect(rect);
        g.setColour(juce::Colours::white);
        g.drawFittedText("IMAGE\nMISSING", rect, juce::Justification::centred, 2);
        return;
    }
    if (rect.isEmpty() || g.isClipEmpty())
        return;
    const juce::Image& copy = images.scaled(image, rect.getWidth(), rect.getHeight());
    if (copy.isValid())
        g.drawImageAt(copy, rect.getX(), rect.getY());
}

} // namespace talvane::panel
