// The panel's geometry as pure functions: the standard window, a widened one,
// the smallest one, the control squares of the rhythm section, the keyboard
// display's keys, the drag arithmetic, and the panel laid out and scaled into
// windows of every size.
#include "panel/PanelLayout.h"
#include "panel/PanelWidgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace talvane::panel;

namespace
{
::testing::AssertionResult sameRect(Rect actual, Rect expected)
{
    // Returning an AssertionResult rather than a bool lets a failed EXPECT_TRUE print both
    // rectangles, and a caller can still stream its own detail, such as the slot number, after it.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " instead of " << expected.toString();
}
} // namespace

// The expected numbers follow one grid: margins of 76 px, ten columns and nine gaps of 8 px. The
// width left for columns is 1600 - 2 * 76 - 9 * 8 = 1376, and a tenth of it, rounded down, is 137.
// Columns therefore start every 145 px from 76.
TEST(PanelLayout, StandardWindowPlacesEverySection)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    EXPECT_EQ(l.columnWidth, 137);
    EXPECT_TRUE(sameRect(l.frameFill, {20, 20, 1560, 810}));
    EXPECT_TRUE(sameRect(l.frameOutline, {27, 27, 1546, 796}));
    EXPECT_TRUE(sameRect(l.panelFill, {60, 60, 1480, 730}));
    EXPECT_TRUE(sameRect(l.area, {76, 76, 1448, 698}));

    // Slots 3 and 4 share one rectangle, and so do 5 and 6, so the array repeats 511 and 801. Slot
    // 7 goes on at column 7: 76 + 7 * 145 = 1091.
    const int vcoX[10] = {76, 221, 366, 511, 511, 801, 801, 1091, 1236, 1381};
    for (int slot = 0; slot < 10; ++slot)
    {
        // A double section spans two columns and the gap between them: 2 * 137 + 8 = 282.
        const int w = slot >= 3 && slot <= 6 ? 282 : 137;
        EXPECT_TRUE(sameRect(l.vcoSections[slot], {vcoX[slot], 76, w, 120})) << "slot " << slot;
    }
    // The eight channels skip columns 4 and 5, which hold the modulator and the rhythm controls.
    // Channel 3 is at 511 and channel 4 is in column 6, at 76 + 6 * 145 = 946.
    const int channelX[8] = {76, 221, 366, 511, 946, 1091, 1236, 1381};
    for (int c = 0; c < 8; ++c)
    {
        // Each row starts 8 px below the one above: 76 + 120 + 8 = 204, then 204 + 200 + 8 = 412,
        // then 412 + 160 + 8 = 580 for the bottom strip.
        EXPECT_TRUE(sameRect(l.vcfSections[c], {channelX[c], 204, 137, 200})) << "channel " << c;
        EXPECT_TRUE(sameRect(l.vcaSections[c], {channelX[c], 412, 137, 160})) << "channel " << c;
    }
    EXPECT_TRUE(sameRect(l.modulatorSection, {656, 204, 282, 200}));
    EXPECT_TRUE(sameRect(l.rhythmControlArea, {656, 412, 282, 160}));
    // The strip takes what height is left down to the area's bottom edge: 76 + 698 - 580 = 194. It
    // is split into an upper part of 95 and a lower part of 99.
    EXPECT_TRUE(sameRect(l.bottomStrip, {76, 580, 1448, 194}));
    EXPECT_TRUE(sameRect(l.prioritySections[0], {221, 580, 282, 95}));
    EXPECT_TRUE(sameRect(l.rhythmStrip, {511, 580, 572, 95}));
    EXPECT_TRUE(sameRect(l.prioritySections[1], {1091, 580, 282, 95}));
    EXPECT_TRUE(sameRect(l.generalPitchSection, {76, 675, 137, 99}));
    // This section is aligned to the area's right edge, 1524, not to the last column at 1381:
    // rounding the column width down leaves 6 px over, and they fall to its left.
    EXPECT_TRUE(sameRect(l.powerSection, {1387, 675, 137, 99}));
    // The display is inset 6 px at the top and bottom of the 99 px lower part, which gives 87, and
    // runs between its two neighbours with 8 px clear on either side: 213 + 8 = 221 and 1387 - 8 =
    // 1379.
    EXPECT_TRUE(sameRect(l.keyboardDisplay, {221, 681, 1158, 87}));
    EXPECT_TRUE(sameRect(l.creditsButton, {28, 28, 62, 24}));
    EXPECT_TRUE(sameRect(l.docsButton, {96, 28, 62, 24}));
    EXPECT_TRUE(sameRect(l.memButton, {1514, 28, 54, 24}));
    EXPECT_TRUE(sameRect(midiDeviceBox(1600), {992, 28, 144, 24}));
}

TEST(PanelLayout, TenPixelsWiderWidenEveryColumnByOne)
{
    // 1920 and 2003 do not divide evenly, so they check the rounding down: (2003 - 224) / 10 gives
    // 177, not 178.
    for (int w : {1600, 1610, 1920, 2003})
    {
        const PanelLayout l = computePanelLayout(w, 850);
        EXPECT_EQ(l.columnWidth, (w - 224) / 10) << w;
        // Channel 7 stands in column 9, the last one, so its position adds up nine column widths
        // and would show an error in any of them.
        EXPECT_EQ(l.vcaSections[7].getX(), 76 + 9 * (l.columnWidth + 8)) << w;
    }
    // Channel 4 has six columns to its left, so one more pixel per column moves it by 6, while ten
    // more pixels of window widen each column by one.
    EXPECT_EQ(computePanelLayout(1610, 850).vcfSections[4].getX() -
                  computePanelLayout(1600, 850).vcfSections[4].getX(),
              6);
}

TEST(PanelLayout, SmallestWindowOverlapsInsteadOfShrinkingRows)
{
    // The area is 500 - 152 = 348 px high and ends at y 424. The first two rows keep their places,
    // and the VCA row at 412 has 12 px of area below its top.
    const PanelLayout l = computePanelLayout(900, 500);
    EXPECT_EQ(l.vcfRowY, 204);
    EXPECT_EQ(l.vcaRowY, 412);
    EXPECT_EQ(l.vcaSections[0].getHeight(), 160); // drawn at the nominal height, 12 px of area left
    // The strip would start at 580, below the area's end at 424. Its height is held at 0 instead
    // of turning negative, and the sections cut from it are 0 high as well.
    EXPECT_EQ(l.bottomStrip.getHeight(), 0);
    EXPECT_EQ(l.rhythmStrip.getHeight(), 0);
    EXPECT_EQ(l.prioritySections[0].getHeight(), 0);
    EXPECT_EQ(l.generalPitchSection.getHeight(), 0);
    EXPECT_EQ(l.powerSection.getHeight(), 0);
    // The 6 px insets at the top and bottom are taken from a height of 0 without a limit, hence
    // -12. Code that uses this rectangle has to allow for a negative height.
    EXPECT_EQ(l.keyboardDisplay.getHeight(), -12); // draws nothing
    // Nothing goes negative but the keyboard display; a tiny component keeps the frame at 0.
    const PanelLayout tiny = computePanelLayout(30, 30);
    // The frame loses 20 px on each side, and 30 - 40 would be -10; the area loses 76 on each
    // side. Both are held at 0.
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
    // The array sets the fifth value to 1 and the others to 0, so this reads the one thumb that
    // has moved. 0.17 * 160 = 27.2 rounds to 27, which puts the centre at 439.
    EXPECT_EQ(vca.verticalThumbs[4].getCentreY(), 412 + juce::roundToInt(0.17f * 160.0f));
    // Lamps are 14 x 14 with their corner at the section point.
    const VcoGeometry vco = vcoGeometry(l.vcoSections[0], false, 0, 0.5f, 0.5f);
    EXPECT_TRUE(sameRect(vco.waveformLamps[0], {138, 95, 14, 14}));
    EXPECT_TRUE(sameRect(vco.pitchModRocker, {94, 169, 25, 25}));
    // Priority sections: lamps centred on their squares, the side chosen by the window's half.
    const PriorityGeometry left = priorityGeometry(l.prioritySections[0], 1600);
    const PriorityGeometry right = priorityGeometry(l.prioritySections[1], 1600);
    // The two sections are equally wide but not laid out alike: the first lamp is 290 - 221 = 69
    // px into the left one and 1110 - 1091 = 19 px into the right one. That is why the geometry
    // needs the window's width as well as the rectangle.
    EXPECT_TRUE(sameRect(left.lamps[0], {290, 638, 27, 27}));
    EXPECT_TRUE(sameRect(right.lamps[0], {1110, 638, 27, 27}));
}

TEST(PanelLayout, RhythmSectionSquares)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    const RhythmStripGeometry strip = rhythmStripGeometry(l.rhythmStrip);
    EXPECT_TRUE(sameRect(strip.start, {533, 639, 24, 24}));
    EXPECT_TRUE(sameRect(strip.stop, {562, 639, 24, 24}));
    // The twelve centres span 332 px in eleven gaps, about 30.2 px each. Stepping by a whole 30 px
    // would end at 965 instead of 967, so checking the first and the last exposes accumulated
    // rounding.
    EXPECT_EQ(strip.styles[0].getCentreX(), 635);
    EXPECT_EQ(strip.styles[11].getCentreX(), 967);
    EXPECT_EQ(strip.touchOn.getCentreX(), 1031);
    EXPECT_EQ(strip.touchOff.getCentreX(), 1060);

    const RhythmControlGeometry area = rhythmControlGeometry(l.rhythmControlArea, 0.0f, 0.5f);
    EXPECT_EQ(area.volumeThumb.getWidth(), 25);
    EXPECT_EQ(area.volumeThumb.getHeight(), 14);
    // The expected corner is the centre less half the thumb, in whole pixels: 25 / 2 = 12 and 14 /
    // 2 = 7. The centre's y is 412 + 0.42 * 160, rounded to 479.
    EXPECT_TRUE(sameRect(area.volumeThumb, {684 - 12, 479 - 7, 25, 14})); // value 0 at 0.42 h
    // The centre less half the height is the thumb's top edge, so at value 0.5 the thumb is
    // centred on y 458.
    EXPECT_EQ(area.tempoThumb.getCentreY() - area.tempoThumb.getHeight() / 2, 458 - 7);
    EXPECT_TRUE(sameRect(area.downBeatLamp, {791, 486, 12, 12}));
    EXPECT_TRUE(sameRect(area.onLamps[0], {679, 521, 12, 12}));
    EXPECT_TRUE(sameRect(area.offLamps[7], {898, 547, 12, 12}));
}

TEST(PanelLayout, KeyboardDisplayKeys)
{
    // The display runs over seven full octaves, keys 36 to 119: 84 keys, of which 7 * 7 = 49 are
    // white and 7 * 5 = 35 black.
    EXPECT_EQ(whiteKeyNumber(0), 36);
    EXPECT_EQ(whiteKeyNumber(48), 119);
    std::set<int> whites, blacks;
    for (int j = 0; j < displayWhiteKeys; ++j)
        whites.insert(whiteKeyNumber(j));
    for (const BlackKey& black : displayBlackKeys())
    {
        blacks.insert(black.key);
        // The boundary is the index of the white key to the right of the black one, so it must
        // itself be a valid index. Key 37 has boundary 1, between white keys 0 (36) and 1 (38).
        EXPECT_LT(black.boundary, displayWhiteKeys);
        // A black key sits between the white keys one below and one above it.
        EXPECT_EQ(whiteKeyNumber(black.boundary - 1), black.key - 1);
        EXPECT_EQ(whiteKeyNumber(black.boundary), black.key + 1);
    }
    // Sets drop duplicates, so these sizes also show that no key number was given twice.
    EXPECT_EQ(whites.size(), 49u);
    EXPECT_EQ(blacks.size(), 35u);
    // A sum of exactly 1 rules out both a gap and a key that counts as white and black at once.
    for (int key = 36; key <= 119; ++key)
        EXPECT_EQ(whites.count(key) + blacks.count(key), 1u) << key;
}

// A control's full range is 180 px of travel, so 45 px change the value by 0.25 and 36 px by 0.2.
// The travel is counted from the press point and added to the value at the press, then limited to
// 0 to 1. Screen y grows downwards, so a negative dy raises a vertical control.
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

// ---- The panel in windows of every size ------------------------------------------------

namespace
{
// The order in which a click is offered to the kinds of controls: where hit
// areas overlap, the first takes it.
enum Turn
{
    // The enumerators' order is data: the window size test compares them as numbers, a lower one
    // being offered the click first. Moving a line changes which overlaps that test accepts.
    potTurn,
    thumbTurn,
    glideTurn,
    noiseTypeTurn,
    stripTurn,
    priorityRockerTurn,
    priorityLampTurn,
    rhythmLampTurn,
    vcaRockerTurn,
    modulatorLampTurn,
    vcfRockerTurn,
    vcfLampTurn,
    vcoRockerTurn,
    waveformTurn,
    footageTurn
};

// A control as the panel draws it and takes a click on it, in panel pixels.
struct Control
{
    juce::String name;
    Turn turn;
    Rect drawn;                                  // a slider: its thumb's whole travel
    // The functions made below capture their rectangles and geometry by value, because a Control
    // is copied into its section and outlives the function that built it.
    std::function<bool(juce::Point<int>)> takes; // whether a click there reaches it
    juce::Point<int> centre;                     // where a user clicks it
};

struct Section
{
    juce::String name;
    Rect rect;
    juce::String caption; // "" when the section has none
    int captionShift = 0;
    std::vector<Control> controls;
};

// Makes a section without controls; the callers append them. Without a caption the caption checks
// are skipped.
Section section(const juce::String& name, Rect rect, const juce::String& caption = {}, int captionShift = 0)
{
    return {name, rect, caption, captionShift, {}};
}

// The drawn rectangle and the one that takes the click may differ, as with a lamp's face and its
// control square. The centre comes from the drawn one, so the test clicks where the user sees the
// control.
Control area(const juce::String& name, Turn turn, Rect drawn, Rect hit)
{
    return {name, turn, drawn, [hit](juce::Point<int> p) { return hit.contains(p); }, drawn.getCentre()};
}

// The picture is drawn at a scale of the control square, while the click area is that square grown
// by the margin on every side.
Control rocker(const juce::String& name, Turn turn, Rect square, float scale, int margin = 0)
{
    return area(name, turn, rockerImageRect(square, scale), square.expanded(margin));
}

// A slider from its thumb at a value: drawn over its whole travel, clicked on the thumb at mid travel.
Control slider(const juce::String& name, const std::function<Rect(float)>& thumbAt)
{
    // The union of the thumbs at 0 and 1 covers every position between them as long as the thumb
    // moves in a straight line. Two sliders whose unions are apart can then never touch, whatever
    // their values.
    const Rect middle = thumbAt(0.5f);
    return {name, thumbTurn, thumbAt(0.0f).getUnion(thumbAt(1.0f)),
            [middle](juce::Point<int> p) { return middle.contains(p); }, middle.getCentre()};
}

void addVcoSlot(Section& s, bool isDouble, int half)
{
    // The section arrives by reference and is copied later, so the lambdas below capture this copy
    // of its rectangle.
    const Rect r = s.rect;
    const juce::String n = s.name + (isDouble ? (half == 0 ? " I " : " II ") : " ");
    // Just the lamps and the rocker are read from this geometry, so the slider values of 0 do not
    // matter here; the sliders compute their own for each value.
    const VcoGeometry g = vcoGeometry(r, isDouble, half, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        // A lamp column takes a click by the nearest lamp.
        const Rect waveform = g.waveformFaces[k], footage = g.footageFaces[k];
        s.controls.push_back({n + "waveform " + juce::String(k), waveformTurn, waveform,
                              [=](juce::Point<int> p)
                              { return nearestVcoLamp(r, isDouble, g.waveformFaces, p) == k; },
                              waveform.getCentre()});
        s.controls.push_back({n + "footage " + juce::String(k), footageTurn, footage,
                              [=](juce::Point<int> p)
                              { return nearestVcoLamp(r, isDouble, g.footageFaces, p) == k; },
                              footage.getCentre()});
    }
    // The margin makes this click area larger than its square, so it may reach into neighbours;
    // the order of turns decides who gets such a click.
    s.controls.push_back(
        rocker(n + "pitch modulation", vcoRockerTurn, g.pitchModRocker, rockerScale, vcoRockerMargin));
    s.controls.push_back(slider(n + "pulse width", [=](float v)
                                { return vcoGeometry(r, isDouble, half, v, 0.0f).pulseWidthThumb; }));
    s.controls.push_back(slider(n + "modulation depth", [=](float v)
                                { return vcoGeometry(r, isDouble, half, 0.0f, v).pitchModDepthThumb; }));
}

// Lists every section with its controls, using the panel's own geometry functions, so the test
// follows the layout instead of repeating its numbers.
std::vector<Section> sectionsOf(const PanelLayout& l)
{
    std::vector<Section> sections;
    // Slots 4 and 6 are left out because they have the same rectangles as 3 and 5; listing them
    // would report each double section as overlapping itself.
    for (int slot : {0, 1, 2, 3, 5, 7, 8, 9})
    {
        const bool isDouble = slot == 3 || slot == 5;
        Section s = section("VCO slot " + juce::String(slot), l.vcoSections[slot], vcoCaption(slot),
                            isDouble ? captionShiftDouble : captionShiftSingle);
        addVcoSlot(s, isDouble, 0);
        if (isDouble)
        {
            addVcoSlot(s, true, 1);
            const DoubleVcoGeometry d = doubleVcoGeometry(s.rect);
            s.controls.push_back(area("mix", potTurn, d.mixPot, d.mixPot));
            s.controls.push_back(area("interval", potTurn, d.intervalPot, d.intervalPot));
            s.controls.push_back(area("glide time", potTurn, d.glideTimePot, d.glideTimePot));
            s.controls.push_back(rocker("glide", glideTurn, d.glideRocker, glideRockerScale));
        }
        sections.push_back(s);
    }
    for (int c = 0; c < 8; ++c)
    {
        Section vcf = section("VCF " + juce::String(c), l.vcfSections[c], vcfCaption(c), captionShiftSingle);
        const Rect r = vcf.rect;
        const VcfGeometry g = vcfGeometry(r, {});
        for (int k = 0; k < 3; ++k)
            vcf.controls.push_back(
                area("mode " + juce::String(k), vcfLampTurn, g.modeFaces[k], g.modeFaces[k]));
        vcf.controls.push_back(rocker("key track", vcfRockerTurn, g.keyTrackRocker, rockerScale));
        vcf.controls.push_back(rocker("envelope", vcfRockerTurn, g.envelopeRocker, rockerScale));
        vcf.controls.push_back(rocker("modulation", vcfRockerTurn, g.modulationRocker, rockerScale));
        for (size_t i = 0; i < 8; ++i)
            vcf.controls.push_back(slider("slider " + juce::String(static_cast<int>(i)),
                                          [=](float v)
                                          {
                                              // One slider moves while the other values stay 0.
                                              // The first six indices are vertical thumbs and the
                                              // last two horizontal, so index 7 reads
                                              // horizontalThumbs[1].
                                              std::array<float, 8> values{};
                                              values[i] = v;
                                              const VcfGeometry at = vcfGeometry(r, values);
                                              return i < 6 ? at.verticalThumbs[i]
                                                           : at.horizontalThumbs[i - 6];
                                          }));
        sections.push_back(vcf);

        Section vca = section("VCA " + juce::String(c), l.vcaSections[c], vcaCaption(c), captionShiftSingle);
        const Rect a = vca.rect;
        const VcaGeometry h = vcaGeometry(a, {});
        vca.controls.push_back(rocker("envelope", vcaRockerTurn, h.envelopeRocker, rockerScale));
        vca.controls.push_back(rocker("modulation", vcaRockerTurn, h.modulationRocker, rockerScale));
        for (size_t i = 0; i < 7; ++i)
            vca.controls.push_back(slider("slider " + juce::String(static_cast<int>(i)),
                                          [=](float v)
                                          {
                                              std::array<float, 7> values{};
                                              values[i] = v;
                                              const VcaGeometry at = vcaGeometry(a, values);
                                              // Here five thumbs are vertical and two horizontal,
                                              // so the split is at 5: index 6 reads
                                              // horizontalThumbs[1].
                                              return i < 5 ? at.verticalThumbs[i]
                                                           : at.horizontalThumbs[i - 5];
                                          }));
        sections.push_back(vca);
    }

    Section modulator = section("modulator", l.modulatorSection);
    const ModulatorGeometry m = modulatorGeometry(modulator.rect, 0.0f, 0.0f);
    for (int side = 0; side < 2; ++side)
    {
        const Rect r = modulator.rect;
        // The value goes to both rates, but only this side's thumb is read, so one lambda serves
        // either side.
        modulator.controls.push_back(slider("rate " + juce::String(side), [=](float v)
                                            { return modulatorGeometry(r, v, v).rateThumbs[side]; }));
        for (int k = 0; k < 3; ++k)
            modulator.controls.push_back(area("wave " + juce::String(side) + " " + juce::String(k),
                                              modulatorLampTurn, m.waveFaces[side][k], m.waveFaces[side][k]));
    }
    sections.push_back(modulator);

    Section rhythm = section("rhythm control area", l.rhythmControlArea);
    {
        const Rect r = rhythm.rect;
        rhythm.controls.push_back(
            slider("volume", [=](float v) { return rhythmControlGeometry(r, v, 0).volumeThumb; }));
        rhythm.controls.push_back(
            slider("tempo", [=](float v) { return rhythmControlGeometry(r, 0, v).tempoThumb; }));
        const RhythmControlGeometry g = rhythmControlGeometry(r, 0.0f, 0.0f);
        // The face is what is drawn and the lamp square is what takes the click, here and for the
        // on and off lamps below.
        rhythm.controls.push_back(area("down beat", rhythmLampTurn, g.downBeatFace, g.downBeatLamp));
        for (int i = 0; i < 8; ++i)
        {
            rhythm.controls.push_back(
                area("on " + juce::String(i), rhythmLampTurn, g.onFaces[i], g.onLamps[i]));
            rhythm.controls.push_back(
                area("off " + juce::String(i), rhythmLampTurn, g.offFaces[i], g.offLamps[i]));
        }
    }
    sections.push_back(rhythm);

    Section strip = section("rhythm strip", l.rhythmStrip);
    {
        const RhythmStripGeometry g = rhythmStripGeometry(strip.rect);
        strip.controls.push_back(area("START", stripTurn, g.startFace, g.start));
        strip.controls.push_back(area("STOP", stripTurn, g.stopFace, g.stop));
        for (int k = 0; k < 12; ++k)
            strip.controls.push_back(
                area("style " + juce::String(k), stripTurn, g.styleFaces[k], g.styles[k]));
        strip.controls.push_back(area("TOUCH ON", stripTurn, g.touchOnFace, g.touchOn));
        strip.controls.push_back(area("TOUCH OFF", stripTurn, g.touchOffFace, g.touchOff));
    }
    sections.push_back(strip);

    for (int side = 0; side < 2; ++side)
    {
        Section priority = section("priority " + juce::String(side), l.prioritySections[side]);
        // The side is chosen by the width the panel was laid out at, not by the window's, because
        // the rectangle is in layout pixels too.
        const PriorityGeometry g = priorityGeometry(priority.rect, l.width);
        for (int k = 0; k < 4; ++k)
            priority.controls.push_back(
                area("lamp " + juce::String(k), priorityLampTurn, g.faces[k], g.lamps[k]));
        priority.controls.push_back(
            rocker("POLYTIMBRE / MONOTIMBRE", priorityRockerTurn, g.rocker, rockerScale));
        sections.push_back(priority);
    }

    Section pitch = section("general pitch", l.generalPitchSection);
    {
        const Rect r = pitch.rect;
        const GeneralPitchGeometry g = generalPitchGeometry(r, 0.0f);
        pitch.controls.push_back(area("general pitch", potTurn, g.pot, g.pot));
        pitch.controls.push_back(rocker("noise type", noiseTypeTurn, g.noiseTypeRocker, rockerScale));
        pitch.controls.push_back(
            slider("noise level", [=](float v) { return generalPitchGeometry(r, v).noiseLevelThumb; }));
    }
    sections.push_back(pitch);
    // These last two have no controls listed, so they take part in the section checks alone.
    sections.push_back(section("power", l.powerSection));
    sections.push_back(section("keyboard display", l.keyboardDisplay));
    return sections;
}

// The keyboard display's height as a share of the window's.
double keyboardShare(int width, int height)
{
    const PanelView v = panelViewFor(width, height);
    const PanelLayout l = computePanelLayout(v.layoutWidth, v.layoutHeight);
    // The display's height is in layout pixels, and the scale turns it into window pixels before
    // the division. At 1600 x 850 the scale is 1 and the share is 87 / 850, about 0.102.
    return l.keyboardDisplay.getHeight() * static_cast<double>(v.scale) / height;
}
} // namespace

TEST(PanelLayout, EveryWindowSizeShowsTheWholePanelInProportion)
{
    const juce::Font captionFont(12.0f, juce::Font::bold);
    const double leastShare = keyboardShare(1600, 850), mostShare = keyboardShare(1920, 1080);
    const juce::Point<int> sizes[] = {{900, 500},   {1024, 600},  {1280, 680},  {1280, 1024}, {1366, 728},
                                      {1600, 850},  {1600, 1200}, {1920, 1080}, {2560, 1440}, {3000, 1800},
                                      {3440, 1440}, {3840, 2141}, {3840, 2160}};
    for (const auto size : sizes)
    {
        const int W = size.x, H = size.y;
        const juce::String at = juce::String(W) + " x " + juce::String(H) + ": ";
        const PanelView v = panelViewFor(W, H);

        // Laid out at a size the formulas serve, scaled to fill the window one
        // way at least, and centred.
        EXPECT_GE(v.layoutWidth, servedMinWidth) << at;
        EXPECT_LE(v.layoutWidth, servedMaxWidth) << at;
        EXPECT_GE(v.layoutHeight, servedMinHeight) << at;
        EXPECT_LE(v.layoutHeight, servedMaxHeight) << at;
        // From here on two coordinate systems meet: the window's pixels, and the layout's pixels
        // in which sections and controls are given. This is the whole layout as it appears in the
        // window.
        const Rect shown = v.toWindow(Rect(0, 0, v.layoutWidth, v.layoutHeight));
        EXPECT_TRUE(Rect(0, 0, W, H).contains(shown)) << at << shown.toString();
        // One side must fill the window; the 1 px allowance covers rounding the scaled size to
        // whole pixels.
        EXPECT_TRUE(shown.getWidth() >= W - 1 || shown.getHeight() >= H - 1) << at << shown.toString();
        // Compares the left margin with the right one. An odd remainder cannot be halved, so 5
        // spare pixels may split into 2 and 3.
        EXPECT_LE(std::abs(shown.getX() - (W - shown.getRight())), 1) << at;
        EXPECT_LE(std::abs(shown.getY() - (H - shown.getBottom())), 1) << at;

        const PanelLayout l = computePanelLayout(v.layoutWidth, v.layoutHeight);
        // At 900 x 500 a direct layout would give the bottom strip no height and the checks below
        // would fail. They rely on the view choosing a larger layout and scaling it down.
        const std::vector<Section> sections = sectionsOf(l);
        for (size_t i = 0; i < sections.size(); ++i)
        {
            const Section& s = sections[i];
            const juce::String in = at + s.name + ": ";
            // Every section has its picture, on the panel area, clear of the others.
            EXPECT_FALSE(s.rect.isEmpty()) << in << s.rect.toString();
            EXPECT_TRUE(l.area.contains(s.rect)) << in << s.rect.toString();
            // Starting at i + 1 tests each pair once and never a section against itself.
            for (size_t j = i + 1; j < sections.size(); ++j)
                EXPECT_FALSE(s.rect.intersects(sections[j].rect)) << in << sections[j].name;

            // Its caption shows whole, over its own picture.
            if (s.caption.isNotEmpty())
            {
                const Rect box = sectionCaptionRect(s.rect, s.captionShift);
                const float half = captionFont.getStringWidthFloat(s.caption) / 2.0f;
                // Computed in floats because getCentreX() would drop the half pixel of an odd
                // width, and the limits below are compared with fractional text widths.
                const float centre =
                    static_cast<float>(box.getX()) + static_cast<float>(box.getWidth()) / 2.0f;
                EXPECT_LE(2.0f * half, static_cast<float>(box.getWidth())) << in << s.caption;
                EXPECT_GE(centre - half, static_cast<float>(s.rect.getX())) << in << s.caption;
                EXPECT_LE(centre + half, static_cast<float>(s.rect.getRight())) << in << s.caption;
                EXPECT_LE(box.getBottom(), s.rect.getBottom()) << in << s.caption;
            }

            for (size_t a = 0; a < s.controls.size(); ++a)
            {
                const Control& c = s.controls[a];
                // On its picture, clear of every other control...
                EXPECT_TRUE(s.rect.contains(c.drawn)) << in << c.name << " " << c.drawn.toString();
                for (size_t b = a + 1; b < s.controls.size(); ++b)
                    EXPECT_FALSE(c.drawn.intersects(s.controls[b].drawn))
                        << in << c.name << " " << c.drawn.toString() << " and " << s.controls[b].name << " "
                        << s.controls[b].drawn.toString();
                // ...and the window pixel over its centre reaches it before any other.
                const juce::Point<int> p = v.toPanel(v.toWindow(c.centre));
                // The point has gone to the window and back. When the panel is scaled down,
                // several panel pixels share one window pixel, so it may differ from the centre by
                // a little and must still hit the control.
                EXPECT_TRUE(c.takes(p)) << in << c.name << " at " << p.toString();
                for (size_t b = 0; b < s.controls.size(); ++b)
                {
                    const Control& other = s.controls[b];
                    // Controls with a later turn are ignored, since this one takes the click
                    // before they are asked. Equal turns count as rivals, because the enum gives
                    // no order between two lamps or two thumbs.
                    if (b != a && other.turn <= c.turn)
                    {
                        EXPECT_FALSE(other.takes(p)) << in << c.name << " reaches " << other.name;
                    }
                }
            }
        }

        // The keyboard display's share of the height stays within what the
        // served sizes give it.
        const double share = keyboardShare(W, H);
        // The limits are the shares at 1600 x 850 and 1920 x 1080, the two sizes laid out
        // unscaled; 1e-3 allows for rounding in the other layouts.
        EXPECT_GE(share, leastShare - 1e-3) << at;
        EXPECT_LE(share, mostShare + 1e-3) << at;
    }
    // The sizes the formulas serve are laid out as they are.
    for (const auto size : {juce::Point<int>(1600, 850), juce::Point<int>(1920, 1080)})
        EXPECT_TRUE(panelViewFor(size.x, size.y).isIdentity());
}

// Each lamp is drawn on its hole: where the section's picture, stretched to
// the section, puts the hole it has at the picture's own size.
TEST(PanelLayout, LampsSitOnTheirHolesAtEveryColumnWidth)
{
    for (int width : {1600, 1700, 1920})
    {
        const PanelLayout l = computePanelLayout(width, 850);
        const Rect s = l.vcoSections[0];
        // Only the width is stretched here, since the window height stays 850 while the columns
        // grow from 137 to 147 and 169 px.
        const float stretch = static_cast<float>(s.getWidth()) / static_cast<float>(standardVcoPicture.w);
        const VcoGeometry here = vcoGeometry(s, false, 0, 0, 0);
        const VcoGeometry there =
            vcoGeometry({0, 0, standardVcoPicture.w, standardVcoPicture.h}, false, 0, 0, 0);
        for (int k = 0; k < 4; ++k)
        {
            // The second geometry is laid out at the origin in the picture's own size, so its lamp
            // centre is the hole's offset within the picture. Stretching that offset and adding
            // the section's left edge gives the hole on the panel.
            const float hole = static_cast<float>(s.getX()) +
                               static_cast<float>(there.footageLamps[k].getCentreX()) * stretch;
            // The hole falls on a fraction of a pixel but the face on a whole one, so half a pixel
            // is the closest that rounding can promise.
            EXPECT_LE(std::abs(static_cast<float>(here.footageFaces[k].getCentreX()) - hole), 0.5f) << width;
            EXPECT_EQ(here.footageFaces[k].getCentreY(), here.footageLamps[k].getCentreY()) << width;
            EXPECT_EQ(here.footageFaces[k].getWidth(), lampSize);
        }
    }
}
