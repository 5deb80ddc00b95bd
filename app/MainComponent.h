#pragma once
// The instrument as the main window's content: the Instrument's state and
// engine, plus the audio device, the MIDI input callback, the 16 ms timer, the
// painting and the mouse and keyboard handling.

#include "app/AudioSetup.h"
#include "app/CreditsOverlay.h"
#include "engine/Instrument.h"
#include "input/MidiInputDevices.h"
#include "panel/FrontPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace talvane
{

class MainComponent : public juce::AudioAppComponent,
                      public juce::MidiInputCallback,
                      public juce::Timer,
                      public Instrument
{
public:
    struct Options
    {
        Options(juce::File folder, bool open, MidiInputSystem* system = nullptr)
            : settingsFolder(std::move(folder))
            , openDevices(open)
            , midiInputSystem(system)
        {
        }

        juce::File settingsFolder; // bank file and MIDI choice
        bool openDevices = true;   // false: no audio device and no MIDI input (tests, tools)
        // The MIDI inputs to use instead of the system's (tests); not owned.
        MidiInputSystem* midiInputSystem = nullptr;
        AudioSetupChoice audio; // the output to open; the system's default when empty
        // The choice was given on the command line: remembered once it is applied
        // (less a buffer size that did not open).
        bool rememberAudio = false;
    };
    // The user's "Talvane1VST" folder, devices opened.
    static Options defaultOptions();

    explicit MainComponent(Options options = defaultOptions());
    ~MainComponent() override;

    // ---- Audio source ----------------------------------------------------------
    void prepareToPlay(int samplesPerBlockExpected, double rate) override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;
    void releaseResources() override;

    // ---- Painting and input ------------------------------------------------------
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

    // ---- MIDI input ------------------------------------------------------------
    // MIDI input thread: key presses and releases, all notes off on CC 120/123.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    MidiInputConnection& midiInputConnection() { return midiInput; }

    // ---- The front panel ----------------------------------------------------------
    panel::FrontPanel& frontPanel() { return panel; }
    // DOCS: the "Documents" folder beside the executable, when there is one.
    void openDocs();
    // The "Documents" folder beside this executable, links followed to the real
    // program (an installed program is started through a link in bin/).
    static juce::File documentsFolderBeside(juce::File executable);
    // CREDITS: the credits overlay over the panel, the demo playing.
    void showCredits();
    CreditsOverlay& creditsOverlay() { return credits; }

    // ---- Timer: memory blink and repaints asked for by other threads ----------------
    // Does nothing while nothing blinks and nothing asked for a repaint.
    void timerCallback() override;

    // ---- Repaints ------------------------------------------------------------------------
    // Paints again only the areas the panel now shows differently from its
    // last survey (panel::FrontPanel::survey); the whole window when `whole`
    // is set, at the first time, and while the lens or a popup is up.
    void showPanelChanges(bool whole);
    // The window areas the last showPanelChanges asked to paint (none when
    // nothing changed), and how many times any area was asked for.
    const std::vector<juce::Rectangle<int>>& lastChangedAreas() const { return changedAreas; }
    int panelRepaintCount() const { return panelRepaints; }

private:
    // Built before the panel images and the bank; the only child component.
    CreditsOverlay credits;

public:
    // The overlay's active flag: while the credits demo owns the audio output
    // the instrument is frozen.
    std::atomic<bool>& creditsAudioActive = credits.creditsAudioActive;

private:
    bool devicesOpen = false;
    std::unique_ptr<MidiInputSystem> systemMidiInputs; // the system's, when devices are opened
    MidiInputConnection midiInput;
    panel::FrontPanel panel{*this};
    // The moving parts as the window shows them, and the latest survey.
    std::vector<panel::PanelMark> shownMarks, surveyedMarks;
    bool marksKnown = false;
    std::vector<juce::Rectangle<int>> changedAreas;
    int panelRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};

} // namespace talvane
