/*
 * Takes the program from the command line to the main window. initialise answers a bad option, a
 * help request or a device listing on the console and quits before any window opens; otherwise it
 * reads the audio choice and shows the splash. A delayed call builds the instrument behind the
 * splash, and the splash's completion action moves it into the main window. The owning pointers
 * tell both callbacks how far the start has got.
 */
#include "app/MireltaApplication.h"
#include "app/AudioSetup.h"
#include "app/MainWindow.h"
#include "app/SplashLayout.h"
#include "platform/AudioOutputs.h"
#include "platform/Platform.h"

#include <iostream>

namespace talvane
{

MireltaApplication::MireltaApplication() = default;

MireltaApplication::~MireltaApplication()
{
    mainWindow.reset();
    splashWindow.reset();
}

const juce::String MireltaApplication::getApplicationName()
{
    return "Talvane";
}

const juce::String MireltaApplication::getApplicationVersion()
{
    return "1.0.0";
}

bool MireltaApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MireltaApplication::initialise(const juce::String&)
{
    platform::returnLargeBlocksWhenFreed();
    platform::quietenAudioLibraries();
    platform::keepMessageWindowOnCloseRequests();
    const AudioCommandLine given = parseAudioCommandLine(getCommandLineParameterArray());
    if (given.error.isNotEmpty())
    {
        std::cerr << "talvane: " << given.error << std::endl;
        setApplicationReturnValue(2);
        // quit only asks the message loop to end, so the return is what keeps the rest of the
        // start-up from running.
        quit();
        return;
    }
    if (given.help)
    {
        std::cout << commandLineUsage() << std::flush;
        // The flush comes before this test so that a failed write, to a full disk for example,
        // already shows in the stream's state.
        if (!std::cout)
        {
            std::cerr << "talvane: could not write the usage to standard output" << std::endl;
            setApplicationReturnValue(2);
        }
        quit();
        return;
    }
    if (given.listDevices)
    {
        juce::AudioDeviceManager devices;
        platform::addAudioDeviceTypes(devices);
        std::cout << describeAudioDevices(devices) << std::flush;
        if (!std::cout)
        {
            std::cerr << "talvane: could not write the device list to standard output" << std::endl;
            setApplicationReturnValue(2);
        }
        quit();
        return;
    }

    // Nothing is written before it is sure that the windows can open.
    juce::String noDisplay;
    if (!platform::displayAvailable(noDisplay))
    {
        std::cerr << "talvane: no display: " << noDisplay << std::endl;
        setApplicationReturnValue(1);
        quit();
        return;
    }
    platform::deliverQuitSignalsTo([this] { systemRequestedQuit(); });

    MainComponent::Options options = MainComponent::defaultOptions();
    juce::String audioProblem;
    // A problem with the stored choice is only reported; the start goes on with the merged result.
    options.audio = mergeAudioChoice(loadAudioSetupChoice(options.settingsFolder, &audioProblem), given);
    if (audioProblem.isNotEmpty())
        std::cerr << "talvane: " << audioProblem << std::endl;
    // Remembered once the main window has opened it.
    options.rememberAudio = given.changesChoice();

    splashWindow = std::make_unique<SplashWindow>(
        [this, options]
        {
            // Runs from inside the splash's own timer or close handler: the splash is
            // deleted here and touches nothing of itself afterwards.
            splashWindow.reset();
            // Still null when the splash was closed before the delayed call below ran. The
            // captures outlive the reset above because OneShotAction::run moved the action into a
            // local first.
            if (instrumentReady == nullptr)
                instrumentReady = std::make_unique<MainComponent>(options);
            mainWindow = std::make_unique<MainWindow>(getApplicationName(), std::move(instrumentReady));
        });
    // The instrument is made once the splash has shown its first frames (its
    // progress bar stands still meanwhile); the audio starts then, silent.
    juce::Timer::callAfterDelay(splashFirstFramesMs,
                                [this, options]
                                {
                                    // instrumentReady is null again once the main window has taken
                                    // the instrument, so the splash test is what prevents a second
                                    // one.
                                    if (splashWindow != nullptr && instrumentReady == nullptr)
                                        instrumentReady = std::make_unique<MainComponent>(options);
                                });
}

void MireltaApplication::shutdown()
{
    // The splash goes first: its timer could otherwise still run the action that makes a main
    // window.
    splashWindow.reset();
    mainWindow.reset();
    instrumentReady.reset();
}

void MireltaApplication::anotherInstanceStarted(const juce::String&) {}

void MireltaApplication::systemRequestedQuit()
{
    quit();
}

} // namespace talvane
