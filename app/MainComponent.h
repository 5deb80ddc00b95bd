#pragma once
// The instrument as the main window's content: the Instrument's state and
// engine, plus the audio device and the MIDI input callback; the front panel's
// view (app/PanelView.h) fills it and paints, takes the mouse and the keys and
// runs the 16 ms timer.

#include "app/AudioSetup.h"
#include "app/CreditsOverlay.h"
#include "app/PanelView.h"
#include "engine/Instrument.h"
#include "input/MidiInputDevices.h"
#include "panel/FrontPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace talvane
{

class MainComponent : public juce::AudioAppComponent,
                      public juce::MidiInputCallback,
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

    // ---- Painting and input: the front panel's view fills the component ----------
    void resized() override;
    // Keys reach the view also while this component has the focus.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

    // ---- MIDI input ------------------------------------------------------------
    // MIDI input thread: key presses and releases, all notes off on CC 120/123.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    MidiInputConnection& midiInputConnection() { return midiInput; }

    // ---- The front panel ----------------------------------------------------------
    PanelView& panelView() { return view; }
    panel::FrontPanel& frontPanel() { return view.frontPanel(); }
    // DOCS: the "Documents" folder beside the executable, when there is one.
    void openDocs() { view.openDocs(); }
    // The "Documents" folder beside this executable, links followed to the real
    // program (an installed program is started through a link in bin/).
    static juce::File documentsFolderBeside(juce::File executable);
    // CREDITS: the credits overlay over the panel, the demo playing.
    void showCredits() { view.showCredits(); }
    CreditsOverlay& creditsOverlay() { return view.creditsOverlay(); }

    // The view's timer, repaints and their record (panel/PanelView.h).
    void timerCallback() { view.timerCallback(); }
    void showPanelChanges(bool whole) { view.showPanelChanges(whole); }
    const std::vector<juce::Rectangle<int>>& lastChangedAreas() const { return view.lastChangedAreas(); }
    int panelRepaintCount() const { return view.panelRepaintCount(); }

private:
    bool devicesOpen = false;
    std::unique_ptr<MidiInputSystem> systemMidiInputs; // the system's, when devices are opened
    MidiInputConnection midiInput;
    PanelView view;

public:
    // The overlay's active flag: while the credits demo owns the audio output
    // the instrument is frozen.
    std::atomic<bool>& creditsAudioActive = view.creditsOverlay().creditsAudioActive;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};

} // namespace talvane
