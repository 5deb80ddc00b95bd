// talvane-render: plays a MIDI file through the instrument offline and writes
// the result as a stereo WAV file. The very same engine runs as in the
// program: the MIDI file player, the note assignment and the whole signal
// path, rhythm and effects included. It never reads or writes the user's bank
// file or MIDI choice.
//
//   talvane-render --midi FILE --out FILE.wav [--bank FILE] [--memory N]
//                  [--set FIELD=VALUE]... [--rate HZ] [--block N]
//                  [--tail SECONDS] [--bits 16|24|32] [--max-seconds SECONDS]
//                  [--oscillators naive|band-limited]
//   talvane-render --midi FILE --print-events
//   talvane-render --help
//
// Every option but --set is given at most once, and the output is never one
// of the input files. "--out -" writes the WAV file to standard output. A WAV
// file starts with its length, so one written to a stream (standard output, a
// FIFO, a character device) is rendered into an unnamed temporary file first
// and then copied to the stream whole.

#include "engine/Instrument.h"
#include "input/MidiFilePlayer.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"
#include "platform/FileDescriptors.h"
#include "platform/Platform.h"
#include "tools/ToolSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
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
    "[--rate HZ] [--block N] [--tail SECONDS] [--bits 16|24|32] [--max-seconds SECONDS] "
    "[--oscillators naive|band-limited] | --midi FILE "
    "--print-events | --help";

// The usage with every option explained, for --help.
constexpr const char* help =
    "usage: talvane-render --midi FILE --out FILE.wav [OPTION]...\n"
    "       talvane-render --midi FILE --print-events\n"
    "       talvane-render --help\n"
    "Plays a standard MIDI file through the instrument offline and writes a stereo WAV file.\n"
    "  --midi FILE            the MIDI file to play\n"
    "  --out FILE.wav         the WAV file to write; \"-\" for standard output\n"
    "  --print-events         lists the key events the player dispatches instead (seconds, key,\n"
    "                         1 down or 0 up), one a line on standard output\n"
    "  --bank FILE            the bank that --memory recalls from (without it, the factory\n"
    "                         bank built into the program)\n"
    "  --memory N             recalls memory N (1 to 10) before the file plays\n"
    "  --set FIELD=VALUE      sets one field, named as in the bank's JSON form; may be given\n"
    "                         more than once\n"
    "  --rate HZ              the sample rate, 1000 to 768000 (48000)\n"
    "  --block N              the samples in a block, 1 to 65536 (512)\n"
    "  --tail SECONDS         what is rendered after the file ends, 0 to 3600 (2)\n"
    "  --bits 16|24|32        the bits of a sample, 32 in floating point (32)\n"
    "  --max-seconds SECONDS  refuses to render more than that (10800, three hours)\n"
    "  --oscillators naive|band-limited\n"
    "                         the oscillators' waveforms: naive, as every sound was made\n"
    "                         with, or with their steps and corners band-limited (naive)\n"
    "  -h, --help             shows this help\n";

// The longest rendering allowed unless --max-seconds says otherwise: three hours.
constexpr double defaultMaxSeconds = 3 * 3600.0;
constexpr double largestMaxSeconds = 7 * 24 * 3600.0;

struct Options
{
    juce::String midi;
    juce::String out; // "-": standard output
    std::optional<juce::String> bank;
    int memory = 0; // 1..10; 0 none
    std::vector<juce::String> sets;
    double rate = 48000.0;
    int block = 512;
    double tail = 2.0;
    int bits = 32;
    double maxSeconds = defaultMaxSeconds;
    OscillatorMode oscillators = OscillatorMode::naive;
    bool printEvents = false;
    bool help = false;
};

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
    juce::StringArray given;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String option = juce::String::fromUTF8(argv[i]);
        if (option == "--help" || option == "-h")
        {
            options.help = true;
            return options;
        }
        // An unknown option fails on its first appearance, below.
        if (option != "--set" && given.contains(option))
            fail(option + ": is given twice");
        given.add(option);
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
            options.midi = tools::absolutePath(value);
            haveMidi = true;
        }
        else if (option == "--out")
        {
            options.out = tools::absolutePath(value);
            haveOut = true;
        }
        else if (option == "--bank")
            options.bank = tools::absolutePath(value);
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
        else if (option == "--max-seconds")
        {
            options.maxSeconds = numberArgument(option, value);
            if (!(options.maxSeconds > 0.0) || options.maxSeconds > largestMaxSeconds)
                fail("--max-seconds: expects more than 0 and at most " + juce::String(largestMaxSeconds, 0) +
                     " seconds, found " + value);
        }
        else if (option == "--oscillators")
            options.oscillators = tools::oscillatorModeArgument(value);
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

// An input file: a regular file that can be read (standard input cannot be
// read twice, as the player reads the file again).
juce::File inputFile(const juce::String& path)
{
    if (path == "-")
        fail("-: standard input cannot be read here (the player reads the file twice); give a file");
    const juce::File file(path);
    tools::checkReadableFile(file);
    return file;
}

MidiFileNotes readMidiOrFail(const juce::String& path)
{
    juce::String why;
    std::optional<MidiFileNotes> notes = readMidiFileNotes(inputFile(path), &why);
    if (!notes)
        fail(path + ": " + why);
    return std::move(*notes);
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

// Hands everything to a stream the caller keeps (a JUCE writer deletes its stream).
class ForwardingStream : public juce::OutputStream
{
public:
    explicit ForwardingStream(juce::OutputStream& destination)
        : target(destination)
    {
    }
    void flush() override { target.flush(); }
    bool setPosition(juce::int64 position) override { return target.setPosition(position); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write(const void* data, size_t size) override { return target.write(data, size); }

private:
    juce::OutputStream& target;
};

// Closes a descriptor when it goes.
struct ClosedAtEnd
{
    int fd = -1;
    ~ClosedAtEnd()
    {
        int ignored = 0;
        if (fd >= 0)
            platform::closeDescriptor(fd, ignored);
    }
};

void printEvents(const MidiFileNotes& notes)
{
    tools::Output out("-");
    char line[64];
    for (const MidiFileEvent& event : notes.events)
    {
        const int length = std::snprintf(line, sizeof line, "%.6f %d %d\n", event.time,
                                         static_cast<int>(event.key), static_cast<int>(event.down));
        out.write(line, static_cast<size_t>(length));
    }
    out.commit();
}

int render(const Options& options)
{
    if (options.help)
        return tools::showHelp(help);
    std::vector<juce::String> inputs{options.midi};
    if (options.bank)
        inputs.push_back(*options.bank);
    tools::refuseOutputOverInput(options.printEvents ? juce::String("-") : options.out, inputs);

    const MidiFileNotes notes = readMidiOrFail(options.midi);
    if (options.printEvents)
    {
        printEvents(notes);
        return 0;
    }

    // The file plays to its last event, then the tail follows.
    const double expectedSeconds = notes.lengthSeconds + options.tail;
    if (!(expectedSeconds <= options.maxSeconds))
        fail(options.midi + ": rendering it would give " + juce::String(expectedSeconds, 1) +
             " s of audio, more than --max-seconds " + juce::String(options.maxSeconds) + " allows");

    // No settings folder: nothing here can reach the user's files.
    Instrument instrument{juce::File()};
    // The noise starts from the same seed every time: one file renders the
    // same sound at every run and every block size.
    instrument.noiseRandom.setSeed(0x54414c56);
    instrument.rhythmRandom.setSeed(0x414e4531);
    instrument.prepareToPlay(options.block, options.rate);

    // Recalled after the device preparation, as a memory recalled while the instrument plays.
    tools::applySoundOptions(instrument, {options.bank, options.memory, options.sets, options.oscillators});

    if (!instrument.loadMidiFile(juce::File(options.midi)))
        fail(options.midi + ": cannot be read as a standard MIDI file (it changed while it was read)");
    instrument.playMidiFile();

    // Opened before the long work, so that an output that cannot be written
    // is reported at once.
    tools::Output out(options.out);
    ClosedAtEnd spool;
    if (!out.seekable())
        spool.fd = tools::anonymousTemporaryFile();
    const juce::String wavName = out.seekable() ? out.name() : "the temporary file for " + out.name();
    tools::DescriptorStream wavStream(out.seekable() ? out.temporaryDescriptor() : spool.fd, true);
    const auto failWriting = [&]
    { fail(wavName + ": " + tools::describeError(wavStream.error() != 0 ? wavStream.error() : EIO)); };

    const double rate = options.rate;
    // Every note plays at its own sample whatever the block size, so the
    // length is known before the first block: the file to its last event (the
    // player stops at its last note), then the tail.
    const int64_t lastNoteSample = notes.events.empty() ? 0 : midiEventSample(notes.events.back().time, rate);
    const int64_t fileSamples =
        std::max(static_cast<int64_t>(std::ceil(notes.lengthSeconds * rate)), lastNoteSample);
    const auto tailSamples = static_cast<int64_t>(std::llround(options.tail * rate));
    const int64_t totalSamples = fileSamples + tailSamples;
    const bool progress = platform::standardErrorIsTerminal();
    const auto started = std::chrono::steady_clock::now();
    int64_t rendered = 0;
    {
        auto* forwarding = new ForwardingStream(wavStream);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(forwarding, rate, 2, options.bits, {}, 0));
        if (writer == nullptr)
        {
            delete forwarding;
            fail(wavName + ": no WAV writer for " + juce::String(options.bits) + " bits at " +
                 juce::String(rate) + " Hz");
        }

        juce::AudioBuffer<float> buffer(2, options.block);
        const juce::MidiBuffer noMidiInput;
        for (int64_t blocks = 1; rendered < totalSamples; ++blocks)
        {
            const auto n = static_cast<int>(std::min<int64_t>(options.block, totalSamples - rendered));
            buffer.clear();
            instrument.renderBlock(buffer, 0, n, noMidiInput);
            if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
                failWriting();
            rendered += n;
            if (progress && blocks % 64 == 0)
                showProgress(static_cast<double>(rendered) / static_cast<double>(totalSamples));
        }
        if (!writer->flush())
            failWriting();
    } // the writer writes the final header as it goes
    if (!wavStream.flushBuffer())
        failWriting();
    if (!out.seekable())
        tools::copyTemporaryFile(spool.fd, out);
    out.commit();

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
    tools::holdStandardStreams(); // before anything opens a file and takes a standard stream's number
    return tools::runTool("talvane-render", [argc, argv] { return render(parseOptions(argc, argv)); });
}
