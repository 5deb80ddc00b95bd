#pragma once

#include "app/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvane
{

// The resizable main window; it owns the instrument (MainComponent) as its content.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow(const juce::String& name, MainComponent::Options options);
    void closeButtonPressed() override;
};

} // namespace talvane
