#pragma once
// The audio output the instrument plays on. Without a choice it opens the
// system's default output; musicians with JACK or a particular sound card
// choose one on the command line:
//
//   talvane --list-audio-devices
//   talvane [--audio-type NAME] [--audio-device NAME] [--sample-rate HZ] [--buffer SAMPLES]
//   talvane --audio-default
//
// A choice given on the command line is remembered in "talvane1_audio_device.txt"
// in the settings folder (beside the MIDI choice), so the next plain start uses
// it; --audio-default forgets it. A type or device that is not there gives one
// line on standard error and the default output plays; a buffer size that
// does not open gives one line, the next larger size that opens plays, and
// the size is not remembered.

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>

namespace talvane
{

constexpr const char* audioSetupFileName = "talvane1_audio_device.txt";
constexpr double lowestSampleRate = 8000.0, highestSampleRate = 384000.0;
constexpr int smallestBuffer = 16, largestBuffer = 16384;
// Device and type names are short; a longer one is refused, not remembered.
constexpr int longestAudioName = 256;
// The remembered choice is a few lines; a larger file is not ours and is ignored.
constexpr size_t audioSetupFileLimit = 4096;

struct AudioSetupChoice
{
    juce::String type;       // "ALSA", "JACK", ...; empty: the default type
    juce::String device;     // an output device of that type; empty: its default
    double sampleRate = 0.0; // 0: the device's own
    int bufferSize = 0;      // 0: the device's own

    bool isDefault() const
    {
        return type.isEmpty() && device.isEmpty() && sampleRate <= 0.0 && bufferSize <= 0;
    }
    bool operator==(const AudioSetupChoice& other) const
    {
        return type == other.type && device == other.device && sampleRate == other.sampleRate &&
               bufferSize == other.bufferSize;
    }
};

// ---- The command line (pure) ------------------------------------------------------------

struct AudioCommandLine
{
    bool help = false; // --help or -h: the usage on standard output
    bool listDevices = false;
    bool forget = false;              // --audio-default
    std::optional<juce::String> type; // each present when given
    std::optional<juce::String> device;
    std::optional<double> sampleRate;
    std::optional<int> bufferSize;
    juce::String error; // one line when the arguments are refused

    bool changesChoice() const { return forget || type || device || sampleRate || bufferSize; }
};
AudioCommandLine parseAudioCommandLine(const juce::StringArray& arguments);
// What --help prints.
juce::String commandLineUsage();

// The remembered choice with the command line's changes: a new type without a
// device drops the remembered device (it belonged to the old type).
AudioSetupChoice mergeAudioChoice(const AudioSetupChoice& remembered, const AudioCommandLine& given);

// ---- The settings file (pure) -----------------------------------------------------------

// "type=", "device=", "sample-rate=", "buffer=" lines; anything else, and
// values out of range, are ignored.
AudioSetupChoice parseAudioSetupText(const juce::String& text);
juce::String formatAudioSetupText(const AudioSetupChoice& choice);

// A file that is there and cannot be read, or holds a line that is not
// understood, sets problem to one line saying so (what was understood is kept).
AudioSetupChoice loadAudioSetupChoice(const juce::File& settingsFolder, juce::String* problem = nullptr);
// Through a temporary file of its own and an atomic replace (a link is kept
// and its target replaced); the default choice removes the file (a regular
// file only: a folder or anything else of that name is left alone). False
// when it could not be written.
bool saveAudioSetupChoice(const juce::File& settingsFolder, const AudioSetupChoice& choice);

// ---- The devices ------------------------------------------------------------------------

// Every device type with its output devices, the default one marked, and the
// sample rates and buffer sizes each output offers, as --list-audio-devices
// prints it.
juce::String describeAudioDevices(juce::AudioDeviceManager& manager);

// The buffer sizes tried, smallest first, when a size does not open: every
// size the device offers above it.
juce::Array<int> largerBufferSizes(int size, const juce::Array<int>& offered);

struct AudioSetupResult
{
    // Empty when the choice plays as asked; otherwise one line saying what
    // plays instead and why.
    juce::String why;
    // The chosen buffer size did not open, and a larger one plays.
    bool bufferRefused = false;
    bool operator==(const AudioSetupResult&) const = default;
};

// Opens the chosen output on a manager already opened on the default device
// (two output channels); the default choice leaves an open default device as
// it is. A buffer size that does not open gives way to the next larger one
// that does (quietly for the device's own size, with a line for a chosen one).
// When the device does not open at all, the manager is back on the default
// device; for a sample rate the device does not offer, it plays at its
// nearest rate.
AudioSetupResult applyAudioSetupChoice(juce::AudioDeviceManager& manager, const AudioSetupChoice& choice);

// What is remembered of a choice once it was applied: a buffer size that did
// not open is not, so the next start does not try it again.
AudioSetupChoice choiceToRemember(const AudioSetupChoice& asked, const AudioSetupResult& result);

} // namespace talvane
