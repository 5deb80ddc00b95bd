#pragma once

#include "app/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvane
{

// The resizable main window; it owns the instrument (MainComponent) as its content.
class MainWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    // The instrument, made beforehand (while the splash shows).
    MainWindow(const juce::String& name, std::unique_ptr<MainComponent> instrument);
    void closeButtonPressed() override;

private:
    // The maximise request goes out while the window is still being mapped:
    // some window managers then drop it (the window stays at 1600 x 850), or
    // the window system's idea of its size is left behind (the content stays
    // at a stale, even 1 x 1, size while the window fills the screen). For
    // its first seconds the window checks a few times a second that it fills
    // its display and, when it does not, asks to be maximised again.
    //
    // The same timer, for as long as the window lives, hands on window events
    // that wait unseen (platform::deliverWaitingWindowEvents): a close request
    // that arrived while something else was asked of the window system would
    // otherwise wait for the next event (a second close) to be seen.
    void timerCallback() override;
    static constexpr int tickMs = 125;
    static constexpr int settleTickLimit = 24; // 6 s of settling every other tick
    int ticks = 0;
    int settleTicks = 0;
    int settleAttempts = 0;
};

} // namespace talvane
