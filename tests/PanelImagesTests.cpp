// The panel images: the seventeen masters from the embedded resources, the area-filtered resample that makes
// their prescaled copies, the cache of those copies, and how a present or missing image is drawn.
#include "panel/PanelImages.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace talvane::testing
{

using panel::areaResample;
using panel::drawPanelImage;
using panel::PanelImage;
using panel::panelImageCount;
using panel::panelImageFileName;
using panel::PanelImages;

namespace
{
// Checks the panel pictures from embedded PNG to drawn pixels. The resample tests build synthetic
// images with makeImage, shrink or grow them with areaResample and read the stored pixels back
// through rawPixel, so that averages, places and alpha are judged without a conversion on the way.
// The PanelImages tests then follow the masters into the cache of scaled copies and onto a canvas
// through drawPanelImage. A replaced resource lookup shows what happens when a picture cannot be
// loaded.
struct Rgba
{
    int a, r, g, b; // premultiplied, as the image stores them
};

// Reads the pixel in its stored form, since getPixelAt would undo the premultiplication and lose
// precision. The cast is right only for ARGB images. The image comes by value because BitmapData
// wants one it may change; the copy shares the same pixels.
Rgba rawPixel(juce::Image image, int x, int y)
{
    const juce::Image::BitmapData data(image, x, y, 1, 1, juce::Image::BitmapData::readOnly);
    const auto* p = reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(0, 0));
    return {p->getAlpha(), p->getRed(), p->getGreen(), p->getBlue()};
}

bool operator==(const Rgba& x, const Rgba& y)
{
    return x.a == y.a && x.r == y.r && x.g == y.g && x.b == y.b;
}

// Tests compare these texts rather than the structs where a failure should print the channel
// values.
std::string describe(const Rgba& p)
{
    return "a " + std::to_string(p.a) + " r " + std::to_string(p.r) + " g " + std::to_string(p.g) + " b " +
           std::to_string(p.b);
}

// An ARGB image whose pixel (x, y) is colour(x, y).
juce::Image makeImage(int w, int h, const std::function<juce::Colour(int, int)>& colour)
{
    // The pixels start uncleared, which is fine because the loops below write each of them.
    // setPixelColour premultiplies the colour as it stores it.
    juce::Image image(juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data.setPixelColour(x, y, colour(x, y));
    return image;
}

// Relies on the enumerators running from 0 without gaps up to panelImageCount.
PanelImage panelImageAt(int index)
{
    return static_cast<PanelImage>(index);
}

// Width and height from a PNG's header.
juce::Point<int> pngSize(const ResourceBytes& bytes)
{
    // A PNG has an 8-byte signature, then the header chunk's length and type, 4 bytes each, so the
    // width starts at byte 16 and the height at byte 20. Both are big-endian: bytes 0, 0, 8, 240
    // give 8 * 256 + 240 = 2288.
    const auto* b = static_cast<const uint8_t*>(bytes.data);
    auto be32 = [b](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    return {be32(16), be32(20)};
}
} // namespace

// Every panel image comes from its embedded PNG, decoded whole.
TEST(PanelImages, AllSeventeenLoadFromTheEmbeddedResources)
{
    PanelImages images;
    for (int i = 0; i < panelImageCount; ++i)
    {
        const PanelImage image = panelImageAt(i);
        std::string resourceName = panelImageFileName(image);
        SCOPED_TRACE(resourceName);
        // Must stop the test on failure, because with a name shorter than four characters the
        // position in the replace below would wrap round.
        ASSERT_EQ(resourceName.size() > 4 ? resourceName.substr(resourceName.size() - 4) : "", ".png");
        // Embedded names have an underscore for the dot, so "vcf.png" is looked up as "vcf_png".
        resourceName.replace(resourceName.size() - 4, 1, "_");

        const ResourceBytes bytes = namedResource(resourceName.c_str());
        ASSERT_TRUE(bytes.exists());
        EXPECT_FALSE(images.isMissing(image));
        ASSERT_TRUE(images.master(image).isValid());
        // The header's size is read separately from the decoder, so a picture decoded at another
        // size would show up.
        EXPECT_EQ(juce::Point<int>(images.master(image).getWidth(), images.master(image).getHeight()),
                  pngSize(bytes));
    }
    // Ties a few enumerators to their exact file names, which the loop cannot do: it would still
    // pass if two names were swapped.
    EXPECT_STREQ(panelImageFileName(PanelImage::vcoStandard), "vco_standard.png");
    EXPECT_STREQ(panelImageFileName(PanelImage::rockerCenter), "rocket_switch_center.png");
    EXPECT_STREQ(panelImageFileName(PanelImage::sliderV), "sliderv.png");
    // The count value is no picture: it has an empty name and is reported as missing, not read
    // past the end of a table.
    EXPECT_STREQ(panelImageFileName(PanelImage::count), "");
    EXPECT_TRUE(images.isMissing(PanelImage::count));
}

// A 1-px checkerboard brought far down must come out as its average, a flat mid-grey (or half-covered white),
// not as the moiré or the solid black or white that point sampling gives.
TEST(PanelImagesResample, FineCheckerboardAveragesToAFlatMidTone)
{
    struct Case
    {
        int sourceW, sourceH, w, h;
        juce::Colour even, odd;
        Rgba expected; // the premultiplied average, give or take the tolerance
    };
    const juce::Colour black = juce::Colours::black, white = juce::Colours::white,
                       clear = juce::Colours::transparentBlack;
    // The average of 0 and 255 is 127.5, hence 128. White over clear gives 128 in all four
    // channels, since premultiplied colour falls together with alpha.
    const Case cases[] = {
        {256, 192, 32, 24, black, white, {255, 128, 128, 128}}, // exactly an eighth
        {250, 170, 31, 21, black, white, {255, 128, 128, 128}}, // odd levels in the chain
        {300, 300, 37, 37, black, white, {255, 128, 128, 128}}, // odd and not a power of two
        {256, 256, 30, 30, black, white, {255, 128, 128, 128}}, // a fractional last step
        {256, 192, 32, 24, white, clear, {128, 128, 128, 128}}, // alpha averages too, premultiplied
        {801, 97, 100, 12, black, white, {255, 128, 128, 128}}, // a wide strip
    };
    // Allows for rounding at each step of the reduction. A point-sampled pixel, fully black or
    // white, would be off by 127 or more.
    constexpr int tolerance = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH) + " to " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        const juce::Image board =
            makeImage(c.sourceW, c.sourceH, [&](int x, int y) { return (x + y) % 2 == 0 ? c.even : c.odd; });
        const juce::Image small = areaResample(board, c.w, c.h);
        ASSERT_EQ(small.getWidth(), c.w);
        ASSERT_EQ(small.getHeight(), c.h);
        // Keeps the largest error of any channel over the whole picture, so one bad pixel at an
        // edge is enough to fail.
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const Rgba p = rawPixel(small, x, y);
                worst = std::max({worst, std::abs(p.a - c.expected.a), std::abs(p.r - c.expected.r),
                                  std::abs(p.g - c.expected.g), std::abs(p.b - c.expected.b)});
            }
        EXPECT_LE(worst, tolerance);
    }
}

// A flat image stays exactly its colour at every size, shrunk, grown, or both at once, from ARGB or RGB.
TEST(PanelImagesResample, SolidColourStaysExactlyThatColourAtEverySize)
{
    // Takes in half, zero and the lowest nonzero alpha, where a rounding error has the least room
    // to hide.
    const juce::Colour colours[] = {juce::Colour(0xff3366cc), juce::Colour(0x80ff8000),
                                    juce::Colour(0x00000000), juce::Colour(0xffffffff),
                                    juce::Colour(0x01010101)};
    // From a 300 by 200 source these shrink, grow and keep the size; 600 by 50 grows across while
    // it shrinks down, and 11 by 400 does the reverse.
    const juce::Point<int> sizes[] = {{1, 1},     {7, 3},    {137, 120}, {149, 99}, {300, 200},
                                      {613, 411}, {600, 50}, {11, 400},  {2, 1}};
    for (const bool rgbSource : {false, true})
        for (const juce::Colour colour : colours)
        {
            // An RGB image has no alpha to hold, so a translucent colour could not come back
            // unchanged.
            if (rgbSource && !colour.isOpaque())
                continue;
            juce::Image source(rgbSource ? juce::Image::RGB : juce::Image::ARGB, 300, 200, false);
            source.clear(source.getBounds(), colour);
            // The expected value takes the same premultiplying path as any ARGB pixel, so the
            // comparison can be exact.
            const Rgba expected = rawPixel(makeImage(1, 1, [&](int, int) { return colour; }), 0, 0);
            for (const auto size : sizes)
            {
                SCOPED_TRACE(colour.toDisplayString(true).toStdString() + (rgbSource ? " RGB " : " ARGB ") +
                             std::to_string(size.x) + "x" + std::to_string(size.y));
                const juce::Image out = areaResample(source, size.x, size.y);
                // An RGB source must give ARGB too, and rawPixel below reads the result as such.
                ASSERT_EQ(out.getFormat(), juce::Image::ARGB);
                // Counts all wrong pixels but keeps only the first, so a failure gives one message
                // instead of thousands.
                int wrong = 0;
                Rgba firstWrong{};
                for (int y = 0; y < size.y; ++y)
                    for (int x = 0; x < size.x; ++x)
                        if (const Rgba p = rawPixel(out, x, y); !(p == expected) && wrong++ == 0)
                            firstWrong = p;
                EXPECT_EQ(wrong, 0) << "first wrong pixel " << describe(firstWrong) << ", expected "
                                    << describe(expected);
            }
        }
}

TEST(PanelImagesResample, GivesExactlyTheAskedSize)
{
    struct Case
    {
        int sourceW, sourceH, w, h;
    };
    // Mixes exact ratios (2288 to 572 is a quarter) with awkward ones: the same size, a single
    // pixel in or out, one side growing by a pixel while the other shrinks by one, and 2400 to
    // 1199, just over a half.
    const Case cases[] = {
        {2288, 380, 572, 95}, {2256, 1600, 282, 200}, {1096, 960, 137, 120}, {1717, 1289, 73, 51},
        {5, 7, 5, 7},         {10, 10, 37, 23},       {100, 100, 333, 7},    {2400, 1600, 1, 1},
        {1, 1, 1, 1},         {1, 1, 9, 4},           {3, 3, 1, 1},          {2, 5, 1, 2},
        {224, 224, 33, 33},   {120, 120, 119, 121},   {7, 2400, 3, 1199},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH) + " to " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        juce::Image source(juce::Image::ARGB, c.sourceW, c.sourceH, false);
        source.clear(source.getBounds(), juce::Colour(0xff336699));
        const juce::Image out = areaResample(source, c.w, c.h);
        ASSERT_TRUE(out.isValid());
        EXPECT_EQ(out.getFormat(), juce::Image::ARGB);
        EXPECT_EQ(out.getWidth(), c.w);
        EXPECT_EQ(out.getHeight(), c.h);
    }
}

TEST(PanelImagesResample, NullSourceOrEmptyTargetGivesANullImage)
{
    const juce::Image source = makeImage(20, 10, [](int, int) { return juce::Colours::red; });
    EXPECT_FALSE(areaResample(juce::Image(), 10, 10).isValid());
    // A zero or negative length on either side is enough to make the target empty.
    for (const auto size : {juce::Point<int>(0, 10), juce::Point<int>(10, 0), juce::Point<int>(0, 0),
                            juce::Point<int>(-5, 10), juce::Point<int>(10, -1)})
        EXPECT_FALSE(areaResample(source, size.x, size.y).isValid()) << size.x << "x" << size.y;
}

// The picture is neither flipped, transposed nor shifted: each quadrant's colour keeps its place, exactly so
// away from the borders between them.
TEST(PanelImagesResample, QuadrantsKeepTheirPlaces)
{
    // Indexed by row, then column. All four differ, so a flip or a transpose puts a wrong colour
    // in at least one place.
    const juce::Colour quadrant[2][2] = {{juce::Colours::red, juce::Colours::lime},
                                         {juce::Colours::blue, juce::Colour(0x80ffffff)}};
    const juce::Image source =
        makeImage(400, 300, [&](int x, int y) { return quadrant[y < 150 ? 0 : 1][x < 200 ? 0 : 1]; });
    const juce::Point<int> sizes[] = {{8, 8}, {50, 30}, {37, 29}, {399, 301}, {800, 600}, {401, 6}};
    for (const auto size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        const juce::Image out = areaResample(source, size.x, size.y);
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx)
            {
                // Takes the middle of each quadrant, the point farthest from the borders: for a
                // width of 50, x is 12 and 37, with the border at 25.
                const int x = (2 * qx + 1) * size.x / 4, y = (2 * qy + 1) * size.y / 4;
                EXPECT_EQ(
                    describe(rawPixel(out, x, y)),
                    describe(rawPixel(makeImage(1, 1, [&](int, int) { return quadrant[qy][qx]; }), 0, 0)))
                    << "quadrant " << qx << ", " << qy;
            }
    }
}

// Geometry holds through every level of the chain, odd lengths included: a steep linear ramp comes out with
// each pixel at the ramp's value at that pixel's centre, mapped in proportion, in both directions. A shift of
// a quarter of an output pixel is more than five levels here.
TEST(PanelImagesResample, RampValuesStayInPlace)
{
    struct Case
    {
        int sourceSize, size;
        double rampStart; // where the ramp begins, as a fraction of the source
    };
    const Case cases[] = {
        {2256, 141, 0.1}, {2256, 141, 0.55}, {1717, 73, 0.05}, {1717, 73, 0.5},  {1001, 37, 0.3},
        {999, 100, 0.6},  {1096, 137, 0.2},  {775, 29, 0.05},  {2288, 572, 0.7}, {300, 450, 0.3},
        {1280, 160, 0.4}, {3191, 199, 0.25}, {1759, 99, 0.45}, {773, 95, 0.1},   {101, 50, 0.2},
    };
    for (const Case& c : cases)
    {
        const double ratio = static_cast<double>(c.sourceSize) / c.size;
        const double start = std::round(c.rampStart * c.sourceSize);
        // For 2256 to 141 the ratio is 16, so the ramp is 192 source pixels long and rises 255 /
        // 12, or 21.25 levels, per output pixel. When the image grows, the length stays at 12
        // source pixels, so that the ramp still has enough steps.
        const double length = 12.0 * std::max(1.0, ratio); // twelve output pixels
        auto ramp = [&](double x) { return 255.0 * std::clamp((x - start) / length, 0.0, 1.0); };
        for (const bool across : {true, false})
        {
            SCOPED_TRACE(std::to_string(c.sourceSize) + " to " + std::to_string(c.size) + ", ramp from " +
                         std::to_string(start) + (across ? " across" : " down"));
            auto grey = [&](int p)
            {
                // Pixel p covers p to p + 1, so the ramp is taken at its middle; without the half,
                // the whole picture would sit half a pixel off.
                const auto v = static_cast<uint8_t>(juce::roundToInt(ramp(p + 0.5)));
                return juce::Colour(v, v, v);
            };
            const juce::Image source = across
                                           ? makeImage(c.sourceSize, 20, [&](int x, int) { return grey(x); })
                                           : makeImage(20, c.sourceSize, [&](int, int y) { return grey(y); });
            const juce::Image out =
                across ? areaResample(source, c.size, 4) : areaResample(source, 4, c.size);
            int checked = 0;
            for (int i = 0; i < c.size; ++i)
            {
                // The middle of output pixel i in source units: with ratio 16, pixel 0 is centred
                // at 8.
                const double centre = (i + 0.5) * ratio;
                // The filter rounds off the corners where the ramp starts and ends, so 2.5 pixels
                // at each end are left out and only the straight part is compared.
                const double margin = 2.5 * std::max(1.0, ratio);
                if (centre < start + margin || centre > start + length - margin)
                    continue;
                // Reads an inner line of the four, and red alone, as the picture is grey.
                const int value = across ? rawPixel(out, i, 2).r : rawPixel(out, 2, i).r;
                EXPECT_NEAR(value, ramp(centre), 2.0) << "pixel " << i;
                ++checked;
            }
            // The straight part is 12 - 5 = 7 output pixels long or more. Without this check, a
            // ramp that no pixel centre fell on would pass untested.
            EXPECT_GE(checked, 6);
        }
    }
}

// Noise with every alpha: each result pixel is still a valid premultiplied pixel (no colour above its alpha),
// and the mean coverage is what the source has.
TEST(PanelImagesResample, NoiseStaysPremultipliedAndKeepsItsMeanAlpha)
{
    // The fixed seed gives the same noise on each run.
    juce::Random random(1234);
    juce::Image source(juce::Image::ARGB, 613, 411, false);
    double sourceAlpha = 0.0;
    {
        // The inner block ends the write access before the source is resampled.
        juce::Image::BitmapData data(source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
            {
                const auto a = static_cast<uint8_t>(random.nextInt(256));
                auto* p = reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y));
                // Each colour is drawn from 0 to a, so the source itself is validly premultiplied;
                // with a = 0 all three are 0.
                p->setARGB(a, static_cast<uint8_t>(random.nextInt(a + 1)),
                           static_cast<uint8_t>(random.nextInt(a + 1)),
                           static_cast<uint8_t>(random.nextInt(a + 1)));
                sourceAlpha += a;
            }
    }
    sourceAlpha /= 613.0 * 411.0;

    for (const auto size : {juce::Point<int>(60, 40), juce::Point<int>(307, 205), juce::Point<int>(1000, 700),
                            juce::Point<int>(5, 411)})
    {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        const juce::Image out = areaResample(source, size.x, size.y);
        int overAlpha = 0;
        double alpha = 0.0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const Rgba p = rawPixel(out, x, y);
                // Rounding the channels apart from alpha could lift a colour above it, which is
                // not a valid premultiplied pixel.
                overAlpha += (p.r > p.a || p.g > p.a || p.b > p.a) ? 1 : 0;
                alpha += p.a;
            }
        EXPECT_EQ(overAlpha, 0);
        // Mean alpha may move by 1.5 levels of 255, which leaves room for rounding and uneven
        // weights at the edges.
        EXPECT_NEAR(alpha / (size.x * size.y), sourceAlpha, 1.5);
    }
}

// One copy per image and size, kept (same object) until clearScaled; then a fresh one.
TEST(PanelImages, ScaledCopiesAreMadeOncePerSizeUntilCleared)
{
    PanelImages images;
    EXPECT_EQ(images.scaledCount(), 0u);

    const juce::Image& first = images.scaled(PanelImage::pot, 40, 40);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 40);
    EXPECT_EQ(first.getHeight(), 40);
    // An Image is a shared handle, so this keeps the first pixels alive after the cache lets them
    // go and gives the later comparison something real to compare with.
    const juce::Image kept = first;
    EXPECT_EQ(&images.scaled(PanelImage::pot, 40, 40), &first);
    EXPECT_EQ(images.scaledCount(), 1u);

    const juce::Image& wider = images.scaled(PanelImage::pot, 41, 40);
    EXPECT_NE(&wider, &first);
    EXPECT_EQ(wider.getWidth(), 41);
    const juce::Image& otherImage = images.scaled(PanelImage::sliderH, 40, 40);
    EXPECT_NE(&otherImage, &first);
    EXPECT_EQ(images.scaledCount(), 3u);
    // The address must still be the same after two more copies were added: callers hold
    // references, so the cache may not move its entries as it grows.
    EXPECT_EQ(&images.scaled(PanelImage::pot, 40, 40), &first);

    // The copy is the area resample of the master.
    const juce::Image expected = areaResample(images.master(PanelImage::pot), 40, 40);
    // Every third pixel each way is enough to tell the resampled master from another picture or
    // filter.
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3)
            ASSERT_EQ(describe(rawPixel(first, x, y)), describe(rawPixel(expected, x, y))) << x << ", " << y;

    // No copy for an empty size.
    EXPECT_FALSE(images.scaled(PanelImage::pot, 0, 40).isValid());
    EXPECT_FALSE(images.scaled(PanelImage::pot, 40, -3).isValid());
    // Refused sizes leave no entry behind, not even a null one.
    EXPECT_EQ(images.scaledCount(), 3u);

    // Ends the life of the cached images, so the references first, wider and otherImage must not
    // be used from here on.
    images.clearScaled();
    EXPECT_EQ(images.scaledCount(), 0u);
    const juce::Image& again = images.scaled(PanelImage::pot, 40, 40);
    EXPECT_TRUE(again.isValid());
    EXPECT_TRUE(again != kept); // new pixels, not the forgotten copy
    EXPECT_EQ(images.scaledCount(), 1u);
}

// A present image is drawn as its prescaled copy at the rectangle, pixel for pixel, and nowhere else; nothing
// is drawn (or prescaled) for an empty clip or an empty rectangle.
TEST(PanelImages, DrawsThePrescaledCopyAtTheRectangle)
{
    PanelImages images;
    const juce::Rectangle<int> rect(10, 20, 64, 48);
    juce::Image canvas(juce::Image::ARGB, 100, 90, true);
    {
        // The block ends the drawing before the canvas is read.
        juce::Graphics g(canvas);
        drawPanelImage(g, images, PanelImage::pot, rect);
    }
    // Checked before scaled is called below, so the one copy can only have come from the drawing.
    ASSERT_EQ(images.scaledCount(), 1u);
    const juce::Image& copy = images.scaled(PanelImage::pot, rect.getWidth(), rect.getHeight());
    // The canvas starts fully transparent, so drawing over it must leave the copy's own
    // premultiplied values, and zero in all channels elsewhere.
    int mismatches = 0, outside = 0;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
        {
            const Rgba p = rawPixel(canvas, x, y);
            if (rect.contains(x, y))
                mismatches += p == rawPixel(copy, x - rect.getX(), y - rect.getY()) ? 0 : 1;
            else
                outside += p == Rgba{0, 0, 0, 0} ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(outside, 0);

    // A second PanelImages starts with an empty cache, so a count of zero at the end proves that
    // none of the three calls prescaled anything.
    PanelImages fresh;
    juce::Image untouched(juce::Image::ARGB, 100, 90, true);
    {
        juce::Graphics g(untouched);
        g.reduceClipRegion(juce::Rectangle<int>());
        // If the clip were not empty, the call below would test ordinary drawing instead.
        ASSERT_TRUE(g.isClipEmpty());
        drawPanelImage(g, fresh, PanelImage::pot, rect);
    }
    {
        juce::Graphics g(untouched);
        drawPanelImage(g, fresh, PanelImage::pot, {10, 20, 0, 48});
        drawPanelImage(g, fresh, PanelImage::pot, {10, 20, 64, 0});
    }
    EXPECT_EQ(fresh.scaledCount(), 0u);
    int painted = 0;
    for (int y = 0; y < untouched.getHeight(); ++y)
        for (int x = 0; x < untouched.getWidth(); ++x)
            painted += rawPixel(untouched, x, y) == Rgba{0, 0, 0, 0} ? 0 : 1;
    EXPECT_EQ(painted, 0);
}

// A resource that is not there, or not a picture, leaves a null master; the panel shows the dark red
// "IMAGE / MISSING" placeholder in its place.
TEST(PanelImages, MissingImageIsNullAndDrawnAsTheRedPlaceholder)
{
    // Static, so that the lambda can name it without capturing and its bytes outlive the lookup.
    static const char notAPicture[] = "this is not a picture at all";
    // The lookup fails in two ways, with no bytes for one picture and undecodable bytes for
    // another, and passes the other names on to the real resources. The loop below thus also shows
    // that one failure does not spread to other pictures.
    PanelImages images(
        [](const char* name) -> ResourceBytes
        {
            if (std::strcmp(name, "vcf_png") == 0)
                return {};
            if (std::strcmp(name, "vca_png") == 0)
                return {notAPicture, static_cast<int>(sizeof(notAPicture))};
            return namedResource(name);
        });
    for (int i = 0; i < panelImageCount; ++i)
    {
        const PanelImage image = panelImageAt(i);
        const bool shouldMiss = image == PanelImage::vcf || image == PanelImage::vca;
        EXPECT_EQ(images.isMissing(image), shouldMiss) << panelImageFileName(image);
        EXPECT_EQ(images.master(image).isValid(), !shouldMiss) << panelImageFileName(image);
    }
    // Asking for a copy of a missing picture gives a null image and adds nothing to the cache.
    EXPECT_FALSE(images.scaled(PanelImage::vcf, 137, 200).isValid());
    EXPECT_FALSE(images.scaled(PanelImage::vca, 137, 160).isValid());
    EXPECT_EQ(images.scaledCount(), 0u);

    const juce::Rectangle<int> rect(40, 30, 200, 120);
    // Filled with opaque black, so that a stray pixel outside the rectangle can be told from the
    // background.
    juce::Image canvas(juce::Image::ARGB, 300, 200, false);
    canvas.clear(canvas.getBounds(), juce::Colours::black);
    {
        juce::Graphics g(canvas);
        drawPanelImage(g, images, PanelImage::vcf, rect);
    }
    EXPECT_EQ(images.scaledCount(), 0u);

    int darkRed = 0, outside = 0;
    std::vector<int> whiteInRow(static_cast<size_t>(rect.getHeight()), 0);
    juce::Rectangle<int> whiteBounds;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
        {
            const juce::Colour c = canvas.getPixelAt(x, y);
            if (!rect.contains(x, y))
            {
                outside += c == juce::Colours::black ? 0 : 1;
                continue;
            }
            if (c == juce::Colour(0xff8b0000))
                ++darkRed;
            // Counts only nearly white pixels; the blended edges of the letters are neither this
            // nor the exact dark red.
            if (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
            {
                ++whiteInRow[static_cast<size_t>(y - rect.getY())];
                // The first white pixel starts the box and later ones widen it.
                whiteBounds = whiteBounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                                    : whiteBounds.getUnion({x, y, 1, 1});
            }
        }
    EXPECT_EQ(outside, 0);
    // At least three quarters of the 200 by 120 area, 18000 pixels, must be the plain background
    // colour, which leaves the rest for the text and its edges.
    EXPECT_GT(darkRed, rect.getWidth() * rect.getHeight() * 3 / 4);
    ASSERT_FALSE(whiteBounds.isEmpty()) << "no white text";
    // The box round all the white must be centred within 4 pixels of (140, 90), the middle of the
    // rectangle.
    EXPECT_NEAR(whiteBounds.getCentreX(), rect.getCentreX(), 4);
    EXPECT_NEAR(whiteBounds.getCentreY(), rect.getCentreY(), 4);

    // Two lines of text: two bands of rows with white in them.
    int bands = 0;
    // A band starts at a row with white whose row above has none: counts of 0, 5, 7, 0, 3 make two
    // bands. Row 0 is tested first because row - 1 would wrap round.
    for (size_t row = 0; row < whiteInRow.size(); ++row)
        if (whiteInRow[row] > 0 && (row == 0 || whiteInRow[row - 1] == 0))
            ++bands;
    EXPECT_EQ(bands, 2);
}

} // namespace talvane::testing
