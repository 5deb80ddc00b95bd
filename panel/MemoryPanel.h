#pragma once
// The memory panel: a frame in the upper right corner, opened and closed by
// the MEM button, with the bank buttons (FACTORY, IMPORT, EXPORT, CLEAR), a
// recall and a SAVE button for each of the ten memories, and the MIDI file row
// (LOAD MID, PLAY, STOP and the file line) at its foot.
//
// The memories, their blink counters and the MIDI file player live in the
// instrument; the panel keeps only its open flag and its file choosers.

#include "memories/MemorySlot.h"
#include "panel/PanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace talvane
{
class Instrument;
}

namespace talvane::panel
{

struct MemoryPanelState
{
    bool open = false;
    // The IMPORT and EXPORT dialog (one at a time, a new one replaces the old)
    // and the LOAD MID dialog; each lives until its answer has been acted on.
    std::unique_ptr<juce::FileChooser> bankChooser;
    std::unique_ptr<juce::FileChooser> midiChooser;
};

// Where everything of the panel lies for a component of the given width.
struct MemoryPanelGeometry
{
    Rect frame;
    Rect factory, import, exportButton, clear;
    std::array<Rect, numMemories> recall; // M1 .. M10
    std::array<Rect, numMemories> save;
    Rect loadMidi, play, stop, fileLine;
    // Under the frame, shown only while the bank file has a problem ("bank
    // not saved: disk full").
    Rect problemLine;
};
MemoryPanelGeometry memoryPanelGeometry(int width);

// In the top bar, between DOCS and the MIDI device box: the memory in view
// ("M3", "M3 EDITED", "NO MEMORY"), and beside it, while a MIDI file plays
// and the memory panel is closed, the file's name with a playing mark. The
// file box is empty where the bar has no room for it.
struct MemoryInViewGeometry
{
    Rect memoryBox;
    Rect fileBox;
};
MemoryInViewGeometry memoryInViewGeometry(int width);
juce::String memoryInViewText(int32_t currentMemory, bool edited);

constexpr juce::uint32 memoryPanelAccent = 0xfff0be46;
constexpr juce::uint32 memoryPanelFill = 0xf0191919;
constexpr juce::uint32 memoryBlinkYellow = 0xfff5d228;
constexpr juce::uint32 memoryUsedGreen = 0xff507846;
constexpr juce::uint32 memoryEmptyGrey = 0xff414141;
constexpr juce::uint32 memoryProblemRed = 0xffd2463c;
constexpr juce::uint32 midiPlayingGreen = 0xff3c8246;
constexpr juce::uint32 memoryPanelButtonFill = 0xff46465a;

// A memory button's fill: yellow while its blink counter is at least 1 and the
// counter div 8 is even, else green when the memory is used, grey when empty.
juce::uint32 memoryButtonColour(int32_t blink, bool used);

// The file line: the loaded file's name, or "Nessun MIDI caricato".
juce::String midiFileLineText(const Instrument& instrument);

// What the file choosers do with their answer (an empty file: cancelled).
// IMPORT takes an existing file as the bank; EXPORT copies the bank out;
// LOAD MID loads an existing file (a folder or a missing path changes nothing).
void importChosenBank(Instrument& instrument, const juce::File& chosen);
void exportChosenBank(Instrument& instrument, const juce::File& chosen);
void loadChosenMidiFile(Instrument& instrument, const juce::File& chosen);

} // namespace talvane::panel
