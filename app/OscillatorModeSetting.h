#pragma once
// The OSCILLATORS switch of the program is remembered in
// "talvane1_oscillators.txt" in the settings folder, beside the audio choice:
// one line, "band-limited". Naive, the default, keeps no file. The bank keeps
// no trace of it, so every stored sound plays as it was made.

#include "engine/Oscillators.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace talvane
{

constexpr const char* oscillatorModeFileName = "talvane1_oscillators.txt";
// One short line; a larger file is not ours and is ignored.
constexpr size_t oscillatorModeFileLimit = 256;

// Naive when there is no file or it says anything else; a file that is there
// and is not taken sets problem to one line saying why.
OscillatorMode loadOscillatorMode(const juce::File& settingsFolder, juce::String* problem = nullptr);
// Through a temporary file and an atomic replace; naive removes the file.
// False when it could not be written.
bool saveOscillatorMode(const juce::File& settingsFolder, OscillatorMode mode);

} // namespace talvane
