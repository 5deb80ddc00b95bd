// The top bar: CREDITS and DOCS at the left; from the right edge MEM, REV,
// CHO, NOISE, COPY, OCT, MIDI and the MIDI device box. Each popup button is
// drawn with its popup, in the popups' painting order, so a later popup covers
// an earlier one.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

namespace
{
constexpr juce::uint32 creditsActiveColour = 0xffe6aa37;
constexpr juce::uint32 memOpenColour = 0xfff0be46;
constexpr juce::uint32 amberColour = 0xffe6aa37;
constexpr juce::uint32 copyColour = 0xff5a91dc;
constexpr juce::uint32 chorusColour = 0xff50b496;
constexpr juce::uint32 reverbColour = 0xff5096ff;
} // namespace

void FrontPanel::drawTopBar(juce::Graphics& g)
{
    const bool credits = creditsShown && creditsShown();
    drawTopBarButton(g, layout.creditsButton, "CREDITS", credits ? creditsActiveColour : topBarIdle, 11.0f);
    drawTopBarButton(g, layout.docsButton, "DOCS", topBarIdle, 11.0f);
    drawTopBarButton(g, layout.memButton, "MEM", memoryPanelOpen ? memOpenColour : topBarIdle, 12.0f);
}

void FrontPanel::drawPopups(juce::Graphics& g)
{
    const int w = layout.width;
    // MASTER REVERB, MASTER CHORUS: the button shows the effect's on state.
    const bool reverbOn = loadRelaxed(instrument.reverb.reverbOn) != 0;
    storeRect(instrument.reverb.revButton, topBarPopupButton(w, revButtonOffset));
    drawTopBarButton(g, topBarPopupButton(w, revButtonOffset), reverbOn ? "REV ON" : "REV",
                     reverbOn ? reverbColour : topBarIdle, 12.0f);
    const bool chorusOn = loadRelaxed(instrument.chorus.chorusOn) != 0;
    storeRect(instrument.chorus.choButton, topBarPopupButton(w, choButtonOffset));
    drawTopBarButton(g, topBarPopupButton(w, choButtonOffset), chorusOn ? "CHO ON" : "CHO",
                     chorusOn ? chorusColour : topBarIdle, 12.0f);
    // NOISE ROUTING: the button shows whether a noise type is on.
    storeRect(instrument.noiseRouting.noiseButton, topBarPopupButton(w, noiseButtonOffset));
    drawTopBarButton(g, topBarPopupButton(w, noiseButtonOffset), "NOISE",
                     loadRelaxed(instrument.noiseType) != 1 ? amberColour : topBarIdle, 11.0f);

    // MIDI INPUT: the button shows the popup, the box the connected device.
    drawTopBarButton(g, topBarPopupButton(w, midiButtonOffset), "MIDI",
                     midiInputPopupOpen ? amberColour : topBarIdle, 11.0f);
    const juce::String device = midiDeviceName ? midiDeviceName() : juce::String();
    const Rect box = midiDeviceBox(w);
    g.setColour(juce::Colour(device.isNotEmpty() ? 0xff2d462d : 0xff412d2d));
    g.fillRoundedRectangle(box.toFloat(), 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(box.toFloat(), 4.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(9.5f));
    g.drawText(device.isNotEmpty() ? device : juce::String("NO MIDI"), box.reduced(5, 0),
               juce::Justification::centredLeft, true);

    // COPY VCO + VCF + VCA: the button shows the dialog.
    drawTopBarButton(g, topBarPopupButton(w, copyButtonOffset), "COPY",
                     copyDialogOpen ? copyColour : topBarIdle, 11.0f);
    // KEY OCTAVE: the button shows whether a half is moved.
    const bool octaveMoved = loadRelaxed(instrument.keyOctaves.keyOctave[0]) != 0 ||
                             loadRelaxed(instrument.keyOctaves.keyOctave[1]) != 0;
    storeRect(instrument.keyOctaves.octButton, topBarPopupButton(w, octButtonOffset));
    drawTopBarButton(g, topBarPopupButton(w, octButtonOffset), "OCT", octaveMoved ? amberColour : topBarIdle,
                     11.0f);
}

void FrontPanel::closeAllPopups()
{
    memoryPanelOpen = false;
    midiInputPopupOpen = false;
    copyDialogOpen = false;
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
        if (creditsPressed)
            creditsPressed();
        return true;
    }
    if (layout.docsButton.contains(p))
    {
        closeAllPopups();
        if (docsPressed)
            docsPressed();
        return true;
    }
    // The popup buttons take their clicks; what their popups hold comes with them.
    const int w = layout.width;
    for (int offset : {memButtonOffset, midiButtonOffset, octButtonOffset, copyButtonOffset,
                       noiseButtonOffset, choButtonOffset, revButtonOffset})
        if (topBarPopupButton(w, offset).contains(p))
            return true;
    return midiDeviceBox(w).contains(p);
}

} // namespace talvane::panel
