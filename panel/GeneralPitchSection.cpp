// The general pitch section: the master tuning pot, the three-position noise
// type rocker and the noise level slider.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawGeneralPitch(juce::Graphics& g, Rect section)
{
    storeRect(instrument.generalPitchSectionBounds, section);
    const GeneralPitchGeometry geometry =
        generalPitchGeometry(section, loadRelaxed(instrument.noiseLevel.value));
    storeRect(instrument.generalPitch.bounds, geometry.pot);
    storeRect(instrument.noiseLevel.bounds, geometry.noiseLevelThumb);
    widgets.drawPot(g, geometry.pot, loadRelaxed(instrument.generalPitch.value));
    widgets.drawRocker3(g, geometry.noiseTypeRocker, loadRelaxed(instrument.noiseType));
    widgets.drawSliderThumb(g, geometry.noiseLevelThumb, true);
}

bool FrontPanel::clickGeneralPitchPot(juce::Point<int> p)
{
    return grab(p, instrument.generalPitch, dragGeneralPitch, -1, -1);
}

bool FrontPanel::grabNoiseLevelThumb(juce::Point<int> p)
{
    return grab(p, instrument.noiseLevel, dragNoiseLevel, -1, -1);
}

bool FrontPanel::clickNoiseTypeRocker(juce::Point<int> p)
{
    const Rect section = toRect(instrument.generalPitchSectionBounds);
    if (!generalPitchGeometry(section, 0.0f).noiseTypeRocker.contains(p))
        return false;
    // Off (1) -> smoothed (2) -> white (0) -> off; anything else becomes off.
    const int32_t type = loadRelaxed(instrument.noiseType);
    storeRelaxed(instrument.noiseType, type == 1 ? 2 : (type == 2 ? 0 : 1));
    return true;
}

} // namespace talvane::panel
