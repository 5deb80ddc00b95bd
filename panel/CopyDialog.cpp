// The COPY VCO + VCF + VCA dialog and the copy itself.
#include "panel/CopyDialog.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

namespace
{
// The colours are ARGB. Only popupFill is not opaque: its alpha of 0xf0, 240 of 255, lets a little
// of the panel show through.
constexpr juce::uint32 popupFill = 0xf0191919;
constexpr juce::uint32 headColour = 0xffd2d2d2;
constexpr juce::uint32 idleButton = 0xff4b4b4b;
constexpr juce::uint32 disabledButton = 0xff262626;
constexpr juce::uint32 disabledText = 0xff7d7d7d;
constexpr juce::uint32 enterIdle = 0xff373737;

bool validChannel(int channel)
{
    return channel >= 0 && channel < numChannels;
}

bool validSlot(int slot)
{
    return slot >= 0 && slot < numOscillatorSlots;
}

// Copies the value alone. A knob's record also holds its rectangle on the panel, which must stay
// the target's own.
void copyKnobValue(KnobState& to, const KnobState& from)
{
    storeRelaxed(to.value, from.value);
}

// A list button: rounded corner 4, black outline, the text inset 6 px left and right.
void drawListButton(juce::Graphics& g, Rect rect, const char* text, juce::uint32 fill,
                    juce::uint32 textColour)
{
    const auto area = rect.toFloat();
    g.setColour(juce::Colour(fill));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
    g.setColour(juce::Colour(textColour));
    g.setFont(juce::Font(10.5f));
    g.drawText(text, rect.reduced(6, 0), juce::Justification::centredLeft, false);
}
} // namespace

// Depends on nothing but the width, so drawing and clicking can each rebuild the same rectangles.
// The columns fill the frame: 12 + 123 + 10 + 123 + 12 = 280. The eighth row starts at 112 + 26 x
// 7 = 294 and ends at 316, 10 above ENTER.
CopyDialogLayout copyDialogLayout(int width)
{
    const int x0 = width - copyButtonOffset;
    CopyDialogLayout l;
    l.copyButton = topBarPopupButton(width, copyButtonOffset);
    l.frame = {x0, 58, 280, 310};
    l.title = {x0 + 12, 66, 256, 20};
    l.fromHead = {x0 + 12, 96, 123, 16};
    l.toHead = {x0 + 145, 96, 123, 16};
    for (int i = 0; i < numChannels; ++i)
    {
        l.fromButtons[i] = {x0 + 12, 112 + 26 * i, 123, 22};
        l.toButtons[i] = {x0 + 145, 112 + 26 * i, 123, 22};
    }
    l.enterButton = {x0 + 12, 326, 256, 24};
    return l;
}

// Needs a valid source and at least one marked target. The source's own mark is not tested,
// because clickCopyDialog keeps it at 0.
bool copyEnterEnabled(const CopyDialogState& dialog)
{
    if (!validChannel(dialog.copySource))
        return false;
    for (const uint8_t target : dialog.copyTargets)
        if (target != 0)
            return true;
    return false;
}

void copyOscillatorSlot(Instrument& in, int from, int to)
{
    // A slot of -1, as a channel without a second oscillator has, is ignored rather than used as
    // an array index.
    if (!validSlot(from) || !validSlot(to))
        return;
    const OscillatorSettings& source = in.oscillators[from];
    OscillatorSettings& target = in.oscillators[to];
    storeRelaxed(target.waveform, source.waveform);
    storeRelaxed(target.footage, source.footage);
    storeRelaxed(target.pitchModOn, source.pitchModOn);
    // Pulse width and modulation depth are kept in arrays of their own by slot, outside the
    // oscillator settings, so they are copied separately.
    copyKnobValue(in.pulseWidth[to], in.pulseWidth[from]);
    copyKnobValue(in.pitchModDepth[to], in.pitchModDepth[from]);
}

void copyChannel(Instrument& in, int a, int b)
{
    // Copying a channel onto itself would change no setting but would still reset its envelopes,
    // so it stops here.
    if (!validChannel(a) || !validChannel(b) || a == b)
        return;
    const ChannelLayout& from = channelLayouts[static_cast<size_t>(a)];
    const ChannelLayout& to = channelLayouts[static_cast<size_t>(b)];

    // Oscillators: a standard VCO feeds both oscillators of a double one.
    copyOscillatorSlot(in, from.firstSlot, to.firstSlot);
    // From standard to double, slots A and B both receive the one source oscillator. From double
    // to standard, only A is carried over and B is dropped.
    if (to.secondSlot >= 0)
        copyOscillatorSlot(in, from.secondSlot >= 0 ? from.secondSlot : from.firstSlot, to.secondSlot);

    // Glide and the double VCO pots only go from one double VCO to the other.
    if (from.doubleVcoSide >= 0 && to.doubleVcoSide >= 0)
    {
        // With a standard VCO as the source this block is skipped, and a double VCO keeps its own
        // glide switch, mix, interval and glide time.
        storeRelaxed(in.glideOn[to.doubleVcoSide], in.glideOn[from.doubleVcoSide]);
        const DoubleVcoKnobs& source = in.doubleVco[from.doubleVcoSide];
        DoubleVcoKnobs& target = in.doubleVco[to.doubleVcoSide];
        copyKnobValue(target.mix, source.mix);
        copyKnobValue(target.interval, source.interval);
        copyKnobValue(target.glideTime, source.glideTime);
    }

    // VCF: the switch record up to its rectangle, the mode and every knob value.
    const FilterSwitches& filterFrom = in.filterSwitches[a];
    FilterSwitches& filterTo = in.filterSwitches[b];
    // The fields are stored one by one because assigning the whole record would also overwrite the
    // target's rectangle.
    storeRelaxed(filterTo.modeCopy, filterFrom.modeCopy);
    storeRelaxed(filterTo.keyTrack, filterFrom.keyTrack);
    storeRelaxed(filterTo.envelopeOn, filterFrom.envelopeOn);
    storeRelaxed(filterTo.modulationOn, filterFrom.modulationOn);
    storeRelaxed(filterTo.spare, filterFrom.spare);
    // The mode is held here as well as in modeCopy; copying just one of them could leave the two
    // disagreeing.
    storeRelaxed(in.filterMode[b], in.filterMode[a]);
    const FilterKnobs& fk = in.filterKnobs[a];
    FilterKnobs& ft = in.filterKnobs[b];
    copyKnobValue(ft.cutoff, fk.cutoff);
    copyKnobValue(ft.resonance, fk.resonance);
    copyKnobValue(ft.attack, fk.attack);
    copyKnobValue(ft.decay, fk.decay);
    copyKnobValue(ft.sustain, fk.sustain);
    copyKnobValue(ft.release, fk.release);
    copyKnobValue(ft.envelopeAmount, fk.envelopeAmount);
    copyKnobValue(ft.modulationDepth, fk.modulationDepth);

    // VCA: the switch record up to its rectangle and every knob value.
    const AmpSwitches& ampFrom = in.ampSwitches[a];
    AmpSwitches& ampTo = in.ampSwitches[b];
    // As with the VCF, the record is not assigned whole: clickVca tests clicks against the
    // rectangle in it.
    storeRelaxed(ampTo.envelopeOn, ampFrom.envelopeOn);
    storeRelaxed(ampTo.modulationOn, ampFrom.modulationOn);
    storeRelaxed(ampTo.spare[0], ampFrom.spare[0]);
    storeRelaxed(ampTo.spare[1], ampFrom.spare[1]);
    const AmpKnobs& ak = in.ampKnobs[a];
    AmpKnobs& at = in.ampKnobs[b];
    copyKnobValue(at.attack, ak.attack);
    copyKnobValue(at.decay, ak.decay);
    copyKnobValue(at.sustain, ak.sustain);
    copyKnobValue(at.release, ak.release);
    copyKnobValue(at.volume, ak.volume);
    copyKnobValue(at.envelopeAmount, ak.envelopeAmount);
    copyKnobValue(at.modulationDepth, ak.modulationDepth);

    // The target's VCF and VCA start again from idle: a key it plays attacks afresh.
    in.requestChannelReset(b);
}

void applyCopy(Instrument& in, const CopyDialogState& dialog)
{
    const int source = dialog.copySource;
    if (!validChannel(source))
        return;
    // The source is skipped, so it stays unchanged during the loop and every marked target gets
    // the same settings.
    for (int t = 0; t < numChannels; ++t)
        if (t != source && dialog.copyTargets[t] != 0)
            copyChannel(in, source, t);
    // Channels a copied volume switched on or off take or drop their keys at
    // the audio thread's next assignment pass, which runs before every block.
}

void FrontPanel::drawCopyDialog(juce::Graphics& g)
{
    CopyDialogState& d = copyDialog;
    // The rectangles are rebuilt on each draw so that they follow the current panel width.
    d.rects = copyDialogLayout(layout.width);
    const CopyDialogLayout& l = d.rects;

    // The COPY button is drawn before the open test because it must stay visible while the dialog
    // is closed.
    widgets.drawTopBarButton(g, l.copyButton, "COPY", d.open ? copyAccent : topBarIdle, 11.0f);
    if (!d.open)
        return;

    const auto frame = l.frame.toFloat();
    g.setColour(juce::Colour(popupFill));
    g.fillRoundedRectangle(frame, 8.0f);
    g.setColour(juce::Colour(copyAccent));
    g.drawRoundedRectangle(frame, 8.0f, 2.0f);

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(12.0f));
    g.drawText("COPY VCO + VCF + VCA", l.title, juce::Justification::centredLeft, false);

    g.setColour(juce::Colour(headColour));
    g.setFont(juce::Font(10.5f));
    g.drawText("FROM", l.fromHead, juce::Justification::centred, false);
    g.drawText("TO", l.toHead, juce::Justification::centred, false);

    for (int i = 0; i < numChannels; ++i)
    {
        const char* label = channelLabels[static_cast<size_t>(i)];
        // The source's TO button is drawn as disabled even if it were marked, in line with
        // clickCopyDialog, which does not let it be marked.
        const bool isSource = i == d.copySource;
        drawListButton(g, l.fromButtons[i], label, isSource ? copyAccent : idleButton, 0xffffffff);
        if (isSource)
            drawListButton(g, l.toButtons[i], label, disabledButton, disabledText);
        else
            drawListButton(g, l.toButtons[i], label, d.copyTargets[i] != 0 ? copyAccent : idleButton,
                           0xffffffff);
    }

    widgets.drawTopBarButton(g, l.enterButton, "ENTER", copyEnterEnabled(d) ? copyAccent : enterIdle, 11.0f);
}

// Returns true when the dialog has used the click. The layout is rebuilt first, so the hit test
// does not depend on an earlier draw.
bool FrontPanel::clickCopyDialog(juce::Point<int> p)
{
    CopyDialogState& d = copyDialog;
    d.rects = copyDialogLayout(layout.width);
    const CopyDialogLayout& l = d.rects;

    if (l.copyButton.contains(p))
    {
        if (d.open)
            d.open = false;
        else
        {
            // The flag is set after this call, so that closing the popups cannot undo the opening.
            closeAllPopups();
            d.open = true;
        }
        return true;
    }
    // While the dialog is closed, its hidden buttons must not take clicks meant for the panel
    // beneath.
    if (!d.open)
        return false;

    for (int i = 0; i < numChannels; ++i)
    {
        if (l.fromButtons[i].contains(p))
        {
            d.copySource = i;
            // A channel that was marked as a target loses its mark when it becomes the source. It
            // does not come back when another source is chosen.
            d.copyTargets[i] = 0;
            return true;
        }
        if (l.toButtons[i].contains(p))
        {
            // A click on the source's own TO button is used up without marking anything.
            if (i != d.copySource)
                d.copyTargets[i] = d.copyTargets[i] != 0 ? 0 : 1;
            return true;
        }
    }
    if (l.enterButton.contains(p))
    {
        // applyCopy checks the source itself and does nothing without a marked target, so ENTER
        // needs no test here. The dialog stays open with its marks, and a second ENTER copies
        // again.
        applyCopy(instrument, d);
        return true;
    }
    // The rest of the frame covers the panel: the click goes no further.
    return l.frame.contains(p);
}

} // namespace talvane::panel
