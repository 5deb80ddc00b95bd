// The VCO row: three standard sections on each side and the two double
// sections in the middle, each double section carrying two oscillator halves,
// the side's mix, interval and glide time pots and its glide rocker.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

namespace
{
// Slots 3 and 4 are the two halves of one double section, 5 and 6 those of the other. The callers
// of drawStandardVco and drawDoubleVcoHalf must split the slots the same way, because clickVcoSlot
// rebuilds the geometry from the slot number alone.
bool isDoubleSlot(int slot)
{
    return slot >= 3 && slot <= 6;
}
} // namespace

// The slot's own controls: lamps, rocker and two thumbs.
static void drawSlotControls(WidgetPainter& widgets, juce::Graphics& g, Instrument& in, int slot,
                             const VcoGeometry& geometry)
{
    // Each setting is read once before the loop, so all four lamps of a row are compared with the
    // same value and no more than one can light, even if the setting changes during painting.
    const int32_t waveform = loadRelaxed(in.oscillators[slot].waveform);
    const int32_t footage = loadRelaxed(in.oscillators[slot].footage);
    for (int k = 0; k < 4; ++k)
    {
        widgets.drawLamp(g, geometry.waveformFaces[k].getX(), geometry.waveformFaces[k].getY(), waveform == k,
                         lampGreen);
        widgets.drawLamp(g, geometry.footageFaces[k].getX(), geometry.footageFaces[k].getY(), footage == k,
                         lampGreen);
    }
    widgets.drawRocker(g, geometry.pitchModRocker, loadRelaxed(in.oscillators[slot].pitchModOn) != 0,
                       rockerScale);
    widgets.drawSliderThumb(g, geometry.pulseWidthThumb, true);
    widgets.drawSliderThumb(g, geometry.pitchModDepthThumb, false);
}

// The section rectangle stored here is what clickVcoSlot later rebuilds its geometry from. Both
// double VCO fields are cleared, marking the slot as a standard one.
void FrontPanel::drawStandardVco(juce::Graphics& g, Rect section, int slot)
{
    OscillatorSettings& osc = instrument.oscillators[slot];
    storeRect(osc.bounds, section);
    osc.partOfDoubleVco = 0;
    osc.doubleVcoHalf = 0;
    const VcoGeometry geometry =
        vcoGeometry(section, false, 0, loadRelaxed(instrument.pulseWidth[slot].value),
                    loadRelaxed(instrument.pitchModDepth[slot].value));
    storeRect(instrument.pulseWidth[slot].bounds, geometry.pulseWidthThumb);
    storeRect(instrument.pitchModDepth[slot].bounds, geometry.pitchModDepthThumb);
    drawSlotControls(widgets, g, instrument, slot, geometry);
}

// Works like drawStandardVco but passes the half on to vcoGeometry. The half must be 0 for slots 3
// and 5 and 1 for slots 4 and 6, since clickVcoSlot derives it that way and doesn't read
// doubleVcoHalf; otherwise clicks would be tested against the other half's controls.
void FrontPanel::drawDoubleVcoHalf(juce::Graphics& g, Rect section, int slot, int half)
{
    OscillatorSettings& osc = instrument.oscillators[slot];
    storeRect(osc.bounds, section);
    osc.partOfDoubleVco = 1;
    osc.doubleVcoHalf = half;
    const VcoGeometry geometry =
        vcoGeometry(section, true, half, loadRelaxed(instrument.pulseWidth[slot].value),
                    loadRelaxed(instrument.pitchModDepth[slot].value));
    storeRect(instrument.pulseWidth[slot].bounds, geometry.pulseWidthThumb);
    storeRect(instrument.pitchModDepth[slot].bounds, geometry.pitchModDepthThumb);
    drawSlotControls(widgets, g, instrument, slot, geometry);
}

void FrontPanel::drawDoubleVcoPots(juce::Graphics& g, Rect section, int side)
{
    const DoubleVcoGeometry geometry = doubleVcoGeometry(section);
    DoubleVcoKnobs& knobs = instrument.doubleVco[side];
    storeRect(knobs.mix.bounds, geometry.mixPot);
    storeRect(knobs.interval.bounds, geometry.intervalPot);
    storeRect(knobs.glideTime.bounds, geometry.glideTimePot);
    widgets.drawPot(g, geometry.mixPot, loadRelaxed(knobs.mix.value));
    widgets.drawPot(g, geometry.intervalPot, loadRelaxed(knobs.interval.value));
    widgets.drawPot(g, geometry.glideTimePot, loadRelaxed(knobs.glideTime.value));
}

void FrontPanel::drawGlideRocker(juce::Graphics& g, Rect section, int side)
{
    const Rect rocker = doubleVcoGeometry(section).glideRocker;
    storeRect(instrument.glideSwitchBounds[side], rocker);
    widgets.drawRocker(g, rocker, loadRelaxed(instrument.glideOn[side]) != 0, glideRockerScale);
}

// The pots are tried in turn and the first successful grab ends the search. The last argument, 0
// for mix, 1 for interval and 2 for glide time, tells them apart within the shared drag kind, so
// it must agree with the code that handles the drag.
bool FrontPanel::clickDoubleVcoPots(juce::Point<int> p, int side)
{
    DoubleVcoKnobs& knobs = instrument.doubleVco[side];
    return grab(p, knobs.mix, dragDoubleVcoPot, side, 0) ||
           grab(p, knobs.interval, dragDoubleVcoPot, side, 1) ||
           grab(p, knobs.glideTime, dragDoubleVcoPot, side, 2);
}

// Tests the rectangle that drawGlideRocker stored, so the rocker responds where it was last
// painted.
bool FrontPanel::clickGlideRocker(juce::Point<int> p, int side)
{
    if (!toRect(instrument.glideSwitchBounds[side]).contains(p))
        return false;
    // Any nonzero value counts as on and becomes 0; only 0 becomes 1.
    storeRelaxed(instrument.glideOn[side], loadRelaxed(instrument.glideOn[side]) != 0 ? 0 : 1);
    return true;
}

// Returns true only when a control was changed. A click inside the section that hits neither the
// rocker nor a lamp gives false, so the caller can go on to other controls or to the other half.
bool FrontPanel::clickVcoSlot(juce::Point<int> p, int slot)
{
    OscillatorSettings& osc = instrument.oscillators[slot];
    const Rect section = toRect(osc.bounds);
    if (!section.contains(p))
        return false;
    const bool isDouble = isDoubleSlot(slot);
    // Slot 5 gives half 0 and slot 6 gives half 1; a standard slot gives 0, as in drawStandardVco.
    const int half = isDouble ? (slot == 4 || slot == 6 ? 1 : 0) : 0;
    // The zeros replace pulse width and modulation depth, which is enough here because the thumbs
    // of this geometry aren't used.
    const VcoGeometry geometry = vcoGeometry(section, isDouble, half, 0.0f, 0.0f);

    // The margin lets a near miss still flip the rocker. It is tested before the lamps, so the
    // rocker wins wherever its enlarged area meets a lamp's.
    if (geometry.pitchModRocker.expanded(vcoRockerMargin).contains(p))
    {
        storeRelaxed(osc.pitchModOn, loadRelaxed(osc.pitchModOn) != 0 ? 0 : 1);
        return true;
    }
    // Zero is a valid lamp index, so only a negative result means that no lamp was hit.
    const int waveform = nearestVcoLamp(section, isDouble, geometry.waveformFaces, p);
    if (waveform >= 0)
    {
        storeRelaxed(osc.waveform, waveform);
        // The new waveform is stored before the reset is requested. Clicking the lamp already lit
        // requests a reset too, while the rocker above changes its flag without one.
        instrument.requestOscillatorPhaseReset(slot);
        return true;
    }
    const int footage = nearestVcoLamp(section, isDouble, geometry.footageFaces, p);
    if (footage >= 0)
    {
        storeRelaxed(osc.footage, footage);
        instrument.requestOscillatorPhaseReset(slot);
        return true;
    }
    return false;
}

} // namespace talvane::panel
