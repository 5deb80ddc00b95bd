/*
 * Turns command-line options and a small settings file into one choice of audio output, and opens
 * that choice on a JUCE device manager. What one step returns is what the next takes: the loaded
 * choice and the parsed options go into mergeAudioChoice, the merged choice into
 * applyAudioSetupChoice, and its result into choiceToRemember, whose answer is fit for saving. An
 * empty name or a zero number means "not chosen" all along this path. Options and file lines pass
 * the same range and name checks, so both obey the same limits. Problems travel back as one-line
 * texts, not as exceptions.
 */
#include "app/AudioSetup.h"
#include "platform/SettingsFiles.h"

namespace talvane
{

namespace
{
// A whole number of at most nine digits, or -1.
int wholeNumber(const juce::String& text)
{
    const juce::String trimmed = text.trim();
    // Nine digits reach 999999999, which still fits a 32-bit int, so getIntValue cannot overflow.
    // Signs and decimal points are refused: "-5" and "44.1" both give -1, while " 0512 " gives
    // 512.
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789") || trimmed.length() > 9)
        return -1;
    return trimmed.getIntValue();
}

bool validRate(int hz)
{
    // The -1 of wholeNumber lies below the range, so callers need no separate test for text that
    // is not a number. The same holds for validBuffer.
    return hz >= static_cast<int>(lowestSampleRate) && hz <= static_cast<int>(highestSampleRate);
}

bool validBuffer(int samples)
{
    return samples >= smallestBuffer && samples <= largestBuffer;
}

// A name with no line breaks or control characters (it goes into a one-line
// field), of at most longestAudioName characters.
bool validName(const juce::String& name)
{
    // A name of spaces alone is refused, because it would be empty after the trimming and an empty
    // name means "not chosen". The length is counted before trimming.
    if (name.trim().isEmpty() || name.length() > longestAudioName)
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

// A value as an error line quotes it: control characters shown as '?', so the line stays one line.
juce::String shown(const juce::String& value)
{
    juce::String result;
    for (auto p = value.getCharPointer(); !p.isEmpty(); ++p)
        result += (*p < 0x20 || *p == 0x7f) ? juce::juce_wchar('?') : *p;
    // The quotes let a reader see an empty value or one with spaces at its ends.
    return "\"" + result + "\"";
}

juce::String rangeText(double low, double high)
{
    return juce::String(static_cast<int>(low)) + " to " + juce::String(static_cast<int>(high));
}
} // namespace

// ---- The command line --------------------------------------------------------------------

AudioCommandLine parseAudioCommandLine(const juce::StringArray& arguments)
{
    AudioCommandLine result;
    // The loop stops at the first error, so one line is reported even when several arguments are
    // wrong. Options read before the error stay set in the result, so a caller has to look at
    // error first.
    for (int i = 0; i < arguments.size() && result.error.isEmpty(); ++i)
    {
        const juce::String& option = arguments[i];
        if (option == "--help" || option == "-h")
        {
            result.help = true;
            continue;
        }
        if (option == "--list-audio-devices")
        {
            result.listDevices = true;
            continue;
        }
        if (option == "--audio-default")
        {
            result.forget = true;
            continue;
        }
        const bool takesValue = option == "--audio-type" || option == "--audio-device" ||
                                option == "--sample-rate" || option == "--buffer";
        if (!takesValue)
        {
            result.error =
                "unknown option " + shown(option) +
                "; the options are --help, --list-audio-devices, --audio-type NAME, --audio-device NAME, "
                "--sample-rate HZ, --buffer SAMPLES and --audio-default";
            break;
        }
        if (i + 1 >= arguments.size())
        {
            result.error = option + ": needs a value";
            break;
        }
        // An option's field is filled only after its value was accepted, so a filled field means
        // the option came before. The plain switches above may be repeated, as setting them again
        // changes nothing.
        const bool repeated =
            (option == "--audio-type" && result.type) || (option == "--audio-device" && result.device) ||
            (option == "--sample-rate" && result.sampleRate) || (option == "--buffer" && result.bufferSize);
        if (repeated)
        {
            result.error = option + ": given twice";
            break;
        }
        // Steps over the value, so that the loop's own increment lands on the next option. With
        // "--buffer 512 --help", i goes from 0 to 1 here and the loop then continues at 2.
        const juce::String value = arguments[++i];
        if (option == "--audio-type" || option == "--audio-device")
        {
            // Length is tested ahead of validName, which would refuse a long name too, so that the
            // error gives the count instead of quoting hundreds of characters.
            if (value.length() > longestAudioName)
                result.error = option + ": expects a name of at most " + juce::String(longestAudioName) +
                               " characters, found " + juce::String(value.length());
            else if (!validName(value))
                result.error = option + ": expects a name on one line, found " + shown(value);
            else if (option == "--audio-type")
                result.type = value.trim();
            else
                result.device = value.trim();
        }
        else if (option == "--sample-rate")
        {
            const int hz = wholeNumber(value);
            if (!validRate(hz))
                result.error = "--sample-rate: expects " + rangeText(lowestSampleRate, highestSampleRate) +
                               " Hz, found " + shown(value);
            else
                result.sampleRate = hz;
        }
        else
        {
            const int samples = wholeNumber(value);
            if (!validBuffer(samples))
                result.error = "--buffer: expects " + rangeText(smallestBuffer, largestBuffer) +
                               " samples, found " + shown(value);
            else
                result.bufferSize = samples;
        }
    }
    // Tested after the loop so that the order of the options does not matter: "--audio-default
    // --buffer 512" and "--buffer 512 --audio-default" are both refused.
    if (result.error.isEmpty() && result.forget &&
        (result.type || result.device || result.sampleRate || result.bufferSize))
        result.error = "--audio-default: forgets the audio choice and takes no other audio option";
    return result;
}

juce::String commandLineUsage()
{
    return "usage: talvane [--audio-type NAME] [--audio-device NAME] [--sample-rate HZ] [--buffer SAMPLES]\n"
           "       talvane --audio-default\n"
           "       talvane --list-audio-devices\n"
           "       talvane --help\n"
           "\n"
           "Starts the instrument on the system's default output, or on the output chosen\n"
           "with the options, which is remembered for the next start:\n"
           "  --audio-type NAME       a device type as --list-audio-devices names it (ALSA, JACK)\n"
           "  --audio-device NAME     one of its outputs (the type's default when not given)\n"
           "  --sample-rate HZ        8000 to 384000\n"
           "  --buffer SAMPLES        16 to 16384; a size that does not open gives way to the next\n"
           "                          larger one (not remembered)\n"
           "  --audio-default         forget the remembered choice: the default output plays\n"
           "  --list-audio-devices    every device type and its outputs, the default marked, with\n"
           "                          the sample rates and buffer sizes each offers\n"
           "  --help, -h              this text\n";
}

AudioSetupChoice mergeAudioChoice(const AudioSetupChoice& remembered, const AudioCommandLine& given)
{
    // Forgetting wins over anything else in either argument and gives the default choice, which
    // saveAudioSetupChoice turns into removing the file.
    if (given.forget)
        return {};
    AudioSetupChoice choice = remembered;
    // Naming the remembered type again keeps its device. With ALSA, device "A" and 48000 Hz
    // remembered, "--audio-type JACK" gives JACK with no device, still at 48000 Hz, since the rate
    // and buffer size are not tied to a type here. The device is cleared before a given one is
    // stored below; the other way round, a device named together with a new type would be lost.
    if (given.type && *given.type != remembered.type)
    {
        choice.type = *given.type;
        choice.device = {};
    }
    if (given.device)
        choice.device = *given.device;
    if (given.sampleRate)
        choice.sampleRate = *given.sampleRate;
    if (given.bufferSize)
        choice.bufferSize = *given.bufferSize;
    return choice;
}

// ---- The settings file --------------------------------------------------------------------

AudioSetupChoice parseAudioSetupText(const juce::String& text)
{
    AudioSetupChoice choice;
    juce::StringArray lines;
    lines.addLines(text);
    for (const juce::String& line : lines)
    {
        // The split is at the first '=', so a device name may itself contain one: "device=a=b"
        // gives the name "a=b".
        const juce::String key = line.upToFirstOccurrenceOf("=", false, false).trim();
        const juce::String value = line.fromFirstOccurrenceOf("=", false, false).trim();
        if (!line.containsChar('='))
            continue;
        // A refused value changes nothing, so an earlier good line for the same key stands. When
        // two good lines share a key, the later one wins.
        if (key == "type" && validName(value))
            choice.type = value;
        else if (key == "device" && validName(value))
            choice.device = value;
        else if (key == "sample-rate" && validRate(wholeNumber(value)))
            choice.sampleRate = wholeNumber(value);
        else if (key == "buffer" && validBuffer(wholeNumber(value)))
            choice.bufferSize = wholeNumber(value);
    }
    return choice;
}

juce::String formatAudioSetupText(const AudioSetupChoice& choice)
{
    // Fields that are not chosen get no line, so the default choice gives an empty text. The rate
    // is rounded to a whole number because the parser accepts digits only: 44100.0 is written as
    // "sample-rate=44100".
    juce::String text;
    if (choice.type.isNotEmpty())
        text << "type=" << choice.type << "\n";
    if (choice.device.isNotEmpty())
        text << "device=" << choice.device << "\n";
    if (choice.sampleRate > 0.0)
        text << "sample-rate=" << juce::String(juce::roundToInt(choice.sampleRate)) << "\n";
    if (choice.bufferSize > 0)
        text << "buffer=" << juce::String(choice.bufferSize) << "\n";
    return text;
}

AudioSetupChoice loadAudioSetupChoice(const juce::File& settingsFolder, juce::String* problem)
{
    // An empty juce::File stands for having no settings folder, which is not reported as a
    // problem.
    if (settingsFolder == juce::File())
        return {};
    // A few lines: anything larger is not ours.
    const juce::File file = settingsFolder.getChildFile(audioSetupFileName);
    const platform::SettingsFileRead read = platform::readSettingsFile(file, audioSetupFileLimit);
    const juce::String why = platform::whyNotRead(read, audioSetupFileLimit);
    // A read that did not succeed but comes with no reason gives the default choice silently;
    // problem is set only when there is a reason to show.
    if (why.isNotEmpty() || read.status != platform::SettingsFileStatus::ok)
    {
        if (problem != nullptr && why.isNotEmpty())
            *problem = file.getFullPathName() + ": not read (" + why + "); the default audio output is used";
        return {};
    }
    const juce::String text = read.bytes.toString();
    juce::StringArray lines;
    lines.addLines(text);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trim().isNotEmpty() && parseAudioSetupText(lines[i]).isDefault())
        {
            if (problem != nullptr)
                *problem = file.getFullPathName() + ": line " + juce::String(i + 1) +
                           " is not understood and is ignored";
            break;
        }
    return parseAudioSetupText(text);
}

bool saveAudioSetupChoice(const juce::File& settingsFolder, const AudioSetupChoice& choice)
{
    if (settingsFolder == juce::File())
        return false;
    const juce::File file = settingsFolder.getChildFile(audioSetupFileName);
    // No file and the default choice mean the same to loadAudioSetupChoice, so the default is
    // saved by removal, without creating the folder first.
    if (choice.isDefault())
        return platform::removeSettingsFile(file);
    if (!settingsFolder.createDirectory())
        return false;
    const juce::String text = formatAudioSetupText(choice);
    juce::String why;
    // The size is counted in UTF-8 bytes, not characters, so names with accented letters are
    // written whole.
    return platform::writeSettingsFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8(), why);
}

// ---- The devices --------------------------------------------------------------------------

namespace
{
juce::String numbers(const juce::Array<int>& values)
{
    juce::StringArray texts;
    for (int value : values)
        texts.add(juce::String(value));
    return texts.joinIntoString(", ");
}
} // namespace

juce::String describeAudioDevices(juce::AudioDeviceManager& manager)
{
    juce::String text;
    for (juce::AudioIODeviceType* type : manager.getAvailableDeviceTypes())
    {
        // JUCE requires a scan before a type is asked for its device names or default index.
        type->scanForDevices();
        const juce::StringArray names = type->getDeviceNames(false);
        const int defaultIndex = type->getDefaultDeviceIndex(false);
        text << type->getTypeName() << "\n";
        if (names.isEmpty())
            text << "  (no output devices)\n";
        for (int i = 0; i < names.size(); ++i)
        {
            text << "  " << names[i] << (i == defaultIndex ? "  (default)" : "") << "\n";
            // Creating a device does not start it playing; it is made here to be asked what it
            // offers, and is destroyed at the end of each pass. The second, empty name means no
            // input device.
            const std::unique_ptr<juce::AudioIODevice> device(type->createDevice(names[i], {}));
            if (device == nullptr)
                continue;
            juce::Array<int> rates;
            for (double rate : device->getAvailableSampleRates())
                rates.add(juce::roundToInt(rate));
            const juce::Array<int> sizes = device->getAvailableBufferSizes();
            if (rates.isEmpty() || sizes.isEmpty())
            {
                text << "    (does not answer now: busy or not there)\n";
                continue;
            }
            text << "    sample rates: " << numbers(rates) << " Hz\n"
                 << "    buffer sizes: " << numbers(sizes) << " (default "
                 << juce::String(device->getDefaultBufferSize()) << ")\n";
        }
    }
    // Each type writes at least its own line, so the text stays empty only when the manager has no
    // types.
    if (text.isEmpty())
        text = "no audio device types\n";
    return text;
}

juce::Array<int> largerBufferSizes(int size, const juce::Array<int>& offered)
{
    // Strictly larger sizes only, so the size that just failed is not tried again. For 256 and an
    // offer of 1024, 512, 512, 128 the result is 512, 1024. The sort matters:
    // applyAudioSetupChoice stops at the first size that opens.
    juce::Array<int> larger;
    for (int candidate : offered)
        if (candidate > size)
            larger.addIfNotAlreadyThere(candidate);
    larger.sort();
    return larger;
}

AudioSetupChoice choiceToRemember(const AudioSetupChoice& asked, const AudioSetupResult& result)
{
    // Only the buffer size is dropped. A rate the device could not play, or a device that was not
    // found, stays in the choice.
    AudioSetupChoice remembered = asked;
    if (result.bufferRefused)
        remembered.bufferSize = 0;
    return remembered;
}

AudioSetupResult applyAudioSetupChoice(juce::AudioDeviceManager& manager, const AudioSetupChoice& choice)
{
    // Reopening a device that already plays would interrupt it for nothing. With no device open,
    // even the default choice goes on below and tries to open one.
    if (choice.isDefault() && manager.getCurrentAudioDevice() != nullptr)
        return {};
    const juce::String fallback = "; the default output plays";
    // Taken before the type is switched further down; backToDefault needs the type that was
    // current on entry.
    const juce::String defaultType = manager.getCurrentAudioDeviceType();
    // Asking JUCE for the type that is already current does nothing, so that case reopens with no
    // inputs and two outputs instead. The result leaves bufferRefused false, so choiceToRemember
    // keeps the whole choice.
    const auto backToDefault = [&manager, &defaultType](const juce::String& why)
    {
        if (manager.getCurrentAudioDeviceType() != defaultType)
            manager.setCurrentAudioDeviceType(defaultType, true);
        else if (manager.getCurrentAudioDevice() == nullptr)
            manager.initialiseWithDefaultDevices(0, 2);
        return AudioSetupResult{why};
    };

    juce::AudioIODeviceType* type = nullptr;
    if (choice.type.isNotEmpty())
    {
        for (juce::AudioIODeviceType* candidate : manager.getAvailableDeviceTypes())
            if (candidate->getTypeName().equalsIgnoreCase(choice.type))
                type = candidate;
        // This return and the ones up to the type switch happen before the manager's setup is
        // changed, so whatever it had open plays on and backToDefault is not needed.
        if (type == nullptr)
        {
            juce::StringArray known;
            for (juce::AudioIODeviceType* candidate : manager.getAvailableDeviceTypes())
                known.add(candidate->getTypeName());
            return {"no audio type \"" + choice.type + "\" (there are: " + known.joinIntoString(", ") + ")" +
                    fallback};
        }
    }
    else
        type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {"no audio device types" + fallback};
    type->scanForDevices();
    const juce::StringArray names = type->getDeviceNames(false);
    juce::String deviceName;
    if (choice.device.isNotEmpty())
    {
        for (const juce::String& name : names)
            if (name == choice.device)
                deviceName = name;
        if (deviceName.isEmpty())
            return {"no " + type->getTypeName() + " output device \"" + choice.device + "\" (there are: " +
                    (names.isEmpty() ? juce::String("none") : names.joinIntoString(", ")) + ")" + fallback};
    }
    else
    {
        const int index = type->getDefaultDeviceIndex(false);
        // A default index of -1 becomes the first device. StringArray gives an empty string for an
        // index out of range, so a type without outputs arrives at the message below.
        deviceName = names[juce::jmax(0, index)];
        if (deviceName.isEmpty())
            return {"no " + type->getTypeName() + " output devices" + fallback};
    }

    if (type->getTypeName() != manager.getCurrentAudioDeviceType())
        manager.setCurrentAudioDeviceType(type->getTypeName(), true);
    // Read after the switch, so that the fields not set here come from the new type's setup and
    // not from the old one's.
    juce::AudioDeviceManager::AudioDeviceSetup setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = deviceName;
    setup.inputDeviceName = {};
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    if (choice.sampleRate > 0.0)
        setup.sampleRate = choice.sampleRate;
    // Each attempt changes only the buffer size in the shared setup. An open that reports no error
    // but leaves no device is turned into an error, so an empty string means that a device is
    // there.
    const auto openWith = [&manager, &setup](int bufferSize)
    {
        setup.bufferSize = bufferSize;
        const juce::String error = manager.setAudioDeviceSetup(setup, true);
        juce::AudioIODevice* device = manager.getCurrentAudioDevice();
        if (error.isEmpty() && device == nullptr)
            return juce::String("no device");
        return error;
    };

    // The chosen size, or the device's own; when that does not open, or the
    // device does not offer the chosen size, the next larger that opens.
    const int asked = choice.bufferSize;
    juce::String error = openWith(asked);
    juce::AudioIODevice* device = manager.getCurrentAudioDevice();
    // With no chosen size, any open device will do. With 256 chosen and a device running at 512,
    // this is false although the open succeeded.
    const bool askedIsPlaying =
        device != nullptr && (asked <= 0 || device->getCurrentBufferSizeSamples() == asked);
    bool bufferRefused = false;
    if (!askedIsPlaying)
    {
        juce::Array<int> offered;
        int from = asked;
        // An open device can be asked directly; otherwise an unopened one is created for the
        // question. That probe is destroyed at the end of this if statement, before the loop below
        // opens the device again. With no chosen size, the search starts above the device's
        // default: a default of 512 and an offer of 256, 512, 1024, 2048 leaves 1024 and 2048 to
        // try.
        if (device != nullptr)
            offered = device->getAvailableBufferSizes();
        else if (const std::unique_ptr<juce::AudioIODevice> probe(type->createDevice(deviceName, {}));
                 probe != nullptr)
        {
            offered = probe->getAvailableBufferSizes();
            if (from <= 0)
                from = probe->getDefaultBufferSize();
        }
        // A device that offers the chosen size but plays another (JACK, at the
        // server's) is left as it is.
        if (device == nullptr || !offered.contains(asked))
        {
            // Kept because the retries overwrite error, while the message should say why the
            // chosen size failed. It is empty when the device opened but does not offer the size,
            // as with 100 chosen from 64, 128, 256, where 128 is tried first.
            const juce::String firstError = error;
            for (int size : largerBufferSizes(from, offered))
            {
                error = openWith(size);
                device = manager.getCurrentAudioDevice();
                if (error.isEmpty() && device != nullptr)
                    break;
            }
            if (device != nullptr && asked > 0)
            {
                bufferRefused = true;
                error = type->getTypeName() + " output device \"" + deviceName + "\" did not open with " +
                        juce::String(asked) + "-sample buffers" +
                        (firstError.isNotEmpty()
                             ? " (" + firstError.upToFirstOccurrenceOf("\n", false, false) + ")"
                             : juce::String(" (not offered)")) +
                        "; it plays with " + juce::String(device->getCurrentBufferSizeSamples());
            }
            else if (device != nullptr)
                error = {};
        }
    }
    // Here neither the first size nor a larger one left a device open. Only the first line of the
    // driver's text is used, to keep the message on one line.
    if (device == nullptr)
        return backToDefault(
            type->getTypeName() + " output device \"" + deviceName + "\" did not open" +
            (error.isNotEmpty() ? ": " + error.upToFirstOccurrenceOf("\n", false, false) : juce::String()) +
            fallback);
    // The half hertz of tolerance keeps a rate reported as 44099.6 from counting as different from
    // 44100. A refused buffer is appended to this message, so both facts fit in the one line.
    if (choice.sampleRate > 0.0 && std::abs(device->getCurrentSampleRate() - choice.sampleRate) > 0.5)
        return {device->getName() + " plays at " +
                    juce::String(juce::roundToInt(device->getCurrentSampleRate())) +
                    " Hz, the rate it offers nearest to " +
                    juce::String(juce::roundToInt(choice.sampleRate)) + " Hz" +
                    (bufferRefused ? "; " + error : juce::String()),
                bufferRefused};
    return {bufferRefused ? error : juce::String(), bufferRefused};
}

} // namespace talvane
