/*
 * Shows the front panel's view in the plugin window and passes what the user does there to the
 * processor. During a press the view's callbacks report each edit and then the end of the press;
 * between presses the timer picks up the remaining changes.
 */
#include "plugin/TalvaneEditor.h"
#include "panel/PanelLayout.h"
#include "plugin/TalvaneProcessor.h"

namespace talvane::plugin
{

juce::File pluginDocumentsFolder(const juce::File& library)
{
    // For "X.vst3/Contents/arch/library", folder is "arch" and contents is "Contents"; any other
    // shape falls through to the folder beside the library.
    const juce::File folder = library.getParentDirectory();
    const juce::File contents = folder.getParentDirectory();
    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension("vst3"))
        return contents.getChildFile("Resources").getChildFile("Documents");
    return folder.getChildFile("Documents");
}

TalvaneEditor::TalvaneEditor(TalvaneProcessor& processor)
    : juce::AudioProcessorEditor(processor)
    , owner(processor)
    , view(processor.instrument(), nullptr,
           [] { return pluginDocumentsFolder(juce::File::getSpecialLocation(juce::File::currentExecutableFile)); })
{
    view.frontPanel().midiFromHost = true;
    view.onPanelEdited = [this] { owner.reportPanelChanges(view.pressing()); };
    view.onPressEnded = [this] { owner.pressEnded(); };
    addAndMakeVisible(view);

    int maxWidth = panel::maxWindowWidth, maxHeight = panel::maxWindowHeight;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        // The outer max keeps the upper limit from falling below the minimum on a small display.
        maxWidth = std::max(panel::minWindowWidth, std::min(maxWidth, display->userArea.getWidth()));
        maxHeight = std::max(panel::minWindowHeight, std::min(maxHeight, display->userArea.getHeight()));
    }
    setResizable(true, true);
    setResizeLimits(panel::minWindowWidth, panel::minWindowHeight, maxWidth, maxHeight);
    setSize(std::min(openingWidth, maxWidth), std::min(openingHeight, maxHeight));
    startTimer(16);
}

TalvaneEditor::~TalvaneEditor()
{
    stopTimer();
    // An editor closed in the middle of a press would otherwise leave the host with open gestures.
    owner.pressEnded();
}

void TalvaneEditor::resized()
{
    view.setBounds(getLocalBounds());
}

void TalvaneEditor::timerCallback()
{
    // Changes that came without a press: a file dialog's answer, a state
    // loaded, a key on the lens.
    if (!view.pressing())
        owner.reportPanelChanges(false);
    owner.noteHostEdits();
}

} // namespace talvane::plugin
