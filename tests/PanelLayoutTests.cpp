// The panel's geometry as pure functions: the standard window, a widened one,
// the smallest one, the control squares of the rhythm section, the keyboard
// display's keys and the drag arithmetic.
#include "panel/PanelLayout.h"

#include <gtest/gtest.h>

#include <set>

using namespace talvane::panel;

namespace
{
::testing::AssertionResult sameRect(Rect actual, Rect expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " instead of " << expected.toString();
}
} // namespace

TEST(PanelLayout, StandardWindowPlacesEverySection)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    EXPECT_EQ(l.columnWidth, 137);
    EXPECT_TRUE(sameRect(l.frameFill, {20, 20, 1560, 810}));
    EXPECT_TRUE(sameRect(l.frameOutline, {27, 27, 1546, 796}));
    EXPECT_TRUE(sameRect(l.panelFill, {60, 60, 1480, 730}));
    EXPECT_TRUE(sameRect(l.area, {76, 76, 1448, 698}));

    const int vcoX[10] = {76, 221, 366, 511, 511, 801, 801, 1091, 1236, 1381};
    for (int slot = 0; slot < 10; ++slot)
    {
        const int w = slot >= 3 && slot <= 6 ? 282 : 137;
        EXPECT_TRUE(sameRect(l.vcoSections[slot], {vcoX[slot], 76, w, 120})) << "slot " << slot;
    }
    const int channelX[8] = {76, 221, 366, 511, 946, 1091, 1236, 1381};
    for (int c = 0; c < 8; ++c)
    {
        EXPECT_TRUE(sameRect(l.vcfSections[c], {channelX[c], 204, 137, 200})) << "channel " << c;
        EXPECT_TRUE(sameRect(l.vcaSections[c], {channelX[c], 412, 137, 160})) << "channel " << c;
    }
    EXPECT_TRUE(sameRect(l.modulatorSection, {656, 204, 282, 200}));
    EXPECT_TRUE(sameRect(l.rhythmControlArea, {656, 412, 282, 160}));
    EXPECT_TRUE(sameRect(l.bottomStrip, {76, 580, 1448, 194}));
    EXPECT_TRUE(sameRect(l.prioritySections[0], {221, 580, 282, 95}));
    EXPECT_TRUE(sameRect(l.rhythmStrip, {511, 580, 572, 95}));
    EXPECT_TRUE(sameRect(l.prioritySections[1], {1091, 580, 282, 95}));
    EXPECT_TRUE(sameRect(l.generalPitchSection, {76, 675, 137, 99}));
    EXPECT_TRUE(sameRect(l.powerSection, {1387, 675, 137, 99}));
    EXPECT_TRUE(sameRect(l.keyboardDisplay, {221, 681, 1158, 87}));
    EXPECT_TRUE(sameRect(l.creditsButton, {28, 28, 62, 24}));
    EXPECT_TRUE(sameRect(l.docsButton, {96, 28, 62, 24}));
    EXPECT_TRUE(sameRect(l.memButton, {1514, 28, 54, 24}));
    EXPECT_TRUE(sameRect(midiDeviceBox(1600), {992, 28, 144, 24}));
}

TEST(PanelLayout, TenPixelsWiderWidenEveryColumnByOne)
{
    for (int w : {1600, 1610, 1920, 2003})
    {
        const PanelLayout l = computePanelLayout(w, 850);
        EXPECT_EQ(l.columnWidth, (w - 224) / 10) << w;
        EXPECT_EQ(l.vcaSections[7].getX(), 76 + 9 * (l.columnWidth + 8)) << w;
    }
    EXPECT_EQ(computePanelLayout(1610, 850).vcfSections[4].getX() -
                  computePanelLayout(1600, 850).vcfSections[4].getX(),
              6);
}

TEST(PanelLayout, SmallestWindowOverlapsInsteadOfShrinkingRows)
{
    const PanelLayout l = computePanelLayout(900, 500);
    EXPECT_EQ(l.vcfRowY, 204);
    EXPECT_EQ(l.vcaRowY, 412);
    EXPECT_EQ(l.vcaSections[0].getHeight(), 160); // drawn at the nominal height, 12 px of area left
    EXPECT_EQ(l.bottomStrip.getHeight(), 0);
    EXPECT_EQ(l.rhythmStrip.getHeight(), 0);
    EXPECT_EQ(l.prioritySections[0].getHeight(), 0);
    EXPECT_EQ(l.generalPitchSection.getHeight(), 0);
    EXPECT_EQ(l.powerSection.getHeight(), 0);
    EXPECT_EQ(l.keyboardDisplay.getHeight(), -12); // draws nothing
    // Nothing goes negative but the keyboard display; a tiny component keeps the frame at 0.
    const PanelLayout tiny = computePanelLayout(30, 30);
    EXPECT_EQ(tiny.frameFill.getWidth(), 0);
    EXPECT_EQ(tiny.area.getHeight(), 0);
}

TEST(PanelLayout, SectionControlsOfTheStandardWindow)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    // The double VCO section: 17 px pots, a 27 px glide switch at y 154.
    const DoubleVcoGeometry d = doubleVcoGeometry(l.vcoSections[3]);
    EXPECT_EQ(d.mixPot.getWidth(), 17);
    EXPECT_TRUE(sameRect(d.glideRocker, {635, 154, 27, 27}));
    // A VCA volume thumb at value 1 is centred at 0.17 of the section height.
    const VcaGeometry vca = vcaGeometry(l.vcaSections[0], {0, 0, 0, 0, 1.0f, 0, 0});
    EXPECT_EQ(vca.verticalThumbs[4].getCentreY(), 412 + juce::roundToInt(0.17f * 160.0f));
    // Lamps are 14 x 14 with their corner at the section point.
    const VcoGeometry vco = vcoGeometry(l.vcoSections[0], false, 0, 0.5f, 0.5f);
    EXPECT_TRUE(sameRect(vco.waveformLamps[0], {138, 95, 14, 14}));
    EXPECT_TRUE(sameRect(vco.pitchModRocker, {94, 169, 25, 25}));
    // Priority sections: lamps centred on their squares, the side chosen by the window's half.
    const PriorityGeometry left = priorityGeometry(l.prioritySections[0], 1600);
    const PriorityGeometry right = priorityGeometry(l.prioritySections[1], 1600);
    EXPECT_TRUE(sameRect(left.lamps[0], {290, 638, 27, 27}));
    EXPECT_TRUE(sameRect(right.lamps[0], {1110, 638, 27, 27}));
}

TEST(PanelLayout, RhythmSectionSquares)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    const RhythmStripGeometry strip = rhythmStripGeometry(l.rhythmStrip);
    EXPECT_TRUE(sameRect(strip.start, {533, 639, 24, 24}));
    EXPECT_TRUE(sameRect(strip.stop, {562, 639, 24, 24}));
    EXPECT_EQ(strip.styles[0].getCentreX(), 635);
    EXPECT_EQ(strip.styles[11].getCentreX(), 967);
    EXPECT_EQ(strip.touchOn.getCentreX(), 1031);
    EXPECT_EQ(strip.touchOff.getCentreX(), 1060);

    const RhythmControlGeometry area = rhythmControlGeometry(l.rhythmControlArea, 0.0f, 0.5f);
    EXPECT_EQ(area.volumeThumb.getWidth(), 25);
    EXPECT_EQ(area.volumeThumb.getHeight(), 14);
    EXPECT_TRUE(sameRect(area.volumeThumb, {684 - 12, 479 - 7, 25, 14})); // value 0 at 0.42 h
    EXPECT_EQ(area.tempoThumb.getCentreY() - area.tempoThumb.getHeight() / 2, 458 - 7);
    EXPECT_TRUE(sameRect(area.downBeatLamp, {791, 486, 12, 12}));
    EXPECT_TRUE(sameRect(area.onLamps[0], {679, 521, 12, 12}));
    EXPECT_TRUE(sameRect(area.offLamps[7], {898, 547, 12, 12}));
}

TEST(PanelLayout, KeyboardDisplayKeys)
{
    EXPECT_EQ(whiteKeyNumber(0), 36);
    EXPECT_EQ(whiteKeyNumber(48), 119);
    std::set<int> whites, blacks;
    for (int j = 0; j < displayWhiteKeys; ++j)
        whites.insert(whiteKeyNumber(j));
    for (const BlackKey& black : displayBlackKeys())
    {
        blacks.insert(black.key);
        EXPECT_LT(black.boundary, displayWhiteKeys);
        // A black key sits between the white keys one below and one above it.
        EXPECT_EQ(whiteKeyNumber(black.boundary - 1), black.key - 1);
        EXPECT_EQ(whiteKeyNumber(black.boundary), black.key + 1);
    }
    EXPECT_EQ(whites.size(), 49u);
    EXPECT_EQ(blacks.size(), 35u);
    for (int key = 36; key <= 119; ++key)
        EXPECT_EQ(whites.count(key) + blacks.count(key), 1u) << key;
}

TEST(PanelLayout, DragArithmetic)
{
    struct Case
    {
        float start;
        int dx, dy;
        bool vertical;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0, -90, true, 1.0f},   // 90 px up from the middle reaches the top
        {0.5f, 0, -200, true, 1.0f},  // and stays there
        {0.5f, 0, -45, true, 0.75f},  // absolute to the press point
        {0.5f, 400, 0, true, 0.5f},   // a vertical control ignores sideways travel
        {0.5f, 0, 90, true, 0.0f},    // down lowers it
        {0.7f, -180, 0, false, 0.0f}, // 180 px left from 0.7
        {0.2f, 36, 0, false, 0.4f},   // right raises a horizontal control
        {0.2f, 0, -300, false, 0.2f}, // which ignores vertical travel
        {1.0f, 18, 0, false, 1.0f},   // clamped at the top
        {0.0f, 0, 1, true, 0.0f},     // and at the bottom
    };
    for (const Case& c : cases)
        EXPECT_NEAR(dragValue(c.start, c.dx, c.dy, c.vertical), c.expected, 1e-6f)
            << c.start << " " << c.dx << "," << c.dy << (c.vertical ? " vertical" : " horizontal");
}
