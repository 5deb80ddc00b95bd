#pragma once
// The plugin's editor: the front panel's view (app/PanelView.h), resizable
// by the host, opening at 1280 x 680. Its timer reports what the panel
// changed to the host; a press on the panel is one gesture per control.

#include "app/PanelView.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvane::plugin
{

class TalvaneProcessor;

// Where DOCS finds the manual of a plugin whose library is `library`: the
// VST3 bundle's "Contents/Resources/Documents" (the library lies in
// "Contents/<architecture>"), else "Documents" beside the library (LV2).
juce::File pluginDocumentsFolder(const juce::File& library);

class TalvaneEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TalvaneEditor(TalvaneProcessor& processor);
    ~TalvaneEditor() override;

    void resized() override;
    PanelView& panelView() { return view; }

    static constexpr int openingWidth = 1280, openingHeight = 680;

private:
    void timerCallback() override;

    TalvaneProcessor& owner;
    PanelView view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvaneEditor)
};

} // namespace talvane::plugin
