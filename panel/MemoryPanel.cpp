// The memory panel with the MIDI file row.
// (First cut: the MEM button takes its click; the panel itself comes next.)
#include "panel/MemoryPanel.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{

void FrontPanel::drawMemoryPanel(juce::Graphics&) {}

bool FrontPanel::clickMemoryPanel(juce::Point<int> p)
{
    return layout.memButton.contains(p);
}

} // namespace talvane::panel
