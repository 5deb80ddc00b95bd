// The COPY VCO + VCF + VCA dialog: which fields a copy carries between
// standard and double VCO channels, that it touches nothing else, that the
// target's envelopes restart through the audio thread, and the dialog's
// buttons as a user clicks them on a painted panel.
#include "PanelTestSupport.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "panel/CopyDialog.h"
#include "panel/FrontPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace talvane;
using namespace talvane::panel;

namespace
{

constexpr KnobState FilterKnobs::*filterKnobMembers[] = {
    &FilterKnobs::cutoff,         &FilterKnobs::resonance,      &FilterKnobs::attack,
    &FilterKnobs::decay,          &FilterKnobs::sustain,        &FilterKnobs::release,
    &FilterKnobs::envelopeAmount, &FilterKnobs::modulationDepth};
constexpr KnobState AmpKnobs::*ampKnobMembers[] = {
    &AmpKnobs::attack, &AmpKnobs::decay,          &AmpKnobs::sustain,        &AmpKnobs::release,
    &AmpKnobs::volume, &AmpKnobs::envelopeAmount, &AmpKnobs::modulationDepth};
constexpr KnobState DoubleVcoKnobs::*doubleVcoMembers[] = {&DoubleVcoKnobs::mix, &DoubleVcoKnobs::interval,
                                                           &DoubleVcoKnobs::glideTime};

// Every field of the panel state and of the channel states gets a value no
// other field has, so a field written from the wrong place, or one written at
// all when it should not be, shows.
void fillDistinct(Instrument& in)
{
    int n = 0;
    auto next = [&n] { return ++n; };
    auto rect = [&] { return PanelRect{next(), next(), next(), next()}; };
    auto knob = [&](KnobState& k)
    {
        k.value = static_cast<float>(next()) * 0.0009765625f; // exact, all below 1
        k.bounds = rect();
    };
    auto byte = [&] { return static_cast<uint8_t>(next() % 250 + 1); };

    for (int s = 0; s < numOscillatorSlots; ++s)
    {
        OscillatorSettings& o = in.oscillators[s];
        o.waveform = next();
        o.footage = next();
        o.pitchModOn = byte();
        o.partOfDoubleVco = byte();
        o.spare[0] = byte();
        o.spare[1] = byte();
        o.doubleVcoHalf = next();
        o.bounds = rect();
        knob(in.pulseWidth[s]);
        knob(in.pitchModDepth[s]);
    }
    for (int c = 0; c < numChannels; ++c)
    {
        FilterSwitches& f = in.filterSwitches[c];
        f.modeCopy = next();
        f.keyTrack = byte();
        f.envelopeOn = byte();
        f.modulationOn = byte();
        f.spare = byte();
        f.bounds = rect();
        for (auto member : filterKnobMembers)
            knob(in.filterKnobs[c].*member);
        in.filterMode[c] = next();
        AmpSwitches& a = in.ampSwitches[c];
        a.envelopeOn = byte();
        a.modulationOn = byte();
        a.spare[0] = byte();
        a.spare[1] = byte();
        a.bounds = rect();
        for (auto member : ampKnobMembers)
            knob(in.ampKnobs[c].*member);

        in.filterStates[c] = {0.25f + static_cast<float>(c), -0.5f, {0.75f, stageDecaySustain, 40 + c, 1}};
        in.ampStates[c] = {0.125f * static_cast<float>(c + 1), stageRelease, 50 + c, 1};
        in.channelSlots[c] = {60 + c, 1};
    }
    for (int side = 0; side < numSides; ++side)
    {
        knob(in.modulatorRate[side]);
        in.modulatorWave[side] = next();
        in.glideOn[side] = byte();
        in.glideSpare[side] = byte();
        in.glideSwitchBounds[side] = rect();
        for (auto member : doubleVcoMembers)
            knob(in.doubleVco[side].*member);
        in.keyboardHalves[side].priority = next();
        in.keyboardHalves[side].sameNoteAll = byte();
        in.keyboardHalves[side].bounds = rect();
        in.keyOctaves.keyOctave[side] = next();
    }
    in.modulatorSectionBounds = rect();
    knob(in.generalPitch);
    in.noiseType = next();
    knob(in.noiseLevel);
    in.generalPitchSectionBounds = rect();
    in.noiseRouting.noiseToLeftVco4 = byte();
    in.noiseRouting.leftVco4Row = rect();
    in.chorus.chorusOn = byte();
    knob(in.chorus.chorusMix);
    in.reverb.reverbOn = byte();
    knob(in.reverb.reverbWet);
    knob(in.rhythmVolume);
    knob(in.rhythmTempo);
    in.instrumentSwitch[2] = next();
}

bool sameEnvelope(const EnvelopeState& a, const EnvelopeState& b)
{
    return a.level == b.level && a.stage == b.stage && a.lastKey == b.lastKey && a.lastGate == b.lastGate;
}

// Everything a copy could reach: the whole memory record of the panel state,
// the few panel fields a memory leaves out, and every channel's DSP state.
void expectSameState(const Instrument& actual, const Instrument& expected)
{
    MemorySlot a, e;
    actual.captureMemory(a);
    expected.captureMemory(e);
    EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << "the panel state differs";
    EXPECT_EQ(std::memcmp(actual.glideSpare, expected.glideSpare, sizeof actual.glideSpare), 0);
    EXPECT_EQ(
        std::memcmp(actual.glideSwitchBounds, expected.glideSwitchBounds, sizeof actual.glideSwitchBounds),
        0);
    for (int c = 0; c < numChannels; ++c)
    {
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(actual.filterStates[c].ic1, expected.filterStates[c].ic1);
        EXPECT_EQ(actual.filterStates[c].ic2, expected.filterStates[c].ic2);
        EXPECT_TRUE(sameEnvelope(actual.filterStates[c].envelope, expected.filterStates[c].envelope));
        EXPECT_TRUE(sameEnvelope(actual.ampStates[c], expected.ampStates[c]));
        EXPECT_EQ(actual.channelSlots[c].note, expected.channelSlots[c].note);
        EXPECT_EQ(actual.channelSlots[c].gate, expected.channelSlots[c].gate);
    }
}

// The copy of channel a onto b written out by hand on the expected state:
// whole records with the target's own layout values and rectangles put back.
struct CopyRule
{
    const char* name;
    int from, to;
    int firstSource;  // slot that feeds b's first oscillator
    int secondSource; // slot that feeds b's second oscillator, -1 when b has none
    bool glide;       // glide switch and double VCO pots copied
};

void copyByHand(Instrument& e, const CopyRule& rule)
{
    auto slot = [&e](int from, int to)
    {
        OscillatorSettings copied = e.oscillators[from];
        const OscillatorSettings& kept = e.oscillators[to];
        copied.partOfDoubleVco = kept.partOfDoubleVco;
        copied.spare[0] = kept.spare[0];
        copied.spare[1] = kept.spare[1];
        copied.doubleVcoHalf = kept.doubleVcoHalf;
        copied.bounds = kept.bounds;
        e.oscillators[to] = copied;
        e.pulseWidth[to].value = e.pulseWidth[from].value;
        e.pitchModDepth[to].value = e.pitchModDepth[from].value;
    };
    const ChannelLayout& target = channelLayouts[static_cast<size_t>(rule.to)];
    slot(rule.firstSource, target.firstSlot);
    if (rule.secondSource >= 0)
        slot(rule.secondSource, target.secondSlot);
    if (rule.glide)
    {
        const int a = channelLayouts[static_cast<size_t>(rule.from)].doubleVcoSide;
        e.glideOn[target.doubleVcoSide] = e.glideOn[a];
        for (auto member : doubleVcoMembers)
            (e.doubleVco[target.doubleVcoSide].*member).value = (e.doubleVco[a].*member).value;
    }

    const PanelRect filterRect = e.filterSwitches[rule.to].bounds;
    e.filterSwitches[rule.to] = e.filterSwitches[rule.from];
    e.filterSwitches[rule.to].bounds = filterRect;
    e.filterMode[rule.to] = e.filterMode[rule.from];
    for (auto member : filterKnobMembers)
        (e.filterKnobs[rule.to].*member).value = (e.filterKnobs[rule.from].*member).value;

    const PanelRect ampRect = e.ampSwitches[rule.to].bounds;
    e.ampSwitches[rule.to] = e.ampSwitches[rule.from];
    e.ampSwitches[rule.to].bounds = ampRect;
    for (auto member : ampKnobMembers)
        (e.ampKnobs[rule.to].*member).value = (e.ampKnobs[rule.from].*member).value;

    // The target restarts idle; its gate stays down until the next assignment pass.
    e.filterStates[rule.to] = {};
    e.ampStates[rule.to] = {};
    e.channelSlots[rule.to].gate = 0;
}

const CopyRule copyRules[] = {
    {"standard to standard", 0, 5, 0, -1, false},
    {"standard to standard, same half", 6, 7, 8, -1, false},
    {"standard to the left double VCO: both oscillators", 1, 3, 1, 1, false},
    {"standard to the right double VCO: both oscillators", 7, 4, 9, 9, false},
    {"left double VCO to standard: its first oscillator", 3, 2, 3, -1, false},
    {"right double VCO to standard: its first oscillator", 4, 0, 5, -1, false},
    {"left double VCO to right: oscillators in pairs, glide and pots", 3, 4, 3, 4, true},
    {"right double VCO to left: oscillators in pairs, glide and pots", 4, 3, 5, 6, true},
};

} // namespace

// No audio runs in these: the reset the copy asks for is done at once.
TEST(CopyRules, EachChannelPairCarriesItsFieldsAndNothingElse)
{
    for (const CopyRule& rule : copyRules)
    {
        SCOPED_TRACE(rule.name);
        Instrument actual{juce::File()};
        Instrument expected{juce::File()};
        fillDistinct(actual);
        fillDistinct(expected);
        expectSameState(actual, expected); // the fill alone makes them equal

        copyChannel(actual, rule.from, rule.to);
        copyByHand(expected, rule);
        expectSameState(actual, expected);
    }
}

TEST(CopyRules, ItselfAndOutOfRangeChangeNothing)
{
    const std::pair<int, int> channelPairs[] = {{3, 3}, {0, 0}, {-1, 2}, {2, 8}, {8, 0}, {0, -1}, {-7, 100}};
    const std::pair<int, int> slotPairs[] = {{-1, 0}, {0, 10}, {10, 0}, {4, -2}};
    Instrument actual{juce::File()};
    Instrument untouched{juce::File()};
    fillDistinct(actual);
    fillDistinct(untouched);
    for (auto [a, b] : channelPairs)
    {
        SCOPED_TRACE("channels " + std::to_string(a) + " -> " + std::to_string(b));
        copyChannel(actual, a, b);
        expectSameState(actual, untouched);
    }
    for (auto [a, b] : slotPairs)
    {
        SCOPED_TRACE("slots " + std::to_string(a) + " -> " + std::to_string(b));
        copyOscillatorSlot(actual, a, b);
        expectSameState(actual, untouched);
    }
    actual.requestChannelReset(8);
    actual.requestChannelReset(-1);
    expectSameState(actual, untouched);
}

TEST(CopyRules, OscillatorSlotKeepsTheTargetsLayoutAndRectangles)
{
    Instrument in{juce::File()};
    fillDistinct(in);
    const OscillatorSettings before = in.oscillators[6];
    const PanelRect pulseRect = in.pulseWidth[6].bounds, depthRect = in.pitchModDepth[6].bounds;
    copyOscillatorSlot(in, 1, 6);
    const OscillatorSettings& after = in.oscillators[6];
    EXPECT_EQ(after.waveform, in.oscillators[1].waveform);
    EXPECT_EQ(after.footage, in.oscillators[1].footage);
    EXPECT_EQ(after.pitchModOn, in.oscillators[1].pitchModOn);
    EXPECT_EQ(in.pulseWidth[6].value, in.pulseWidth[1].value);
    EXPECT_EQ(in.pitchModDepth[6].value, in.pitchModDepth[1].value);
    EXPECT_EQ(after.partOfDoubleVco, before.partOfDoubleVco);
    EXPECT_EQ(after.doubleVcoHalf, before.doubleVcoHalf);
    EXPECT_EQ(after.spare[0], before.spare[0]);
    EXPECT_EQ(after.spare[1], before.spare[1]);
    EXPECT_EQ(std::memcmp(&after.bounds, &before.bounds, sizeof before.bounds), 0);
    EXPECT_EQ(std::memcmp(&in.pulseWidth[6].bounds, &pulseRect, sizeof pulseRect), 0);
    EXPECT_EQ(std::memcmp(&in.pitchModDepth[6].bounds, &depthRect, sizeof depthRect), 0);
}

// With audio running the channel states have one writer: the copy only asks,
// and the next block restarts the target's envelopes while the source's run on.
TEST(CopyRules, SoundingTargetRestartsItsEnvelopesAtTheNextBlock)
{
    Instrument in{juce::File()};
    in.prepareToPlay(512, 48000.0);
    juce::AudioBuffer<float> buffer(2, 512);
    auto block = [&]
    {
        buffer.clear();
        in.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
    };
    for (int c = 0; c < 4; ++c)
    {
        in.ampSwitches[c].envelopeOn = 1;
        in.filterSwitches[c].envelopeOn = 1;
        in.filterMode[c] = filterLowPass;
        in.ampKnobs[c].attack.value = 0.0f;
        in.filterKnobs[c].attack.value = 0.0f;
    }
    in.keyboardHalves[0].sameNoteAll = 1; // all four left channels play the key
    in.setKeyState(40, 1);
    for (int i = 0; i < 20; ++i)
        block();
    ASSERT_EQ(in.ampStates[2].stage, stageDecaySustain);
    ASSERT_EQ(in.filterStates[2].envelope.stage, stageDecaySustain);
    const float sustained = in.ampStates[2].level;
    ASSERT_GT(sustained, 0.1f);

    // A slow attack on L VCO4, then L VCO4 onto L VCO2.
    in.ampKnobs[0].attack.value = 1.0f;
    in.filterKnobs[0].attack.value = 1.0f;
    copyChannel(in, 0, 2);
    EXPECT_EQ(in.ampStates[2].stage, stageDecaySustain) << "reset from the message thread";
    EXPECT_EQ(in.ampStates[2].level, sustained);

    block();
    EXPECT_EQ(in.ampStates[2].stage, stageAttack);
    EXPECT_LT(in.ampStates[2].level, 0.01f);
    EXPECT_EQ(in.filterStates[2].envelope.stage, stageAttack);
    EXPECT_LT(in.filterStates[2].envelope.level, 0.01f);
    EXPECT_EQ(in.channelSlots[2].gate, 1);
    EXPECT_EQ(in.channelSlots[2].note, 40);
    // The source and the channels not copied onto keep going.
    for (int c : {0, 1, 3})
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(in.ampStates[c].stage, stageDecaySustain);
        EXPECT_EQ(in.filterStates[c].envelope.stage, stageDecaySustain);
    }
    in.releaseResources();
}

// Copies onto every channel but one from one block to the next ask for seven
// channel resets; together with a copy the other way they name all eight, and
// still no held key loses its channel (only all notes off does that).
TEST(CopyRules, ResetsOfEveryChannelAreNotAllNotesOff)
{
    Instrument in{juce::File()};
    in.prepareToPlay(512, 48000.0);
    juce::AudioBuffer<float> buffer(2, 512);
    auto block = [&]
    {
        buffer.clear();
        in.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
    };
    in.keyboardHalves[0].sameNoteAll = 0;
    in.keyboardHalves[0].priority = 0;
    in.setKeyState(40, 1);
    in.setKeyState(45, 1);
    block();
    const int32_t first = in.keyChannel[40], second = in.keyChannel[45];
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);

    for (int t = 1; t < numChannels; ++t)
        copyChannel(in, 0, t);
    copyChannel(in, 1, 0);
    // The first key's channel goes free now; the keys keep their channels.
    in.setKeyState(40, 0);
    in.setKeyState(40, 1);
    block();
    EXPECT_EQ(in.keyChannel[45], second);
    in.releaseResources();
}

namespace
{

class CopyDialogPanel : public ::testing::Test
{
protected:
    Instrument instrument{juce::File()};
    std::unique_ptr<FrontPanel> panel = std::make_unique<FrontPanel>(instrument);
    juce::Image picture{juce::Image::RGB, 1600, 850, true};
    const CopyDialogLayout l = copyDialogLayout(1600);
    CopyDialogState& dialog = panel->copyDialog;

    void paint()
    {
        juce::Graphics g(picture);
        panel->paint(g, picture.getWidth(), picture.getHeight());
    }
    void SetUp() override { paint(); }

    bool click(Rect r) { return click(r.getCentre()); }
    bool click(juce::Point<int> p)
    {
        const bool consumed = panel->mouseDown(p, false);
        panel->mouseUp();
        paint();
        return consumed;
    }
    juce::Colour pixel(juce::Point<int> p) const { return picture.getPixelAt(p.x, p.y); }
    // A button's fill, sampled left of its text.
    juce::Colour fill(Rect r) const { return pixel({r.getX() + 3, r.getCentreY()}); }

    bool targets(std::initializer_list<int> chosen) const
    {
        for (int c = 0; c < numChannels; ++c)
            if ((dialog.copyTargets[c] != 0) != (std::find(chosen.begin(), chosen.end(), c) != chosen.end()))
                return false;
        return true;
    }
};

bool near(juce::Colour a, juce::uint32 expected, int tolerance = 6)
{
    return talvane::testing::nearColour(a, expected, tolerance);
}

} // namespace

TEST_F(CopyDialogPanel, LayoutHangsFromTheRightEdge)
{
    EXPECT_EQ(l.copyButton, Rect(1266, 28, 54, 24));
    EXPECT_EQ(l.frame, Rect(1266, 58, 280, 310));
    EXPECT_EQ(l.fromButtons[0], Rect(1278, 112, 123, 22));
    EXPECT_EQ(l.toButtons[7], Rect(1411, 294, 123, 22));
    EXPECT_EQ(l.enterButton, Rect(1278, 326, 256, 24));
    EXPECT_EQ(copyDialogLayout(900).copyButton.getX(), 566);
}

TEST_F(CopyDialogPanel, FromToAndEnterAsClicked)
{
    EXPECT_TRUE(near(fill(l.copyButton), topBarIdle));
    EXPECT_TRUE(click(l.copyButton));
    ASSERT_TRUE(dialog.open);
    EXPECT_TRUE(near(fill(l.copyButton), copyAccent));
    EXPECT_TRUE(near(pixel({l.frame.getX() + 30, l.frame.getBottom() - 8}), 0xff191919, 16));
    EXPECT_TRUE(near(fill(l.enterButton), 0xff373737)); // no FROM, no TO

    // TO marks without a FROM channel: ENTER stays dark and does nothing.
    EXPECT_TRUE(click(l.toButtons[4]));
    EXPECT_TRUE(click(l.toButtons[6]));
    EXPECT_TRUE(targets({4, 6}));
    EXPECT_TRUE(near(fill(l.enterButton), 0xff373737));
    MemorySlot before, after;
    instrument.captureMemory(before);
    EXPECT_TRUE(click(l.enterButton));
    instrument.captureMemory(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // FROM lights its button, disables its TO button and drops that mark.
    EXPECT_TRUE(click(l.fromButtons[6]));
    EXPECT_EQ(dialog.copySource, 6);
    EXPECT_TRUE(targets({4}));
    EXPECT_TRUE(near(fill(l.fromButtons[6]), copyAccent));
    EXPECT_TRUE(near(fill(l.toButtons[6]), 0xff262626));
    EXPECT_TRUE(near(fill(l.toButtons[4]), copyAccent));
    EXPECT_TRUE(near(fill(l.toButtons[5]), 0xff4b4b4b));
    EXPECT_TRUE(near(fill(l.fromButtons[4]), 0xff4b4b4b));
    EXPECT_TRUE(near(fill(l.enterButton), copyAccent));

    // The disabled TO button takes the click and changes nothing.
    EXPECT_TRUE(click(l.toButtons[6]));
    EXPECT_TRUE(targets({4}));
    // A second click on a TO button takes its mark away: ENTER goes dark.
    EXPECT_TRUE(click(l.toButtons[4]));
    EXPECT_TRUE(targets({}));
    EXPECT_TRUE(near(fill(l.enterButton), 0xff373737));
    EXPECT_TRUE(click(l.toButtons[4]));
    EXPECT_TRUE(click(l.toButtons[1]));

    // ENTER copies R VCO3 onto L VCO3 and R VCO1 (both of its oscillators) and
    // the dialog stays as it was.
    instrument.oscillators[8].waveform = 3;
    instrument.filterKnobs[6].cutoff.value = 0.125f;
    instrument.ampKnobs[6].volume.value = 0.875f;
    instrument.glideOn[1] = 1;
    EXPECT_TRUE(click(l.enterButton));
    for (int slot : {1, 5, 6})
        EXPECT_EQ(instrument.oscillators[slot].waveform, 3) << slot;
    for (int c : {1, 4})
    {
        EXPECT_EQ(instrument.filterKnobs[c].cutoff.value, 0.125f) << c;
        EXPECT_EQ(instrument.ampKnobs[c].volume.value, 0.875f) << c;
    }
    EXPECT_EQ(instrument.oscillators[7].waveform, 0);
    EXPECT_EQ(instrument.glideOn[1], 1);
    EXPECT_TRUE(dialog.open);
    EXPECT_EQ(dialog.copySource, 6);
    EXPECT_TRUE(targets({1, 4}));

    // Closing and opening again keeps the choices.
    EXPECT_TRUE(click(l.copyButton));
    EXPECT_FALSE(dialog.open);
    EXPECT_TRUE(click(l.copyButton));
    EXPECT_EQ(dialog.copySource, 6);
    EXPECT_TRUE(targets({1, 4}));

    // A marked TO channel chosen as FROM loses its mark.
    EXPECT_TRUE(click(l.fromButtons[1]));
    EXPECT_EQ(dialog.copySource, 1);
    EXPECT_TRUE(targets({4}));
}

TEST_F(CopyDialogPanel, OpeningClosesEveryOtherPopupClosingTouchesNone)
{
    panel->memoryPanel.open = true;
    instrument.reverb.popupOpen = 1;
    instrument.chorus.popupOpen = 1;
    instrument.noiseRouting.popupOpen = 1;
    instrument.keyOctaves.popupOpen = 1;
    EXPECT_TRUE(click(l.copyButton));
    EXPECT_TRUE(dialog.open);
    EXPECT_FALSE(panel->memoryPanel.open);
    EXPECT_EQ(instrument.reverb.popupOpen, 0);
    EXPECT_EQ(instrument.chorus.popupOpen, 0);
    EXPECT_EQ(instrument.noiseRouting.popupOpen, 0);
    EXPECT_EQ(instrument.keyOctaves.popupOpen, 0);

    instrument.reverb.popupOpen = 1;
    EXPECT_TRUE(click(l.copyButton));
    EXPECT_FALSE(dialog.open);
    EXPECT_EQ(instrument.reverb.popupOpen, 1);
}

// The frame covers panel controls while open and only then.
TEST_F(CopyDialogPanel, FrameTakesEveryClickInsideItWhileOpen)
{
    auto inAnyButton = [this](juce::Point<int> p)
    {
        for (int i = 0; i < numChannels; ++i)
            if (l.fromButtons[i].contains(p) || l.toButtons[i].contains(p))
                return true;
        return l.enterButton.contains(p);
    };
    // A waveform lamp of a standard VCO under the frame, off its buttons, that is not lit.
    int slotUnder = -1;
    juce::Point<int> under;
    for (int slot = 7; slot < numOscillatorSlots && slotUnder < 0; ++slot)
    {
        const VcoGeometry geometry = vcoGeometry(panel->layout.vcoSections[slot], false, 0, 0.5f, 0.5f);
        for (int k = 1; k < 4 && slotUnder < 0; ++k)
        {
            const juce::Point<int> centre = geometry.waveformLamps[k].getCentre();
            if (l.frame.contains(centre) && !inAnyButton(centre))
            {
                slotUnder = slot;
                under = centre;
            }
        }
    }
    ASSERT_GE(slotUnder, 0) << "no lamp under the dialog at this size";

    MemorySlot before, after;
    instrument.captureMemory(before);
    click(l.copyButton);
    EXPECT_TRUE(click(under));
    instrument.captureMemory(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(dialog.open);

    // A control outside the frame still works with the dialog open.
    const VcoGeometry left = vcoGeometry(panel->layout.vcoSections[0], false, 0, 0.5f, 0.5f);
    ASSERT_FALSE(l.frame.contains(left.waveformLamps[2].getCentre()));
    EXPECT_TRUE(click(left.waveformLamps[2]));
    EXPECT_EQ(instrument.oscillators[0].waveform, 2);
    EXPECT_TRUE(dialog.open);

    // Closed, the same point reaches the panel again.
    click(l.copyButton);
    ASSERT_FALSE(dialog.open);
    EXPECT_TRUE(click(under));
    EXPECT_NE(instrument.oscillators[slotUnder].waveform, 0);
}
