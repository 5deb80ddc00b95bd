// The credits overlay: its text and layout, its state machine (opening, the
// scroll, the end of the demo, the switch-off fade, the keys and clicks that
// close it) and the audio callback that plays the demo instead of the
// instrument while the instrument's clocks stand still.
#include "EngineFixture.h"
#include "app/CreditsOverlay.h"

#include <set>

namespace talvane::testing
{
namespace
{
// A WAV recording of a constant level, encoded in memory.
juce::MemoryBlock constantWav(double rate, int numSamples, float level)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope ends the writer's life before the block is returned. A WAV writer
        // completes its header on destruction and the memory stream trims the block to the bytes
        // written, so returning earlier could hand back an incomplete recording.
        juce::WavAudioFormat wav;
        // The writer takes ownership of the stream and deletes it; the block itself stays with
        // this function. The format is stereo at 16 bits.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), rate, 2, 16, {}, 0));
        juce::AudioBuffer<float> samples(2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(samples.getWritePointer(c), level, numSamples);
        writer->writeFromAudioSampleBuffer(samples, 0, numSamples);
    }
    return bytes;
}

// Answers every resource name with an empty result, so an overlay built on it reports no demo and
// closes by its scroll alone.
CreditsOverlay::ResourceLookup noResources()
{
    return [](const char*) { return ResourceBytes{}; };
}

// The lookup keeps a reference to the block and returns a pointer into it without copying. The
// block must outlive every use of the lookup, which is why the tests declare it before the
// overlay.
CreditsOverlay::ResourceLookup demoOnly(const juce::MemoryBlock& demo)
{
    return [&demo](const char* name)
    {
        // Wrapping the name in a String compares the text; comparing the two char pointers would
        // only compare addresses.
        if (juce::String(name) == "Credit_mp3")
            return ResourceBytes{demo.getData(), static_cast<int>(demo.getSize())};
        return ResourceBytes{};
    };
}

// Builds a single click that was not dragged, with the press and the current position at the same
// point. Only the modifier keys vary, and they decide between a left and a right click.
juce::MouseEvent clickOn(juce::Component& component, juce::ModifierKeys buttons)
{
    const juce::Point<float> at(100.0f, 100.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, buttons, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), at,
                            juce::Time::getCurrentTime(), 1, false);
}

// Drives the timer by hand, so no message loop or real time is needed. The count includes the tick
// that makes the overlay inactive; an overlay that never finishes returns the limit, which then
// fails the caller's comparison instead of hanging the test.
int ticksUntilFinished(CreditsOverlay& overlay, int limit)
{
    int ticks = 0;
    while (overlay.isActive() && ticks < limit)
    {
        overlay.timerCallback();
        ++ticks;
    }
    return ticks;
}
} // namespace

// ---- Text and layout ----------------------------------------------------------------------

TEST(CreditsText, FiftyOneLinesWithTheEmptyLinesInPlace)
{
    const juce::StringArray lines = juce::StringArray::fromLines(creditsText());
    ASSERT_EQ(lines.size(), numCreditsLines);
    EXPECT_EQ(lines[0], "TALVANE 1");
    const std::set<int> empty{1, 3, 7, 10, 16, 22, 26, 28, 35, 38, 40, 49, 50};
    for (int i = 0; i < lines.size(); ++i)
    {
        // Checks both directions: a listed line must be empty and an unlisted line must have text,
        // so a shifted line shows up even when the total is still right.
        EXPECT_EQ(lines[i].isEmpty(), empty.count(i) == 1) << "line " << i;
        if (i > 0)
        {
            EXPECT_NE(lines[i], "TALVANE 1") << "only line 0 is the title";
        }
    }
    EXPECT_TRUE(lines[9].endsWith(".")) << "the authors' line ends with a full stop";
}

TEST(CreditsLayout, LinesShrinkAsTheyRiseAndEmptyLinesLeaveMoreRoom)
{
    struct Case
    {
        float y; // top of the line in a 900 x 650 overlay
        juce::Rectangle<int> box;
        // Derived from a base height of 25: 25 x 1.08 = 27, 25 x 0.63 = 15.75 and 25 x 0.48 = 12.
        // The box is 8 higher than the font, rounded: 35, 24 and 20.
        float fontHeight;
    };
    // At the bottom edge the scale is 1.08 (height 27, width 0.82 W); at the top
    // 0.63; far above it is held at 0.48 (height 12, width 0.38 W).
    for (const Case c : {Case{650.0f, {81, 650, 738, 35}, 27.0f}, Case{0.0f, {218, 0, 465, 24}, 15.75f},
                         Case{-1000.0f, {273, -1000, 354, 20}, 12.0f}})
    {
        // The first line sits 70 below the scroll position, so 70 is taken off to put its top
        // exactly at y. For y = 650 the scroll passed is 580.
        const auto rows = layoutCreditsText("line", 900, 650, c.y - 70.0f);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].box, c.box) << "y " << c.y;
        EXPECT_FLOAT_EQ(rows[0].fontHeight, c.fontHeight) << "y " << c.y;
        // This line is the first of its text and still no title, so the position alone does not
        // make one.
        EXPECT_FALSE(rows[0].title);
    }

    const auto rows = layoutCreditsText(creditsText(), 900, 650, 500.0f);
    ASSERT_EQ(rows.size(), static_cast<size_t>(numCreditsLines));
    EXPECT_TRUE(rows[0].title);
    EXPECT_EQ(rows[0].box.getY(), 570);
    for (size_t i = 1; i < rows.size(); ++i)
    {
        // The gap depends on the row above, not on the row being placed: 14 after an empty row, 8
        // after one with text. The check allows 1 pixel because font heights are fractional while
        // boxes have whole coordinates.
        const float gap = rows[i - 1].text.isEmpty() ? 14.0f : 8.0f;
        EXPECT_NEAR(rows[i].box.getY() - rows[i - 1].box.getY(), rows[i - 1].fontHeight + gap, 1.0) << i;
        EXPECT_FALSE(rows[i].title) << i;
    }
}

TEST(CreditsLayout, OverlayBoundsAreTheCentredRectangleInsideTheMargin)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> bounds;
    };
    // The size is the window less 18 on each side, at most 900 x 650. At 1000 x 700 the room is
    // 964 x 664, so both limits apply and centring gives 50 and 25. At 900 x 650 the margin wins:
    // 864 x 614. At 30 x 30 nothing is left.
    for (const Case c : {Case{1600, 850, {350, 100, 900, 650}}, Case{900, 650, {18, 18, 864, 614}},
                         Case{1000, 700, {50, 25, 900, 650}}, Case{30, 30, {}}})
    {
        const auto bounds = creditsOverlayBounds(c.width, c.height);
        // Empty rectangles may differ in position or size, so two of them count as equal whatever
        // their coordinates are.
        EXPECT_TRUE(bounds == c.bounds || (bounds.isEmpty() && c.bounds.isEmpty()))
            << c.width << " x " << c.height << ": " << bounds.toString();
    }
}

TEST(CreditsLayout, ColourAlphaIsClampedAndRounded)
{
    // 0.55 x 255 = 140.25, which gives 140. The next two values lie outside 0 to 1 and must stop
    // at the ends, not wrap around in the 8-bit alpha.
    EXPECT_EQ(creditsAlpha(juce::Colours::white, 0.55f).getAlpha(), 140);
    EXPECT_EQ(creditsAlpha(juce::Colours::white, -0.2f).getAlpha(), 0);
    EXPECT_EQ(creditsAlpha(juce::Colours::white, 1.4f).getAlpha(), 255);
    // Putting full alpha back shows that red, green and blue came through unchanged.
    EXPECT_EQ(creditsAlpha(juce::Colour(0xffe6aa37), 0.5f).withAlpha(static_cast<juce::uint8>(255)).getARGB(),
              0xffe6aa37u);
}

// ---- State machine ------------------------------------------------------------------------

TEST(CreditsOverlayState, WithoutARecordingItClosesAfter1200PixelsAndFadesIn29Ticks)
{
    CreditsOverlay overlay(noResources());
    overlay.setSize(900, 650);
    int closed = 0;
    overlay.onClose = [&closed] { ++closed; };
    EXPECT_FALSE(overlay.hasDemo());
    EXPECT_FALSE(overlay.isActive());
    EXPECT_FALSE(overlay.isVisible());

    overlay.showCredits();
    EXPECT_TRUE(overlay.isActive());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(overlay.isClosing());
    EXPECT_FLOAT_EQ(overlay.getScroll(), 1350.0f);
    overlay.timerCallback();
    // One tick moves the text up by 0.45 pixels.
    EXPECT_FLOAT_EQ(overlay.getScroll(), 1349.55f);

    int ticks = 1;
    float before = overlay.getScroll();
    while (!overlay.isClosing() && ticks < 10000)
    {
        // Holds the scroll from before the latest tick, so that after the loop the two values
        // enclose the threshold: the close starts on the first tick that passes -1200, not earlier
        // or later.
        before = overlay.getScroll();
        overlay.timerCallback();
        ++ticks;
    }
    EXPECT_GE(before, -1200.0f);
    EXPECT_LT(overlay.getScroll(), -1200.0f);
    // The way from 1350 to -1200 is 2550 pixels, and 2550 / 0.45 = 5666.7, hence 5667 ticks. The
    // tolerance takes up the rounding that builds up over thousands of float subtractions.
    EXPECT_NEAR(ticks, 5667, 2); // about 91 s of 16 ms ticks
    EXPECT_TRUE(overlay.isActive());
    // The start of the close does not call onClose; the callback comes once, when the fade is over
    // and the overlay is hidden.
    EXPECT_EQ(closed, 0);

    // The fade grows by 0.035 a tick, and 1 / 0.035 = 28.6, so the 29th tick completes it.
    EXPECT_EQ(ticksUntilFinished(overlay, 100), 29);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.isClosing());
    EXPECT_EQ(closed, 1);
}

// A plugin has the recording but never plays it (no device rate is given):
// the text's end closes the credits, as without a recording.
TEST(CreditsOverlayState, ARecordingThatNeverPlaysLeavesTheCloseToTheText)
{
    const juce::MemoryBlock demo = constantWav(44100.0, 22050, 0.5f);
    CreditsOverlay overlay(demoOnly(demo));
    ASSERT_TRUE(overlay.hasDemo());
    overlay.setSize(900, 650);
    overlay.showCredits();
    int ticks = 0;
    while (!overlay.isClosing() && ticks < 10000)
    {
        overlay.timerCallback();
        ++ticks;
    }
    // The recording lasts only half a second, so reaching the full scroll count shows that its
    // length plays no part while it is not playing.
    EXPECT_NEAR(ticks, 5667, 2);
    EXPECT_EQ(ticksUntilFinished(overlay, 100), 29);
    EXPECT_FALSE(overlay.isVisible());
}

TEST(CreditsOverlayState, TheRecordingsEndStartsTheCloseWithin50Ms)
{
    const double rate = 44100.0;
    const juce::MemoryBlock demo = constantWav(rate, 22050, 0.5f); // 0.5 s
    CreditsOverlay overlay(demoOnly(demo));
    ASSERT_TRUE(overlay.hasDemo());
    overlay.setSize(900, 650);
    // The device rate has to be known before the credits are shown; the demo then plays as soon as
    // they open.
    overlay.prepareDemo(441, rate);
    overlay.showCredits();
    EXPECT_TRUE(overlay.demoPlaying());
    EXPECT_DOUBLE_EQ(overlay.demoLength(), 0.5);

    juce::AudioBuffer<float> buffer(2, 441); // 10 ms blocks, one per tick
    double positionAtClose = -1.0, previous = 0.0;
    for (int block = 0; block < 100 && !overlay.isClosing(); ++block)
    {
        buffer.clear();
        overlay.renderDemo(juce::AudioSourceChannelInfo(&buffer, 0, 441));
        if (block == 5)
        {
            EXPECT_NEAR(buffer.getSample(1, 200), 0.375f, 1e-3) << "gain 0.75";
        }
        // The old position must be saved before it is overwritten. After the loop the pair holds
        // the positions at the last two ticks, and the 0.45 s mark (0.5 s less 50 ms) has to lie
        // between them.
        previous = positionAtClose;
        positionAtClose = overlay.demoPosition();
        overlay.timerCallback();
    }
    ASSERT_TRUE(overlay.isClosing());
    EXPECT_GE(positionAtClose, 0.45);
    EXPECT_LT(previous, 0.45);
    EXPECT_FALSE(overlay.demoPlaying()) << "the demo stops as the fade starts";

    // No more blocks are rendered here: the fade runs on timer ticks alone.
    EXPECT_EQ(ticksUntilFinished(overlay, 100), 29);
    EXPECT_DOUBLE_EQ(overlay.demoPosition(), 0.0) << "rewound for the next time";

    // Shown again, it plays from the start.
    overlay.showCredits();
    EXPECT_TRUE(overlay.demoPlaying());
    EXPECT_DOUBLE_EQ(overlay.demoPosition(), 0.0);
    overlay.finishCredits();
}

// A recording longer than what is decoded at the start: the rest comes from the
// decoder thread, and every frame plays once, in order, at the device's rate.
TEST(CreditsOverlayState, ALongRecordingPlaysWholeAtTheDevicesRate)
{
    const double recordingRate = 44100.0;
    const int frames = 4 * 44100;
    juce::MemoryBlock bytes;
    juce::AudioBuffer<float> samples(2, frames);
    for (int i = 0; i < frames; ++i)
    {
        // A saw from -0.5 to just under 0.5 that repeats every 1000 frames, 44.1 times a second.
        // Neighbouring frames differ by 0.001, so a lost or repeated frame is visible.
        samples.setSample(0, i, static_cast<float>(i % 1000) / 1000.0f - 0.5f);
        // The right channel is the left one negated, so swapped or mixed channels would show.
        samples.setSample(1, i, -samples.getSample(0, i));
    }
    {
        juce::WavAudioFormat wav;
        // At 24 bits the rounding of the file stays far below the 1e-4 tolerance used further
        // down.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), recordingRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(samples, 0, frames);
    }

    struct Case
    {
        double deviceRate;
    };
    for (const Case c : {Case{44100.0}, Case{48000.0}})
    {
        CreditsOverlay overlay(demoOnly(bytes));
        overlay.setSize(900, 650);
        overlay.prepareDemo(512, c.deviceRate);
        overlay.showCredits();
        // The loop below renders much faster than real time and could overtake the decoder thread,
        // so decoding has to be finished first.
        overlay.waitUntilDemoDecoded();
        EXPECT_DOUBLE_EQ(overlay.demoLength(), 4.0);

        juce::AudioBuffer<float> block(2, 512);
        std::vector<float> left, right;
        // Four seconds are 192000 frames at 48 kHz. The limit of 300000 is therefore reached only
        // if the close never comes, and the assertion after the loop then fails.
        while (overlay.isActive() && !overlay.isClosing() && left.size() < 300000)
        {
            block.clear();
            overlay.renderDemo(juce::AudioSourceChannelInfo(&block, 0, 512));
            left.insert(left.end(), block.getReadPointer(0), block.getReadPointer(0) + 512);
            right.insert(right.end(), block.getReadPointer(1), block.getReadPointer(1) + 512);
            overlay.timerCallback();
        }
        ASSERT_TRUE(overlay.isClosing()) << c.deviceRate;
        // The close comes within 50 ms of the end, at the device's rate.
        EXPECT_NEAR(static_cast<double>(left.size()) / c.deviceRate, 4.0 - 0.05, 0.05 + 512 / c.deviceRate);
        if (c.deviceRate == recordingRate)
        {
            // Unresampled: every frame once, in order (the interpolator's few frames of delay aside).
            int offset = -1;
            // Looks for the delay by matching frame 100, which is -0.4 in the recording and -0.3
            // after the gain of 0.75. Neighbouring output frames differ by 0.00075, more than the
            // tolerance, so only the true delay can match.
            for (int d = 0; d < 8 && offset < 0; ++d)
                if (std::abs(left[100 + d] - 0.75f * samples.getSample(0, 100)) < 1e-4f)
                    offset = d;
            ASSERT_GE(offset, 0);
            float worst = 0.0f;
            for (size_t i = 100; i + offset < left.size(); ++i)
            {
                // One fixed offset is used for the whole run, so a single dropped or doubled frame
                // would put everything after it out of step and raise the worst error.
                worst = std::max(worst, std::abs(left[i + offset] - 0.75f * samples.getSample(0, int(i))));
                worst = std::max(worst, std::abs(right[i + offset] - 0.75f * samples.getSample(1, int(i))));
            }
            EXPECT_LT(worst, 1e-4f);
        }
        else
        {
            // Resampled: the saw's 44.1 teeth per second at 48 kHz, none lost or doubled.
            int teeth = 0;
            // A tooth counts when the signal falls below -0.2 after having been above 0.2. With
            // the gain the saw reaches about 0.375 either way, so both levels are crossed, and the
            // gap between them keeps resampling ripple from counting a tooth twice.
            bool high = false;
            for (const float x : left)
            {
                if (x > 0.2f)
                    high = true;
                else if (x < -0.2f && high)
                {
                    high = false;
                    ++teeth;
                }
            }
            // Four seconds would hold 4 x 44.1 = 176.4 teeth. The tolerance covers the unfinished
            // teeth at the two ends.
            EXPECT_NEAR(teeth, static_cast<double>(left.size()) / c.deviceRate * 44.1, 2.0);
        }
        overlay.finishCredits();
    }
}

TEST(CreditsOverlayState, EscapeReturnAndRightClickStartTheFadeOnce)
{
    CreditsOverlay overlay(noResources());
    overlay.setSize(900, 650);
    struct Case
    {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"escape", [&] { EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); }},
        {"return", [&] { EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey))); }},
        {"right click",
         [&] { overlay.mouseDown(clickOn(overlay, juce::ModifierKeys::rightButtonModifier)); }},
    };
    // The cases share one overlay, so each one also shows that the credits can be opened again
    // after a completed fade.
    for (const Case& c : cases)
    {
        overlay.showCredits();
        overlay.timerCallback();
        // Other keys and left clicks are consumed and do nothing.
        EXPECT_TRUE(overlay.keyPressed(juce::KeyPress('a')));
        overlay.mouseDown(clickOn(overlay, juce::ModifierKeys::leftButtonModifier));
        EXPECT_FALSE(overlay.isClosing()) << c.name;

        c.close();
        EXPECT_TRUE(overlay.isClosing()) << c.name;
        EXPECT_FLOAT_EQ(overlay.getFade(), 0.0f);
        for (int i = 0; i < 5; ++i)
            overlay.timerCallback();
        // Five ticks of 0.035 each.
        EXPECT_NEAR(overlay.getFade(), 0.175f, 1e-5);
        c.close(); // again during the fade: the fade goes on
        EXPECT_NEAR(overlay.getFade(), 0.175f, 1e-5) << c.name;
        // 29 ticks for a whole fade less the 5 already done. A second request that restarted the
        // fade would need 29 again.
        EXPECT_EQ(ticksUntilFinished(overlay, 100), 24) << c.name;
        EXPECT_FALSE(overlay.isVisible());
    }
}

TEST(CreditsOverlayState, ResizingWhileActiveRestartsTheScrollFromBelow)
{
    CreditsOverlay overlay(noResources());
    overlay.setSize(900, 650);
    overlay.showCredits();
    overlay.setSize(800, 500);
    // The new start is 80 below the new height of 500. With the offset of 70 the first line begins
    // at 650, out of sight under the bottom edge.
    EXPECT_FLOAT_EQ(overlay.getScroll(), 580.0f);
    overlay.finishCredits();
    overlay.setSize(900, 650);
    EXPECT_FLOAT_EQ(overlay.getScroll(), 580.0f) << "hidden: the scroll stays";
}

TEST(CreditsOverlayState, PaintsInEveryPhase)
{
    CreditsOverlay overlay(noResources());
    overlay.setSize(900, 650);
    juce::Image image(juce::Image::ARGB, 900, 650, true);
    overlay.showCredits();
    for (int phase = 0; phase < 3; ++phase)
    {
        juce::Graphics g(image);
        overlay.paint(g);
        // The image starts transparent, so opaque black here has to come from the paint. Near the
        // top edge no text has arrived yet, as the scroll has barely left its start.
        EXPECT_EQ(image.getPixelAt(450, 5).getARGB(), 0xff000000u) << phase;
        overlay.timerCallback();
        // The last pass then paints the closing state before its first fade tick.
        if (phase == 1)
            overlay.beginCreditsClose();
    }
    overlay.finishCredits();
}

// ---- Inside the instrument ----------------------------------------------------------------

class CreditsInTheInstrument : public EngineFixture
{
protected:
    juce::MemoryBlock demo = constantWav(rate, 48000, 0.5f); // 1 s at the device rate

    void clickPanel(juce::Point<int> at, bool right) { instrument->frontPanel().mouseDown(at, right); }
    juce::Rectangle<int> memButton()
    {
        // The button's rectangle is read from the layout, which is filled in by painting, so a
        // paint has to come before the read.
        juce::Image image(juce::Image::RGB, 1600, 850, true);
        juce::Graphics g(image);
        instrument->paint(g); // lays the panel out
        return instrument->frontPanel().layout.memButton;
    }
};

TEST_F(CreditsInTheInstrument, TheDemoPlaysInsteadOfTheInstrumentWhoseClocksStandStill)
{
    ASSERT_TRUE(instrument->creditsOverlay().loadDemo(demo.getData(), demo.getSize()));
    instrument->prepareToPlay(blockSize, rate);
    soloChannel(1);
    press(60);
    instrument->startRhythm();
    // Lets the rhythm and the modulator run for a few blocks first, so the values kept below are
    // those of clocks in motion.
    render(blockSize * 4);
    const int32_t step = instrument->rhythmStep;
    const double countdown = instrument->stepCountdown;
    const double modulatorPhase = instrument->modPhase[0];

    instrument->showCredits();
    EXPECT_TRUE(instrument->creditsAudioActive.load());
    EXPECT_TRUE(instrument->creditsOverlay().isVisible());
    EXPECT_EQ(instrument->creditsOverlay().getBounds(), juce::Rectangle<int>(350, 100, 900, 650));
    std::vector<float> right;
    const auto left = render(blockSize * 8, &right);
    // The last sample is taken, well after the start of playback: 0.5 x 0.75 = 0.375. The held key
    // and the rhythm would disturb this value if they were still mixed in.
    EXPECT_NEAR(left.back(), 0.375f, 1e-3);
    EXPECT_EQ(left, right);
    // Exact equality is meant, for the doubles too: the clocks must not be touched at all during
    // the eight blocks.
    EXPECT_EQ(instrument->rhythmStep, step);
    EXPECT_EQ(instrument->stepCountdown, countdown);
    EXPECT_EQ(instrument->modPhase[0], modulatorPhase);

    // The close hands the output back and the clocks run on.
    instrument->creditsOverlay().finishCredits();
    EXPECT_FALSE(instrument->creditsAudioActive.load());
    render(blockSize);
    EXPECT_NE(instrument->stepCountdown, countdown);
}

TEST_F(CreditsInTheInstrument, WithoutARecordingTheInstrumentIsSilentWhileTheCreditsShow)
{
    // Loading nothing takes away any recording the overlay had.
    instrument->creditsOverlay().loadDemo(nullptr, 0);
    soloChannel(1);
    press(60);
    // Proves that the held key sounds beforehand; otherwise the silence below would mean nothing.
    EXPECT_GT(peakLevel(render(blockSize)), 0.0f);
    instrument->showCredits();
    EXPECT_EQ(peakLevel(render(blockSize * 4)), 0.0f);
    instrument->creditsOverlay().finishCredits();
}

TEST_F(CreditsInTheInstrument, PanelClicksAreIgnoredAndRightClickOrEscapeCloseAtOnce)
{
    const auto mem = memButton().getCentre();
    auto& panel = instrument->frontPanel();
    struct Case
    {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"right click",
         [&] {
             clickPanel({5, 5}, true);
         }},
        {"escape", [&] { EXPECT_TRUE(instrument->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); }},
        {"return", [&] { EXPECT_TRUE(instrument->keyPressed(juce::KeyPress(juce::KeyPress::returnKey))); }},
    };
    for (const Case& c : cases)
    {
        clickPanel({40, 40}, false); // CREDITS
        ASSERT_TRUE(instrument->creditsOverlay().isActive()) << c.name;
        // While the credits show, neither the memory button nor a second click on CREDITS may do
        // anything; the second click does not close them either.
        clickPanel(mem, false);
        clickPanel({40, 40}, false);
        EXPECT_FALSE(panel.memoryPanel.open) << c.name;
        EXPECT_TRUE(instrument->creditsOverlay().isActive());

        // These closes go through the panel and the instrument and end the credits at once, while
        // the overlay's own key and mouse handlers start the fade.
        c.close();
        EXPECT_FALSE(instrument->creditsOverlay().isActive()) << c.name << ": no fade";
        EXPECT_FALSE(instrument->creditsOverlay().isVisible());
    }
    // The same point that was ignored above now opens the memory panel, so the earlier clicks were
    // really blocked and had not just missed the button.
    clickPanel(mem, false);
    EXPECT_TRUE(panel.memoryPanel.open) << "the panel answers again";
}

} // namespace talvane::testing
