#include "app/MainComponent.h"
#include "app/MidiInputPort.h"
#include "engine/SharedField.h"
#include "platform/Platform.h"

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
{
    // The Instrument base has set the channel slots, key tables, live parameter
    // defaults, keyboard halves and rhythm settings.
    setSize(1600, 850);
    setWantsKeyboardFocus(true);

    loadBank();
    midiInput.restoreMidiDevice();
    startTimer(16);
    if (devicesOpen)
        setAudioChannels(0, 2);
}

MainComponent::~MainComponent()
{
    stopTimer();
    stopMidiFile();
    midiInput.close();
    saveBank();
    shutdownAudio();
}

void MainComponent::prepareToPlay(int samplesPerBlockExpected, double rate)
{
    Instrument::prepareToPlay(samplesPerBlockExpected, rate);
}

void MainComponent::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr)
        return;
    if (creditsAudioActive.load(std::memory_order_relaxed))
    {
        info.clearActiveBufferRegion();
        return;
    }
    Instrument::getNextAudioBlock(info);
}

void MainComponent::releaseResources()
{
    Instrument::releaseResources();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c1d20));

    // Until the front panel is drawn: the name and a strip that lights the held keys.
    const auto area = getLocalBounds();
    g.setColour(juce::Colour(0xffe8e2d0));
    g.setFont(juce::Font(36.0f, juce::Font::bold));
    g.drawFittedText("TALVANE 1", area.withHeight(area.getHeight() / 2), juce::Justification::centredBottom,
                     1);

    const int firstKey = 36;
    const int lastKey = 96;
    const float keyWidth = static_cast<float>(area.getWidth()) / static_cast<float>(lastKey - firstKey + 1);
    const float top = static_cast<float>(area.getHeight()) * 0.6f;
    for (int key = firstKey; key <= lastKey; ++key)
    {
        const bool held = loadRelaxed(keysHeld[key]) != 0;
        const juce::Rectangle<float> keyArea(static_cast<float>(key - firstKey) * keyWidth, top,
                                             keyWidth - 1.0f, 60.0f);
        g.setColour(held ? juce::Colour(0xffff8a3d) : juce::Colour(0xff3a3c42));
        g.fillRect(keyArea);
    }
}

void MainComponent::resized() {}

void MainComponent::mouseDown(const juce::MouseEvent&)
{
    grabKeyboardFocus();
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    if (!pressLetterKey(static_cast<char32_t>(key.getTextCharacter())))
        return false;
    repaint();
    return true;
}

bool MainComponent::keyStateChanged(bool)
{
    pollLetterKeys([](char32_t letter) { return platform::isLetterKeyDown(letter); });
    repaint();
    return true;
}

void MainComponent::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    handleMidiInputMessage(*this, message);
}

void MainComponent::timerCallback()
{
    bool counted = false;
    for (auto& blink : slotBlink)
    {
        if (blink > 0)
        {
            --blink;
            counted = true;
        }
    }
    if (repaintRequested.exchange(0) != 0 || counted)
        repaint();
}

} // namespace talvane
