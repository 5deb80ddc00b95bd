#include "app/OscillatorModeSetting.h"
#include "platform/SettingsFiles.h"

namespace talvane
{

OscillatorMode loadOscillatorMode(const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return OscillatorMode::naive;
    const platform::SettingsFileRead read = platform::readSettingsFile(
        settingsFolder.getChildFile(oscillatorModeFileName), oscillatorModeFileLimit);
    OscillatorMode mode = OscillatorMode::naive;
    if (read.status == platform::SettingsFileStatus::ok && !read.longer)
        parseOscillatorModeName(read.bytes.toString().toStdString(), mode);
    return mode;
}

bool saveOscillatorMode(const juce::File& settingsFolder, OscillatorMode mode)
{
    if (settingsFolder == juce::File())
        return false;
    const juce::File file = settingsFolder.getChildFile(oscillatorModeFileName);
    if (mode == OscillatorMode::naive)
        return platform::removeSettingsFile(file);
    if (!settingsFolder.createDirectory())
        return false;
    const juce::String text = juce::String(oscillatorModeName(mode)) + "\n";
    juce::String why;
    return platform::writeSettingsFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8(), why);
}

} // namespace talvane
