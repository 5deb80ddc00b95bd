/*
 * Turns a window size into every rectangle the front panel draws or tests for clicks. A window is
 * first matched to a layout size, a scale and an offset. That layout size is then cut into rows,
 * columns and section rectangles, and each section rectangle goes to a geometry function that
 * places its controls by fractions of the section's width and height. Slider values enter only as
 * thumb positions, and drags turn back into values between 0 and 1. Apart from one constant table
 * of black keys nothing is stored, so equal inputs give equal rectangles.
 */
#include "panel/PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace talvane::panel
{

// Works in panel pixels with its origin at the panel's corner; scaling and centring are left to
// PanelView. At 1600 x 850 the area is 1448 x 698 at (76, 76), which gives columns of 137 px and a
// bottom strip 194 px high.
PanelLayout computePanelLayout(int width, int height)
{
    PanelLayout l;
    l.width = width;
    l.height = height;
    l.frameFill = {20, 20, std::max(0, width - 40), std::max(0, height - 40)};
    l.frameOutline = {27, 27, std::max(0, width - 54), std::max(0, height - 54)};
    l.panelFill = {60, 60, std::max(0, width - 120), std::max(0, height - 120)};
    l.area = {76, 76, std::max(0, width - 152), std::max(0, height - 152)};

    // Rows are cut from the top of the area, each cut limited to what remains;
    // the sections keep their nominal heights even when the cut is shorter.
    int y = l.area.getY();
    int remaining = l.area.getHeight();
    // Returns the top of the row just cut and moves y on, so the calls must stay in order from top
    // to bottom, gaps included. At a height of 400 the area has 248 px: the VCO row takes 120, the
    // gap 8, the VCF row the last 120, and the VCA row then starts at the area's bottom edge with
    // nothing left.
    const auto cut = [&](int nominal)
    {
        const int taken = std::min(nominal, remaining);
        const int at = y;
        y += taken;
        remaining -= taken;
        return at;
    };
    l.vcoRowY = cut(vcoRowHeight);
    cut(rowGap);
    l.vcfRowY = cut(vcfRowHeight);
    cut(rowGap);
    l.vcaRowY = cut(vcaRowHeight);
    cut(rowGap);
    l.bottomStrip = {l.area.getX(), y, l.area.getWidth(), remaining};

    // Ten columns with nine gaps of 8 px, hence the 72. The division drops up to 9 px at the
    // right: at 1600 wide, 1376 / 10 gives 137 and leaves 6 px over.
    const int u = (l.area.getWidth() - 72) / 10;
    // Must be set before the first call of column below, because columnX reads it from the layout.
    l.columnWidth = u;
    // A span of 2 also takes in the gap between its two columns, hence 2 * u + 8. Any span other
    // than 1 is treated as 2.
    const auto column = [&](int k, int rowY, int h, int span = 1) {
        return Rect{columnX(l, k), rowY, span == 1 ? u : 2 * u + 8, h};
    };

    // Slots 3 and 4 both map to column 3, and slots 5 and 6 to column 5, so each pair gets the
    // same double rectangle. Columns 4 and 6 are missing here because the double sections cover
    // them.
    const int vcoColumns[10] = {0, 1, 2, 3, 3, 5, 5, 7, 8, 9};
    for (int slot = 0; slot < 10; ++slot)
    {
        const bool isDouble = slot >= 3 && slot <= 6;
        l.vcoSections[slot] = column(vcoColumns[slot], l.vcoRowY, vcoRowHeight, isDouble ? 2 : 1);
    }
    for (int c = 0; c < 8; ++c)
    {
        // Channels 4 to 7 skip two columns and land in 6 to 9. That leaves columns 4 and 5 free
        // for the modulator in the VCF row and the rhythm controls in the VCA row.
        const int k = c < 4 ? c : c + 2;
        l.vcfSections[c] = column(k, l.vcfRowY, vcfRowHeight);
        l.vcaSections[c] = column(k, l.vcaRowY, vcaRowHeight);
    }
    l.modulatorSection = column(4, l.vcfRowY, vcfRowHeight, 2);
    l.rhythmControlArea = column(4, l.vcaRowY, vcaRowHeight, 2);

    const int y4 = l.bottomStrip.getY();
    const int h4 = l.bottomStrip.getHeight();
    // The upper band is served first: a strip shorter than 95 px goes to it entirely and h5 below
    // becomes 0.
    const int t = std::min(95, h4);
    l.upperBandHeight = t;
    // The x figures of this band are columnX written out for columns 1, 3 and 7: u + 84 is 76 + (u
    // + 8). If the margin or the gap changes, these must change with columnX.
    l.prioritySections[0] = {u + 84, y4, 2 * u + 8, t};
    l.rhythmStrip = {3 * u + 100, y4, 4 * u + 24, t};
    l.prioritySections[1] = {7 * u + 132, y4, 2 * u + 8, t};
    const int y5 = y4 + t;
    const int h5 = h4 - t;
    l.generalPitchSection = {76, y5, u, h5};
    // Placed from the area's right edge and not by columnX(9), so it also absorbs the pixels lost
    // in the column division: x is 1387 at 1600 wide, where column 9 starts at 1381.
    l.powerSection = {76 + l.area.getWidth() - u, y5, u, h5};
    // Built field by field: a Rectangle's constructor would clamp the negative
    // height a tiny window gives.
    l.keyboardDisplay.setX(76 + u + 8);
    l.keyboardDisplay.setY(y5 + 6);
    l.keyboardDisplay.setWidth(l.area.getWidth() - 2 * u - 16);
    l.keyboardDisplay.setHeight(h5 - 12);

    l.creditsButton = {28, 28, 62, 24};
    l.docsButton = {96, 28, 62, 24};
    l.memButton = topBarPopupButton(width, memButtonOffset);
    return l;
}

// Takes the largest scale that still leaves the layout its minimum size, unless a scale nearer to
// 1 already keeps it within its maximum. For 3000 x 1000, largest is 1.176 and smallest 1.5625, so
// s is 1.176. The width of 2550 is then limited to 1920, the height is 850, and x becomes (3000 -
// 2259) / 2 = 370.
PanelView panelViewFor(int width, int height)
{
    PanelView v;
    v.width = width;
    v.height = height;
    v.layoutWidth = width;
    v.layoutHeight = height;
    // An empty window keeps the scale of 1. A scale of 0 would make the division below and the one
    // in toPanel meaningless.
    if (width <= 0 || height <= 0)
        return v;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float largest =
        std::min(w / static_cast<float>(servedMinWidth), h / static_cast<float>(servedMinHeight));
    const float smallest =
        std::max({1.0f, w / static_cast<float>(servedMaxWidth), h / static_cast<float>(servedMaxHeight)});
    const float s = std::min(largest, smallest);
    // Whole panel pixels, rounded down so that the scaled panel fits; the
    // bounds catch what the division loses in the last place.
    const auto laidOut = [s](float size, int low, int high)
    { return juce::jlimit(low, high, static_cast<int>(std::floor(size / s + 0.001f))); };
    v.layoutWidth = laidOut(w, servedMinWidth, servedMaxWidth);
    v.layoutHeight = laidOut(h, servedMinHeight, servedMaxHeight);
    v.scale = s;
    // max guards against the rounded panel coming out a pixel larger than the window, which would
    // otherwise give a negative offset.
    v.x = std::max(0, width - rnd(static_cast<float>(v.layoutWidth) * s)) / 2;
    v.y = std::max(0, height - rnd(static_cast<float>(v.layoutHeight) * s)) / 2;
    return v;
}

juce::AffineTransform PanelView::transform() const
{
    // Scales first and moves afterwards, so x and y count in window pixels. The other order would
    // multiply the offset by the scale.
    return juce::AffineTransform::scale(scale).translated(static_cast<float>(x), static_cast<float>(y));
}

juce::Point<int> PanelView::toPanel(juce::Point<int> p) const
{
    // At scale 1 the mapping stays in integers and is exact. At other scales the result is
    // rounded, so going to the panel and back can end on a neighbouring pixel.
    if (scale == 1.0f)
        return {p.x - x, p.y - y};
    return {rnd(static_cast<float>(p.x - x) / scale), rnd(static_cast<float>(p.y - y) / scale)};
}

juce::Point<int> PanelView::toWindow(juce::Point<int> p) const
{
    return {x + rnd(static_cast<float>(p.x) * scale), y + rnd(static_cast<float>(p.y) * scale)};
}

Rect PanelView::toWindow(Rect r) const
{
    // Rounds both corners instead of the size, so rectangles that touch on the panel also touch in
    // the window. At scale 1.5 and no offset, panel x 1 to 2 becomes 2 to 3, and 2 to 3 becomes 3
    // to 4. Rounding the width separately could open gaps or overlaps.
    const juce::Point<int> topLeft = toWindow(r.getTopLeft()), bottomRight = toWindow(r.getBottomRight());
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

int columnX(const PanelLayout& layout, int column)
{
    return 76 + column * (layout.columnWidth + 8);
}

juce::String vcoCaption(int slot)
{
    static const char* const numbers[10] = {"4", "3", "2", "", "", "", "", "2", "3", "4"};
    if (slot >= 3 && slot <= 6)
        return "VCO 1";
    // The limit keeps an out-of-range slot inside the table: -1 and 12 both read "VCO 4".
    return juce::String("VCO ") + numbers[juce::jlimit(0, 9, slot)];
}

juce::String vcfCaption(int channel)
{
    // The numbers mirror about the middle, so channels 3 and 4 are both number 1, one on each side
    // of the modulator.
    static const char* const numbers[8] = {"4", "3", "2", "1", "1", "2", "3", "4"};
    return juce::String("VCF ") + numbers[juce::jlimit(0, 7, channel)];
}

juce::String vcaCaption(int channel)
{
    static const char* const numbers[8] = {"4", "3", "2", "1", "1", "2", "3", "4"};
    return juce::String("VCA ") + numbers[juce::jlimit(0, 7, channel)];
}

Rect sectionCaptionRect(Rect section, int dx)
{
    // dx moves the whole rectangle without narrowing it, so text centred in it moves by exactly
    // dx. With a positive nudge the rectangle may reach past the section's right edge.
    return {section.getX() + 4 + dx, section.getY() + 3, std::max(0, section.getWidth() - 8), 14};
}

Rect topBarPopupButton(int width, int offsetFromRight)
{
    return {width - offsetFromRight, 28, 54, 24};
}

Rect midiDeviceBox(int width)
{
    // Ends at width - 464, which leaves 6 px before the button placed at midiButtonOffset.
    return {width - 608, 28, 144, 24};
}

// Below a width of 1104 all three rectangles stay empty, so there is nothing to draw or hit. x is
// width - 858 and must be at least 246, the sum in the test: the end of the DOCS button, 60 px of
// room and a 14 px gap on either side of it.
OscillatorSwitchGeometry oscillatorSwitchGeometry(int width)
{
    OscillatorSwitchGeometry geometry;
    const int x = midiDeviceBox(width).getX() - 14 - 236;
    // Only where the memory in view keeps its room after DOCS.
    if (x < 96 + 62 + 14 + 60 + 14)
        return geometry;
    geometry.box = {x, 28, 236, 24};
    geometry.naive = {geometry.box.getX() + 76, 31, 56, 18};
    geometry.bandLimited = {geometry.box.getX() + 134, 31, 98, 18};
    return geometry;
}

juce::Point<int> sectionPoint(Rect section, float fx, float fy)
{
    // Rounds the position as a whole, section corner included, and not the offset within the
    // section.
    return {rnd(static_cast<float>(section.getX()) + fx * static_cast<float>(section.getWidth())),
            rnd(static_cast<float>(section.getY()) + fy * static_cast<float>(section.getHeight()))};
}

Rect centredAt(Rect section, float fx, float fy, int w, int h)
{
    const auto p = sectionPoint(section, fx, fy);
    // For an odd size the extra pixel falls to the right and below: a width of 17 puts 8 px left
    // of the point and 9 from it onwards.
    return {p.x - w / 2, p.y - h / 2, w, h};
}

Rect placedAt(Rect section, float fx, float fy, int w, int h)
{
    const auto p = sectionPoint(section, fx, fy);
    return {p.x, p.y, w, h};
}

Rect squareAround(int cx, int cy, int side)
{
    return {cx - side / 2, cy - side / 2, side, side};
}

// Scales the centre of the lamp and not its corner, because the lamp does not grow with the
// picture. In a standard VCO section the waveform lamp sits at x 62 of 137, centre 69. In a
// section 169 wide the centre moves to 69 * 169 / 137 = 85 and the face starts at 78, while the
// plain fraction 0.45 would put it at 76.
Rect lampFace(Rect section, PictureSize picture, Rect lampThere)
{
    const auto across = [](int at, int size, int drawnFor)
    {
        if (size == drawnFor)
            return at;
        return rnd(static_cast<float>(at) * static_cast<float>(size) / static_cast<float>(drawnFor));
    };
    const int cx = section.getX() + across(lampThere.getX() + lampSize / 2, section.getWidth(), picture.w);
    const int cy = section.getY() + across(lampThere.getY() + lampSize / 2, section.getHeight(), picture.h);
    return {cx - lampSize / 2, cy - lampSize / 2, lampSize, lampSize};
}

// A section of the picture's own size, at the origin: where the picture's holes were placed.
static Rect pictureSection(PictureSize picture)
{
    return {0, 0, picture.w, picture.h};
}

// Limits a value to 0..1. A NaN fails the first comparison and becomes 0, so it cannot reach the
// rounding of the thumb's position.
static float unit(float value)
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

// Since y grows downwards, callers pass a greater than b, and a value of 1 puts the thumb at the
// top of its track.
Rect verticalThumb(Rect section, float fx, float a, float b, float value, int w, int h)
{
    return centredAt(section, fx, a - (a - b) * unit(value), w, h);
}

Rect horizontalThumb(Rect section, float fy, float a, float b, float value, int w, int h)
{
    return centredAt(section, a + (b - a) * unit(value), fy, w, h);
}

// Sizes a control by the section's width, with a floor in pixels so that it stays visible and
// clickable in a narrow section.
static int sizeOf(Rect section, float fraction, int atLeast)
{
    return std::max(atLeast, rnd(fraction * static_cast<float>(section.getWidth())));
}

static int heightOf(Rect section, float fraction, int atLeast)
{
    return std::max(atLeast, rnd(fraction * static_cast<float>(section.getHeight())));
}

// half matters only in a double section, where any value but 1 means the first oscillator. The
// lamp squares follow the section's own fractions, whereas the faces are computed in a section of
// the picture's size and then stretched. A pulse width of 0.5 in a section 120 px high puts the
// thumb's centre at 0.585 - 0.41 * 0.5 = 0.38, or 46 px below the top.
VcoGeometry vcoGeometry(Rect s, bool doubleSection, int half, float pulseWidth, float pitchModDepth)
{
    VcoGeometry g;
    float rockerX, pulseX, depthFrom, depthTo;
    int rockerSide, pulseW, depthW;
    if (!doubleSection)
    {
        g.waveformLampX = 0.45f;
        g.footageLampX = 0.81f;
        rockerX = 0.135f;
        rockerSide = sizeOf(s, 0.18f, 10);
        pulseX = 0.1f;
        pulseW = sizeOf(s, 0.15f, 6);
        depthFrom = 0.55f;
        depthTo = 0.85f;
        depthW = sizeOf(s, 0.14f, 8);
    }
    else
    {
        const bool second = half == 1;
        g.waveformLampX = second ? 0.725f : 0.195f;
        g.footageLampX = second ? 0.87f : 0.34f;
        rockerX = second ? 0.55f : 0.035f;
        rockerSide = sizeOf(s, 0.09f, 10);
        pulseX = second ? 0.59f : 0.07f;
        pulseW = sizeOf(s, 0.08f, 6);
        depthFrom = second ? 0.77f : 0.25f;
        depthTo = second ? 0.94f : 0.4f;
        depthW = sizeOf(s, 0.065f, 8);
    }
    const PictureSize picture = doubleSection ? doubleVcoPicture : standardVcoPicture;
    const auto lamp = [&](Rect section, float fx, float fy)
    { return placedAt(section, fx, fy, lampSize, lampSize); };
    for (int k = 0; k < 4; ++k)
    {
        g.waveformLamps[k] = lamp(s, g.waveformLampX, vcoLampY[k]);
        g.footageLamps[k] = lamp(s, g.footageLampX, vcoLampY[k]);
        // Must use the same fractions as the lamp squares above, since the picture's holes are
        // found by placing the lamp in a section of the picture's size.
        g.waveformFaces[k] =
            lampFace(s, picture, lamp(pictureSection(picture), g.waveformLampX, vcoLampY[k]));
        g.footageFaces[k] = lampFace(s, picture, lamp(pictureSection(picture), g.footageLampX, vcoLampY[k]));
    }
    g.pitchModRocker = placedAt(s, rockerX, 0.775f, rockerSide, rockerSide);
    g.pulseWidthThumb = verticalThumb(s, pulseX, 0.585f, 0.175f, pulseWidth, pulseW, heightOf(s, 0.15f, 8));
    g.pitchModDepthThumb =
        horizontalThumb(s, 0.865f, depthFrom, depthTo, pitchModDepth, depthW, heightOf(s, 0.18f, 6));
    return g;
}

DoubleVcoGeometry doubleVcoGeometry(Rect s)
{
    DoubleVcoGeometry g;
    // Unlike the rocker below, the pots have no minimum size: 17 px at a width of 282, and 0 in an
    // empty section.
    const int pot = rnd(0.06f * static_cast<float>(s.getWidth()));
    g.mixPot = centredAt(s, 0.485f, 0.225f, pot, pot);
    g.intervalPot = centredAt(s, 0.96f, 0.37f, pot, pot);
    g.glideTimePot = centredAt(s, 0.485f, 0.545f, pot, pot);
    const int rocker = sizeOf(s, 0.095f, 10);
    g.glideRocker = placedAt(s, 0.44f, 0.65f, rocker, rocker);
    return g;
}

// Lamps too far to the side are passed over, then the smallest vertical distance wins, provided it
// is within reach. In a standard section 120 px high with its top at 0, the lamps centre on y 26,
// 42, 59 and 75. A click at y 34 is 8 px from the first two and takes the upper one, while y 92 is
// 17 px from the last and gives -1.
int nearestVcoLamp(Rect s, bool doubleSection, const Rect (&lamps)[4], juce::Point<int> click)
{
    const int across = doubleSection ? std::max(14, s.getWidth() / 12) : std::max(18, s.getWidth() / 6);
    int best = -1;
    int bestDistance = 0;
    for (int k = 0; k < 4; ++k)
    {
        // The 7 is half of lampSize, so distances run from the lamp's centre; both figures must
        // change together.
        if (std::abs(click.x - (lamps[k].getX() + 7)) > across)
            continue;
        const int distance = std::abs(click.y - (lamps[k].getY() + 7));
        // The strict comparison lets the earlier lamp keep a tie.
        if (best < 0 || distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }
    if (best >= 0 && bestDistance <= std::max(16, s.getHeight() / 9))
        return best;
    return -1;
}

// The thumbs take the values by index, so the order of v is part of the contract: 0 and 1 are the
// two wide thumbs at the top, 2 to 5 the narrow row below, 6 and 7 the horizontal pair.
VcfGeometry vcfGeometry(Rect s, const std::array<float, 8>& v)
{
    VcfGeometry g;
    const float modeY[3] = {0.08f, 0.16f, 0.24f};
    for (int k = 0; k < 3; ++k)
    {
        g.modeLamps[k] = placedAt(s, 0.81f, modeY[k], lampSize, lampSize);
        g.modeFaces[k] = lampFace(s, vcfPicture,
                                  placedAt(pictureSection(vcfPicture), 0.81f, modeY[k], lampSize, lampSize));
    }
    const int keyTrack = sizeOf(s, 0.17f, 10);
    const int rocker = sizeOf(s, 0.18f, 10);
    g.keyTrackRocker = centredAt(s, 0.85f, 0.525f, keyTrack, keyTrack);
    g.envelopeRocker = centredAt(s, 0.21f, 0.75f, rocker, rocker);
    g.modulationRocker = centredAt(s, 0.21f, 0.865f, rocker, rocker);

    const int h = heightOf(s, 0.09f, 8);
    const int wide = sizeOf(s, 0.15f, 6);
    const int narrow = sizeOf(s, 0.12f, 6);
    g.verticalThumbs[0] = verticalThumb(s, 0.11f, 0.26f, 0.13f, v[0], wide, h);
    g.verticalThumbs[1] = verticalThumb(s, 0.45f, 0.26f, 0.13f, v[1], wide, h);
    const float envelopeX[4] = {0.11f, 0.25f, 0.395f, 0.54f};
    for (int i = 0; i < 4; ++i)
        g.verticalThumbs[2 + i] =
            verticalThumb(s, envelopeX[i], 0.6f, 0.455f, v[2 + static_cast<size_t>(i)], narrow, h);
    const int hw = sizeOf(s, 0.12f, 8);
    const int hh = heightOf(s, 0.085f, 6);
    g.horizontalThumbs[0] = horizontalThumb(s, 0.75f, 0.575f, 0.845f, v[6], hw, hh);
    g.horizontalThumbs[1] = horizontalThumb(s, 0.86f, 0.575f, 0.845f, v[7], hw, hh);
    return g;
}

// Uses indices 0 to 4 for the vertical thumbs and 5 and 6 for the horizontal ones. The fifth
// vertical thumb stands apart at 0.84 and is slightly narrower: 15 px against 16 at a width of
// 137.
VcaGeometry vcaGeometry(Rect s, const std::array<float, 7>& v)
{
    VcaGeometry g;
    const int rocker = sizeOf(s, 0.18f, 10);
    g.envelopeRocker = centredAt(s, 0.185f, 0.67f, rocker, rocker);
    g.modulationRocker = centredAt(s, 0.185f, 0.855f, rocker, rocker);
    const float x[5] = {0.14f, 0.28f, 0.42f, 0.56f, 0.84f};
    const int h = heightOf(s, 0.105f, 8);
    for (int i = 0; i < 5; ++i)
        g.verticalThumbs[i] = verticalThumb(s, x[i], 0.45f, 0.17f, v[static_cast<size_t>(i)],
                                            i < 4 ? sizeOf(s, 0.12f, 6) : sizeOf(s, 0.11f, 6), h);
    const int hw = sizeOf(s, 0.12f, 8);
    const int hh = heightOf(s, 0.095f, 6);
    g.horizontalThumbs[0] = horizontalThumb(s, 0.69f, 0.52f, 0.84f, v[5], hw, hh);
    g.horizontalThumbs[1] = horizontalThumb(s, 0.87f, 0.52f, 0.84f, v[6], hw, hh);
    return g;
}

// Index 0 of each array is the left side and 1 the right. Both sides share the three lamp heights
// and differ only in x.
ModulatorGeometry modulatorGeometry(Rect s, float leftRate, float rightRate)
{
    ModulatorGeometry g;
    const int w = sizeOf(s, 0.08f, 6);
    const int h = heightOf(s, 0.07f, 8);
    g.rateThumbs[0] = verticalThumb(s, 0.23f, 0.275f, 0.11f, leftRate, w, h);
    g.rateThumbs[1] = verticalThumb(s, 0.785f, 0.275f, 0.11f, rightRate, w, h);
    const float y[3] = {0.08f, 0.16f, 0.24f};
    const float x[2] = {0.38f, 0.595f};
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k)
        {
            g.waveLamps[side][k] = placedAt(s, x[side], y[k], lampSize, lampSize);
            g.waveFaces[side][k] =
                lampFace(s, modulatorPicture,
                         placedAt(pictureSection(modulatorPicture), x[side], y[k], lampSize, lampSize));
        }
    return g;
}

PriorityGeometry priorityGeometry(Rect s, int windowWidth)
{
    PriorityGeometry g;
    // Both halves are truncated integers, and a centre exactly on the middle counts as left.
    // windowWidth must be in the same pixels as s, so a section in panel pixels needs the layout's
    // width.
    const bool right = s.getX() + s.getWidth() / 2 > windowWidth / 2;
    const float leftT[4] = {0.29f, 0.49f, 0.715f, 0.925f};
    const float rightT[4] = {0.113f, 0.317f, 0.543f, 0.745f};
    const int lamp = heightOf(s, 0.28f, 12);
    const Rect there = pictureSection(priorityPicture);
    const int lampThere = heightOf(there, 0.28f, 12);
    for (int k = 0; k < 4; ++k)
    {
        const float t = right ? rightT[k] : leftT[k];
        g.lamps[k] = centredAt(s, t, 0.75f, lamp, lamp);
        // withSize keeps the top-left corner, so the drawn lamp starts at the corner of its larger
        // click square and is not centred in it. At 95 px high that square is 27 px against the
        // lamp's 14.
        g.faces[k] = lampFace(s, priorityPicture,
                              centredAt(there, t, 0.75f, lampThere, lampThere).withSize(lampSize, lampSize));
    }
    const int rocker = heightOf(s, 0.26f, 12);
    g.rocker = centredAt(s, right ? 0.865f : 0.135f, 0.7f, rocker, rocker);
    return g;
}

// The pot scales freely with the width, while the rocker and the thumb have minimum sizes. The
// noise thumb travels from 0.705 of the height at level 0 up to 0.39 at level 1.
GeneralPitchGeometry generalPitchGeometry(Rect s, float noiseLevel)
{
    GeneralPitchGeometry g;
    const int pot = rnd(0.14f * static_cast<float>(s.getWidth()));
    g.pot = centredAt(s, 0.32f, 0.14f, pot, pot);
    const int rocker = sizeOf(s, 0.19f, 18);
    g.noiseTypeRocker = centredAt(s, 0.305f, 0.59f, rocker, rocker);
    g.noiseLevelThumb =
        verticalThumb(s, 0.8f, 0.705f, 0.39f, noiseLevel, sizeOf(s, 0.17f, 8), heightOf(s, 0.075f, 8));
    return g;
}

namespace
{
// The lamp squares of the rhythm control area.
struct RhythmAreaLamps
{
    Rect downBeat, on[8], off[8];
};
// Called once for the real area and once for a section of the picture's size, so that the click
// squares and the holes come from the same formula. Both lamp rows share cx, which runs in eight
// even steps from 0.104 to 0.88 of the width.
RhythmAreaLamps rhythmAreaLamps(Rect a)
{
    RhythmAreaLamps l;
    const float x = static_cast<float>(a.getX()), y = static_cast<float>(a.getY());
    const float w = static_cast<float>(a.getWidth()), h = static_cast<float>(a.getHeight());
    const int lamp = std::max(12, rnd(0.04f * w));
    l.downBeat = squareAround(rnd(x + 0.5f * w), rnd(0.5f * h + y), lamp);
    for (int i = 0; i < 8; ++i)
    {
        const int cx = rnd(x + w * (static_cast<float>(i) / 7.0f * 0.776f + 0.104f));
        l.on[i] = squareAround(cx, rnd(0.717f * h + y), lamp);
        l.off[i] = squareAround(cx, rnd(0.88f * h + y), lamp);
    }
    return l;
}

// The lamp squares of the rhythm strip: START, STOP, the twelve styles, TOUCH ON and OFF.
struct RhythmStripLamps
{
    Rect start, stop, styles[12], touchOn, touchOff;
};
// Like rhythmAreaLamps, this serves both the real strip and the picture's. All lamps share one
// line at three quarters of the height, and the twelve styles spread evenly from 0.217 to 0.798 of
// the width. At 572 px that is about 30 px apart, which leaves room between squares of 24 px.
RhythmStripLamps rhythmStripLamps(Rect strip)
{
    RhythmStripLamps l;
    const float x = static_cast<float>(strip.getX()), y = static_cast<float>(strip.getY());
    const float w = static_cast<float>(strip.getWidth()), h = static_cast<float>(strip.getHeight());
    const int side = std::max(12, rnd(0.25f * h));
    const int cy = rnd(0.75f * h + y);
    const auto lampAt = [&](float fx) { return squareAround(rnd(fx * w + x), cy, side); };
    l.start = lampAt(0.06f);
    l.stop = lampAt(0.11f);
    for (int k = 0; k < 12; ++k)
        l.styles[k] = lampAt(static_cast<float>(k) / 11.0f * 0.581f + 0.217f);
    l.touchOn = lampAt(0.909f);
    l.touchOff = lampAt(0.96f);
    return l;
}

// A lamp drawn from the top-left corner of its square.
Rect lampIn(Rect square)
{
    return square.withSize(lampSize, lampSize);
}
} // namespace

RhythmControlGeometry rhythmControlGeometry(Rect a, float volume, float tempo)
{
    RhythmControlGeometry g;
    const float x = static_cast<float>(a.getX()), y = static_cast<float>(a.getY());
    const float w = static_cast<float>(a.getWidth()), h = static_cast<float>(a.getHeight());
    const int thumbW = std::max(6, rnd(0.09f * w));
    const int thumbH = std::max(8, rnd(0.09f * h));
    const auto thumb = [&](float fx, float value)
    {
        // The thumb moves from 0.42 of the height at value 0 up to 0.155 at value 1: from 67 to 25
        // px below the top in an area 160 px high.
        const int cx = rnd(fx * w + x);
        const int cy = rnd((0.42f - 0.265f * unit(value)) * h + y);
        return Rect{cx - thumbW / 2, cy - thumbH / 2, thumbW, thumbH};
    };
    g.volumeThumb = thumb(0.1f, volume);
    g.tempoThumb = thumb(0.87f, tempo);
    // here holds the squares for clicks in the real area; there holds the same lamps in a section
    // of the picture's size, which face turns into drawing positions. Swapping the two would move
    // the lamps off their holes.
    const RhythmAreaLamps here = rhythmAreaLamps(a);
    const RhythmAreaLamps there = rhythmAreaLamps(pictureSection(rhythmControlPicture));
    const auto face = [&](Rect lampThere) { return lampFace(a, rhythmControlPicture, lampIn(lampThere)); };
    g.downBeatLamp = here.downBeat;
    g.downBeatFace = face(there.downBeat);
    for (int i = 0; i < 8; ++i)
    {
        g.onLamps[i] = here.on[i];
        g.offLamps[i] = here.off[i];
        g.onFaces[i] = face(there.on[i]);
        g.offFaces[i] = face(there.off[i]);
    }
    return g;
}

RhythmStripGeometry rhythmStripGeometry(Rect strip)
{
    RhythmStripGeometry g;
    const RhythmStripLamps here = rhythmStripLamps(strip);
    const RhythmStripLamps there = rhythmStripLamps(pictureSection(rhythmStripPicture));
    const auto face = [&](Rect lampThere) { return lampFace(strip, rhythmStripPicture, lampIn(lampThere)); };
    g.start = here.start;
    g.stop = here.stop;
    g.touchOn = here.touchOn;
    g.touchOff = here.touchOff;
    g.startFace = face(there.start);
    g.stopFace = face(there.stop);
    g.touchOnFace = face(there.touchOn);
    g.touchOffFace = face(there.touchOff);
    for (int k = 0; k < 12; ++k)
    {
        g.styles[k] = here.styles[k];
        g.styleFaces[k] = face(there.styles[k]);
    }
    return g;
}

// Expects j of 0 or more, as a negative remainder would index before the table. For j = 10 the
// remainder 3 gives 5 and the octave 1 + 3 gives 48, so the key is 53.
int whiteKeyNumber(int j)
{
    static constexpr int w[7] = {0, 2, 4, 5, 7, 9, 11};
    return w[j % 7] + (j / 7 + 3) * 12;
}

const std::array<BlackKey, 35>& displayBlackKeys()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::array<BlackKey, 35> keys = []
    {
        std::array<BlackKey, 35> list{};
        // White-key boundaries within an octave that carry a black key. Boundaries 3 and 7 are
        // left out because no black key lies between E and F or between B and C.
        const int boundary[5] = {1, 2, 4, 5, 6};
        const int key[5] = {37, 39, 42, 44, 46};
        size_t n = 0;
        for (int o = 0; o < 7; ++o)
            for (int i = 0; i < 5; ++i)
                list[n++] = {7 * o + boundary[i], 12 * o + key[i]};
        return list;
    }();
    return keys;
}

Rect displayKeyArea(Rect display, int key)
{
    // Covers the negative height that computePanelLayout may give the display.
    if (display.getWidth() <= 0 || display.getHeight() <= 0)
        return {};
    const float x = static_cast<float>(display.getX()), y = static_cast<float>(display.getY());
    const float z = static_cast<float>(display.getWidth()) / static_cast<float>(displayWhiteKeys);
    const float kh = static_cast<float>(display.getHeight());
    const auto covering = [](float left, float top, float right, float bottom)
    {
        // Rounds outwards to whole pixels before adding the spare one, so fractional key edges
        // stay inside the result. It may therefore reach slightly outside the display.
        return juce::Rectangle<float>::leftTopRightBottom(left, top, right, bottom)
            .getSmallestIntegerContainer()
            .expanded(1);
    };
    for (int j = 0; j < displayWhiteKeys; ++j)
        if (whiteKeyNumber(j) == key) // the key and the separators on its edges
            return covering(x + static_cast<float>(j) * z - 0.5f, y, x + static_cast<float>(j + 1) * z + 0.5f,
                            y + kh);
    for (const BlackKey& black : displayBlackKeys())
        if (black.key == key)
        {
            // A black key is 0.55 of a white key wide, lies roughly centred on its boundary and
            // covers 0.62 of the height. In a display 1158 px wide starting at x 221, key 37 runs
            // from about 238.0 to 251.0, and the area returned from 237 to 253.
            const float left = x + static_cast<float>(black.boundary) * z - 0.28f * z;
            return covering(left, y, left + 0.55f * z, y + 0.62f * kh);
        }
    return {};
}

// dx and dy are the whole distance from the press point, not the last step. From 0.5, moving up 45
// px gives 0.75. After overshooting an end, the pointer must come back by the same overshoot
// before the value moves again.
float dragValue(float startValue, int dx, int dy, bool vertical)
{
    const float value = vertical ? startValue + static_cast<float>(dy) / -180.0f
                                 : startValue + static_cast<float>(dx) / 180.0f;
    return juce::jlimit(0.0f, 1.0f, value);
}

} // namespace talvane::panel
