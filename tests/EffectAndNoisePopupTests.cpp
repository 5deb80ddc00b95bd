// The MASTER CHORUS, MASTER REVERB, NOISE ROUTING and KEY OCTAVE popups,
// painted into an image and clicked as a user clicks them.
#include "PanelTestSupport.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "input/MidiInputDevices.h"
#include "panel/FrontPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace talvane;
using namespace talvane::panel;

namespace
{

// The picture is painted at this one size, and positions below are written as W minus an offset
// because the top bar and its popups are laid out from the right edge. With W = 1600, an offset of
// 210 means x = 1390.
constexpr int panelWidth = 1600, panelHeight = 850;
constexpr int W = panelWidth;

// Every test gets its own instrument, MIDI connection and panel. The members are declared in the
// order they depend on each other: midi and panel are built on instrument, and panel also holds a
// plain pointer to midi. Destruction runs in reverse, so panel goes first and never outlives what
// it points to.
class Popups : public ::testing::Test
{
protected:
    Instrument instrument{juce::File()};
    MidiInputConnection midi{instrument, nullptr};
    std::unique_ptr<FrontPanel> panel = std::make_unique<FrontPanel>(instrument);
    juce::Image picture{juce::Image::RGB, panelWidth, panelHeight, true};

    void SetUp() override
    {
        // The pointer is set before the first paint, so the picture a test starts from is already
        // drawn with the MIDI connection in place.
        panel->midiInput = &midi;
        paint();
    }
    // This also runs after tests that never called prepareToPlay, and once more after the tail
    // test has released the instrument itself, so releaseResources has to bear both.
    void TearDown() override { instrument.releaseResources(); }

    void paint()
    {
        // The Graphics object lives only for this call, so its drawing is finished before a test
        // reads any pixel.
        juce::Graphics g(picture);
        panel->paint(g, picture.getWidth(), picture.getHeight());
    }
    // A whole click, press and release at one point, followed by a repaint so that pixels read
    // next show the result. The return value is the answer of mouseDown alone. A test that must
    // look at the drag state between press and release calls mouseDown and mouseUp itself.
    bool click(juce::Point<int> p)
    {
        const bool consumed = panel->mouseDown(p, false);
        panel->mouseUp();
        paint();
        return consumed;
    }
    void dragBy(juce::Point<int> p, int dx)
    {
        panel->mouseDown(p, false);
        panel->mouseDrag(p + juce::Point<int>(dx, 0), {dx, 0});
        panel->mouseUp();
        paint();
    }
    // Runs one audio block; returns the peak of its left channel.
    float block()
    {
        // The 512 samples match the block size the tests pass to prepareToPlay, which must have
        // been called first. The buffer is cleared so that only what the instrument writes is
        // measured.
        juce::AudioBuffer<float> buffer(2, 512);
        buffer.clear();
        instrument.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
        return buffer.getMagnitude(0, 0, 512);
    }
    // Reads the last painted picture. A test that writes instrument state directly has to call
    // paint() before it looks here; click() has already done so.
    juce::Colour pixel(juce::Point<int> p) const { return picture.getPixelAt(p.x, p.y); }
};

// The default tolerance of 8 suits flat fills; the frame test passes wider values for the popup's
// ground and its border.
bool near(juce::Colour a, juce::uint32 expected, int tolerance = 8)
{
    return talvane::testing::nearColour(a, expected, tolerance);
}

constexpr juce::uint32 amber = 0xffe6aa37, chorusGreen = 0xff50b496, reverbBlue = 0xff5096ff,
                       idleGrey = 0xff464646;

// The offset runs from the panel's right edge to the button's left edge. Offset 210 gives x 1390
// to 1444 and y 28 to 52, so the centre that gets clicked is (1417, 40).
Rect topBarButton(int offset)
{
    return {W - offset, 28, 54, 24};
}

// ---- Opening, closing and where clicks go -------------------------------------------------------

struct PopupCase
{
    const char* name;
    Rect button;
    Rect frame;
    juce::Point<int> emptySpot; // inside the frame, on none of its elements
    // Returning a reference lets one accessor both read and set the flag. The instrument is a
    // parameter because the table is built before any fixture exists.
    std::function<uint8_t&(Instrument&)> openFlag;
};

// The order matters, since the first test checks the stored rectangles by index. All four frames
// start at y 58 and each overlaps the other three, which is why only one may be open. Each empty
// spot lies below the popup's last element: the KEY OCTAVE squares end at y 234 and its frame at
// 248, so y 241 is between them.
const PopupCase popupCases[] = {
    {"MASTER CHORUS",
     topBarButton(210),
     {W - 416, 58, 260, 214},
     {W - 300, 256},
     [](Instrument& in) -> uint8_t& { return in.chorus.popupOpen; }},
    {"MASTER REVERB",
     topBarButton(148),
     {W - 354, 58, 260, 214},
     {W - 240, 256},
     [](Instrument& in) -> uint8_t& { return in.reverb.popupOpen; }},
    {"NOISE ROUTING",
     topBarButton(272),
     {W - 272, 58, 190, 120},
     {W - 180, 170},
     [](Instrument& in) -> uint8_t& { return in.noiseRouting.popupOpen; }},
    {"KEY OCTAVE",
     topBarButton(396),
     {W - 396, 58, 170, 190},
     {W - 320, 241},
     [](Instrument& in) -> uint8_t& { return in.keyOctaves.popupOpen; }},
};

TEST_F(Popups, EachButtonTogglesItsPopupAndOpeningClosesEveryOther)
{
    for (const PopupCase& c : popupCases)
    {
        SCOPED_TRACE(c.name);
        // Everything else open at once (a state the panel never reaches itself).
        panel->memoryPanel.open = true;
        panel->copyDialog.open = true;
        midi.popupOpen = 1;
        for (const PopupCase& other : popupCases)
            other.openFlag(instrument) = 1;
        // The loop above opened this popup as well. It has to be closed again here, or the click
        // would toggle it shut instead of opening it.
        c.openFlag(instrument) = 0;

        EXPECT_TRUE(click(c.button.getCentre()));
        EXPECT_EQ(c.openFlag(instrument), 1);
        EXPECT_FALSE(panel->memoryPanel.open);
        EXPECT_FALSE(panel->copyDialog.open);
        EXPECT_EQ(midi.popupOpen, 0);
        for (const PopupCase& other : popupCases)
        {
            // Both references point into popupCases, so comparing addresses tells whether they are
            // the same entry.
            if (&other != &c)
            {
                EXPECT_EQ(other.openFlag(instrument), 0) << other.name;
            }
        }

        // The button closes it again.
        EXPECT_TRUE(click(c.button.getCentre()));
        EXPECT_EQ(c.openFlag(instrument), 0);
    }
    // The stored rectangles are the drawn ones.
    EXPECT_EQ(toRect(instrument.keyOctaves.octButton), popupCases[3].button);
    // By now every popup has been open once and is closed again, so this also shows that the frame
    // rectangles stay stored after closing.
    EXPECT_EQ(toRect(instrument.keyOctaves.popupFrame), popupCases[3].frame);
    EXPECT_EQ(toRect(instrument.noiseRouting.noiseButton), popupCases[2].button);
    EXPECT_EQ(toRect(instrument.noiseRouting.popupFrame), popupCases[2].frame);
    EXPECT_EQ(toRect(instrument.chorus.choButton), popupCases[0].button);
    EXPECT_EQ(toRect(instrument.chorus.popupFrame), popupCases[0].frame);
    EXPECT_EQ(toRect(instrument.reverb.revButton), popupCases[1].button);
    EXPECT_EQ(toRect(instrument.reverb.popupFrame), popupCases[1].frame);
}

TEST_F(Popups, AnOpenPopupSwallowsClicksInItsFrameAndPassesOnTheRest)
{
    // A VCF cutoff thumb at the far left, outside every popup frame.
    const juce::Point<int> cutoff = toRect(instrument.filterKnobs[0].cutoff.bounds).getCentre();
    for (const PopupCase& c : popupCases)
    {
        SCOPED_TRACE(c.name);
        // If the layout changed so that a frame covered the thumb, the second half of the loop
        // would no longer test a click outside the popup, so the test stops here.
        ASSERT_FALSE(c.frame.contains(cutoff));
        EXPECT_TRUE(click(c.button.getCentre()));

        // The routing is compared with a snapshot taken just before the press, so the test doesn't
        // depend on how the routing is set at the start.
        const uint8_t routing[3] = {instrument.noiseRouting.noiseRouteNormal,
                                    instrument.noiseRouting.noiseToLeftVco4,
                                    instrument.noiseRouting.noiseToRightVco4};
        // mouseDown is called directly because the drag target must be read while the button is
        // still down; mouseUp resets it to dragNone.
        EXPECT_TRUE(panel->mouseDown(c.emptySpot, false));
        EXPECT_EQ(panel->drag.dragTarget, dragNone);
        panel->mouseUp();
        EXPECT_EQ(c.openFlag(instrument), 1);
        EXPECT_EQ(instrument.chorus.chorusOn, 0);
        EXPECT_EQ(instrument.reverb.reverbOn, 0);
        EXPECT_EQ(instrument.keyOctaves.keyOctave[0], 0);
        EXPECT_EQ(instrument.keyOctaves.keyOctave[1], 0);
        EXPECT_EQ(instrument.noiseRouting.noiseRouteNormal, routing[0]);
        EXPECT_EQ(instrument.noiseRouting.noiseToLeftVco4, routing[1]);
        EXPECT_EQ(instrument.noiseRouting.noiseToRightVco4, routing[2]);

        // Outside the frame the panel takes the click and the popup stays open.
        EXPECT_TRUE(panel->mouseDown(cutoff, false));
        // The cutoff's own drag target proves that the press reached the control beneath, not
        // merely that something consumed it.
        EXPECT_EQ(panel->drag.dragTarget, dragVcfVertical);
        panel->mouseUp();
        EXPECT_EQ(c.openFlag(instrument), 1);

        EXPECT_TRUE(click(c.button.getCentre()));
        EXPECT_EQ(c.openFlag(instrument), 0);
    }
}

TEST_F(Popups, ClosedPopupsTakeNoClicksOnTheirElements)
{
    // The ON/OFF buttons, a bar, a routing row and an octave button, all closed.
    for (const juce::Point<int> p : {juce::Point<int>(W - 402 + 37, 82), juce::Point<int>(W - 340 + 37, 82),
                                     juce::Point<int>(W - 320 + 72, 116), juce::Point<int>(W - 262 + 85, 127),
                                     juce::Point<int>(W - 354 + 6, 120)})
    {
        // The return value is ignored and dragNone is not demanded, because a control beneath the
        // closed popup may rightly take the press. What must not happen is that a slider of the
        // popup is grabbed or one of its values changes.
        panel->mouseDown(p, false);
        EXPECT_NE(panel->drag.dragTarget, dragChorusSlider);
        EXPECT_NE(panel->drag.dragTarget, dragReverbSlider);
        panel->mouseUp();
    }
    EXPECT_EQ(instrument.chorus.chorusOn, 0);
    EXPECT_EQ(instrument.reverb.reverbOn, 0);
    // The fourth point is the middle of the VCO4 L row and the fifth the top square of the left
    // octave column, hence these two values.
    EXPECT_EQ(instrument.noiseRouting.noiseToLeftVco4, 0);
    EXPECT_EQ(instrument.keyOctaves.keyOctave[0], 0);
}

// ---- NOISE ROUTING ------------------------------------------------------------------------------

TEST_F(Popups, NoiseRoutingRowsKeepNormalOnExactlyWhenNoVco4RowIs)
{
    struct Case
    {
        uint8_t before[3]; // NORMAL, VCO4 L, VCO4 R
        int row;           // 0 NORMAL, 1 NOISE VCO4 L, 2 NOISE VCO4 R
        uint8_t after[3];
    };
    // A VCO4 row toggles its own flag and NORMAL is then set only if neither is left. From {0, 1,
    // 1}, row 1 gives {0, 0, 1}; from there row 2 clears the last one and NORMAL returns, {1, 0,
    // 0}. The NORMAL row clears both VCO4 flags and does not toggle: clicked while on, it stays
    // on.
    const Case cases[] = {
        {{1, 0, 0}, 1, {0, 1, 0}}, {{0, 1, 0}, 2, {0, 1, 1}}, {{0, 1, 1}, 0, {1, 0, 0}},
        {{0, 1, 1}, 1, {0, 0, 1}}, {{0, 0, 1}, 2, {1, 0, 0}}, {{0, 1, 0}, 1, {1, 0, 0}},
        {{1, 0, 0}, 0, {1, 0, 0}}, {{1, 0, 0}, 2, {0, 0, 1}},
    };
    NoiseRoutingBlock& routing = instrument.noiseRouting;
    ASSERT_TRUE(click(topBarButton(272).getCentre()));
    const Rect rows[3] = {{W - 262, 92, 170, 20}, {W - 262, 117, 170, 20}, {W - 262, 142, 170, 20}};
    EXPECT_EQ(toRect(routing.normalRow), rows[0]);
    EXPECT_EQ(toRect(routing.leftVco4Row), rows[1]);
    EXPECT_EQ(toRect(routing.rightVco4Row), rows[2]);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << int(c.before[0]) << int(c.before[1]) << int(c.before[2]) << " row " << c.row);
        // The starting state is written directly, so a failing case does not spoil the ones after
        // it.
        routing.noiseRouteNormal = c.before[0];
        routing.noiseToLeftVco4 = c.before[1];
        routing.noiseToRightVco4 = c.before[2];
        EXPECT_TRUE(click(rows[c.row].getCentre()));
        EXPECT_EQ(routing.noiseRouteNormal, c.after[0]);
        EXPECT_EQ(routing.noiseToLeftVco4, c.after[1]);
        EXPECT_EQ(routing.noiseToRightVco4, c.after[2]);
        // A click on a row leaves the popup open, and the next case relies on that.
        EXPECT_EQ(routing.popupOpen, 1);
        // A set row is amber, the others grey.
        for (int r = 0; r < 3; ++r)
            EXPECT_TRUE(
                near(pixel({rows[r].getX() + 150, rows[r].getCentreY()}), c.after[r] ? amber : 0xff4b4b4b))
                << r;
    }
}

TEST_F(Popups, NoiseButtonShowsTheNoiseTypeNotThePopup)
{
    // Four pixels in from the button's left edge at half its height, (1332, 40).
    const juce::Point<int> spot{W - 272 + 4, 28 + 12};
    for (const int type : {1, 0, 2})
    {
        // This bypasses the panel, so the picture must be repainted before the pixel is read. Type
        // 1 is the only one of the three that shows grey.
        instrument.noiseType = type;
        paint();
        EXPECT_TRUE(near(pixel(spot), type == 1 ? idleGrey : amber)) << type;
    }
    instrument.noiseType = 1;
    // With the type at 1, opening the popup must leave the button grey, unlike the effect buttons,
    // which show their on state.
    click(topBarButton(272).getCentre());
    EXPECT_TRUE(near(pixel(spot), idleGrey));
}

// ---- MASTER CHORUS and MASTER REVERB --------------------------------------------------------------

struct EffectCase
{
    const char* name;
    int buttonOffset;
    int frameX, onOffX, barX;
    juce::uint32 accent;
    DragTarget target;
    std::function<uint8_t&(Instrument&)> on;
    std::function<KnobState&(Instrument&, int)> knob;
};

// The array order is the order of the bars from top to bottom, and the index is also the dragGroup
// the panel reports for a bar. The index must be 0 to 4; it is not checked.
KnobState& chorusKnob(Instrument& in, int i)
{
    KnobState* knobs[5] = {&in.chorus.chorusRate, &in.chorus.chorusDepth, &in.chorus.chorusDelay,
                           &in.chorus.chorusFeedback, &in.chorus.chorusMix};
    return *knobs[i];
}

KnobState& reverbKnob(Instrument& in, int i)
{
    KnobState* knobs[5] = {&in.reverb.reverbRoom, &in.reverb.reverbDamp, &in.reverb.reverbWet,
                           &in.reverb.reverbDry, &in.reverb.reverbWidth};
    return *knobs[i];
}

// Both popups share one layout, shifted by 62 px: the ON/OFF button starts 14 px and the bars 96
// px right of the frame's left edge. For the chorus, W - 416 + 96 = W - 320.
const EffectCase effectCases[] = {
    {"MASTER CHORUS", 210, W - 416, W - 402, W - 320, chorusGreen, dragChorusSlider,
     [](Instrument& in) -> uint8_t& { return in.chorus.chorusOn; }, chorusKnob},
    {"MASTER REVERB", 148, W - 354, W - 340, W - 258, reverbBlue, dragReverbSlider,
     [](Instrument& in) -> uint8_t& { return in.reverb.reverbOn; }, reverbKnob},
};

// The bars are 28 px apart, and both effect popups use the same heights.
constexpr int barY[5] = {109, 137, 165, 193, 221};

TEST_F(Popups, OnOffSwitchesTheEffectAndItsButtonsShowIt)
{
    for (const EffectCase& c : effectCases)
    {
        SCOPED_TRACE(c.name);
        const Rect onOff{c.onOffX, 70, 74, 24};
        const Rect button = topBarButton(c.buttonOffset);
        ASSERT_TRUE(click(button.getCentre()));
        EXPECT_EQ(c.on(instrument), 0);
        EXPECT_TRUE(near(pixel({onOff.getX() + 6, onOff.getCentreY()}), 0xff505050));
        EXPECT_TRUE(near(pixel({button.getX() + 4, button.getCentreY()}), idleGrey));

        EXPECT_TRUE(click(onOff.getCentre()));
        EXPECT_EQ(c.on(instrument), 1);
        EXPECT_TRUE(near(pixel({onOff.getX() + 6, onOff.getCentreY()}), c.accent));
        EXPECT_TRUE(near(pixel({button.getX() + 4, button.getCentreY()}), c.accent));

        // The top-bar button keeps showing the effect after the popup closes.
        EXPECT_TRUE(click(button.getCentre()));
        EXPECT_TRUE(near(pixel({button.getX() + 4, button.getCentreY()}), c.accent));
        // The popup has to be reopened before the ON/OFF button can be clicked, since a closed
        // popup takes no clicks.
        EXPECT_TRUE(click(button.getCentre()));
        EXPECT_TRUE(click(onOff.getCentre()));
        EXPECT_EQ(c.on(instrument), 0);
        EXPECT_EQ(toRect(c.knob(instrument, 4).bounds), Rect(c.barX, barY[4], 144, 14));
        EXPECT_TRUE(click(button.getCentre()));
    }
}

// A note sounds through the effect, then every key stops at once: what is left
// is the effect's own tail. Switching the effect off and on again clears it.
TEST_F(Popups, SwitchingAnEffectOffClearsItsTail)
{
    // Each effect runs twice. The run that leaves it on is the control: it shows that a tail is
    // there to be heard, so silence in the other run really comes from switching off and on.
    for (const EffectCase& c : effectCases)
        for (const bool switchOffAndOn : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << c.name << (switchOffAndOn ? " off and on" : " left on"));
            // Each round prepares the instrument afresh and releases it at the end, so no sound
            // carries over from the round before.
            instrument.prepareToPlay(512, 48000.0);
            // All channels are turned up, so the test need not know which one the key will play
            // on.
            for (int ch = 0; ch < numChannels; ++ch)
                instrument.ampKnobs[ch].volume.value = 1.0f;
            const Rect onOff{c.onOffX, 70, 74, 24};
            const Rect button = topBarButton(c.buttonOffset);
            ASSERT_TRUE(click(button.getCentre()));
            ASSERT_TRUE(click(onOff.getCentre()));
            ASSERT_EQ(c.on(instrument), 1);

            instrument.setKeyState(60, 1);
            float sounding = 0.0f;
            // Eight blocks are 4096 samples, about 85 ms at 48 kHz, which gives the note time to
            // rise and fill the effect. The loudest block counts.
            for (int i = 0; i < 8; ++i)
                sounding = std::max(sounding, block());
            ASSERT_GT(sounding, 0.01f);
            instrument.allNotesOff();
            block(); // the channels go idle; the effect still rings
            if (switchOffAndOn)
            {
                // No audio block is rendered between the two clicks, so the tail has to vanish
                // even though no block ever ran with the effect off.
                EXPECT_TRUE(click(onOff.getCentre()));
                EXPECT_EQ(c.on(instrument), 0);
                EXPECT_TRUE(click(onOff.getCentre()));
                EXPECT_EQ(c.on(instrument), 1);
            }
            const float tail = block();
            // The cleared effect must give exactly zero, not just something quiet: with no channel
            // sounding, any other value would be a remainder of the old tail.
            if (switchOffAndOn)
                EXPECT_EQ(tail, 0.0f);
            else
                EXPECT_GT(tail, 1.0e-4f);

            // Off for the next round.
            click(onOff.getCentre());
            // The effect is off and the popup closed again, because the next round's first two
            // clicks toggle both and its assertions expect them on.
            click(button.getCentre());
            instrument.releaseResources();
        }
}

TEST_F(Popups, SliderBarsDragTheirKnobAndUpdateTheEffect)
{
    // Needed for the audio block near the end, which hands the knob values to the reverb.
    instrument.prepareToPlay(512, 48000.0);
    for (const EffectCase& c : effectCases)
    {
        ASSERT_TRUE(click(topBarButton(c.buttonOffset).getCentre()));
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(::testing::Message() << c.name << " slider " << i);
            KnobState& knob = c.knob(instrument, i);
            const Rect bar{c.barX, barY[i], 144, 14};
            EXPECT_EQ(toRect(knob.bounds), bar);
            knob.value = 0.5f;
            paint();
            // The filled part is rnd(144 x 0.5) = 72 px from the left.
            EXPECT_TRUE(near(pixel({bar.getX() + 69, bar.getCentreY()}), c.accent));
            // The two samples lie 3 px to either side of the fill's edge at 72 px, so a fill wrong
            // by more than a few pixels fails one of them.
            EXPECT_TRUE(near(pixel({bar.getX() + 75, bar.getCentreY()}), 0xff464646));

            // The press itself changes nothing; it takes hold of the slider.
            const juce::Point<int> press{bar.getX() + 20, bar.getCentreY()};
            // The press is 20 px into a 144 px bar. If the slider jumped to the pointer, the knob
            // would go to about 0.14 instead of staying at 0.5.
            EXPECT_TRUE(panel->mouseDown(press, false));
            EXPECT_EQ(panel->drag.dragTarget, c.target);
            EXPECT_EQ(panel->drag.dragGroup, i);
            EXPECT_EQ(panel->drag.dragStartValue, 0.5f);
            EXPECT_EQ(knob.value, 0.5f);
            // 36 px right: +0.2; then 90 px left of the press: 0 (absolute to the press).
            panel->mouseDrag(press + juce::Point<int>(36, 0), {36, 0});
            // A drag of 180 px covers the whole range, although the bar is only 144 px wide: 36 px
            // gives 0.5 + 0.2 = 0.7.
            EXPECT_FLOAT_EQ(knob.value, 0.5f + 36.0f / 180.0f);
            // 0.5 - 120/180 would be about -0.17, so this also shows that the value is held at 0.
            panel->mouseDrag(press + juce::Point<int>(-120, 0), {-120, 0});
            EXPECT_EQ(knob.value, 0.0f);
            // The value is worked out from the start of the drag, not from the clamped 0: 0.5 +
            // 45/180 = 0.75. It also leaves every knob at 0.75 for the checks after the loop.
            panel->mouseDrag(press + juce::Point<int>(45, 0), {45, 0});
            EXPECT_FLOAT_EQ(knob.value, 0.75f);
            panel->mouseUp();
            EXPECT_EQ(panel->drag.dragTarget, dragNone);
        }
        ASSERT_TRUE(click(topBarButton(c.buttonOffset).getCentre()));
    }

    // The chorus's derived values follow its knobs at once.
    const auto& state = instrument.chorusState;
    // At 0.75 the rate is 3.7625 Hz, the depth 9 ms and the delay 23.5 ms. Feedback is centred on
    // the knob's middle: 0.5 gives none, the ends give -0.35 and +0.35, and 0.75 gives 0.175.
    EXPECT_FLOAT_EQ(state.rateHz, 0.75f * 4.95f + 0.05f);
    EXPECT_FLOAT_EQ(state.depthMs, 0.75f * 12.0f);
    EXPECT_FLOAT_EQ(state.delayMs, 0.75f * 26.0f + 4.0f);
    EXPECT_FLOAT_EQ(state.feedback, (2.0f * 0.75f - 1.0f) * 0.35f);
    EXPECT_FLOAT_EQ(state.mix, 0.75f);
    // The reverb takes its knobs at the audio thread's next block.
    block();
    // The reverb is never switched on in this test, so its parameters must be passed on even while
    // it is off.
    const juce::Reverb::Parameters p = instrument.masterReverb.getParameters();
    EXPECT_FLOAT_EQ(p.roomSize, 0.75f);
    EXPECT_FLOAT_EQ(p.damping, 0.75f);
    EXPECT_FLOAT_EQ(p.wetLevel, 0.75f);
    EXPECT_FLOAT_EQ(p.dryLevel, 0.75f);
    EXPECT_FLOAT_EQ(p.width, 0.75f);
    // No knob drives the freeze mode; it must stay at 0 so that the reverb decays normally.
    EXPECT_EQ(p.freezeMode, 0.0f);
}

// ---- KEY OCTAVE -----------------------------------------------------------------------------------

TEST_F(Popups, KeyOctaveButtonsSetTheOctaveAndReleaseEveryKey)
{
    instrument.prepareToPlay(512, 48000.0);
    ASSERT_TRUE(click(topBarButton(396).getCentre()));
    const juce::Point<int> octSpot{W - 396 + 4, 40};
    EXPECT_TRUE(near(pixel(octSpot), idleGrey));
    // The left column is gone through completely before the right one, so the left half stands at
    // -3 during the whole second pass.
    for (int side = 0; side < 2; ++side)
        for (int row = 0; row < 7; ++row)
        {
            SCOPED_TRACE(::testing::Message() << "side " << side << " row " << row);
            const Rect square{side == 0 ? W - 354 : W - 281, 114 + 18 * row, 12, 12};
            const PanelRect& stored =
                side == 0 ? instrument.keyOctaves.leftButtons[row] : instrument.keyOctaves.rightButtons[row];
            EXPECT_EQ(toRect(stored), square);

            // A low and a high key are held together, so a click in either column has to release
            // both. They are pressed again for each square because the previous click let them go.
            instrument.setKeyState(40, 1);
            instrument.setKeyState(90, 1);
            block();
            // At least one of these gates must be open, or the check for closed gates below would
            // pass without showing anything.
            ASSERT_NE(instrument.channelSlots[0].gate + instrument.channelSlots[7].gate, 0);

            EXPECT_TRUE(click(square.getCentre()));
            // The squares run from +3 at the top to -3 at the bottom: row 0 gives 3, row 3 gives
            // 0, row 6 gives -3.
            EXPECT_EQ(instrument.keyOctaves.keyOctave[side], 3 - row);
            EXPECT_EQ(instrument.keysHeld[40], 0);
            EXPECT_EQ(instrument.keysHeld[90], 0);
            // The held keys are cleared by the click itself, but the gates are checked only after
            // one more audio block has run.
            block();
            for (int ch = 0; ch < numChannels; ++ch)
                EXPECT_EQ(instrument.channelSlots[ch].gate, 0) << ch;

            // The chosen square is amber; the OCT button is amber unless both halves are at 0.
            EXPECT_TRUE(near(pixel(square.getCentre()), amber));
            // On the left column's middle square both halves are at 0 and the button is grey. On
            // the right column's middle square the left half is still at -3, so the button stays
            // amber.
            const bool moved =
                instrument.keyOctaves.keyOctave[0] != 0 || instrument.keyOctaves.keyOctave[1] != 0;
            EXPECT_TRUE(near(pixel(octSpot), moved ? amber : idleGrey));
            // The other squares of the column: the middle one lighter grey, the rest dark.
            for (int other = 0; other < 7; ++other)
            {
                if (other != row)
                {
                    EXPECT_TRUE(near(pixel(square.withY(114 + 18 * other).getCentre()),
                                     other == 3 ? 0xff646464 : 0xff373737))
                        << other;
                }
            }
        }
    // The last clicks were the bottom squares: both halves at -3.
    EXPECT_EQ(instrument.keyOctaves.keyOctave[0], -3);
    EXPECT_EQ(instrument.keyOctaves.keyOctave[1], -3);
    // Both middles: back to 0 and the OCT button grey again.
    EXPECT_TRUE(click({W - 354 + 6, 114 + 54 + 6}));
    // 114 + 54 + 6 is the centre of row 3: three steps of 18 px down, then half of the 12 px
    // square.
    EXPECT_TRUE(click({W - 281 + 6, 114 + 54 + 6}));
    EXPECT_EQ(instrument.keyOctaves.keyOctave[0], 0);
    EXPECT_EQ(instrument.keyOctaves.keyOctave[1], 0);
    EXPECT_TRUE(near(pixel(octSpot), idleGrey));
    EXPECT_EQ(instrument.keyOctaves.popupOpen, 1);
}

// Each octave button has its number written left of it, in the gap before the
// button and clear of the other column: seven different numbers down a column,
// each looking most like the one on the same row of the other column, and the
// buttons themselves left unwritten.
TEST_F(Popups, KeyOctaveButtonsAreNumbered)
{
    ASSERT_TRUE(click(topBarButton(396).getCentre()));
    // The 22 x 16 area left of a button, as a string of its light pixels.
    const auto number = [this](int side, int row)
    {
        const Rect square{side == 0 ? W - 354 : W - 281, 114 + 18 * row, 12, 12};
        juce::String lit;
        // The area reaches 2 px above and below the square, 16 px in all. Rows are 18 px apart, so
        // areas of neighbouring rows never overlap and each string holds one number only. It stops
        // 2 px short of the button.
        for (int y = square.getY() - 2; y < square.getBottom() + 2; ++y)
            for (int x = square.getX() - 24; x < square.getX() - 2; ++x)
                lit << (pixel({x, y}).getBrightness() > 0.5f ? "#" : ".");
        return lit;
    };
    // Counts the positions where two strings agree. Both come from the same 22 x 16 area, so they
    // are equally long and identical ones score 352.
    const auto alike = [](const juce::String& a, const juce::String& b)
    {
        int same = 0;
        for (int i = 0; i < a.length(); ++i)
            same += a[i] == b[i] ? 1 : 0;
        return same;
    };
    for (int side = 0; side < 2; ++side)
        for (int row = 0; row < 7; ++row)
        {
            SCOPED_TRACE(::testing::Message() << "side " << side << " row " << row);
            const juce::String lit = number(side, row);
            EXPECT_GT(lit.retainCharacters("#").length(), 4) << "no number beside the button";
            // Comparing with the rows above is enough: as row grows, each pair in the column is
            // compared once.
            for (int other = 0; other < row; ++other)
                EXPECT_NE(lit, number(side, other)) << "the same as row " << other;
            if (side == 1)
            {
                // The best match is sought rather than an exact one, so small differences in how
                // the same number is drawn in the two columns do no harm. On a tie the upper row
                // wins.
                int best = 0;
                for (int other = 1; other < 7; ++other)
                    if (alike(lit, number(0, other)) > alike(lit, number(0, best)))
                        best = other;
                EXPECT_EQ(best, row) << "looks most like the LEFT column's row " << best;
            }
        }
    // A number reaches neither its button nor the LEFT column's buttons (both halves at 0, lit).
    for (int row = 0; row < 7; ++row)
        for (const int x : {W - 354 + 1, W - 281 + 1})
            EXPECT_TRUE(near(pixel({x, 114 + 18 * row + 6}), row == 3 ? amber : 0xff373737))
                << row << " " << x;
}

TEST_F(Popups, OpenFramesAreDrawnWithTheirAccent)
{
    for (const PopupCase& c : popupCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(click(c.button.getCentre()));
        EXPECT_TRUE(near(pixel(c.emptySpot), 0xff191919, 16));
        // The accent is chosen by the frame's left edge, since PopupCase holds no colour. NOISE
        // ROUTING and KEY OCTAVE both fall through to amber.
        const juce::uint32 accent = c.frame.getX() == W - 416   ? chorusGreen
                                    : c.frame.getX() == W - 354 ? reverbBlue
                                                                : amber;
        // This pixel is the outermost column of the frame at half its height, so the wide
        // tolerance leaves room for a border blended with what lies around it.
        EXPECT_TRUE(near(pixel({c.frame.getX(), c.frame.getCentreY()}), accent, 40));
        ASSERT_TRUE(click(c.button.getCentre()));
    }
}

} // namespace
