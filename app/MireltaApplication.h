#pragma once
// The application object: shows the splash for three seconds, then the main
// window, whose content is the whole instrument.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace talvane
{

class MainWindow;
class MainComponent;

// A completion action that runs at most once; the caller may be deleted by it.
class OneShotAction
{
public:
    OneShotAction() = default;
    explicit OneShotAction(std::function<void()> actionToRun)
        : action(std::move(actionToRun))
    {
    }

    bool hasRun() const { return !action; }

    // Moves the action out before calling it, so nothing of the owner is touched afterwards.
    void run()
    {
        if (!action)
            return;
        auto local = std::move(action);
        action = nullptr;
        local();
    }

private:
    std::function<void()> action;
};

class MireltaApplication : public juce::JUCEApplication
{
public:
    MireltaApplication();
    ~MireltaApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // The start-up splash: picture, logo, name, credits and a three-second progress bar.
    class SplashComponent : public juce::Component
    {
    public:
        SplashComponent();
        void paint(juce::Graphics& g) override;
        void setProgress(float newProgress) { progress = newProgress; }

    private:
        juce::Image backgroundPicture; // "talvane_png", may be invalid
        juce::Image logoPicture;       // "norvik_logo_png", may be invalid
        float progress = 0.0f;         // 0..1
    };

    class SplashWindow : public juce::DocumentWindow, private juce::Timer
    {
    public:
        explicit SplashWindow(std::function<void()> onFinished);
        ~SplashWindow() override;
        void closeButtonPressed() override;

    private:
        void timerCallback() override;
        void finish();

        OneShotAction completion;
        double startTimeMs = 0.0;
        SplashComponent* content = nullptr; // owned by the window
    };

private:
    // The main window must go before the splash on destruction; shutdown empties both.
    std::unique_ptr<SplashWindow> splashWindow;
    std::unique_ptr<MainWindow> mainWindow;
    // The instrument, made while the splash shows, so that the main window
    // appears as soon as the splash closes; the main window then owns it.
    std::unique_ptr<MainComponent> instrumentReady;
};

} // namespace talvane
