#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvane
{

// The resizable main window; it owns the instrument (MainComponent) as its content.
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow(const juce::String& name);
    void closeButtonPressed() override;
};

} // namespace talvane
