// The VCF sections: six vertical sliders (cutoff, resonance, attack, decay,
// sustain, release), two horizontal ones (envelope amount, modulation depth),
// the mode lamps and three rockers.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

// The order here must match filterKnobList: the six vertical sliders first, then the two
// horizontal ones. drawVcf hands these values to vcfGeometry and then pairs the resulting thumbs
// with the knobs by position.
static std::array<float, 8> filterValues(const FilterKnobs& k)
{
    return {loadRelaxed(k.cutoff.value),         loadRelaxed(k.resonance.value),
            loadRelaxed(k.attack.value),         loadRelaxed(k.decay.value),
            loadRelaxed(k.sustain.value),        loadRelaxed(k.release.value),
            loadRelaxed(k.envelopeAmount.value), loadRelaxed(k.modulationDepth.value)};
}

// Entries 0 to 5 are the vertical sliders and 6 and 7 the horizontal ones. dragKnob picks knobs by
// the same order, so a change here needs the same change there, or a grabbed thumb would move
// another knob.
static std::array<KnobState*, 8> filterKnobList(FilterKnobs& k)
{
    return {&k.cutoff,  &k.resonance, &k.attack,         &k.decay,
            &k.sustain, &k.release,   &k.envelopeAmount, &k.modulationDepth};
}

// Besides drawing, this stores the section and thumb rectangles in the instrument. grabVcfThumb
// and clickVcf test against those stored rectangles, so a section must have been drawn once before
// it reacts to the mouse.
void FrontPanel::drawVcf(juce::Graphics& g, Rect section, int channel)
{
    FilterSwitches& switches = instrument.filterSwitches[channel];
    storeRect(switches.bounds, section);
    const VcfGeometry geometry = vcfGeometry(section, filterValues(instrument.filterKnobs[channel]));
    const auto knobs = filterKnobList(instrument.filterKnobs[channel]);
    for (size_t i = 0; i < 6; ++i)
    {
        storeRect(knobs[i]->bounds, geometry.verticalThumbs[i]);
        widgets.drawSliderThumb(g, geometry.verticalThumbs[i], true);
    }
    for (size_t i = 0; i < 2; ++i)
    {
        storeRect(knobs[6 + i]->bounds, geometry.horizontalThumbs[i]);
        widgets.drawSliderThumb(g, geometry.horizontalThumbs[i], false);
    }
    const int32_t mode = loadRelaxed(instrument.filterMode[channel]);
    for (int k = 0; k < 3; ++k)
        widgets.drawLamp(g, geometry.modeFaces[k].getX(), geometry.modeFaces[k].getY(), mode == k, lampBlue);
    widgets.drawRocker(g, geometry.keyTrackRocker, loadRelaxed(switches.keyTrack) != 0, rockerScale);
    widgets.drawRocker(g, geometry.envelopeRocker, loadRelaxed(switches.envelopeOn) != 0, rockerScale);
    widgets.drawRocker(g, geometry.modulationRocker, loadRelaxed(switches.modulationOn) != 0, rockerScale);
}

// The horizontal sliders are passed on with index 0 or 1, not 6 or 7, because dragKnob numbers
// each direction from 0.
bool FrontPanel::grabVcfThumb(juce::Point<int> p, int channel)
{
    const auto knobs = filterKnobList(instrument.filterKnobs[channel]);
    for (size_t i = 0; i < 6; ++i)
        if (grab(p, *knobs[i], dragVcfVertical, channel, static_cast<int>(i)))
            return true;
    for (size_t i = 0; i < 2; ++i)
        if (grab(p, *knobs[6 + i], dragVcfHorizontal, channel, static_cast<int>(i)))
            return true;
    return false;
}

bool FrontPanel::clickVcf(juce::Point<int> p, int channel)
{
    FilterSwitches& switches = instrument.filterSwitches[channel];
    const Rect section = toRect(switches.bounds);
    if (!section.contains(p))
        return false;
    // Empty knob values are enough here: only the rockers and mode faces are used below, and the
    // thumbs were already tried by grabVcfThumb.
    const VcfGeometry geometry = vcfGeometry(section, {});
    const auto toggle = [](uint8_t& field) { storeRelaxed(field, loadRelaxed(field) != 0 ? 0 : 1); };
    if (geometry.keyTrackRocker.contains(p))
    {
        toggle(switches.keyTrack);
        return true;
    }
    if (geometry.envelopeRocker.contains(p))
    {
        toggle(switches.envelopeOn);
        return true;
    }
    if (geometry.modulationRocker.contains(p))
    {
        toggle(switches.modulationOn);
        // Turning the modulation on gives a side whose waveform is negative the square.
        const int side = sideOfChannel(channel);
        // The switch is read after the toggle, so turning it off leaves the waveform alone.
        if (loadRelaxed(switches.modulationOn) != 0 && loadRelaxed(instrument.modulatorWave[side]) < 0)
            storeRelaxed(instrument.modulatorWave[side], 0);
        return true;
    }
    for (int k = 0; k < 3; ++k)
    {
        if (!geometry.modeFaces[k].contains(p))
            continue;
        // The lamps in drawVcf are lit from filterMode, while modeCopy holds the same number, 0 to
        // 2, in the switches record.
        storeRelaxed(instrument.filterMode[channel], k);
        storeRelaxed(switches.modeCopy, k);
        // The leftmost VCF's mode lamps restart every filter.
        if (channel == 0)
            instrument.requestAllFilterStatesReset();
        return true;
    }
    return false;
}

} // namespace talvane::panel
