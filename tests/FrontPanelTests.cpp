// The front panel as a user meets it: painted into an image at the standard
// size (which stores every rectangle), then clicked and dragged. No window,
// no audio device.
#include "PanelTestSupport.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

#include <gtest/gtest.h>

using namespace talvane;
using namespace talvane::panel;

namespace
{

class Panel : public ::testing::Test
{
protected:
    Instrument instrument{juce::File()};
    std::unique_ptr<FrontPanel> panel = std::make_unique<FrontPanel>(instrument);
    juce::Image picture{juce::Image::RGB, 1600, 850, true};

    void paint()
    {
        juce::Graphics g(picture);
        panel->paint(g, picture.getWidth(), picture.getHeight());
    }
    void SetUp() override { paint(); }

    bool click(juce::Point<int> p)
    {
        const bool changed = panel->mouseDown(p, false);
        panel->mouseUp();
        paint();
        return changed;
    }
    // Press, drag by (dx, dy), release.
    void dragBy(juce::Point<int> p, int dx, int dy)
    {
        panel->mouseDown(p, false);
        panel->mouseDrag(p + juce::Point<int>(dx, dy), {dx, dy});
        panel->mouseUp();
        paint();
    }
    juce::Colour pixel(int x, int y) const { return picture.getPixelAt(x, y); }
    juce::Colour pixel(juce::Point<int> p) const { return pixel(p.x, p.y); }
};

juce::Point<int> lampCentre(Rect lamp)
{
    return {lamp.getX() + 7, lamp.getY() + 7};
}

bool near(juce::Colour a, juce::uint32 expected, int tolerance = 6)
{
    return talvane::testing::nearColour(a, expected, tolerance);
}

} // namespace

TEST_F(Panel, PaintStoresEveryRectangleWhereTheLayoutPutsIt)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        EXPECT_EQ(toRect(instrument.oscillators[slot].bounds), l.vcoSections[slot]) << slot;
    EXPECT_EQ(instrument.oscillators[4].doubleVcoHalf, 1);
    EXPECT_EQ(instrument.oscillators[4].partOfDoubleVco, 1);
    EXPECT_EQ(instrument.oscillators[2].partOfDoubleVco, 0);
    for (int c = 0; c < numChannels; ++c)
    {
        EXPECT_EQ(toRect(instrument.filterSwitches[c].bounds), l.vcfSections[c]);
        EXPECT_EQ(toRect(instrument.ampSwitches[c].bounds), l.vcaSections[c]);
    }
    EXPECT_EQ(toRect(instrument.rhythmSectionBounds), Rect(511, 580, 572, 95));
    EXPECT_EQ(toRect(instrument.rhythmKnobsSectionBounds), Rect(656, 412, 282, 160));
    EXPECT_EQ(toRect(instrument.rhythmTempo.bounds).getWidth(), 25);
    EXPECT_EQ(toRect(instrument.glideSwitchBounds[0]), Rect(635, 154, 27, 27));
    EXPECT_EQ(toRect(instrument.keyboardHalves[1].bounds), l.prioritySections[1]);
    EXPECT_EQ(toRect(instrument.generalPitchSectionBounds), l.generalPitchSection);
}

TEST_F(Panel, SnapshotShowsLampsThumbsAndHeldKeys)
{
    instrument.oscillators[0].waveform = 2;
    instrument.filterMode[5] = 1;
    instrument.instrumentSwitch[3] = 1;
    instrument.keysHeld[60] = 1; // white key 14 of the display
    instrument.keysHeld[61] = 1; // the black key on boundary 15
    instrument.keysHeld[20] = 1; // below the display: lights nothing
    paint();
    const PanelLayout l = computePanelLayout(1600, 850);

    const VcoGeometry vco = vcoGeometry(l.vcoSections[0], false, 0, 0.5f, 0.5f);
    EXPECT_TRUE(near(pixel(lampCentre(vco.waveformLamps[2])), lampGreen));
    EXPECT_TRUE(near(pixel(lampCentre(vco.waveformLamps[0])), 0xff5a5a5a));
    const VcfGeometry vcf = vcfGeometry(l.vcfSections[5], {});
    EXPECT_TRUE(near(pixel(lampCentre(vcf.modeLamps[1])), lampBlue));
    const RhythmControlGeometry rhythm = rhythmControlGeometry(l.rhythmControlArea, 0, 0);
    EXPECT_TRUE(near(pixel(lampCentre(rhythm.onLamps[3])), lampRed));
    EXPECT_TRUE(near(pixel(lampCentre(rhythm.offLamps[3])), 0xff5a5a5a));
    EXPECT_TRUE(near(pixel(lampCentre(rhythm.offLamps[2])), lampRed));

    const Rect kb = l.keyboardDisplay;
    const float z = static_cast<float>(kb.getWidth()) / 49.0f;
    const int low = kb.getBottom() - 8;
    EXPECT_TRUE(near(pixel(kb.getX() + static_cast<int>(14.5f * z), low), 0xffffdc78)); // held white
    EXPECT_TRUE(near(pixel(kb.getX() + static_cast<int>(16.5f * z), low), 0xfff5f0be)); // free white
    EXPECT_TRUE(
        near(pixel(kb.getX() + static_cast<int>(15.0f * z), kb.getY() + 10), 0xff5a5a5a)); // held black
    EXPECT_TRUE(near(pixel(kb.getX() + static_cast<int>(16.0f * z), kb.getY() + 10),
                     0xff000000));                                                     // free black (key 63)
    EXPECT_TRUE(near(pixel(kb.getX() + static_cast<int>(0.5f * z), low), 0xfff5f0be)); // key 36, not 20

    // A thumb moves with its value: the pixel at the thumb's centre at value 1
    // is the one that was at its centre at value 0.
    instrument.ampKnobs[2].volume.value = 0.0f;
    paint();
    const Rect atZero = toRect(instrument.ampKnobs[2].volume.bounds);
    const juce::Colour thumbColour = pixel(atZero.getCentre());
    instrument.ampKnobs[2].volume.value = 1.0f;
    paint();
    const Rect atOne = toRect(instrument.ampKnobs[2].volume.bounds);
    EXPECT_EQ(atOne.getCentreY(), 412 + juce::roundToInt(0.17f * 160.0f));
    EXPECT_EQ(pixel(atOne.getCentre()), thumbColour);
    EXPECT_NE(pixel(atZero.getCentre()), thumbColour);
}

TEST_F(Panel, RockerMarginsAndNearestLamps)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    // The VCO pitch modulation rocker takes clicks 8 px around its square; a VCF rocker only its square.
    const Rect vcoRocker = vcoGeometry(l.vcoSections[0], false, 0, 0.5f, 0.5f).pitchModRocker;
    EXPECT_TRUE(click({vcoRocker.getX() - 7, vcoRocker.getCentreY()}));
    EXPECT_EQ(instrument.oscillators[0].pitchModOn, 1);
    const Rect vcfRocker = vcfGeometry(l.vcfSections[0], {}).envelopeRocker;
    const uint8_t before = instrument.filterSwitches[0].envelopeOn;
    EXPECT_FALSE(click({vcfRocker.getX() - 7, vcfRocker.getCentreY()}));
    EXPECT_EQ(instrument.filterSwitches[0].envelopeOn, before);
    EXPECT_TRUE(click(vcfRocker.getCentre()));
    EXPECT_NE(instrument.filterSwitches[0].envelopeOn, before);

    // Between the third and fourth waveform lamps the nearer one wins; far above the top one, none.
    const Rect section = l.vcoSections[1];
    const VcoGeometry vco = vcoGeometry(section, false, 0, 0.5f, 0.5f);
    const int x = vco.waveformLamps[0].getX() + 7;
    const int third = vco.waveformLamps[2].getY() + 7, fourth = vco.waveformLamps[3].getY() + 7;
    struct Case
    {
        int y;
        int expected; // waveform after the click; -1: the click selects nothing
    };
    const int limit = std::max(16, section.getHeight() / 9);
    const int top = vco.waveformLamps[0].getY() + 7;
    const Case cases[] = {
        {third + (fourth - third) / 2 - 1, 2},
        {third + (fourth - third) / 2 + 2, 3},
        {top - limit, 0},
        {top - limit - 1, -1},
    };
    for (const Case& c : cases)
    {
        instrument.oscillators[1].waveform = 1;
        const bool consumed = click({x + 10, c.y});
        EXPECT_EQ(consumed, c.expected >= 0) << c.y;
        EXPECT_EQ(instrument.oscillators[1].waveform, c.expected >= 0 ? c.expected : 1) << c.y;
    }
    // The footage column, of a double section's second half.
    const VcoGeometry second = vcoGeometry(l.vcoSections[6], true, 1, 0.5f, 0.5f);
    EXPECT_TRUE(click(lampCentre(second.footageLamps[0])));
    EXPECT_EQ(instrument.oscillators[6].footage, 0);
    EXPECT_EQ(instrument.oscillators[5].footage, 2);
}

TEST_F(Panel, DragsMoveOnlyFromTheThumbAndAreAbsoluteToThePress)
{
    instrument.ampKnobs[3].volume.value = 0.5f;
    paint();
    const Rect thumb = toRect(instrument.ampKnobs[3].volume.bounds);

    // The track away from the thumb does nothing.
    dragBy({thumb.getCentreX(), thumb.getY() - 20}, 0, 60);
    EXPECT_EQ(instrument.ampKnobs[3].volume.value, 0.5f);
    // Press and release without moving.
    dragBy(thumb.getCentre(), 0, 0);
    EXPECT_EQ(instrument.ampKnobs[3].volume.value, 0.5f);

    panel->mouseDown(thumb.getCentre(), false);
    EXPECT_EQ(panel->drag.dragTarget, dragVcaVertical);
    EXPECT_EQ(panel->drag.dragGroup, 3);
    EXPECT_EQ(panel->drag.dragIndex, 4);
    panel->mouseDrag({}, {0, -200});
    EXPECT_EQ(instrument.ampKnobs[3].volume.value, 1.0f);
    panel->mouseDrag({}, {0, -45});
    EXPECT_FLOAT_EQ(instrument.ampKnobs[3].volume.value, 0.75f);
    panel->mouseDrag({}, {0, 500});
    EXPECT_EQ(instrument.ampKnobs[3].volume.value, 0.0f);
    panel->mouseUp();
    EXPECT_EQ(panel->drag.dragTarget, dragNone);
    EXPECT_EQ(panel->drag.dragGroup, -1);
    EXPECT_FALSE(panel->mouseDrag({}, {0, -90})); // no drag after the release

    // A horizontal slider and a pot.
    instrument.filterKnobs[6].envelopeAmount.value = 0.7f;
    paint();
    dragBy(toRect(instrument.filterKnobs[6].envelopeAmount.bounds).getCentre(), -180, 0);
    EXPECT_EQ(instrument.filterKnobs[6].envelopeAmount.value, 0.0f);
    instrument.doubleVco[1].interval.value = 0.5f;
    paint();
    dragBy(toRect(instrument.doubleVco[1].interval.bounds).getCentre(), 0, -90);
    EXPECT_EQ(instrument.doubleVco[1].interval.value, 1.0f);
    // TEMPO from the centre value, 90 px up: 180 BPM.
    instrument.rhythmTempo.value = 0.5f;
    paint();
    dragBy(toRect(instrument.rhythmTempo.bounds).getCentre(), 0, -90);
    EXPECT_EQ(instrument.rhythmTempo.value, 1.0f);

    // Drag targets with indices out of range write nothing.
    EXPECT_EQ(dragKnob(instrument, dragVcfVertical, 8, 0), nullptr);
    EXPECT_EQ(dragKnob(instrument, dragVcaVertical, 0, 5), nullptr);
    EXPECT_EQ(dragKnob(instrument, dragRhythmSlider, 2, -1), nullptr);
    EXPECT_EQ(dragKnob(instrument, 14, 0, 0), nullptr);
    panel->drag.dragTarget = dragVcfVertical;
    panel->drag.dragGroup = 9;
    EXPECT_FALSE(panel->mouseDrag({}, {0, -50}));
}

TEST_F(Panel, WhereControlsOverlapTheFirstInTheDispatchOrderWins)
{
    // A thumb stored over the pitch modulation rocker takes the click.
    const Rect rocker = toRect(instrument.oscillators[0].bounds);
    const Rect square = vcoGeometry(rocker, false, 0, 0, 0).pitchModRocker;
    storeRect(instrument.pulseWidth[0].bounds, square);
    EXPECT_TRUE(panel->mouseDown(square.getCentre(), false));
    EXPECT_EQ(panel->drag.dragTarget, dragPulseWidth);
    EXPECT_EQ(instrument.oscillators[0].pitchModOn, 0);
    panel->mouseUp();
    // A click nobody takes changes nothing.
    EXPECT_FALSE(panel->mouseDown({40, 400}, false));
}

TEST_F(Panel, LensMagnifiesASectionThatStaysOperable)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    struct Case
    {
        Rect section;
        int w, h;
    };
    const Case cases[] = {
        {l.vcoSections[0], 875, 766},       {l.vcoSections[3], 1516, 645},      {l.vcfSections[0], 525, 766},
        {l.modulatorSection, 1080, 766},    {l.vcaSections[0], 656, 766},       {l.rhythmStrip, 1516, 252},
        {l.prioritySections[0], 1516, 511}, {l.generalPitchSection, 1060, 766},
    };
    for (const Case& c : cases)
    {
        const Rect target = lensTargetRect(c.section, 1600, 850);
        EXPECT_EQ(target.getWidth(), c.w) << c.section.toString();
        EXPECT_EQ(target.getHeight(), c.h) << c.section.toString();
        EXPECT_LE(target.getCentre().getDistanceFrom(Rect(42, 42, 1516, 766).getCentre()), 1)
            << c.section.toString();
    }

    // The power section and the keyboard display are no lens regions: a right click there acts as a left one.
    EXPECT_FALSE(panel->mouseDown(l.powerSection.getCentre(), true));
    EXPECT_FALSE(panel->mouseDown(l.keyboardDisplay.getCentre(), true));
    EXPECT_EQ(panel->lens.lensActive, 0);
    // A right click on a double section's second half shows the whole double section.
    EXPECT_TRUE(panel->mouseDown(l.vcoSections[6].getCentre().translated(100, 0), true));
    EXPECT_EQ(panel->lens.lensSource, l.vcoSections[5]);
    panel->mouseDown({5, 5}, true); // any right click closes it
    EXPECT_EQ(panel->lens.lensActive, 0);

    // Open on VCO 4 and drag its pulse width thumb through the lens: 1149 screen
    // pixels cover the range at about 6.4 times.
    instrument.pulseWidth[0].value = 0.0f;
    paint();
    EXPECT_TRUE(panel->mouseDown(l.vcoSections[0].getCentre(), true));
    paint();
    const Rect target = panel->lens.lensTarget;
    const Rect thumb = toRect(instrument.pulseWidth[0].bounds);
    const auto onScreen = [&](juce::Point<int> q)
    {
        return juce::Point<int>(target.getX() + (q.x - l.vcoSections[0].getX()) * target.getWidth() / 137,
                                target.getY() + (q.y - l.vcoSections[0].getY()) * target.getHeight() / 120);
    };
    const juce::Point<int> press = onScreen(thumb.getCentre());
    EXPECT_LE(panel->lensToPanel(press).getDistanceFrom(thumb.getCentre()), 1);
    EXPECT_TRUE(panel->mouseDown(press, false));
    EXPECT_EQ(panel->drag.dragTarget, dragPulseWidth);
    panel->mouseDrag(press.translated(0, -575), {0, -575});
    EXPECT_NEAR(instrument.pulseWidth[0].value, 0.5f, 0.01f);
    panel->mouseDrag(press.translated(0, -1149), {0, -1149});
    EXPECT_EQ(instrument.pulseWidth[0].value, 1.0f);
    panel->mouseUp();

    // Outside the magnified section nothing is reachable, the top bar included.
    int credits = 0;
    panel->creditsPressed = [&] { ++credits; };
    EXPECT_FALSE(panel->mouseDown({40, 40}, false));
    EXPECT_EQ(credits, 0);
    // Escape leaves it open, Enter closes it.
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(panel->lens.lensActive, 0);
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
}

TEST_F(Panel, LensPaintsTheSectionSharplyAndFollowsTheWindow)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    instrument.oscillators[0].waveform = 0;
    panel->mouseDown(l.vcoSections[0].getCentre(), true);
    paint();
    // The top waveform lamp, magnified: its lit centre lies where the mapping puts it.
    const Rect lamp = vcoGeometry(l.vcoSections[0], false, 0, 0, 0).waveformLamps[0];
    const Rect target = panel->lens.lensTarget;
    const float s = static_cast<float>(target.getWidth()) / 137.0f;
    const int x = target.getX() + juce::roundToInt((static_cast<float>(lamp.getX() - 76) + 7.0f) * s);
    const int y = target.getY() + juce::roundToInt((static_cast<float>(lamp.getY() - 76) + 7.0f) * s);
    EXPECT_TRUE(near(pixel(x, y), lampGreen));
    // Outside the target the panel is dimmed.
    EXPECT_LT(pixel(30, 400).getBrightness(), 0.25f);

    // A smaller window re-centres the lens.
    juce::Image small(juce::Image::RGB, 1000, 600, true);
    {
        juce::Graphics g(small);
        panel->paint(g, 1000, 600);
    }
    EXPECT_EQ(panel->lens.lensTarget, lensTargetRect(panel->lens.lensSource, 1000, 600));
}

TEST_F(Panel, SectionSwitchesAndSelectors)
{
    const PanelLayout l = computePanelLayout(1600, 850);

    // The noise type rocker steps 1, 2, 0, 1.
    const Rect noise = generalPitchGeometry(l.generalPitchSection, 0).noiseTypeRocker;
    instrument.noiseType = 1;
    for (int expected : {2, 0, 1})
    {
        EXPECT_TRUE(click(noise.getCentre()));
        EXPECT_EQ(instrument.noiseType, expected);
    }
    instrument.noiseType = 7;
    click(noise.getCentre());
    EXPECT_EQ(instrument.noiseType, 1);

    // POLYTIMBRE / MONOTIMBRE flips and the rocker shows the other image.
    const Rect polyRocker = priorityGeometry(l.prioritySections[1], 1600).rocker;
    const Rect image = rockerImageRect(polyRocker, rockerScale);
    const juce::Colour before = pixel(image.getCentre().translated(0, -image.getHeight() / 4));
    const uint8_t same = instrument.keyboardHalves[1].sameNoteAll;
    EXPECT_TRUE(click(polyRocker.getCentre()));
    EXPECT_NE(instrument.keyboardHalves[1].sameNoteAll, same);
    EXPECT_NE(pixel(image.getCentre().translated(0, -image.getHeight() / 4)), before);
    EXPECT_TRUE(click(priorityGeometry(l.prioritySections[0], 1600).lamps[2].getCentre()));
    EXPECT_EQ(instrument.keyboardHalves[0].priority, 2);

    // Modulator lamps; turning a VCF's modulation on gives a negative waveform the square.
    const ModulatorGeometry mod = modulatorGeometry(l.modulatorSection, 0, 0);
    EXPECT_TRUE(click(lampCentre(mod.waveLamps[1][2])));
    EXPECT_EQ(instrument.modulatorWave[1], 2);
    instrument.modulatorWave[0] = -3;
    instrument.filterSwitches[2].modulationOn = 0;
    EXPECT_TRUE(click(vcfGeometry(l.vcfSections[2], {}).modulationRocker.getCentre()));
    EXPECT_EQ(instrument.filterSwitches[2].modulationOn, 1);
    EXPECT_EQ(instrument.modulatorWave[0], 0);

    // The glide switch.
    const uint8_t glide = instrument.glideOn[1];
    EXPECT_TRUE(click(toRect(instrument.glideSwitchBounds[1]).getCentre()));
    EXPECT_NE(instrument.glideOn[1], glide);
}

TEST_F(Panel, FilterAndAmpSwitchesOfChannelZeroResetEveryChannel)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    const auto dirty = [&]
    {
        for (int c = 0; c < numChannels; ++c)
        {
            instrument.filterStates[c].ic1 = 0.25f;
            instrument.ampStates[c].level = 0.5f;
        }
    };
    // Channel 5's mode lamp changes its mode only.
    dirty();
    EXPECT_TRUE(click(lampCentre(vcfGeometry(l.vcfSections[5], {}).modeLamps[2])));
    EXPECT_EQ(instrument.filterMode[5], 2);
    EXPECT_EQ(instrument.filterSwitches[5].modeCopy, 2);
    EXPECT_EQ(instrument.filterStates[5].ic1, 0.25f);
    // Channel 0's resets every filter (no audio runs, so at once).
    EXPECT_TRUE(click(lampCentre(vcfGeometry(l.vcfSections[0], {}).modeLamps[1])));
    for (int c = 0; c < numChannels; ++c)
        EXPECT_EQ(instrument.filterStates[c].ic1, 0.0f) << c;
    EXPECT_EQ(instrument.ampStates[4].level, 0.5f);
    // VCA 0's envelope switch resets every amplifier envelope; VCA 3's does not.
    EXPECT_TRUE(click(vcaGeometry(l.vcaSections[3], {}).envelopeRocker.getCentre()));
    EXPECT_EQ(instrument.ampStates[4].level, 0.5f);
    EXPECT_TRUE(click(vcaGeometry(l.vcaSections[0], {}).modulationRocker.getCentre()));
    for (int c = 0; c < numChannels; ++c)
        EXPECT_EQ(instrument.ampStates[c].level, 0.0f) << c;
}

TEST_F(Panel, WaveformLampRestartsTheSlotsPhasesThroughTheAudioThread)
{
    instrument.prepareToPlay(256, 48000.0); // audio "runs": the reset waits for the next block
    for (double& phase : instrument.oscPhase[8])
        phase = 0.4;
    const PanelLayout l = computePanelLayout(1600, 850);
    EXPECT_TRUE(click(lampCentre(vcoGeometry(l.vcoSections[8], false, 0, 0, 0).waveformLamps[3])));
    EXPECT_EQ(instrument.oscillators[8].waveform, 3);
    EXPECT_EQ(instrument.oscPhase[8][60], 0.4);
    juce::AudioBuffer<float> buffer(2, 256);
    instrument.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 256));
    EXPECT_EQ(instrument.oscPhase[8][60], 0.0);
    EXPECT_EQ(instrument.oscPhase[7][60], 0.0); // never set
    instrument.releaseResources();
}

TEST_F(Panel, EveryRhythmLampAndSlider)
{
    const PanelLayout l = computePanelLayout(1600, 850);
    const RhythmStripGeometry strip = rhythmStripGeometry(l.rhythmStrip);
    EXPECT_TRUE(click(strip.start.getCentre()));
    EXPECT_EQ(instrument.rhythmRunning, 1);
    EXPECT_TRUE(click(strip.stop.getCentre()));
    EXPECT_EQ(instrument.rhythmRunning, 0);
    for (int k = 0; k < numRhythmStyles; ++k)
    {
        EXPECT_TRUE(click(strip.styles[k].getCentre())) << k;
        EXPECT_EQ(instrument.rhythmStyle, k);
    }
    EXPECT_TRUE(click(strip.touchOn.getCentre()));
    EXPECT_EQ(instrument.rhythmSync, 1);
    EXPECT_TRUE(click(strip.touchOff.getCentre()));
    EXPECT_EQ(instrument.rhythmSync, 0);
    // The lamps' squares are larger than the lamps: a corner of the square still counts.
    EXPECT_TRUE(click(strip.start.getBottomRight().translated(-1, -1)));
    EXPECT_EQ(instrument.rhythmRunning, 1);
    // Between lamps the strip takes nothing.
    EXPECT_FALSE(click({strip.styles[0].getCentreX() + 15, strip.styles[0].getCentreY()}));
    EXPECT_FALSE(click({l.rhythmStrip.getCentreX(), l.rhythmStrip.getY() + 5}));

    const RhythmControlGeometry area = rhythmControlGeometry(l.rhythmControlArea, 0, 0);
    for (int i = 0; i < numDrums; ++i)
    {
        EXPECT_TRUE(click(area.onLamps[i].getCentre())) << i;
        EXPECT_EQ(instrument.instrumentSwitch[i], 1);
        EXPECT_TRUE(click(area.offLamps[i].getCentre())) << i;
        EXPECT_EQ(instrument.instrumentSwitch[i], 0);
    }
    // The Down Beat lamp takes the click and does nothing.
    EXPECT_TRUE(panel->mouseDown(area.downBeatLamp.getCentre(), false));
    panel->mouseUp();

    // The two sliders.
    instrument.rhythmVolume.value = 0.3f;
    paint();
    dragBy(toRect(instrument.rhythmVolume.bounds).getCentre(), 0, -36);
    EXPECT_FLOAT_EQ(instrument.rhythmVolume.value, 0.5f);
}

TEST_F(Panel, MissingImagesFallBack)
{
    FrontPanel bare(instrument, [](const char*) { return ResourceBytes{}; });
    juce::Image image(juce::Image::RGB, 1600, 850, true);
    {
        juce::Graphics g(image);
        bare.paint(g, 1600, 850);
    }
    const PanelLayout l = computePanelLayout(1600, 850);
    // Section pictures: the dark red placeholder.
    EXPECT_TRUE(
        near(image.getPixelAt(l.vcfSections[3].getX() + 3, l.vcfSections[3].getBottom() - 3), 0xff8b0000));
    EXPECT_TRUE(near(image.getPixelAt(l.powerSection.getX() + 3, l.powerSection.getY() + 3), 0xff8b0000));
    // Pots: a grey disc; slider thumbs: a light grey rounded bar.
    EXPECT_TRUE(near(image.getPixelAt(toRect(instrument.generalPitch.bounds).getCentre().x,
                                      toRect(instrument.generalPitch.bounds).getCentre().y),
                     0xff555555));
    const Rect thumb = toRect(instrument.ampKnobs[0].volume.bounds);
    EXPECT_TRUE(near(image.getPixelAt(thumb.getCentreX(), thumb.getCentreY()), 0xffa0a0a0));
    // Rockers are not drawn but still take clicks.
    const Rect rocker = vcaGeometry(l.vcaSections[2], {}).envelopeRocker;
    EXPECT_TRUE(near(image.getPixelAt(rocker.getCentreX(), rocker.getCentreY()), 0xff8b0000, 40));
    const uint8_t before = instrument.ampSwitches[2].envelopeOn;
    EXPECT_TRUE(bare.mouseDown(rocker.getCentre(), false));
    EXPECT_NE(instrument.ampSwitches[2].envelopeOn, before);
}

TEST_F(Panel, TopBarButtonsAndCreditsGate)
{
    int credits = 0, docs = 0;
    panel->creditsPressed = [&] { ++credits; };
    panel->docsPressed = [&] { ++docs; };
    EXPECT_TRUE(click({40, 40}));
    EXPECT_TRUE(click({120, 40}));
    EXPECT_EQ(credits, 1);
    EXPECT_EQ(docs, 1);

    // While the credits are up the panel takes no click; a right click beside them closes them.
    bool shown = true;
    int closed = 0;
    panel->creditsShown = [&] { return shown; };
    panel->creditsClosed = [&] { ++closed; };
    const PanelLayout l = computePanelLayout(1600, 850);
    const Rect start = rhythmStripGeometry(l.rhythmStrip).start;
    EXPECT_FALSE(panel->mouseDown(start.getCentre(), false));
    EXPECT_EQ(instrument.rhythmRunning, 0);
    panel->mouseDown(start.getCentre(), true);
    EXPECT_EQ(closed, 1);
}

// A window the panel is scaled into (1280 x 680: the 1600 x 850 panel at 0.8):
// a click lands on what is drawn under it, and a drag counts window pixels,
// 180 for the whole range, as at 1600 x 850; in the lens the travel grows with
// the lens's magnification of the panel as the window shows it.
TEST_F(Panel, InAScaledWindowClicksLandOnWhatIsDrawnAndDragsCountWindowPixels)
{
    picture = juce::Image(juce::Image::RGB, 1280, 680, true);
    paint();
    const PanelView& v = panel->view;
    ASSERT_EQ(v.scale, 0.8f);

    // The top footage lamp of VCO 4, lit by a click on its face where the window shows it.
    const Rect face = vcoGeometry(toRect(instrument.oscillators[0].bounds), false, 0, 0, 0).footageFaces[0];
    EXPECT_TRUE(click(v.toWindow(face.getCentre())));
    EXPECT_EQ(instrument.oscillators[0].footage, 0);
    EXPECT_TRUE(near(pixel(v.toWindow(face.getCentre())), lampGreen));

    instrument.ampKnobs[3].volume.value = 0.5f;
    paint();
    const juce::Point<int> thumb = v.toWindow(toRect(instrument.ampKnobs[3].volume.bounds).getCentre());
    dragBy(thumb, 0, -45);
    EXPECT_FLOAT_EQ(instrument.ampKnobs[3].volume.value, 0.75f);

    // The lens on VCO 4: the pulse width's range takes 180 x (lens size / section size as the window shows
    // it).
    instrument.pulseWidth[0].value = 0.0f;
    paint();
    const Rect section = toRect(instrument.oscillators[0].bounds);
    EXPECT_TRUE(panel->mouseDown(v.toWindow(section.getCentre()), true));
    paint();
    const Rect target = panel->lens.lensTarget;
    EXPECT_EQ(target, lensTargetRect(section, 1280, 680));
    const float magnification =
        static_cast<float>(target.getHeight()) / (static_cast<float>(section.getHeight()) * v.scale);
    const Rect pulse = toRect(instrument.pulseWidth[0].bounds);
    const juce::Point<int> press(
        target.getX() + (pulse.getCentreX() - section.getX()) * target.getWidth() / section.getWidth(),
        target.getY() + (pulse.getCentreY() - section.getY()) * target.getHeight() / section.getHeight());
    EXPECT_TRUE(panel->mouseDown(press, false));
    EXPECT_EQ(panel->drag.dragTarget, dragPulseWidth);
    const int half = juce::roundToInt(90.0f * magnification);
    panel->mouseDrag(press.translated(0, -half), {0, -half});
    EXPECT_NEAR(instrument.pulseWidth[0].value, 0.5f, 0.01f);
    panel->mouseUp();
}

// The OSCILLATORS switch in the top bar: a half picks its mode, the caption
// switches to the other one, and the lit half follows the instrument.
TEST_F(Panel, TheOscillatorsSwitchPicksTheModeAndShowsIt)
{
    const OscillatorSwitchGeometry at = oscillatorSwitchGeometry(1600);
    EXPECT_GT(at.box.getX(), memoryInViewGeometry(1600).fileBox.getRight());
    EXPECT_LT(at.box.getRight(), midiDeviceBox(1600).getX());
    int told = 0;
    panel->oscillatorsSwitched = [&told] { ++told; };
    const auto litEdge = [this](Rect half) { return near(pixel(half.getCentreX(), half.getY()), 0xffe6aa37, 40); };
    EXPECT_TRUE(litEdge(at.naive));
    EXPECT_FALSE(litEdge(at.bandLimited));

    struct Step
    {
        juce::Point<int> where;
        OscillatorMode mode;
        int told;
    };
    for (const Step& step : {Step{at.bandLimited.getCentre(), OscillatorMode::bandLimited, 1},
                             Step{at.bandLimited.getCentre(), OscillatorMode::bandLimited, 1},
                             Step{at.naive.getCentre(), OscillatorMode::naive, 2},
                             Step{{at.box.getX() + 20, at.box.getCentreY()}, OscillatorMode::bandLimited, 3},
                             Step{{at.box.getX() + 20, at.box.getCentreY()}, OscillatorMode::naive, 4}})
    {
        EXPECT_TRUE(click(step.where));
        EXPECT_EQ(instrument.oscillatorMode(), step.mode);
        EXPECT_EQ(told, step.told);
        EXPECT_EQ(litEdge(at.bandLimited), step.mode == OscillatorMode::bandLimited);
        EXPECT_EQ(litEdge(at.naive), step.mode == OscillatorMode::naive);
    }
}
