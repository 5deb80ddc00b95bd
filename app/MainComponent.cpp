#include "app/MainComponent.h"
#include "app/MidiInputPort.h"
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
{
    // The Instrument base has set the channel slots, key tables, live parameter
    // defaults, keyboard halves and rhythm settings.
    setSize(1600, 850);
    setWantsKeyboardFocus(true);
    setOpaque(true);
    credits.setVisible(true);
    addChildComponent(credits);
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
        const juce::Image power = panel.images.master(panel::PanelImage::power);
        panel.images.releaseLargePictures();
        return power;
    };
    panel.creditsShown = [this] { return credits.isActive(); };
    panel.creditsClosed = [this] { credits.finishCredits(); };
    panel.creditsPressed = [this] { showCredits(); };
    panel.docsPressed = [this] { openDocs(); };
    panel.midiInput = &midiInput;
    panel.host = this;
    panel.requestRepaint = [this] { showPanelChanges(true); };

    if (devicesOpen)
        onBankProblem = [](const juce::String& problem) { std::cerr << "talvane: " << problem << std::endl; };
    loadBank();
    // The panel as the last quit left it; a first start plays M1 of the factory bank.
    if (!factoryBankInstalledAtLoad)
        restoreLivePanel();
    midiInput.restoreMidiDevice();
    startTimer(16);
    if (devicesOpen)
    {
        platform::addAudioDeviceTypes(deviceManager);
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
    stopTimer();
    stopMidiFile();
    midiInput.close();
    saveChangedMemories();
    saveLivePanel();
    shutdownAudio();
}

void MainComponent::prepareToPlay(int samplesPerBlockExpected, double rate)
{
    Instrument::prepareToPlay(samplesPerBlockExpected, rate);
    credits.prepareDemo(samplesPerBlockExpected, rate);
}

void MainComponent::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr)
        return;
    // The credits demo plays instead of the instrument, whose clocks stand still.
    if (creditsAudioActive.load(std::memory_order_relaxed))
    {
        info.clearActiveBufferRegion();
        credits.renderDemo(info);
        return;
    }
    Instrument::getNextAudioBlock(info);
}

void MainComponent::releaseResources()
{
    Instrument::releaseResources();
    credits.releaseDemo();
}

void MainComponent::paint(juce::Graphics& g)
{
    panel.paint(g, getWidth(), getHeight());
}

void MainComponent::resized()
{
    credits.setBounds(creditsOverlayBounds(getWidth(), getHeight()));
    // The whole panel is laid out afresh for the new size.
    showPanelChanges(true);
}

void MainComponent::showCredits()
{
    // The panel has closed its popups and left the lens.
    credits.setBounds(creditsOverlayBounds(getWidth(), getHeight()));
    credits.showCredits();
    showPanelChanges(true);
}

void MainComponent::mouseDown(const juce::MouseEvent& event)
{
    // Letter-key playing keeps working after any click.
    grabKeyboardFocus();
    if (panel.mouseDown(event.getPosition(), event.mods.isRightButtonDown()))
    {
        noteLivePanelChange();
        showPanelChanges(true); // a click may open or close a popup or the lens
    }
}

void MainComponent::mouseDrag(const juce::MouseEvent& event)
{
    const auto offset = event.position - event.mouseDownPosition;
    if (panel.mouseDrag(event.getPosition(), {juce::roundToInt(offset.x), juce::roundToInt(offset.y)}))
    {
        noteLivePanelChange();
        showPanelChanges(false);
    }
}

void MainComponent::mouseUp(const juce::MouseEvent&)
{
    const bool dragging = panel.drag.dragTarget != panel::dragNone;
    panel.mouseUp();
    if (dragging)
        showPanelChanges(false); // the drag readout goes
}

juce::File MainComponent::documentsFolderBeside(juce::File executable)
{
    for (int links = 0; links < 16 && executable.isSymbolicLink(); ++links)
        executable = executable.getLinkedTarget();
    return executable.getSiblingFile("Documents");
}

void MainComponent::openDocs()
{
    const juce::File docs =
        documentsFolderBeside(juce::File::getSpecialLocation(juce::File::currentExecutableFile));
    // The manual's page where it is there: a desktop may open pages but no
    // folders. Else the folder.
    const juce::File page = docs.getChildFile("index.html");
    if (page.existsAsFile())
        platform::openOnDesktop(page);
    else if (docs.isDirectory())
        platform::openOnDesktop(docs);
    showPanelChanges(true);
}

void MainComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (panel.mouseWheel(event.getPosition(), wheel.deltaY))
        showPanelChanges(true);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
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
        showPanelChanges(true);
        return true;
    }
    bool changed = false;
    if (!pressLetterKey(static_cast<char32_t>(key.getTextCharacter()), &changed))
        return false;
    // The keyboard's auto-repeat of a held letter changes nothing to show.
    if (changed)
        showPanelChanges(false);
    return true;
}

bool MainComponent::keyStateChanged(bool)
{
    if (pollLetterKeys([](char32_t letter) { return platform::isLetterKeyDown(letter); }))
        showPanelChanges(false);
    return true;
}

void MainComponent::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    queueMidiInputMessage(*this, message);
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
        showPanelChanges(false);
}

void MainComponent::showPanelChanges(bool whole)
{
    changedAreas.clear();
    const int width = getWidth(), height = getHeight();
    if (width <= 0 || height <= 0)
        return;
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
    std::swap(shownMarks, surveyedMarks);
    marksKnown = true;
}

} // namespace talvane
