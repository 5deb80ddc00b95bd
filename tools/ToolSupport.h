#pragma once
// What the command-line tools share: one-line failures that say why, with
// exit status 2; interruption that leaves nothing behind (exit 128 + the
// signal's number); inputs that are checked before they are read; and outputs
// that appear whole or not at all.
//
// An output path names one of:
// - "-": standard output, written as a stream;
// - a regular file, or a name not yet taken: written through a hidden
//   temporary file beside it, flushed to the disk, that takes its place in
//   one step (the temporary file is removed on any failure and on SIGINT,
//   SIGTERM or SIGHUP);
// - a symbolic link: followed, so its target is written as above and the
//   link stays;
// - a FIFO or a character device: written in place as a stream, never
//   replaced.
// A folder, a block device or a socket is refused.

#include "engine/Oscillators.h"

#include <juce_core/juce_core.h>

#include <optional>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvane
{
class Instrument;
}

namespace talvane::tools
{

// Thrown to end a tool with one line on standard error and exit status 2.
struct ToolFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const juce::String& message);

// The system's text for an error number, starting in lower case ("no space
// left on device").
juce::String describeError(int errorNumber);

// The first thing each tool's main does, before anything opens a file: a
// standard stream (descriptor 0, 1 or 2) the tool was started without is
// opened on the null device, so that no file takes its number, and is
// remembered as closed. An output of "-" then fails when standard output was
// closed ("standard output is closed"), an input of "-" when standard input
// was; with standard error closed, failures are still told by the exit
// status. Later calls change nothing.
void holdStandardStreams();

// Runs the tool's body with SIGINT, SIGTERM and SIGHUP handled; prints
// "<tool>: <message>" on one line and returns 2 on a failure. Holds the
// standard streams first if main has not.
int runTool(const char* toolName, const std::function<int()>& body);

// Fails unless path names a regular file that can be opened for reading
// (following symbolic links); the message says why ("no such file or
// directory", "is a directory", "is not a regular file").
void checkReadableFile(const juce::File& path);

// The whole content of a file (or of "-", standard input), at most maxBytes.
std::string readWholeFile(const juce::String& path, size_t maxBytes);

// The path as given on the command line, made absolute; "-" stays "-".
juce::String absolutePath(const juce::String& argument);

// Fails when the output is the same file as one of the inputs, whatever names,
// links or hard links lead to it ("-" is standard output or input): writing
// it would replace what the tool reads. Inputs that are missing are left to
// their reading to report.
void refuseOutputOverInput(const juce::String& output, const std::vector<juce::String>& inputs);

// -h and --help: the text on standard output; returns the exit status 0, or
// fails when standard output cannot take it.
int showHelp(const juce::String& text);

// A buffered stream on a descriptor. A write that fails keeps its errno
// value and makes every later write fail; it never throws, so it can sit
// under JUCE's writers.
class DescriptorStream : public juce::OutputStream
{
public:
    DescriptorStream(int descriptor, bool canSeek)
        : fd(descriptor)
        , seekable(canSeek)
    {
    }
    ~DescriptorStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }
    bool setPosition(juce::int64 newPosition) override;
    juce::int64 getPosition() override { return base + static_cast<juce::int64>(used); }
    bool write(const void* data, size_t size) override;

    // Writes what is buffered; false (with error set) when that fails.
    bool flushBuffer();
    int error() const { return failure; }

private:
    int fd;
    bool seekable;
    int failure = 0;
    juce::int64 base = 0; // the position of the buffer's first byte
    std::vector<char> buffer = std::vector<char>(1 << 16);
    size_t used = 0;
};

// An output opened for writing; see the top of this file. Every failure
// names the output and says why.
class Output
{
public:
    explicit Output(const juce::String& path);
    ~Output(); // without commit, a temporary file is removed
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Whether the output can seek (a temporary file); a stream cannot.
    bool seekable() const { return temporaryFd >= 0; }
    // The temporary file's descriptor, for writers that seek (-1 for a stream).
    int temporaryDescriptor() const { return temporaryFd; }
    const juce::String& name() const { return shownName; }

    // A stream on the output: buffered, seekable when the output is. A
    // failed write fails the tool at the next write, seek or commit.
    juce::OutputStream& stream();

    void write(const void* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }

    // Writes what is buffered; a temporary file is flushed to the disk and
    // takes the target's place.
    void commit();

private:
    juce::String shownName;
    std::string targetPath; // the file replaced (symbolic links followed)
    int fd = -1;            // where the bytes go
    int temporaryFd = -1;   // fd, when it is a temporary file
    bool ownsFd = false;
    std::unique_ptr<DescriptorStream> output;
    unsigned targetMode = 0666;

    void check(); // fails when a write has failed
};

// An unnamed temporary file in the system's temporary folder ($TMPDIR or
// /tmp): nothing is left of it when the tool ends, however it ends. Returns
// its descriptor, which the caller closes.
int anonymousTemporaryFile();

// Copies everything from the start of a temporary file to the output.
void copyTemporaryFile(int fromFd, Output& to);

// ---- The sound options shared by talvane-render and talvane-snapshot ----------
// --bank FILE (any version the instrument reads; without it the factory bank
// built into the program), --memory N recalled from that bank, then each
// --set FIELD=VALUE on top; --oscillators naive|band-limited (naive).
struct SoundOptions
{
    std::optional<juce::String> bank;
    int memory = 0; // 1..10; 0 none
    std::vector<juce::String> sets;
    OscillatorMode oscillators = OscillatorMode::naive;
};

// The value of --oscillators: "naive" or "band-limited"; anything else fails.
OscillatorMode oscillatorModeArgument(const juce::String& text);

// Makes the instrument's panel state what the options ask (a recall silences
// every key first). A bad bank file, an empty memory or a bad field fails with
// one line; a bad bank is reported even when no memory is recalled.
void applySoundOptions(Instrument& instrument, const SoundOptions& options);

} // namespace talvane::tools
