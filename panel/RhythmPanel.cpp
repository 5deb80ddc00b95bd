// The rhythm section's two places on the panel: the control area in the VCA
// row (RHYTHM VOLUME and TEMPO, the Down Beat lamp, an ON and an OFF lamp per
// instrument) and the strip in the bottom row (START, STOP, the twelve styles,
// TOUCH ON and OFF). Every lamp is also the button that sets it.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawRhythmControlArea(juce::Graphics& g, Rect area)
{
    storeRect(instrument.rhythmKnobsSectionBounds, area);
    const RhythmControlGeometry geometry = rhythmControlGeometry(
        area, loadRelaxed(instrument.rhythmVolume.value), loadRelaxed(instrument.rhythmTempo.value));
    storeRect(instrument.rhythmVolume.bounds, geometry.volumeThumb);
    storeRect(instrument.rhythmTempo.bounds, geometry.tempoThumb);
    widgets.drawSliderThumb(g, geometry.volumeThumb, true);
    widgets.drawSliderThumb(g, geometry.tempoThumb, true);
    widgets.drawLamp(g, geometry.downBeatLamp.getX(), geometry.downBeatLamp.getY(),
                     loadRelaxed(instrument.tempoLamp) != 0, lampRed);
    for (int i = 0; i < numDrums; ++i)
    {
        const int32_t on = loadRelaxed(instrument.instrumentSwitch[i]);
        widgets.drawLamp(g, geometry.onLamps[i].getX(), geometry.onLamps[i].getY(), on == 1, lampRed);
        widgets.drawLamp(g, geometry.offLamps[i].getX(), geometry.offLamps[i].getY(), on == 0, lampRed);
    }
}

void FrontPanel::drawRhythmStrip(juce::Graphics& g, Rect strip)
{
    storeRect(instrument.rhythmSectionBounds, strip);
    const RhythmStripGeometry geometry = rhythmStripGeometry(strip);
    const bool running = loadRelaxed(instrument.rhythmRunning) != 0;
    const bool touch = loadRelaxed(instrument.rhythmSync) != 0;
    const int32_t style = loadRelaxed(instrument.rhythmStyle);
    const auto lamp = [&](Rect square, bool lit)
    { widgets.drawLamp(g, square.getX(), square.getY(), lit, lampRed); };
    lamp(geometry.start, running);
    lamp(geometry.stop, !running);
    for (int k = 0; k < numRhythmStyles; ++k)
        lamp(geometry.styles[k], style == k);
    lamp(geometry.touchOn, touch);
    lamp(geometry.touchOff, !touch);
}

bool FrontPanel::grabRhythmThumb(juce::Point<int> p, int slider)
{
    return grab(p, slider == 0 ? instrument.rhythmVolume : instrument.rhythmTempo, dragRhythmSlider, slider,
                -1);
}

bool FrontPanel::clickRhythmControlArea(juce::Point<int> p)
{
    const Rect area = toRect(instrument.rhythmKnobsSectionBounds);
    if (!area.contains(p))
        return false;
    const RhythmControlGeometry geometry = rhythmControlGeometry(area, 0.0f, 0.0f);
    if (geometry.downBeatLamp.contains(p))
        return true; // the Down Beat lamp only shows
    for (int i = 0; i < numDrums; ++i)
    {
        if (geometry.onLamps[i].contains(p))
        {
            instrument.setInstrumentSwitch(i, true);
            return true;
        }
        if (geometry.offLamps[i].contains(p))
        {
            instrument.setInstrumentSwitch(i, false);
            return true;
        }
    }
    return false;
}

bool FrontPanel::clickRhythmStrip(juce::Point<int> p)
{
    const Rect strip = toRect(instrument.rhythmSectionBounds);
    if (!strip.contains(p))
        return false;
    const RhythmStripGeometry geometry = rhythmStripGeometry(strip);
    if (geometry.start.contains(p))
    {
        instrument.startRhythm();
        return true;
    }
    if (geometry.stop.contains(p))
    {
        instrument.stopRhythm();
        return true;
    }
    for (int k = 0; k < numRhythmStyles; ++k)
        if (geometry.styles[k].contains(p))
        {
            instrument.selectRhythmStyle(k);
            return true;
        }
    if (geometry.touchOn.contains(p))
    {
        instrument.setRhythmTouch(true);
        return true;
    }
    if (geometry.touchOff.contains(p))
    {
        instrument.setRhythmTouch(false);
        return true;
    }
    return false;
}

} // namespace talvane::panel
