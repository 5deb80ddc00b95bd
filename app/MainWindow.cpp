#include "app/MainWindow.h"
#include "app/MainComponent.h"
#include "app/WindowPlacement.h"
#include "platform/Platform.h"

namespace talvane
{

MainWindow::MainWindow(const juce::String& name, std::unique_ptr<MainComponent> instrument)
    : juce::DocumentWindow(name, juce::Colour(0xff000000), juce::DocumentWindow::allButtons, false)
{
    // Everything that would make the window system's window again (the native
    // title bar, resizing) is set before the window goes on the desktop, so it
    // is made once, at its final size: a close request never reaches a window
    // that is about to be replaced.
    setUsingNativeTitleBar(true);
    setContentOwned(instrument.release(), true);
    setResizable(true, true);
    // Up to a 3840 x 2160 display maximised: larger panels are the laid-out
    // panel scaled up (panel/PanelLayout.h).
    setResizeLimits(panel::minWindowWidth, panel::minWindowHeight, panel::maxWindowWidth,
                    panel::maxWindowHeight);
    setBounds(mainWindowArea(displayUserAreas()));
    addToDesktop();
    platform::nameWindowForTheDesktop(*this, name);
    setFullScreen(true);
    setVisible(true);
    startTimer(tickMs);
}

void MainWindow::timerCallback()
{
    platform::deliverWaitingWindowEvents(*this);
    // Only while the window settles, every other tick: later the user may
    // well make it smaller.
    if (++ticks % 2 != 0 || settleTicks > settleTickLimit)
        return;
    if (++settleTicks > settleTickLimit)
        return;
    if (!isFullScreen() || isMinimised() || !isOnDesktop())
        return;
    const juce::Rectangle<int> area = mainWindowArea(displayUserAreas());
    // Room for a title bar and a frame; anything smaller than that was not maximised,
    // or its size was not seen.
    if (getWidth() >= area.getWidth() - 64 && getHeight() >= area.getHeight() - 96)
        return;
    if (++settleAttempts > 3)
        return;
    setFullScreen(false);
    setFullScreen(true);
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

} // namespace talvane
