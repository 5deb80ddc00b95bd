#include "app/MireltaApplication.h"
#include "app/MainWindow.h"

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
    splashWindow = std::make_unique<SplashWindow>(
        [this]
        {
            // Runs from inside the splash's own timer or close handler: the splash is
            // deleted here and touches nothing of itself afterwards.
            splashWindow.reset();
            mainWindow = std::make_unique<MainWindow>(getApplicationName());
        });
}

void MireltaApplication::shutdown()
{
    splashWindow.reset();
    mainWindow.reset();
}

void MireltaApplication::anotherInstanceStarted(const juce::String&) {}

void MireltaApplication::systemRequestedQuit()
{
    quit();
}

} // namespace talvane
