// The MASTER CHORUS and MASTER REVERB popups: a top-bar button that shows
// whether the effect is on, and a frame with the effect's ON/OFF button and
// five horizontal slider bars. The two popups differ only in their place,
// colour, captions and the effect they drive, so one description serves both.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

#include <array>

namespace talvane::panel
{
namespace
{

constexpr juce::uint32 chorusAccent = 0xff50b496;
constexpr juce::uint32 reverbAccent = 0xff5096ff;
constexpr juce::uint32 popupFill = 0xf0191919;
constexpr juce::uint32 onOffIdle = 0xff505050;
constexpr juce::uint32 barIdle = 0xff464646;

constexpr int numEffectSliders = 5;
constexpr int sliderBarWidth = 144, sliderBarHeight = 14;
constexpr int sliderBarY[numEffectSliders] = {109, 137, 165, 193, 221};

// Everything of one effect popup the panel draws and clicks, from the width of
// the window. The frame, the ON/OFF button and the bars keep fixed distances
// from the popup's top-bar button.
struct EffectPopupGeometry
{
    Rect button;
    Rect frame;
    Rect onOff;
    std::array<Rect, numEffectSliders> sliders;
};

EffectPopupGeometry effectPopupGeometry(int width, int buttonOffset)
{
    EffectPopupGeometry geometry;
    geometry.button = topBarPopupButton(width, buttonOffset);
    const int x = geometry.button.getX();
    geometry.frame = {x - 206, 58, 260, 214};
    geometry.onOff = {x - 192, 70, 74, 24};
    for (int i = 0; i < numEffectSliders; ++i)
        geometry.sliders[static_cast<size_t>(i)] = {x - 110, sliderBarY[i], sliderBarWidth, sliderBarHeight};
    return geometry;
}

// One effect's live fields and its look.
struct EffectPopupView
{
    uint8_t& popupOpen;
    uint8_t& on;
    std::array<KnobState*, numEffectSliders> knobs;
    PanelRect& buttonRect;
    PanelRect& frameRect;
    PanelRect& onOffRect;
    int buttonOffset;
    juce::uint32 accent;
    const char* title;
    const char* captionOn;
    const char* captionOff;
    std::array<const char*, numEffectSliders> labels;
};

EffectPopupView chorusView(ChorusBlock& c)
{
    return {c.popupOpen,
            c.chorusOn,
            {&c.chorusRate, &c.chorusDepth, &c.chorusDelay, &c.chorusFeedback, &c.chorusMix},
            c.choButton,
            c.popupFrame,
            c.onOffButton,
            choButtonOffset,
            chorusAccent,
            "MASTER CHORUS",
            "CHO ON",
            "CHO",
            {"RATE", "DEPTH", "DELAY", "FDBK", "MIX"}};
}

EffectPopupView reverbView(ReverbBlock& r)
{
    return {r.popupOpen,
            r.reverbOn,
            {&r.reverbRoom, &r.reverbDamp, &r.reverbWet, &r.reverbDry, &r.reverbWidth},
            r.revButton,
            r.popupFrame,
            r.onOffButton,
            revButtonOffset,
            reverbAccent,
            "MASTER REVERB",
            "REV ON",
            "REV",
            {"ROOM", "DAMP", "WET", "DRY", "WIDTH"}};
}

// The rectangles go into the live records, where memories carry them and the
// drag readout finds the bars.
void storeEffectRects(EffectPopupView& view, const EffectPopupGeometry& geometry)
{
    storeRect(view.buttonRect, geometry.button);
    storeRect(view.frameRect, geometry.frame);
    storeRect(view.onOffRect, geometry.onOff);
    for (int i = 0; i < numEffectSliders; ++i)
        storeRect(view.knobs[static_cast<size_t>(i)]->bounds, geometry.sliders[static_cast<size_t>(i)]);
}

void drawEffectPopup(juce::Graphics& g, WidgetPainter& widgets, EffectPopupView view, int width)
{
    const EffectPopupGeometry geometry = effectPopupGeometry(width, view.buttonOffset);
    storeEffectRects(view, geometry);

    const bool on = loadRelaxed(view.on) != 0;
    widgets.drawTopBarButton(g, geometry.button, on ? view.captionOn : view.captionOff,
                             on ? view.accent : topBarIdle, 12.0f);
    if (loadRelaxed(view.popupOpen) == 0)
        return;

    const Rect frame = geometry.frame;
    g.setColour(juce::Colour(popupFill));
    g.fillRoundedRectangle(frame.toFloat(), 8.0f);
    g.setColour(juce::Colour(view.accent));
    g.drawRoundedRectangle(frame.toFloat(), 8.0f, 2.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(14.0f));
    g.drawText(view.title,
               Rect(frame.getX() + 12, frame.getY() + 12, frame.getWidth() - 24,
                    std::min(frame.getHeight() - 24, 22)),
               juce::Justification::centredRight, false);

    g.setColour(juce::Colour(on ? view.accent : onOffIdle));
    g.fillRoundedRectangle(geometry.onOff.toFloat(), 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(11.0f));
    g.drawText(on ? "ON" : "OFF", geometry.onOff, juce::Justification::centred, false);

    for (int i = 0; i < numEffectSliders; ++i)
    {
        const Rect bar = geometry.sliders[static_cast<size_t>(i)];
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(10.0f));
        g.drawText(view.labels[static_cast<size_t>(i)], Rect(bar.getX() - 78, bar.getY() - 3, 70, 18),
                   juce::Justification::centredRight, false);

        g.setColour(juce::Colour(barIdle));
        g.fillRoundedRectangle(bar.toFloat(), 3.0f);
        const float value = clampUnit(loadRelaxed(view.knobs[static_cast<size_t>(i)]->value));
        const int filled = rnd(static_cast<float>(bar.getWidth()) * value);
        if (filled >= 1)
        {
            g.setColour(juce::Colour(view.accent));
            g.fillRoundedRectangle(bar.withWidth(filled).toFloat(), 3.0f);
        }
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(bar.toFloat(), 3.0f, 1.0f);
    }
}

// A left click: the button toggles the popup (opening it closes every other
// popup); while open, ON/OFF switches the effect, a bar starts its drag and the
// rest of the frame swallows the click. True when the click was consumed.
template <typename CloseOthers, typename SwitchEffect>
bool clickEffectPopup(EffectPopupView view, int width, juce::Point<int> p, FrontPanel::DragState& drag,
                      int dragTarget, CloseOthers closeOthers, SwitchEffect switchEffect)
{
    const EffectPopupGeometry geometry = effectPopupGeometry(width, view.buttonOffset);
    storeEffectRects(view, geometry);

    if (geometry.button.contains(p))
    {
        const bool open = loadRelaxed(view.popupOpen) != 0;
        if (!open)
            closeOthers();
        storeRelaxed(view.popupOpen, open ? 0 : 1);
        return true;
    }
    if (loadRelaxed(view.popupOpen) == 0)
        return false;
    if (geometry.onOff.contains(p))
    {
        switchEffect(loadRelaxed(view.on) == 0);
        return true;
    }
    for (int i = 0; i < numEffectSliders; ++i)
        if (geometry.sliders[static_cast<size_t>(i)].contains(p))
        {
            drag.dragTarget = dragTarget;
            drag.dragGroup = i;
            drag.dragIndex = -1;
            drag.dragStartValue = loadRelaxed(view.knobs[static_cast<size_t>(i)]->value);
            return true;
        }
    return geometry.frame.contains(p);
}

} // namespace

void FrontPanel::drawReverbPopup(juce::Graphics& g)
{
    drawEffectPopup(g, widgets, reverbView(instrument.reverb), layout.width);
}

void FrontPanel::drawChorusPopup(juce::Graphics& g)
{
    drawEffectPopup(g, widgets, chorusView(instrument.chorus), layout.width);
}

bool FrontPanel::clickChorusPopup(juce::Point<int> p)
{
    // Off clears the delay line (the audio thread does it at its next block).
    return clickEffectPopup(
        chorusView(instrument.chorus), layout.width, p, drag, dragChorusSlider, [this] { closeAllPopups(); },
        [this](bool on) { instrument.switchChorus(on); });
}

bool FrontPanel::clickReverbPopup(juce::Point<int> p)
{
    // Off resets the reverb (the audio thread does it at its next block).
    return clickEffectPopup(
        reverbView(instrument.reverb), layout.width, p, drag, dragReverbSlider, [this] { closeAllPopups(); },
        [this](bool on) { instrument.switchReverb(on); });
}

} // namespace talvane::panel
