// The modulator section: the rate slider and the three waveform lamps of the
// left and the right modulator.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

// Painting also records the layout: the section rectangle stored here is the one clickModulator
// reads back, so clicks are tested against the last size drawn.
void FrontPanel::drawModulator(juce::Graphics& g, Rect section)
{
    storeRect(instrument.modulatorSectionBounds, section);
    const ModulatorGeometry geometry =
        modulatorGeometry(section, loadRelaxed(instrument.modulatorRate[0].value),
                          loadRelaxed(instrument.modulatorRate[1].value));
    for (int side = 0; side < numSides; ++side)
    {
        storeRect(instrument.modulatorRate[side].bounds, geometry.rateThumbs[side]);
        widgets.drawSliderThumb(g, geometry.rateThumbs[side], true);
    }
    for (int side = 0; side < numSides; ++side)
    {
        // Lamp k lights when the stored wave equals k, so at most one of the three is lit and a
        // value outside 0 to 2 leaves them all dark.
        const int32_t wave = loadRelaxed(instrument.modulatorWave[side]);
        for (int k = 0; k < 3; ++k)
            widgets.drawLamp(g, geometry.waveFaces[side][k].getX(), geometry.waveFaces[side][k].getY(),
                             wave == k, lampRed);
    }
}

bool FrontPanel::grabModulatorThumb(juce::Point<int> p, int side)
{
    // Side tells the two sliders apart; the last argument is -1, where clickDoubleVcoPots passes a
    // pot index from 0 to 2.
    return grab(p, instrument.modulatorRate[side], dragModulatorRate, side, -1);
}

bool FrontPanel::clickModulator(juce::Point<int> p)
{
    const Rect section = toRect(instrument.modulatorSectionBounds);
    if (!section.contains(p))
        return false;
    // Only waveFaces is read from this geometry, so zeros stand in for the rates; its rateThumbs
    // don't show the current positions and must not be stored.
    const ModulatorGeometry geometry = modulatorGeometry(section, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k)
        for (int side = 0; side < numSides; ++side)
            if (geometry.waveFaces[side][k].contains(p))
            {
                storeRelaxed(instrument.modulatorWave[side], k);
                return true;
            }
    // A point inside the section that misses the lamps also gives false.
    return false;
}

} // namespace talvane::panel
