/*
 * Connects the instrument to a plugin host: parameters, audio blocks, transport and saved state.
 * Parameter values stay in the instrument, apart from the rhythm sync, which its own parameter
 * holds. Each HeardParameter compares the live value with the one the host last heard, and
 * reportPanelChanges sends the differences inside change gestures. Host writes take the opposite
 * path through setValue, which updates the heard value so they are not echoed back. The first
 * sound comes either from a state or from the user's bank, decided once through soundChosen.
 */
#include "plugin/TalvaneProcessor.h"
#include "plugin/PluginState.h"
#include "plugin/TalvaneEditor.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace talvane::plugin
{

// A host parameter whose value lives in the instrument: the host reads and
// writes the live field itself, so the panel and the host never hold two
// copies. `heard` is what the host was last told (or told us), so that only
// changes made on the panel are reported back.
class TalvaneProcessor::HeardParameter : public juce::AudioProcessorParameterWithID
{
public:
    HeardParameter(Instrument& played, const juce::String& id, const juce::String& name)
        : juce::AudioProcessorParameterWithID(juce::ParameterID(id, 1), name)
        , instrument(played)
    {
    }

    float getValue() const override { return liveValue(); }

    // Any thread, the audio thread included.
    void setValue(float newValue) override
    {
        // A NaN differs from every value, so it would pass the comparison below as a change.
        if (!std::isfinite(newValue))
            return;
        if (liveValue() != newValue)
        {
            writeLiveValue(newValue);
            instrument.repaintRequested.store(1, std::memory_order_relaxed);
        }
        // Reads the value back instead of keeping newValue, because a switch moves to its nearest
        // position: with three positions 0.4 is stored as 0.5, and remembering 0.4 would make the
        // next report take it for a panel change.
        heard.store(liveValue(), std::memory_order_relaxed);
    }

    // Message thread: the live value differs from what the host heard.
    bool changedOnPanel() const { return getValue() != heard.load(std::memory_order_relaxed); }
    // What the host will read is where the parameter starts.
    void settle() { heard.store(getValue(), std::memory_order_relaxed); }
    void tellHost()
    {
        // One read serves both uses, so the remembered value is the one sent. If another thread
        // changes the live value just after, it differs from heard and goes out with the next
        // report.
        const float value = getValue();
        heard.store(value, std::memory_order_relaxed);
        sendValueChangedMessageToListeners(value);
    }

protected:
    virtual float liveValue() const = 0;
    virtual void writeLiveValue(float value) = 0;
    Instrument& instrument;
    std::atomic<float> heard{0.0f};
};

// One knob, slider, switch or selector of the panel.
class TalvaneProcessor::PanelParameter : public HeardParameter
{
public:
    PanelParameter(Instrument& played, int parameterIndex, const ParameterInfo& parameterInfo,
                   std::atomic<bool>& hostEditFlag)
        : HeardParameter(played, parameterInfo.id, parameterInfo.name)
        , index(parameterIndex)
        , info(parameterInfo)
        , hostEdited(hostEditFlag)
    {
        // Called here and not in the base constructor, where the virtual liveValue could not yet
        // reach this class.
        settle();
    }

    float getDefaultValue() const override { return info.defaultValue; }
    juce::String getText(float value, int maximumLength) const override
    {
        const juce::String text = parameterText(instrument, index, value);
        return maximumLength > 0 ? text.substring(0, maximumLength) : text;
    }
    float getValueForText(const juce::String& text) const override
    {
        // Text that means nothing for the parameter gives the current value, so a mistyped entry
        // leaves it in place.
        return parameterFromText(instrument, index, text).value_or(getValue());
    }
    int getNumSteps() const override
    {
        return info.kind == ParameterKind::knob ? juce::AudioProcessor::getDefaultNumParameterSteps()
                                                : std::max(2, info.numChoices);
    }
    bool isDiscrete() const override { return info.kind != ParameterKind::knob; }
    bool isBoolean() const override { return info.kind == ParameterKind::toggle; }
    bool isAutomatable() const override { return info.automatable; }
    juce::StringArray getAllValueStrings() const override
    {
        return info.kind == ParameterKind::knob ? juce::StringArray() : info.choiceNames;
    }

private:
    float liveValue() const override { return parameterValue(instrument, index); }
    void writeLiveValue(float value) override
    {
        setParameterValue(instrument, index, value);
        // May run on the audio thread, so it just raises a flag; noteHostEdits does the rest on
        // the message thread.
        hostEdited.store(true, std::memory_order_relaxed);
    }
    const int index;
    // Refers into the list of pluginParameters(), which does not change once built, so the
    // reference stays valid.
    const ParameterInfo& info;
    std::atomic<bool>& hostEdited;
};

// "Oscillators": naive or band-limited, the OSCILLATORS switch of the panel.
// Not automatable: a change moves every sounding oscillator at once.
class TalvaneProcessor::OscillatorsParameter : public HeardParameter
{
public:
    explicit OscillatorsParameter(Instrument& played)
        : HeardParameter(played, "oscillators", "Oscillators")
    {
        settle();
    }

    float getDefaultValue() const override { return 0.0f; }
    juce::String getText(float value, int) const override { return value >= 0.5f ? "Band-limited" : "Naive"; }
    float getValueForText(const juce::String& text) const override
    {
        OscillatorMode mode = OscillatorMode::naive;
        if (!parseOscillatorModeName(text.toStdString(), mode))
            return getValue();
        return mode == OscillatorMode::bandLimited ? 1.0f : 0.0f;
    }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isAutomatable() const override { return false; }
    juce::StringArray getAllValueStrings() const override { return {"Naive", "Band-limited"}; }

private:
    float liveValue() const override
    {
        return instrument.oscillatorMode() == OscillatorMode::bandLimited ? 1.0f : 0.0f;
    }
    void writeLiveValue(float value) override
    {
        // Does not raise hostEdited: the oscillator mode is saved beside the panel's record, not
        // in it.
        instrument.setOscillatorMode(value >= 0.5f ? OscillatorMode::bandLimited : OscillatorMode::naive);
    }
};

juce::File TalvaneProcessor::defaultSettingsFolder()
{
    return platform::applicationDataFolder().getChildFile("Talvane1VST");
}

TalvaneProcessor::TalvaneProcessor(juce::File settingsFolder)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , played(std::move(settingsFolder))
{
    // A store writes into the user's bank the one memory stored; the other
    // memories of this instance belong to its project.
    played.keepMemoriesOnSave = true;
    const std::vector<ParameterInfo>& table = pluginParameters();
    panelParameters.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto parameter = std::make_unique<PanelParameter>(played, static_cast<int>(i), table[i], hostEdited);
        // The plain pointer is kept before addParameter takes over ownership; it stays valid as
        // long as the processor holds its parameters.
        panelParameters.push_back(parameter.get());
        addParameter(parameter.release());
    }
    auto sync = std::make_unique<juce::AudioParameterBool>(juce::ParameterID("hostRhythmSync", 1), "Rhythm sync", false);
    rhythmSync = sync.get();
    addParameter(sync.release());
    auto mode = std::make_unique<OscillatorsParameter>(played);
    oscillators = mode.get();
    addParameter(mode.release());
    // Rhythm sync is left out because it has no live field in the instrument to compare with; its
    // parameter informs the host itself when assigned.
    heardParameters.assign(panelParameters.begin(), panelParameters.end());
    heardParameters.push_back(oscillators);
}

TalvaneProcessor::~TalvaneProcessor() = default;

juce::AudioProcessorParameter* TalvaneProcessor::panelParameter(int index) const
{
    if (index >= 0 && index < static_cast<int>(panelParameters.size()))
        return panelParameters[static_cast<size_t>(index)];
    // The two extra parameters follow the table: with 266 panel entries, index 266 is the rhythm
    // sync and 267 the oscillators.
    if (index == static_cast<int>(panelParameters.size()))
        return rhythmSync;
    return index == static_cast<int>(panelParameters.size()) + 1 ? oscillators : nullptr;
}

bool TalvaneProcessor::rhythmFollowsHost() const
{
    return rhythmSync != nullptr && rhythmSync->get();
}

void TalvaneProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The exchange lets one call through. Later calls, such as after a change of sample rate, keep
    // the current sound, and so does a first call that follows a loaded state.
    if (!soundChosen.exchange(true))
    {
        // The instance's first sound: the host reads it as where its
        // parameters start, not as a change the user made.
        played.loadBankReadOnly();
        for (HeardParameter* parameter : heardParameters)
            parameter->settle();
        updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
    }
    // The instrument takes the block size first and the rate second, the reverse of this method's
    // order.
    played.prepareToPlay(maximumExpectedSamplesPerBlock, sampleRate);
}

void TalvaneProcessor::releaseResources()
{
    played.releaseResources();
}

bool TalvaneProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1 &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TalvaneProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // Cleared before the early return, so a block that is not rendered leaves silence and not
    // whatever the host had in the buffer.
    buffer.clear();
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() == 0 || !played.audioIsRunning())
        return;
    // Comes before rendering so that this block already uses the host's current tempo and
    // position. The play head may be asked only from within processBlock.
    followHost();
    played.renderBlock(buffer, 0, n, midi);
}

void TalvaneProcessor::followHost()
{
    if (!rhythmFollowsHost())
    {
        played.leaveHostTransport();
        return;
    }
    juce::AudioPlayHead* const head = getPlayHead();
    const juce::Optional<juce::AudioPlayHead::PositionInfo> position =
        head != nullptr ? head->getPosition() : juce::nullopt;
    // Without a position nothing is passed on, so the instrument keeps what it was last told.
    if (!position)
        return;
    const double bpm = position->getBpm().orFallback(0.0);
    double intoBar = 0.0;
    // Quarter notes since the bar began: position 10 with the bar starting at 8 gives 2. If the
    // host gives no bar start, the whole position is passed; if it gives no position, 0.
    if (const auto ppq = position->getPpqPosition())
        intoBar = *ppq - position->getPpqPositionOfLastBarStart().orFallback(0.0);
    played.followHostTransport(position->getIsPlaying(), bpm, intoBar);
}

double TalvaneProcessor::getTailLengthSeconds() const
{
    // The reverb's longest comb (1640 samples at 44.1 kHz, the same time at
    // every rate) fed back at 0.7 + 0.28 x ROOM, down by 60 dB.
    if (loadRelaxed(played.reverb.reverbOn) == 0)
        return 0.0;
    // The clamp keeps the feedback between 0.7 and 0.98. At 1 the logarithm below would be 0 and
    // the division would have no finite result.
    const double room = std::clamp(static_cast<double>(loadRelaxed(played.reverb.reverbRoom.value)), 0.0, 1.0);
    const double feedback = 0.7 + 0.28 * room;
    // Time of one pass multiplied by the passes needed to reach 0.001, which is 60 dB down. ROOM 0
    // gives about 0.037 s x 19.4 = 0.72 s, ROOM 1 about 0.037 s x 342 = 12.7 s.
    return 1640.0 / 44100.0 * std::log(0.001) / std::log(feedback);
}

juce::AudioProcessorEditor* TalvaneProcessor::createEditor()
{
    return new TalvaneEditor(*this);
}

void TalvaneProcessor::noteHostEdits()
{
    // Reads and clears the flag in one step, so a host write that lands afterwards raises it again
    // for the next call.
    if (hostEdited.exchange(false, std::memory_order_relaxed))
        played.noteLivePanelChange();
}

void TalvaneProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    // Nothing thrown reaches the host: a state that cannot be made is empty.
    try
    {
        // Done before the capture so that the saved edited mark takes in recent host writes. Hosts
        // may ask for the state on another thread, where this message thread work is skipped.
        if (juce::MessageManager::existsAndIsCurrentThread())
            noteHostEdits();
        PluginState state = capturePluginState(played);
        state.rhythmFollowsHost = rhythmFollowsHost();
        destination = encodePluginState(state);
    }
    catch (...)
    {
        destination.reset();
    }
}

void TalvaneProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Decoded whole before anything changes; nothing thrown reaches the host.
    std::optional<PluginState> state;
    try
    {
        // The sign is tested before the cast, which would turn a negative size into a huge one.
        if (data != nullptr && sizeInBytes > 0)
            state = decodePluginState(data, static_cast<size_t>(sizeInBytes));
    }
    catch (...)
    {
        state.reset();
    }
    stateTaken = state.has_value();
    if (!state)
        return;
    // Set before the state is applied, so that a later prepareToPlay does not read the user's bank
    // over it.
    soundChosen.store(true);
    applyPluginState(played, *state);
    *rhythmSync = state->rhythmFollowsHost;
    // openGestures has no lock, so on another thread the report is left to the editor's timer, if
    // an editor is open.
    if (juce::MessageManager::existsAndIsCurrentThread())
        reportPanelChanges(false);
    updateHostDisplay();
}

void TalvaneProcessor::reportPanelChanges(bool pressing)
{
    // Gestures are remembered by index into heardParameters, whose order is fixed by the
    // constructor.
    const auto isOpen = [this](int i) { return std::find(openGestures.begin(), openGestures.end(), i) != openGestures.end(); };
    const int count = static_cast<int>(heardParameters.size());
    if (pressing)
    {
        for (int i = 0; i < count; ++i)
        {
            HeardParameter& parameter = *heardParameters[static_cast<size_t>(i)];
            if (!parameter.changedOnPanel())
                continue;
            if (!isOpen(i))
            {
                // The gesture opens before the first value goes out. Later reports of the same
                // press find the index in openGestures and send the value alone, so one drag is
                // one gesture for the host.
                parameter.beginChangeGesture();
                openGestures.push_back(i);
            }
            parameter.tellHost();
        }
        return;
    }
    // A recall, a copy or a loaded state: every change in one gesture.
    std::vector<int> changed;
    // The list is made first because tellHost makes changedOnPanel false; the closing loop could
    // not find its parameters by asking again.
    for (int i = 0; i < count; ++i)
        if (heardParameters[static_cast<size_t>(i)]->changedOnPanel())
            changed.push_back(i);
    // A gesture already open belongs to a press and is neither opened twice nor closed here;
    // pressEnded closes it.
    for (int i : changed)
        if (!isOpen(i))
            heardParameters[static_cast<size_t>(i)]->beginChangeGesture();
    for (int i : changed)
        heardParameters[static_cast<size_t>(i)]->tellHost();
    for (int i : changed)
        if (!isOpen(i))
            heardParameters[static_cast<size_t>(i)]->endChangeGesture();
}

void TalvaneProcessor::pressEnded()
{
    // A last report in press mode, so that changes since the previous one still fall inside a
    // gesture before all of them close. With nothing changed and nothing open, the call has no
    // effect.
    reportPanelChanges(true);
    for (int i : openGestures)
        heardParameters[static_cast<size_t>(i)]->endChangeGesture();
    openGestures.clear();
}

} // namespace talvane::plugin

// The plugin wrappers' entry: one new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The wrapper that calls this owns the instance. The settings folder is left at its default,
    // so the user's own bank is the one read.
    return new talvane::plugin::TalvaneProcessor();
}
