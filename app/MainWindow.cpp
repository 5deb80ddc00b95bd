#include "app/MainWindow.h"
#include "app/MainComponent.h"
#include "app/WindowPlacement.h"

namespace talvane
{

MainWindow::MainWindow(const juce::String& name, MainComponent::Options options)
    : juce::DocumentWindow(name, juce::Colour(0xff000000), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new MainComponent(std::move(options)), true);
    setResizable(true, true);
    setResizeLimits(900, 500, 3000, 1800);
    setBounds(mainWindowArea(displayUserAreas()));
    setFullScreen(true);
    setVisible(true);
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

} // namespace talvane
