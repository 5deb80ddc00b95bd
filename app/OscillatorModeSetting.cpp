/*
 * Keeps the oscillator mode in a small settings file whose absence means naive. Loading ends in
 * naive whenever the file gives no valid name, and saving naive removes the file, so both agree on
 * the default.
 */
#include "app/OscillatorModeSetting.h"
#include "platform/SettingsFiles.h"

namespace talvane
{

OscillatorMode loadOscillatorMode(const juce::File& settingsFolder, juce::String* problem)
{
    if (settingsFolder == juce::File())
        return OscillatorMode::naive;
    const juce::File file = settingsFolder.getChildFile(oscillatorModeFileName);
    const platform::SettingsFileRead read = platform::readSettingsFile(file, oscillatorModeFileLimit);
    juce::String why = platform::whyNotRead(read, oscillatorModeFileLimit);
    OscillatorMode mode = OscillatorMode::naive;
    if (why.isEmpty() && read.status == platform::SettingsFileStatus::ok &&
        !parseOscillatorModeName(read.bytes.toString().toStdString(), mode))
    {
        // Set again so that the result does not depend on what a failed parse left in mode.
        mode = OscillatorMode::naive;
        why = "not a name of the oscillators' modes";
    }
    // problem is left untouched when there is nothing to report, so the caller should pass an
    // empty string.
    if (problem != nullptr && why.isNotEmpty())
        *problem = file.getFullPathName() + ": not read (" + why + "); the oscillators are naive";
    return mode;
}

bool saveOscillatorMode(const juce::File& settingsFolder, OscillatorMode mode)
{
    if (settingsFolder == juce::File())
        return false;
    const juce::File file = settingsFolder.getChildFile(oscillatorModeFileName);
    if (mode == OscillatorMode::naive)
        return platform::removeSettingsFile(file);
    // Succeeds as well when the folder already exists.
    if (!settingsFolder.createDirectory())
        return false;
    const juce::String text = juce::String(oscillatorModeName(mode)) + "\n";
    juce::String why;
    return platform::writeSettingsFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8(), why);
}

} // namespace talvane
