/*
 * Connects the front panel to the window, the instrument and the credits overlay. Mouse and wheel
 * events go to the panel; when it reports a change, the instrument and the owner are told and
 * showPanelChanges repaints. That method surveys the panel's moving parts and compares them with
 * the survey last shown, so that a small change costs a small repaint. The timer covers what no
 * event announces: blinks that run out and requests from other threads.
 */
#include "app/PanelView.h"
#include "input/MidiInputDevices.h"
#include "platform/Platform.h"

namespace talvane
{

PanelView::PanelView(Instrument& played, MidiInputConnection* midiInput,
                     std::function<juce::File()> documents)
    : instrument(played)
    , documentsFolder(std::move(documents))
    , panel(played)
{
    // Calls resized at once, which already surveys the panel, before any of the callbacks below
    // are set.
    setSize(1600, 850);
    setWantsKeyboardFocus(true);
    setOpaque(true);
    credits.setVisible(true);
    addChildComponent(credits);
    // At 1600 x 850 this puts the overlay at (350, 100).
    credits.setBounds((getWidth() - 900) / 2, (getHeight() - 650) / 2, 900, 650);
    credits.setVisible(false);
    credits.onClose = [this]
    {
        if (isShowing())
            grabKeyboardFocus();
        showPanelChanges(true);
    };
    credits.fallbackPicture = [this]
    {
        // A juce::Image shares its pixels by reference count, so this one stays usable after the
        // large pictures are released.
        const juce::Image power = panel.images.master(panel::PanelImage::power);
        panel.images.releaseLargePictures();
        return power;
    };
    panel.creditsShown = [this] { return credits.isActive(); };
    panel.creditsClosed = [this] { credits.finishCredits(); };
    panel.creditsPressed = [this] { showCredits(); };
    panel.docsPressed = [this] { openDocs(); };
    panel.midiInput = midiInput;
    panel.host = this;
    panel.requestRepaint = [this] { showPanelChanges(true); };
    startTimer(16);
}

PanelView::~PanelView()
{
    // The Timer base is destroyed after the members, so the timer is stopped here, before the
    // things its callback uses are gone.
    stopTimer();
}

void PanelView::paint(juce::Graphics& g)
{
    panel.paint(g, getWidth(), getHeight());
}

void PanelView::resized()
{
    credits.setBounds(creditsOverlayBounds(getWidth(), getHeight()));
    // The whole panel is laid out afresh for the new size.
    showPanelChanges(true);
}

void PanelView::showCredits()
{
    // The panel has closed its popups and left the lens.
    credits.setBounds(creditsOverlayBounds(getWidth(), getHeight()));
    credits.showCredits();
    showPanelChanges(true);
}

void PanelView::openDocs()
{
    const juce::File docs = documentsFolder ? documentsFolder() : juce::File();
    // The manual's page where it is there: a desktop may open pages but no
    // folders. Else the folder.
    const juce::File page = docs.getChildFile("index.html");
    // Without a documentsFolder function docs is an empty File, which both tests turn down, so
    // nothing is opened.
    if (docs != juce::File() && page.existsAsFile())
        platform::openOnDesktop(page);
    else if (docs != juce::File() && docs.isDirectory())
        platform::openOnDesktop(docs);
    showPanelChanges(true);
}

void PanelView::panelEdited()
{
    instrument.noteLivePanelChange();
    if (onPanelEdited)
        onPanelEdited();
}

void PanelView::mouseDown(const juce::MouseEvent& event)
{
    // Letter-key playing keeps working after any click.
    grabKeyboardFocus();
    pressed = true;
    if (panel.mouseDown(event.getPosition(), event.mods.isRightButtonDown()))
    {
        panelEdited();
        showPanelChanges(true); // a click may open or close a popup or the lens
    }
}

void PanelView::mouseDrag(const juce::MouseEvent& event)
{
    // Measured from where the button went down, not from the last event, so rounding errors do not
    // add up during a long drag.
    const auto offset = event.position - event.mouseDownPosition;
    if (panel.mouseDrag(event.getPosition(), {juce::roundToInt(offset.x), juce::roundToInt(offset.y)}))
    {
        panelEdited();
        showPanelChanges(false);
    }
}

void PanelView::mouseUp(const juce::MouseEvent&)
{
    // Read before panel.mouseUp, so that the answer does not depend on what that call does to the
    // drag.
    const bool dragging = panel.drag.dragTarget != panel::dragNone;
    pressed = false;
    panel.mouseUp();
    if (dragging)
        showPanelChanges(false); // the drag readout goes
    if (onPressEnded)
        onPressEnded();
}

void PanelView::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (panel.mouseWheel(event.getPosition(), wheel.deltaY))
    {
        panelEdited();
        showPanelChanges(true);
    }
}

bool PanelView::keyPressed(const juce::KeyPress& key)
{
    // With the focus back on the panel, Return or Escape hides the credits at once.
    if (credits.isActive() &&
        (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::escapeKey))
    {
        credits.finishCredits();
        return true;
    }
    // Enter closes the lens and is not played.
    if (panel.keyPressed(key))
    {
        panelEdited();
        showPanelChanges(true);
        return true;
    }
    // Returning false lets JUCE offer the key to the parent component. A key the instrument takes
    // is consumed even when changed stays false.
    bool changed = false;
    if (!instrument.pressLetterKey(static_cast<char32_t>(key.getTextCharacter()), &changed))
        return false;
    // The keyboard's auto-repeat of a held letter changes nothing to show.
    if (changed)
        showPanelChanges(false);
    return true;
}

bool PanelView::keyStateChanged(bool)
{
    // The event does not say which key moved, so the letter keys' actual state is polled.
    if (instrument.pollLetterKeys([](char32_t letter) { return platform::isLetterKeyDown(letter); }))
        showPanelChanges(false);
    return true;
}

void PanelView::timerCallback()
{
    bool counted = false;
    for (auto& blink : instrument.slotBlink)
    {
        // The tick that takes a blink from 1 to 0 still counts, so one more repaint shows the slot
        // at rest.
        if (blink > 0)
        {
            --blink;
            counted = true;
        }
    }
    // The exchange stands first so that it runs on every tick, even when a blink already calls for
    // the repaint. It reads and clears in one step: a request arriving just afterwards is kept for
    // the next tick.
    if (instrument.repaintRequested.exchange(0) != 0 || counted)
        showPanelChanges(false);
}

void PanelView::showPanelChanges(bool whole)
{
    changedAreas.clear();
    const int width = getWidth(), height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    // The first call has no earlier survey to compare with, so it paints everything.
    whole = whole || !marksKnown || panel.needsWholeRepaints();
    panel.survey(width, height, surveyedMarks);
    if (whole)
        changedAreas.push_back(getLocalBounds());
    else
        changedAreas = panel::changedAreas(shownMarks, surveyedMarks, getLocalBounds());
    for (const juce::Rectangle<int>& area : changedAreas)
        repaint(area);
    if (!changedAreas.empty())
        ++panelRepaints;
    // The new survey becomes the base for the next comparison, after a whole repaint too; the old
    // vector's storage is used again.
    std::swap(shownMarks, surveyedMarks);
    marksKnown = true;
}

} // namespace talvane
