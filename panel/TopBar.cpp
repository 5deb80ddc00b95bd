// The top bar: CREDITS and DOCS at the left, MEM at the right; the other
// popup buttons (REV, CHO, NOISE, COPY, OCT, MIDI and the device box) are drawn
// by their popups, in the popups' painting order, so a later popup covers an
// earlier one.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawTopBar(juce::Graphics& g)
{
    // The callback is optional: without one the button is drawn idle. The fill chosen from it is
    // part of the button's mark, so a survey notices when the credits open or close.
    const bool credits = creditsShown && creditsShown();
    widgets.drawTopBarButton(g, layout.creditsButton, "CREDITS", credits ? 0xffe6aa37 : topBarIdle, 11.0f);
    widgets.drawTopBarButton(g, layout.docsButton, "DOCS", topBarIdle, 11.0f);
    widgets.drawTopBarButton(g, layout.memButton, "MEM", memoryPanel.open ? 0xfff0be46 : topBarIdle, 12.0f);
    drawMemoryInView(g);
    drawOscillatorSwitch(g);
}

void FrontPanel::drawOscillatorSwitch(juce::Graphics& g)
{
    const OscillatorSwitchGeometry geometry = oscillatorSwitchGeometry(layout.width);
    const bool bandLimited = instrument.oscillatorMode() == OscillatorMode::bandLimited;
    // An empty box means the switch is not shown; clickOscillatorSwitch makes the same test, so it
    // cannot be pressed either.
    if (geometry.box.isEmpty())
        return;
    // The whole switch is one mark, with look 1 or 2 for the mode. It has to return here, because
    // the drawing below does not check the layer.
    if (widgets.surveying())
    {
        widgets.note(geometry.box.expanded(1), bandLimited ? 2u : 1u);
        return;
    }
    if (!g.getClipBounds().intersects(geometry.box))
        return;
    WidgetPainter::drawTopBarBox(g, geometry.box);
    g.setColour(juce::Colour(0xffa0a0a0));
    g.setFont(juce::Font(9.0f));
    // The caption starts 8 pixels inside the box and gets 64 pixels: with the box at x = 100 it
    // spans 108 to 172.
    g.drawFittedText("OSCILLATORS", geometry.box.reduced(8, 0).withWidth(64), juce::Justification::centredLeft, 1);
    const auto drawHalf = [&g](Rect half, const char* text, bool chosen)
    {
        g.setColour(juce::Colour(chosen ? 0xff4a3a2c : 0xff2a2422));
        g.fillRoundedRectangle(half.toFloat(), 3.0f);
        g.setColour(juce::Colour(chosen ? 0xffe6aa37 : 0xff6e5a46));
        g.drawRoundedRectangle(half.toFloat().reduced(0.5f), 3.0f, 1.0f);
        g.setColour(juce::Colour(chosen ? 0xffe6aa37 : 0xff8c8c8c));
        g.setFont(juce::Font(10.0f, chosen ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText(text, half, juce::Justification::centred, 1);
    };
    drawHalf(geometry.naive, "NAIVE", !bandLimited);
    drawHalf(geometry.bandLimited, "BAND-LIMITED", bandLimited);
}

bool FrontPanel::clickOscillatorSwitch(juce::Point<int> p)
{
    const OscillatorSwitchGeometry geometry = oscillatorSwitchGeometry(layout.width);
    if (geometry.box.isEmpty() || !geometry.box.contains(p))
        return false;
    // Popups and lens are closed even when the click leaves the mode as it is.
    closeAllPopups();
    exitLens();
    // A half picks its mode; the caption switches to the other one.
    const OscillatorMode now = instrument.oscillatorMode();
    // Starts from the other mode, which stands for a click on the caption, and a hit on a half
    // overrides it. In naive mode the caption gives band-limited, while the NAIVE half gives naive
    // and so changes nothing.
    OscillatorMode wanted = now == OscillatorMode::naive ? OscillatorMode::bandLimited : OscillatorMode::naive;
    if (geometry.naive.contains(p))
        wanted = OscillatorMode::naive;
    else if (geometry.bandLimited.contains(p))
        wanted = OscillatorMode::bandLimited;
    if (wanted != now)
    {
        // The mode is set before the callback runs, so a listener that asks for it gets the new
        // one.
        instrument.setOscillatorMode(wanted);
        if (oscillatorsSwitched)
            oscillatorsSwitched();
    }
    return true;
}

// Only the memory panel is tested for being open here. The other popups are called regardless,
// since they draw their top-bar buttons too. The memory panel is painted last, over the others,
// and clickTopBar asks it before them.
void FrontPanel::drawPopups(juce::Graphics& g)
{
    drawReverbPopup(g);
    drawChorusPopup(g);
    drawNoiseRoutingPopup(g);
    drawMidiInputPopup(g);
    drawCopyDialog(g);
    drawKeyOctavePopup(g);
    if (memoryPanel.open)
        drawMemoryPanel(g);
}

// Covers the same popups as closeAllPopups: a new one must be added to both, or it would stay open
// or go unnoticed by clickTopBar. The MIDI input may be absent, hence the null test.
bool FrontPanel::anyPopupOpen() const
{
    return memoryPanel.open || copyDialog.open || (midiInput != nullptr && midiInput->popupOpen != 0) ||
           loadRelaxed(instrument.keyOctaves.popupOpen) != 0 ||
           loadRelaxed(instrument.noiseRouting.popupOpen) != 0 ||
           loadRelaxed(instrument.chorus.popupOpen) != 0 || loadRelaxed(instrument.reverb.popupOpen) != 0;
}

void FrontPanel::closeAllPopups()
{
    memoryPanel.open = false;
    copyDialog.open = false;
    if (midiInput != nullptr)
        midiInput->popupOpen = 0;
    storeRelaxed(instrument.keyOctaves.popupOpen, 0);
    storeRelaxed(instrument.noiseRouting.popupOpen, 0);
    storeRelaxed(instrument.chorus.popupOpen, 0);
    storeRelaxed(instrument.reverb.popupOpen, 0);
}

bool FrontPanel::clickTopBar(juce::Point<int> p)
{
    if (layout.creditsButton.contains(p))
    {
        closeAllPopups();
        exitLens();
        if (creditsPressed)
            creditsPressed();
        return true;
    }
    if (layout.docsButton.contains(p))
    {
        closeAllPopups();
        exitLens();
        if (docsPressed)
            docsPressed();
        return true;
    }
    // While a popup is open the switch is not asked, so a popup lying over it gets the click.
    if (!anyPopupOpen() && clickOscillatorSwitch(p))
        return true;
    // The chain stops at the first popup that takes the click, so where two overlap, the order
    // here decides which one gets it.
    return clickMemoryPanel(p) || clickMidiInputPopup(p) || clickKeyOctavePopup(p) || clickCopyDialog(p) ||
           clickNoiseRoutingPopup(p) || clickChorusPopup(p) || clickReverbPopup(p);
}

} // namespace talvane::panel
