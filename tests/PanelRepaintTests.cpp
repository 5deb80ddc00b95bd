// Painting again only what changed: the areas two surveys of the panel give,
// painted over the last picture, must leave exactly the picture a whole
// repaint gives; and nothing is painted when nothing changed.
#include "app/MainComponent.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace talvane;
using namespace talvane::panel;

namespace
{

// A translucent fill cut by the clip's edge may blend a unit differently
// there: what a partial repaint leaves stale differs by far more.
bool sameColour(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
           std::abs(a.getBlue() - b.getBlue()) <= 2;
}

class Repaints : public ::testing::TestWithParam<juce::Point<int>>
{
protected:
    Instrument instrument{juce::File()};
    FrontPanel panel{instrument};
    int width = GetParam().x, height = GetParam().y;
    juce::Image shown{juce::Image::RGB, width, height, true};
    std::vector<PanelMark> before, after;
    int step = 0;

    void SetUp() override
    {
        paintInto(shown, {});
        panel.survey(width, height, before);
    }

    // A paint of the whole window, or of the given areas only.
    void paintInto(juce::Image& image, const std::vector<Rect>& areas)
    {
        juce::Graphics g(image);
        if (!areas.empty())
        {
            juce::RectangleList<int> region;
            for (const Rect& area : areas)
                region.add(area);
            g.reduceClipRegion(region);
        }
        panel.paint(g, width, height);
    }

    // Paints what changed since the last call over `shown`, and checks it against a whole repaint.
    std::vector<Rect> repaintChanges()
    {
        panel.survey(width, height, after);
        const std::vector<Rect> areas = changedAreas(before, after, {0, 0, width, height});
        std::swap(before, after);
        if (!areas.empty())
            paintInto(shown, areas);
        juce::Image whole(juce::Image::RGB, width, height, true);
        paintInto(whole, {});
        int differing = 0;
        Rect stale;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!sameColour(shown.getPixelAt(x, y), whole.getPixelAt(x, y)))
                {
                    ++differing;
                    stale = stale.isEmpty() ? Rect(x, y, 1, 1) : stale.getUnion({x, y, 1, 1});
                }
        ++step;
        EXPECT_EQ(differing, 0) << "pixels a partial repaint left stale in " << stale.toString()
                                << " at step " << step;
        shown = whole;
        return areas;
    }
};

TEST_P(Repaints, OnlyTheChangedElementsArePaintedAndNothingIsLeftStale)
{
    EXPECT_TRUE(repaintChanges().empty()) << "nothing changed";

    // A held key: its own keys of the display, nothing beyond the display.
    instrument.setKeyState(60, 1);
    instrument.setKeyState(61, 1);
    const std::vector<Rect> keys = repaintChanges();
    ASSERT_FALSE(keys.empty());
    const Rect display = panel.view.toWindow(panel.layout.keyboardDisplay).expanded(3);
    for (const Rect& area : keys)
        EXPECT_TRUE(display.contains(area)) << area.toString();
    instrument.setKeyState(60, 0);
    instrument.setKeyState(61, 0);
    EXPECT_FALSE(repaintChanges().empty());

    // A waveform lamp: the old and the new lamp.
    storeRelaxed(instrument.oscillators[0].waveform,
                 (loadRelaxed(instrument.oscillators[0].waveform) + 1) % 4);
    const std::vector<Rect> lamps = repaintChanges();
    EXPECT_EQ(lamps.size(), 4u); // each lamp's area before and after

    // A drag: the thumb where it was and is, and the readout beside it.
    const Rect thumb = panel.view.toWindow(toRect(instrument.ampKnobs[2].volume.bounds));
    ASSERT_FALSE(thumb.isEmpty());
    panel.mouseDown(thumb.getCentre(), false);
    repaintChanges();
    panel.mouseDrag(thumb.getCentre() + juce::Point<int>(0, -30), {0, -30});
    const std::vector<Rect> dragged = repaintChanges();
    EXPECT_GE(dragged.size(), 4u);
    panel.mouseUp();
    EXPECT_FALSE(repaintChanges().empty()) << "the readout goes";

    // The memory panel's buttons blink while it is open.
    panel.memoryPanel.open = true;
    paintInto(shown, {});
    panel.survey(width, height, before);
    instrument.slotBlink[3] = 5;
    EXPECT_EQ(repaintChanges().size(), 2u); // the button's area before and after
    instrument.slotBlink[3] = 0;
    EXPECT_EQ(repaintChanges().size(), 2u);
    EXPECT_TRUE(repaintChanges().empty());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Repaints,
                         ::testing::Values(juce::Point<int>(1600, 850), juce::Point<int>(1366, 728)));

TEST(RepaintAreas, AnElementThatChangedGivesItsOldAndNewAreaAndAnotherListTheWholeWindow)
{
    const Rect whole(0, 0, 100, 100);
    const std::vector<PanelMark> before{{{0, 0, 10, 10}, 1}, {{20, 20, 10, 10}, 0}};
    EXPECT_TRUE(changedAreas(before, before, whole).empty());
    const std::vector<PanelMark> moved{{{0, 0, 10, 10}, 1}, {{20, 30, 10, 10}, 0}};
    EXPECT_EQ(changedAreas(before, moved, whole), (std::vector<Rect>{{20, 20, 10, 10}, {20, 30, 10, 10}}));
    const std::vector<PanelMark> lit{{{0, 0, 10, 10}, 2}, {{20, 20, 10, 10}, 0}};
    EXPECT_EQ(changedAreas(before, lit, whole), (std::vector<Rect>{{0, 0, 10, 10}, {0, 0, 10, 10}}));
    EXPECT_EQ(changedAreas(before, {}, whole), std::vector<Rect>{whole});
}

TEST(DisplayKeys, EachKeyAreaLiesInTheDisplayAndCoversItsKey)
{
    const Rect display(100, 700, 1400, 90);
    const float z = 1400.0f / displayWhiteKeys;
    for (int j = 0; j < displayWhiteKeys; ++j)
    {
        const Rect area = displayKeyArea(display, whiteKeyNumber(j));
        EXPECT_LE(area.getX(), 100 + static_cast<int>(static_cast<float>(j) * z) - 1);
        EXPECT_GE(area.getRight(), 100 + static_cast<int>(static_cast<float>(j + 1) * z) + 1);
        EXPECT_TRUE(display.expanded(2).contains(area));
    }
    for (const BlackKey& black : displayBlackKeys())
        EXPECT_TRUE(display.expanded(2).contains(displayKeyArea(display, black.key)));
    EXPECT_TRUE(displayKeyArea(display, 20).isEmpty());
}

// The 16 ms timer asks for nothing while nothing changed, and for the key's
// area when a key goes down on another thread.
TEST(RepaintTimer, AsksForNothingWhenNothingChanged)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::TemporaryFile settings;
    {
        MainComponent component(MainComponent::Options{settings.getFile(), false});
        component.timerCallback();
        component.timerCallback();
        const int repaints = component.panelRepaintCount();
        for (int tick = 0; tick < 10; ++tick)
            component.timerCallback();
        EXPECT_EQ(component.panelRepaintCount(), repaints);

        component.setKeyState(64, 1);
        component.timerCallback();
        EXPECT_EQ(component.panelRepaintCount(), repaints + 1);
        ASSERT_FALSE(component.lastChangedAreas().empty());
        for (const auto& area : component.lastChangedAreas())
            EXPECT_LT(area.getWidth(), 100) << area.toString();
    }
    settings.getFile().deleteRecursively();
}

// Once the background is made, only the small pictures stay decoded; a new
// size decodes the large ones again for its background.
TEST(PanelPictures, TheLargePicturesGoOnceTheBackgroundIsMade)
{
    Instrument instrument{juce::File()};
    FrontPanel panel{instrument};
    for (const juce::Point<int> size : {juce::Point<int>(1600, 850), juce::Point<int>(1920, 1080)})
    {
        juce::Image window(juce::Image::RGB, size.x, size.y, true);
        {
            juce::Graphics g(window);
            panel.paint(g, size.x, size.y);
        }
        EXPECT_LE(panel.images.decodedCount(), panelImageCount - static_cast<int>(PanelImage::power) - 1);
        // The VCO section's picture is in the background: its lettering is not the panel's grey.
        const Rect vco = panel.layout.vcoSections[0];
        EXPECT_NE(window.getPixelAt(vco.getCentreX(), vco.getY() + 10), juce::Colour(0xff373737));
    }
}

// Closing the credits frees the decoded recording and the pictures.
TEST(CreditsMemory, ClosingFreesTheRecordingAndThePictures)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    CreditsOverlay overlay;
    overlay.setBounds(0, 0, 900, 650);
    overlay.prepareDemo(512, 48000.0);
    overlay.showCredits();
    overlay.loadPictures(true);
    EXPECT_TRUE(overlay.picture.isValid());
    EXPECT_TRUE(overlay.logo.isValid());
    overlay.finishCredits();
    EXPECT_FALSE(overlay.picture.isValid());
    EXPECT_FALSE(overlay.logo.isValid());
    EXPECT_FALSE(overlay.demoHoldsDecodedRecording());
    // And the next CREDITS has them again.
    overlay.showCredits();
    overlay.loadPictures(true);
    EXPECT_TRUE(overlay.picture.isValid());
    EXPECT_TRUE(overlay.demoHoldsDecodedRecording());
    overlay.finishCredits();
}

} // namespace
