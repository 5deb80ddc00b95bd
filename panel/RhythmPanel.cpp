// The rhythm section's two places on the panel: the control area in the VCA
// row (RHYTHM VOLUME and TEMPO, the Down Beat lamp, an ON and an OFF lamp per
// instrument) and the strip in the bottom row (START, STOP, the twelve styles,
// TOUCH ON and OFF). Every lamp is also the button that sets it.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

// Stores the rectangles as it draws, and clickRhythmControlArea reads the area back, so clicks are
// tested against the layout last drawn. This happens on whichever layer the painter is set to.
void FrontPanel::drawRhythmControlArea(juce::Graphics& g, Rect area)
{
    storeRect(instrument.rhythmKnobsSectionBounds, area);
    const RhythmControlGeometry geometry = rhythmControlGeometry(
        area, loadRelaxed(instrument.rhythmVolume.value), loadRelaxed(instrument.rhythmTempo.value));
    // The thumb rectangles follow the slider values just read, so they are stored afresh at each
    // draw.
    storeRect(instrument.rhythmVolume.bounds, geometry.volumeThumb);
    storeRect(instrument.rhythmTempo.bounds, geometry.tempoThumb);
    widgets.drawSliderThumb(g, geometry.volumeThumb, true);
    widgets.drawSliderThumb(g, geometry.tempoThumb, true);
    // The face gives only the position; the lamp's size is fixed in the painter.
    const auto lamp = [&](Rect face, bool lit)
    { widgets.drawLamp(g, face.getX(), face.getY(), lit, lampRed); };
    lamp(geometry.downBeatFace, loadRelaxed(instrument.tempoLamp) != 0);
    for (int i = 0; i < numDrums; ++i)
    {
        // Read once, so both lamps of an instrument follow the same value. Anything other than 0
        // or 1 lights neither.
        const int32_t on = loadRelaxed(instrument.instrumentSwitch[i]);
        lamp(geometry.onFaces[i], on == 1);
        lamp(geometry.offFaces[i], on == 0);
    }
}

void FrontPanel::drawRhythmStrip(juce::Graphics& g, Rect strip)
{
    storeRect(instrument.rhythmSectionBounds, strip);
    const RhythmStripGeometry geometry = rhythmStripGeometry(strip);
    // Each state is read into a local once, so START and STOP are never both lit within one pass,
    // nor are the two TOUCH lamps.
    const bool running = loadRelaxed(instrument.rhythmRunning) != 0;
    const bool touch = loadRelaxed(instrument.rhythmSync) != 0;
    const int32_t style = loadRelaxed(instrument.rhythmStyle);
    const auto lamp = [&](Rect face, bool lit)
    { widgets.drawLamp(g, face.getX(), face.getY(), lit, lampRed); };
    lamp(geometry.startFace, running);
    lamp(geometry.stopFace, !running);
    // A style number outside the range leaves all style lamps unlit.
    for (int k = 0; k < numRhythmStyles; ++k)
        lamp(geometry.styleFaces[k], style == k);
    lamp(geometry.touchOnFace, touch);
    lamp(geometry.touchOffFace, !touch);
}

// Slider 0 is the volume and any other number the tempo. The number is also passed on to grab with
// the drag kind.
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
    // No thumb is tested here, so the slider values that place them are simply given as 0.
    const RhythmControlGeometry geometry = rhythmControlGeometry(area, 0.0f, 0.0f);
    // Returning true uses up the click although nothing changes.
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
    // A click between the lamps counts as not handled, even inside the area.
    return false;
}

// Rebuilds the geometry from the strip stored by drawRhythmStrip. The click areas are separate
// rectangles from the lamp faces used for drawing. The first hit returns, so one click triggers at
// most one action, and changes go through the instrument's methods instead of its fields.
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
