// talvane-render: plays a MIDI file through the instrument offline and writes
// the result as a stereo WAV file. The very same engine runs as in the
// program: the MIDI file player, the note assignment and the whole signal
// path, rhythm and effects included. It never reads or writes the user's bank
// file or MIDI choice.
//
//   talvane-render --midi FILE --out FILE.wav [--bank FILE] [--memory N]
//                  [--set FIELD=VALUE]... [--rate HZ] [--block N]
//                  [--tail SECONDS] [--bits 16|24|32]
//   talvane-render --midi FILE --print-events

#include "engine/Instrument.h"
#include "input/MidiFilePlayer.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"
#include "platform/Platform.h"
#include "tools/ToolSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace talvane;
using talvane::tools::fail;

namespace
{
constexpr const char* usage =
    "usage: talvane-render --midi FILE --out FILE.wav [--bank FILE] [--memory N] [--set FIELD=VALUE]... "
    "[--rate HZ] [--block N] [--tail SECONDS] [--bits 16|24|32] | --midi FILE --print-events";

struct Options
{
    juce::File midi;
    juce::File out;
    std::optional<juce::File> bank;
    int memory = 0; // 1..10; 0 none
    std::vector<juce::String> sets;
    double rate = 48000.0;
    int block = 512;
    double tail = 2.0;
    int bits = 32;
    bool printEvents = false;
};

juce::File argumentFile(const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(argument);
}

double numberArgument(const juce::String& option, const juce::String& text)
{
    const std::string s = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(value))
        fail(option + ": expects a number, found \"" + text + "\"");
    return value;
}

int integerArgument(const juce::String& option, const juce::String& text)
{
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 9)
        fail(option + ": expects a whole number, found \"" + text + "\"");
    return text.getIntValue();
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    bool haveMidi = false, haveOut = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String option = juce::String::fromUTF8(argv[i]);
        if (option == "--print-events")
        {
            options.printEvents = true;
            continue;
        }
        if (i + 1 >= argc)
            fail(option.startsWith("--") ? option + ": needs a value" : juce::String(usage));
        const juce::String value = juce::String::fromUTF8(argv[++i]);
        if (option == "--midi")
        {
            options.midi = argumentFile(value);
            haveMidi = true;
        }
        else if (option == "--out")
        {
            options.out = argumentFile(value);
            haveOut = true;
        }
        else if (option == "--bank")
            options.bank = argumentFile(value);
        else if (option == "--memory")
        {
            options.memory = integerArgument(option, value);
            if (options.memory < 1 || options.memory > numMemories)
                fail("--memory: expects 1 to 10, found " + value);
        }
        else if (option == "--set")
        {
            if (!value.containsChar('='))
                fail("--set: expects FIELD=VALUE, found \"" + value + "\"");
            options.sets.push_back(value);
        }
        else if (option == "--rate")
        {
            options.rate = numberArgument(option, value);
            if (options.rate < 1000.0 || options.rate > 768000.0)
                fail("--rate: expects 1000 to 768000 Hz, found " + value);
        }
        else if (option == "--block")
        {
            options.block = integerArgument(option, value);
            if (options.block < 1 || options.block > 65536)
                fail("--block: expects 1 to 65536 samples, found " + value);
        }
        else if (option == "--tail")
        {
            options.tail = numberArgument(option, value);
            if (options.tail < 0.0 || options.tail > 3600.0)
                fail("--tail: expects 0 to 3600 seconds, found " + value);
        }
        else if (option == "--bits")
        {
            options.bits = integerArgument(option, value);
            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                fail("--bits: expects 16, 24 or 32, found " + value);
        }
        else
            fail("unknown option \"" + option + "\"; " + usage);
    }
    if (!haveMidi)
        fail(usage);
    if (!options.printEvents && !haveOut)
        fail("--out: the WAV file to write is missing; " + juce::String(usage));
    return options;
}

MidiFileNotes readMidiOrFail(const juce::File& file)
{
    switch (platform::pathKind(file))
    {
        case platform::PathKind::missing:
            fail(file.getFullPathName() + ": no such file");
        case platform::PathKind::folder:
            fail(file.getFullPathName() + ": is a folder");
        case platform::PathKind::file:
            break;
    }
    std::optional<MidiFileNotes> notes = readMidiFileNotes(file);
    if (!notes)
        fail(file.getFullPathName() + ": cannot be read as a standard MIDI file");
    return std::move(*notes);
}

// The bank to recall from: the given file, or the factory bank built into the program.
std::optional<MemoryBank> readBankOption(const Options& options)
{
    MemoryBank bank = emptyMemoryBank();
    if (options.bank)
    {
        const juce::File& file = *options.bank;
        if (!file.existsAsFile())
            fail(file.getFullPathName() + (file.isDirectory() ? ": is a folder" : ": no such file"));
        const BankReadResult result = readBankFile(file, bank);
        if (result.status != BankStatus::ok)
            fail(file.getFullPathName() + ": " + describeBankStatus(result.status, result.version));
        return bank;
    }
    const ResourceBytes factory = firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
    if (!factory.exists())
        return std::nullopt;
    const BankReadResult result = decodeBank(factory.data, static_cast<size_t>(factory.size), bank);
    if (result.status != BankStatus::ok)
        fail("the factory bank built into this program " + describeBankStatus(result.status, result.version));
    return bank;
}

void showProgress(double fraction)
{
    constexpr int width = 40;
    const int filled = static_cast<int>(fraction * width);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), '.').c_str(),
                 static_cast<int>(fraction * 100.0));
    std::fflush(stderr);
}

int render(const Options& options)
{
    const MidiFileNotes notes = readMidiOrFail(options.midi);
    if (options.printEvents)
    {
        for (const MidiFileEvent& event : notes.events)
            std::printf("%.6f %d %d\n", event.time, static_cast<int>(event.key),
                        static_cast<int>(event.down));
        return std::fflush(stdout) == 0 ? 0 : 2;
    }

    // No settings folder: nothing here can reach the user's files.
    Instrument instrument{juce::File()};
    instrument.prepareToPlay(options.block, options.rate);

    // Recalled after the device preparation, as a memory recalled while the instrument plays.
    std::optional<MemorySlot> record;
    if (options.memory > 0)
    {
        const std::optional<MemoryBank> bank = readBankOption(options);
        if (!bank)
            fail("--memory: no factory bank is built into this program; give --bank FILE");
        const MemorySlot& slot = (*bank)[static_cast<size_t>(options.memory - 1)];
        if (slot.used == 0)
            fail("--memory " + juce::String(options.memory) + ": memory M" + juce::String(options.memory) +
                 " of " +
                 (options.bank ? options.bank->getFullPathName() : juce::String("the factory bank")) +
                 " is empty");
        record = slot;
    }
    else if (options.bank)
    {
        readBankOption(options); // a bad bank file is reported even when no memory is recalled
    }
    if (!options.sets.empty())
    {
        if (!record)
        {
            record.emplace();
            instrument.captureMemory(*record);
        }
        for (const juce::String& set : options.sets)
        {
            const juce::Result r = setMemoryField(*record, set.upToFirstOccurrenceOf("=", false, false),
                                                  set.fromFirstOccurrenceOf("=", false, false));
            if (r.failed())
                fail("--set " + set + ": " + r.getErrorMessage());
        }
    }
    if (record)
        instrument.applyMemory(*record);

    if (!instrument.loadMidiFile(options.midi))
        fail(options.midi.getFullPathName() + ": cannot be read as a standard MIDI file");
    instrument.playMidiFile();

    const double rate = options.rate;
    const auto fileSamples = static_cast<int64_t>(std::ceil(notes.lengthSeconds * rate));
    const auto tailSamples = static_cast<int64_t>(std::llround(options.tail * rate));
    const bool progress = platform::standardErrorIsTerminal();
    const auto started = std::chrono::steady_clock::now();
    int64_t rendered = 0;

    tools::writeFileWhole(options.out,
                          [&](const juce::File& temporary)
                          {
                              auto* stream = new juce::FileOutputStream(temporary);
                              if (!stream->openedOk())
                              {
                                  delete stream;
                                  return false;
                              }
                              juce::WavAudioFormat wav;
                              std::unique_ptr<juce::AudioFormatWriter> writer(
                                  wav.createWriterFor(stream, rate, 2, options.bits, {}, 0));
                              if (writer == nullptr)
                              {
                                  delete stream;
                                  return false;
                              }

                              juce::AudioBuffer<float> buffer(2, options.block);
                              // The file plays to its end (slower than the file when a block is longer
                              // than 0.1 s), then the tail follows.
                              int64_t tailLeft = -1;
                              for (int64_t blocks = 1; tailLeft != 0; ++blocks)
                              {
                                  int n = options.block;
                                  if (tailLeft > 0)
                                      n = static_cast<int>(std::min<int64_t>(n, tailLeft));
                                  buffer.clear();
                                  instrument.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
                                  if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
                                      return false;
                                  rendered += n;
                                  if (tailLeft > 0)
                                      tailLeft -= n;
                                  else if (rendered >= fileSamples && instrument.midiPlaying.load() == 0)
                                      tailLeft = tailSamples;
                                  if (progress && blocks % 64 == 0)
                                  {
                                      const double expected = static_cast<double>(
                                          std::max<int64_t>(1, fileSamples + tailSamples));
                                      showProgress(std::min(1.0, static_cast<double>(rendered) / expected));
                                  }
                              }
                              return writer->flush();
                          });

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double audioSeconds = static_cast<double>(rendered) / rate;
    if (progress)
    {
        showProgress(1.0);
        std::fputc('\n', stderr);
    }
    std::fprintf(stderr, "rendered %.2f s of audio in %.2f s: %.1fx real time\n", audioSeconds, seconds,
                 seconds > 0.0 ? audioSeconds / seconds : 0.0);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return tools::runTool("talvane-render", [argc, argv] { return render(parseOptions(argc, argv)); });
}
