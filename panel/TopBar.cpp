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
    const bool credits = creditsShown && creditsShown();
    widgets.drawTopBarButton(g, layout.creditsButton, "CREDITS", credits ? 0xffe6aa37 : topBarIdle, 11.0f);
    widgets.drawTopBarButton(g, layout.docsButton, "DOCS", topBarIdle, 11.0f);
    widgets.drawTopBarButton(g, layout.memButton, "MEM", memoryPanel.open ? 0xfff0be46 : topBarIdle, 12.0f);
    drawMemoryInView(g);
}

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
    return clickMemoryPanel(p) || clickMidiInputPopup(p) || clickKeyOctavePopup(p) || clickCopyDialog(p) ||
           clickNoiseRoutingPopup(p) || clickChorusPopup(p) || clickReverbPopup(p);
}

} // namespace talvane::panel
