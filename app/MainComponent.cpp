/*
 * Joins the instrument to the window, the audio device and the MIDI inputs. The constructor
 * restores the bank, panel and oscillator mode before it opens the audio output; the destructor
 * saves memories and panel before it shuts audio down. Each audio block goes either to the credits
 * demo or to the Instrument base, chosen by the overlay's atomic flag, while keys are passed to
 * the view and MIDI messages to a queue. With openDevices false no audio device is opened and
 * nothing is printed about bank or audio problems.
 */
#include "app/MainComponent.h"
#include "app/MidiInputPort.h"
#include "app/OscillatorModeSetting.h"
#include "engine/SharedField.h"
#include "platform/AudioOutputs.h"
#include "platform/Platform.h"

#include <iostream>

namespace talvane
{

MainComponent::Options MainComponent::defaultOptions()
{
    return {platform::applicationDataFolder().getChildFile("Talvane1VST"), true};
}

MainComponent::MainComponent(Options options)
    : Instrument(options.settingsFolder)
    , devicesOpen(options.openDevices)
    , systemMidiInputs(options.openDevices && options.midiInputSystem == nullptr
                           ? makeJuceMidiInputSystem(*this)
                           : nullptr)
    , midiInput(*this, options.midiInputSystem != nullptr ? options.midiInputSystem : systemMidiInputs.get())
    , view(*this, &midiInput,
           [] { return documentsFolderBeside(juce::File::getSpecialLocation(juce::File::currentExecutableFile)); })
{
    // The Instrument base has set the channel slots, key tables, live parameter
    // defaults, keyboard halves and rhythm settings.
    setSize(1600, 850);
    setWantsKeyboardFocus(true);
    // Opaque means JUCE paints nothing behind this component, so the view has to keep covering its
    // whole area.
    setOpaque(true);
    addAndMakeVisible(view);
    view.setBounds(getLocalBounds());

    // In place before loadBank, so a problem raised during that first load already has a handler.
    if (devicesOpen)
        onBankProblem = [](const juce::String& problem) { std::cerr << "talvane: " << problem << std::endl; };
    loadBank();
    // The panel as the last quit left it; a first start plays M1 of the factory bank.
    if (!factoryBankInstalledAtLoad)
        restoreLivePanel();
    midiInput.restoreMidiDevice();
    // The OSCILLATORS switch as the user left it; a click remembers it.
    juce::String oscillatorsProblem;
    setOscillatorMode(loadOscillatorMode(options.settingsFolder, &oscillatorsProblem));
    if (devicesOpen && oscillatorsProblem.isNotEmpty())
        std::cerr << "talvane: " << oscillatorsProblem << std::endl;
    view.frontPanel().oscillatorsSwitched = [this]
    {
        if (!saveOscillatorMode(getSettingsFolder(), oscillatorMode()))
            std::cerr << "talvane: the OSCILLATORS switch could not be remembered in "
                      << getSettingsFolder().getChildFile(oscillatorModeFileName).getFullPathName() << std::endl;
    };
    if (devicesOpen)
    {
        platform::addAudioDeviceTypes(deviceManager);
        // No inputs, two outputs. This initialises the device manager and attaches the audio
        // callback, so blocks may be requested from here on; the state restored above has to be in
        // place by now.
        setAudioChannels(0, 2);
        const AudioSetupResult result = applyAudioSetupChoice(deviceManager, options.audio);
        if (result.why.isNotEmpty())
            std::cerr << "talvane: " << result.why << std::endl;
        const juce::String priority = platform::audioThreadPriorityProblem();
        if (priority.isNotEmpty())
            std::cerr << "talvane: " << priority << std::endl;
        // A buffer size that did not open is forgotten, also when it was remembered.
        if ((options.rememberAudio || result.bufferRefused) &&
            !saveAudioSetupChoice(options.settingsFolder, choiceToRemember(options.audio, result)))
            std::cerr << "talvane: the audio choice could not be remembered in "
                      << options.settingsFolder.getChildFile(audioSetupFileName).getFullPathName()
                      << std::endl;
    }
}

MainComponent::~MainComponent()
{
    // The timer, the MIDI file and the MIDI input are stopped first, so they no longer drive the
    // instrument while its state is saved. shutdownAudio has to run in this destructor, since the
    // callback uses members that are destroyed right after it.
    view.stopTimer();
    stopMidiFile();
    midiInput.close();
    saveChangedMemories();
    saveLivePanel();
    shutdownAudio();
}

void MainComponent::prepareToPlay(int samplesPerBlockExpected, double rate)
{
    Instrument::prepareToPlay(samplesPerBlockExpected, rate);
    view.creditsOverlay().prepareDemo(samplesPerBlockExpected, rate);
}

void MainComponent::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr)
        return;
    // The credits demo plays instead of the instrument, whose clocks stand still.
    if (creditsAudioActive.load(std::memory_order_relaxed))
    {
        // DemoPlayer::render only adds to the buffer, and adds nothing past the recording's end or
        // where decoding lags, so the region must start silent.
        info.clearActiveBufferRegion();
        view.creditsOverlay().renderDemo(info);
        return;
    }
    Instrument::getNextAudioBlock(info);
}

void MainComponent::releaseResources()
{
    Instrument::releaseResources();
    view.creditsOverlay().releaseDemo();
}

void MainComponent::resized()
{
    view.setBounds(getLocalBounds());
}

juce::File MainComponent::documentsFolderBeside(juce::File executable)
{
    // Follows at most 16 links, so a circular chain ends too. If bin/talvane links to
    // /opt/t/talvane, the result is /opt/t/Documents; whether that folder exists is not checked
    // here.
    for (int links = 0; links < 16 && executable.isSymbolicLink(); ++links)
        executable = executable.getLinkedTarget();
    return executable.getSiblingFile("Documents");
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    return view.keyPressed(key);
}

bool MainComponent::keyStateChanged(bool isKeyDown)
{
    return view.keyStateChanged(isKeyDown);
}

void MainComponent::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    queueMidiInputMessage(*this, message);
}

} // namespace talvane
