// The VCA sections: attack, decay, sustain, release and volume sliders, the
// envelope amount and modulation depth sliders, and two rockers.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

// The order here is a contract: entries 0 to 4 are the vertical sliders and 5 and 6 the horizontal
// ones, and drawVca and grabVcaThumb both split the list at 5.
static std::array<KnobState*, 7> ampKnobList(AmpKnobs& k)
{
    return {&k.attack, &k.decay, &k.sustain, &k.release, &k.volume, &k.envelopeAmount, &k.modulationDepth};
}

void FrontPanel::drawVca(juce::Graphics& g, Rect section, int channel)
{
    AmpSwitches& switches = instrument.ampSwitches[channel];
    // clickVca rebuilds its geometry from this stored rectangle, so the rockers answer where the
    // section was last drawn.
    storeRect(switches.bounds, section);
    const auto knobs = ampKnobList(instrument.ampKnobs[channel]);
    std::array<float, 7> values{};
    for (size_t i = 0; i < 7; ++i)
        values[i] = loadRelaxed(knobs[i]->value);
    const VcaGeometry geometry = vcaGeometry(section, values);
    widgets.drawRocker(g, geometry.envelopeRocker, loadRelaxed(switches.envelopeOn) != 0, rockerScale);
    widgets.drawRocker(g, geometry.modulationRocker, loadRelaxed(switches.modulationOn) != 0, rockerScale);
    for (size_t i = 0; i < 5; ++i)
    {
        // The thumb's place depends on the knob's value, so its rectangle is stored again on every
        // draw.
        storeRect(knobs[i]->bounds, geometry.verticalThumbs[i]);
        widgets.drawSliderThumb(g, geometry.verticalThumbs[i], true);
    }
    for (size_t i = 0; i < 2; ++i)
    {
        storeRect(knobs[5 + i]->bounds, geometry.horizontalThumbs[i]);
        widgets.drawSliderThumb(g, geometry.horizontalThumbs[i], false);
    }
}

bool FrontPanel::grabVcaThumb(juce::Point<int> p, int channel)
{
    const auto knobs = ampKnobList(instrument.ampKnobs[channel]);
    for (size_t i = 0; i < 5; ++i)
        if (grab(p, *knobs[i], dragVcaVertical, channel, static_cast<int>(i)))
            return true;
    // The index starts again at 0 under its own drag target: modulation depth is entry 6 of the
    // list but is grabbed as horizontal slider 1.
    for (size_t i = 0; i < 2; ++i)
        if (grab(p, *knobs[5 + i], dragVcaHorizontal, channel, static_cast<int>(i)))
            return true;
    return false;
}

bool FrontPanel::clickVca(juce::Point<int> p, int channel)
{
    AmpSwitches& switches = instrument.ampSwitches[channel];
    const Rect section = toRect(switches.bounds);
    if (!section.contains(p))
        return false;
    // Zeroed knob values are enough here because only the two rockers are read from this geometry.
    const VcaGeometry geometry = vcaGeometry(section, {});
    uint8_t* field = nullptr;
    if (geometry.envelopeRocker.contains(p))
        field = &switches.envelopeOn;
    else if (geometry.modulationRocker.contains(p))
        field = &switches.modulationOn;
    if (field == nullptr)
        return false;
    // Any nonzero state counts as on and goes to 0; 0 goes to 1.
    storeRelaxed(*field, loadRelaxed(*field) != 0 ? 0 : 1);
    // The switches of the leftmost VCA restart every amplifier envelope.
    if (channel == 0)
        instrument.requestAllAmpStatesReset();
    return true;
}

} // namespace talvane::panel
