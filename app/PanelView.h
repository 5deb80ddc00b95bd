#pragma once
// The front panel as a component: it paints the panel, takes the mouse and
// the letter keys, runs the 16 ms timer (memory blink, repaints asked for by
// other threads) and shows the credits overlay over the panel. The program's
// main window and the plugins' editor both show one; neither owns the
// instrument through it.

#include "app/CreditsOverlay.h"
#include "engine/Instrument.h"
#include "panel/FrontPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace talvane
{

class MidiInputConnection;

class PanelView : public juce::Component, public juce::Timer
{
public:
    // midiInput: the MIDI INPUT popup's devices, or null where the host
    // supplies MIDI (a plugin). documentsFolder: where DOCS looks for the manual.
    PanelView(Instrument& instrument, MidiInputConnection* midiInput, std::function<juce::File()> documentsFolder);
    ~PanelView() override;

    panel::FrontPanel& frontPanel() { return panel; }
    CreditsOverlay& creditsOverlay() { return credits; }

    // ---- Painting and input ------------------------------------------------------
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

    // DOCS: the manual's page in the documents folder, else the folder.
    void openDocs();
    // CREDITS: the credits overlay over the panel.
    void showCredits();

    // ---- Timer: memory blink and repaints asked for by other threads ----------------
    // Does nothing while nothing blinks and nothing asked for a repaint.
    void timerCallback() override;

    // ---- Repaints ------------------------------------------------------------------------
    // Paints again only the areas the panel now shows differently from its
    // last survey (panel::FrontPanel::survey); the whole window when `whole`
    // is set, at the first time, and while the lens or a popup is up.
    void showPanelChanges(bool whole);
    // The areas the last showPanelChanges asked to paint (none when nothing
    // changed), and how many times any area was asked for.
    const std::vector<juce::Rectangle<int>>& lastChangedAreas() const { return changedAreas; }
    int panelRepaintCount() const { return panelRepaints; }

    // Told after the mouse or a key changed the live panel, and when a press
    // on the panel ends (a plugin passes the changes on to its host).
    std::function<void()> onPanelEdited;
    std::function<void()> onPressEnded;
    // A mouse button is down on the panel.
    bool pressing() const { return pressed; }

private:
    Instrument& instrument;
    std::function<juce::File()> documentsFolder;
    // Built before the panel images; the only child component.
    CreditsOverlay credits;
    panel::FrontPanel panel;
    // The moving parts as the window shows them, and the latest survey.
    std::vector<panel::PanelMark> shownMarks, surveyedMarks;
    bool marksKnown = false;
    std::vector<juce::Rectangle<int>> changedAreas;
    int panelRepaints = 0;
    bool pressed = false;

    void panelEdited();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanelView)
};

} // namespace talvane
