#pragma once
// The instrument as a plugin: one juce::AudioProcessor that owns an
// Instrument and renders it through the same block entry as the program,
// every host MIDI event at its own sample. Its parameters are the panel's
// knobs, sliders, switches and selectors (plugin/PluginParameters.h) plus
// "Rhythm sync" and "Oscillators"; its state is plugin/PluginState.h.
//
// Threads: the host's audio thread runs processBlock; host parameter changes
// may arrive on any thread and are relaxed stores into the live panel, as the
// panel's own changes are. The message thread owns the memories, the editor
// and the reports of panel changes to the host.
//
// Nothing here touches the user's files when constructed: an instance with no
// state reads the user's bank (read only) when it is first prepared.

#include "engine/Instrument.h"
#include "plugin/PluginParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace talvane::plugin
{

class TalvaneProcessor : public juce::AudioProcessor
{
public:
    // settingsFolder: where the user's bank lives; empty for none (tests).
    explicit TalvaneProcessor(juce::File settingsFolder = defaultSettingsFolder());
    ~TalvaneProcessor() override;

    // The program's settings folder, "Talvane1VST" in the user's application data.
    static juce::File defaultSettingsFolder();

    Instrument& instrument() { return played; }

    // ---- Audio -----------------------------------------------------------------------
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;

    // ---- Identity -----------------------------------------------------------------------
    const juce::String getName() const override { return "Talvane"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    // One program, the live panel; the memories are the instrument's own.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Talvane"; }
    void changeProgramName(int, const juce::String&) override {}

    // ---- Editor -----------------------------------------------------------------------------
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // ---- State -------------------------------------------------------------------------------
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // Whether the last setStateInformation was taken (a refused one changes nothing).
    bool lastStateTaken() const { return stateTaken; }

    // ---- The host told of what the panel changed (message thread) ------------------------------
    // Every parameter whose live value differs from what the host last heard
    // is sent. While a press lasts, each changed parameter's gesture opens
    // and stays open until pressEnded; otherwise all changes go in one gesture.
    void reportPanelChanges(bool pressing);
    void pressEnded();
    // The memory in view shows EDITED once the host's automation has moved
    // the panel away from it (host writes only raise a flag; this looks).
    void noteHostEdits();

    // "Rhythm sync": the rhythm follows the host's tempo and transport.
    bool rhythmFollowsHost() const;

    // The panel's parameters in the order of pluginParameters(), then "Rhythm
    // sync", then "Oscillators".
    juce::AudioProcessorParameter* panelParameter(int index) const;

private:
    class HeardParameter;
    class PanelParameter;
    class OscillatorsParameter;
    // "Rhythm sync": the host's tempo, transport and bar position for the rhythm.
    void followHost();
    Instrument played;
    std::vector<PanelParameter*> panelParameters; // owned by the processor's parameter tree
    juce::AudioParameterBool* rhythmSync = nullptr;
    OscillatorsParameter* oscillators = nullptr;
    // The parameters whose changes on the panel are reported: the panel's, then "Oscillators".
    std::vector<HeardParameter*> heardParameters;
    std::vector<int> openGestures; // message thread
    std::atomic<bool> hostEdited{false}; // a host write changed a panel value
    // The user's bank is read when the instance is first prepared, unless a
    // state came first.
    std::atomic<bool> soundChosen{false};
    bool stateTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvaneProcessor)
};

} // namespace talvane::plugin
