/*
 * Reads input files, writes one output and puts the sound options into an instrument for the
 * command-line tools. A failure anywhere below is thrown by fail() and becomes one line on
 * standard error and exit status 2 in runTool. The standard streams are held before any file is
 * opened, and what was closed at that moment is remembered for the later checks. An Output sends
 * its bytes through a buffered DescriptorStream; for a regular file they go to a temporary file
 * that replaces the target only in commit(), so commit() must be the last step of a successful
 * write.
 */
#include "tools/ToolSupport.h"
#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"

#include "platform/FileDescriptors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talvane::tools
{

namespace
{
// The phrases follow a path and a colon in messages. Types without a case of their own, such as a
// FIFO given as an input, share the default phrase.
const char* kindOf(platform::FileType type)
{
    switch (type)
    {
        case platform::FileType::folder:
            return "is a directory";
        case platform::FileType::blockDevice:
            return "is a block device";
        case platform::FileType::socket:
            return "is a socket";
        default:
            return "is not a regular file";
    }
}

std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

// The standard streams the tool was started without, as bits (1 << descriptor).
bool streamsHeld = false;
// Started with only standard output closed, a tool has 2 here: refuseClosedStream(1, ...) fails
// and refuseClosedStream(0, ...) passes.
unsigned closedAtStart = 0;

void refuseClosedStream(int descriptor, const char* name)
{
    if ((closedAtStart & (1u << descriptor)) != 0)
        fail(juce::String(name) + " is closed");
}

// The file a path leads to; "-" is the given standard stream.
platform::FileIdentity identityOf(const juce::String& path, int standardStream)
{
    return path == "-" ? platform::identityOfDescriptor(standardStream) : platform::identityOf(utf8(path));
}
} // namespace

// Never returns, and callers rely on that: oscillatorModeArgument ends with this call instead of a
// return. Unwinding destroys local objects, but a plain int descriptor is not closed by it, so
// close such a descriptor before failing.
void fail(const juce::String& message)
{
    throw ToolFailure(message.toStdString());
}

juce::String describeError(int errorNumber)
{
    // The first letter is lowered because the text follows a colon: "No such file" reads on as "no
    // such file".
    const juce::String text(std::strerror(errorNumber));
    return text.substring(0, 1).toLowerCase() + text.substring(1);
}

void holdStandardStreams()
{
    // runTool calls this again after main has. By then the descriptors are open, so a second pass
    // would lose the record of which ones were closed at the start.
    if (streamsHeld)
        return;
    closedAtStart = platform::openClosedStandardDescriptors();
    streamsHeld = true;
}

// Returns the body's own status, or 2 after an exception derived from std::exception. The body's
// local objects are already gone when the message is printed, so an uncommitted Output has cleaned
// up by then.
int runTool(const char* toolName, const std::function<int()>& body)
{
    holdStandardStreams();
    platform::endOnInterruption();
    std::string message;
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        // Copied because the exception object ends with this block.
        message = error.what();
    }
    // One line, whatever the message holds (file names may hold anything).
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    // Bytes from 0x80 up pass the filter above thanks to its unsigned cast, so UTF-8 names stay
    // whole. The message is an argument, not the format, so a percent sign in a file name does no
    // harm.
    std::fprintf(stderr, "%s: %s\n", toolName, message.c_str());
    return 2;
}

juce::String absolutePath(const juce::String& argument)
{
    // Must stay as it is, since later code compares with "-" to choose a standard stream. A file
    // really named "-" can be given as "./-".
    if (argument == "-")
        return argument;
    return juce::File::getCurrentWorkingDirectory().getChildFile(argument).getFullPathName();
}

// Compares file identities, not path texts, so another spelling of the same path is caught too, as
// is standard output redirected into an input file. Call it before the output is written.
void refuseOutputOverInput(const juce::String& output, const std::vector<juce::String>& inputs)
{
    // A file not yet made, a FIFO or a device is never replaced.
    const platform::FileIdentity written = identityOf(output, platform::standardOutput());
    if (written.type != platform::FileType::regular)
        return;
    for (const juce::String& input : inputs)
        if (identityOf(input, platform::standardInput()) == written)
            fail((output == "-" ? juce::String("standard output") : output) +
                 ": is the same file as the input " +
                 (input == "-" ? juce::String("standard input") : input) + "; not overwritten");
}

int showHelp(const juce::String& text)
{
    // Going through Output makes a closed or failing standard output an error instead of lost help
    // text.
    Output out("-");
    out.write(text.toStdString());
    out.commit();
    return 0;
}

void checkReadableFile(const juce::File& path)
{
    const juce::String shown = path.getFullPathName();
    const platform::PathStatus status = platform::statusOf(utf8(shown), true);
    // A path reported as missing with error 0 still needs a reason in the message, so ENOENT
    // supplies it.
    if (status.error != 0 || status.type == platform::FileType::missing)
        fail(shown + ": " + describeError(status.error != 0 ? status.error : ENOENT));
    // Tested before the file is opened, because opening a FIFO for reading can wait for a writer.
    if (status.type != platform::FileType::regular)
        fail(shown + ": " + kindOf(status.type));
    int error = 0;
    // Opening and closing the file asks the system itself whether it can be read, and gives its
    // reason if not.
    const int fd = platform::openForReading(utf8(shown), error);
    if (fd < 0)
        fail(shown + ": " + describeError(error));
    platform::closeDescriptor(fd, error);
}

// Reads in chunks of 64 KiB until the end, so it needs no size beforehand and works on pipes. The
// limit is tested after each chunk: exactly maxBytes is accepted, and at most one chunk beyond it
// is held. Standard input is left open.
std::string readWholeFile(const juce::String& path, size_t maxBytes)
{
    const bool standardInput = path == "-";
    const juce::String shown = standardInput ? juce::String("standard input") : path;
    if (standardInput)
        refuseClosedStream(0, "standard input");
    int error = 0;
    const int fd = standardInput ? platform::standardInput() : platform::openForReading(utf8(path), error);
    if (fd < 0)
        fail(shown + ": " + describeError(error));
    // The preset error skips the read loop and is reported by the common check at the end.
    if (standardInput && platform::typeOfDescriptor(fd) == platform::FileType::folder)
        error = EISDIR;
    std::string content;
    std::vector<char> chunk(1 << 16);
    while (error == 0)
    {
        const std::int64_t got = platform::readSome(fd, chunk.data(), chunk.size(), error);
        // Zero is the end of the input; a negative count leaves its reason in error, which is
        // reported once the descriptor is closed.
        if (got <= 0)
            break;
        content.append(chunk.data(), static_cast<size_t>(got));
        if (content.size() > maxBytes)
        {
            // Closed first, because fail() throws past the close below.
            if (!standardInput)
                platform::closeDescriptor(fd, error);
            fail(shown + ": larger than " + juce::String(static_cast<juce::int64>(maxBytes >> 20)) +
                 " MB, too large to be read");
        }
    }
    if (!standardInput)
    {
        // A separate variable, so that closing cannot overwrite the read error tested next.
        int ignored = 0;
        platform::closeDescriptor(fd, ignored);
    }
    if (error != 0)
        fail(shown + ": " + describeError(error));
    return content;
}

// ---- Output -----------------------------------------------------------------

bool DescriptorStream::flushBuffer()
{
    // The first failure sticks: later writes and flushes are refused, so no bytes can follow a
    // gap.
    if (failure != 0)
        return false;
    if (used > 0 && !platform::writeAll(fd, buffer.data(), used, failure))
        return false;
    // base is the stream position of the buffer's first byte. With base 0 and 100 bytes buffered,
    // a flush leaves base 100 and used 0.
    base += static_cast<juce::int64>(used);
    used = 0;
    return true;
}

// Buffered bytes belong at the old position, so they are written before the descriptor moves. A
// stream that cannot seek returns false without recording a failure.
bool DescriptorStream::setPosition(juce::int64 newPosition)
{
    if (!seekable || !flushBuffer())
        return false;
    if (!platform::seekTo(fd, newPosition, failure))
        return false;
    base = newPosition;
    return true;
}

// Small writes are gathered in the buffer. If it had 100 bytes of room and held 60, 30 more would
// just be copied, 50 more would flush the 60 and then be copied, and 100 more would flush the 60
// and go straight out. Flushing first keeps the bytes in order.
bool DescriptorStream::write(const void* data, size_t size)
{
    if (failure != 0)
        return false;
    if (used + size > buffer.size())
    {
        if (!flushBuffer())
            return false;
        if (size >= buffer.size())
        {
            // Large writes go straight through.
            if (!platform::writeAll(fd, data, size, failure))
                return false;
            base += static_cast<juce::int64>(size);
            return true;
        }
    }
    std::memcpy(buffer.data() + used, data, size);
    used += size;
    return true;
}

// Chooses one of three ways to write: standard output, which is not owned; a FIFO or character
// device, owned and written in place; or a temporary file, marked by temporaryFd. If this
// constructor throws, the destructor does not run, so a descriptor opened here must be closed
// before failing.
Output::Output(const juce::String& path)
{
    if (path == "-")
    {
        // Writing to the null device that stands in for it would lose everything.
        refuseClosedStream(1, "standard output");
        shownName = "standard output";
        fd = platform::standardOutput();
        output = std::make_unique<DescriptorStream>(fd, false);
        return;
    }
    shownName = path;
    int error = 0;
    // Links are resolved first, so that the file a link leads to is replaced and not the link
    // itself.
    targetPath = platform::followSymbolicLinks(utf8(path), error);
    if (error != 0)
        fail(shownName + ": " + describeError(error));

    const platform::PathStatus status = platform::statusOf(targetPath, false);
    if (status.error != 0)
        fail(shownName + ": " + describeError(status.error));
    unsigned permissions = platform::newFilePermissions();
    if (status.type == platform::FileType::fifo || status.type == platform::FileType::characterDevice)
    {
        // Written in place as a stream: never truncated, created or replaced.
        fd = platform::openStreamForWriting(targetPath, error);
        if (fd < 0)
            fail(shownName + ": " + describeError(error));
        ownsFd = true;
        // The path may have come to name something else since its status was read; the open
        // descriptor shows what was really opened.
        const platform::FileType opened = platform::typeOfDescriptor(fd);
        if (opened != platform::FileType::fifo && opened != platform::FileType::characterDevice)
        {
            platform::closeDescriptor(fd, error);
            fd = -1;
            fail(shownName + ": changed while it was opened; not written");
        }
        output = std::make_unique<DescriptorStream>(fd, false);
        return;
    }
    if (status.type != platform::FileType::missing)
    {
        if (status.type != platform::FileType::regular)
            fail(shownName + ": " + kindOf(status.type) +
                 "; only regular files, FIFOs and character devices are written");
        // Replaced only where it could be written in place.
        if (!platform::canWriteInPlace(targetPath, error))
            fail(shownName + ": " + describeError(error));
        // The file moved into place is a new one, so it takes over the old file's permissions.
        permissions = status.permissions;
    }

    // A hidden temporary file beside the target, in the same file system.
    const juce::File target(juce::String::fromUTF8(targetPath.c_str()));
    const juce::String folder = target.getParentDirectory().getFullPathName();
    std::string temporary;
    // For a target panel.png the temporary name starts with ".panel.png."; at most 100 characters
    // of the target's name are used.
    fd = platform::createArmedTemporaryFile(utf8(folder),
                                            utf8("." + target.getFileName().substring(0, 100) + "."),
                                            permissions, temporary, error);
    if (fd < 0)
        fail(shownName + ": cannot create a file in " + folder + ": " + describeError(error));
    // From here until commit() succeeds, the destructor discards the temporary file.
    temporaryFd = fd;
    ownsFd = true;
    output = std::make_unique<DescriptorStream>(fd, true);
}

// The stream goes before the descriptor it writes to. Without a successful commit() the temporary
// file is discarded and an existing target keeps its contents. Standard output stays open, as it
// is not owned.
Output::~Output()
{
    output.reset();
    if (temporaryFd >= 0)
        platform::discardArmedTemporaryFile();
    int ignored = 0;
    if (ownsFd && fd >= 0)
        platform::closeDescriptor(fd, ignored);
}

// Writes made directly on the stream are not checked one by one; commit() reports a failure among
// them.
juce::OutputStream& Output::stream()
{
    return *output;
}

void Output::check()
{
    if (output->error() != 0)
        fail(shownName + ": " + describeError(output->error()));
}

void Output::write(const void* data, size_t size)
{
    // The returned bool can be ignored because check() reads the recorded error, which also gives
    // the reason.
    output->write(data, size);
    check();
}

// Flushes the buffer, then finishes by kind: standard output stays open, a FIFO or device is
// closed so that a late error is reported, and a temporary file is moved over the target.
void Output::commit()
{
    output->flushBuffer();
    check();
    int error = 0;
    if (temporaryFd < 0)
    {
        if (ownsFd)
        {
            const bool closed = platform::closeDescriptor(fd, error);
            // Cleared before failing, or the destructor would close the same number again, which
            // could by then belong to another file.
            fd = -1;
            if (!closed)
                fail(shownName + ": " + describeError(error));
        }
        return;
    }
    // The contents reach the disk before the name changes, so that a crash does not leave the
    // target's name on an incomplete file.
    if (!platform::flushDescriptorToDisk(temporaryFd, error))
        fail(shownName + ": " + describeError(error));
    // The target must still be a regular file (or missing) to be replaced.
    const platform::PathStatus status = platform::statusOf(targetPath, false);
    if (status.type != platform::FileType::missing && status.type != platform::FileType::regular)
        fail(shownName + ": changed while it was written (" + kindOf(status.type) + "); not replaced");
    const bool moved = platform::moveArmedTemporaryFileInPlace(fd, targetPath, error);
    fd = -1; // closed either way; a temporary file left armed is removed when this goes
    if (!moved)
        fail(shownName + ": " + describeError(error));
    // Cleared only after the move, so that the destructor has nothing left to discard.
    temporaryFd = -1;
}

// The caller owns the returned descriptor and must close it. The folder is filled in only to be
// named in the error message.
int anonymousTemporaryFile()
{
    std::string folder;
    int error = 0;
    const int fd = platform::anonymousTemporaryFile(folder, error);
    if (fd < 0)
        fail("cannot make a temporary file in " + juce::String::fromUTF8(folder.c_str()) + ": " +
             describeError(error));
    return fd;
}

// Rewinds first, since the descriptor stands at the end after being written. It neither closes
// fromFd nor commits the output; both stay with the caller.
void copyTemporaryFile(int fromFd, Output& to)
{
    int error = 0;
    if (!platform::seekTo(fromFd, 0, error))
        fail("the temporary file cannot be read back: " + describeError(error));
    std::vector<char> chunk(1 << 20);
    for (;;)
    {
        const std::int64_t got = platform::readSome(fromFd, chunk.data(), chunk.size(), error);
        if (got < 0)
            fail("the temporary file cannot be read back: " + describeError(error));
        if (got == 0)
            return;
        to.write(chunk.data(), static_cast<size_t>(got));
    }
}

// The bank to recall from: the given file, or the factory bank built into the
// program (none when the program has none).
static std::optional<MemoryBank> readBankOption(const SoundOptions& options)
{
    MemoryBank bank = emptyMemoryBank();
    if (options.bank)
    {
        // absolutePath leaves "-" unchanged, so it can arrive here.
        if (*options.bank == "-")
            fail("--bank: standard input cannot be read as a bank; give a file");
        const juce::File file(*options.bank);
        // Run first, so that a missing or unreadable file is reported with the system's reason and
        // not as a bad bank.
        checkReadableFile(file);
        const BankReadResult result = readBankFile(file, bank);
        if (result.status != BankStatus::ok)
            fail(*options.bank + ": " + describeBankStatus(result.status, result.version));
        return bank;
    }
    const ResourceBytes factory = firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
    // No factory bank is not an error here; the caller words the message. One that is present but
    // cannot be decoded does fail.
    if (!factory.exists())
        return std::nullopt;
    const BankReadResult result = decodeBank(factory.data, static_cast<size_t>(factory.size), bank);
    if (result.status != BankStatus::ok)
        fail("the factory bank built into this program " + describeBankStatus(result.status, result.version));
    return bank;
}

OscillatorMode oscillatorModeArgument(const juce::String& text)
{
    // The parsed mode is turned back into its name and compared, so a spelling the parser takes
    // but the program does not print is refused.
    OscillatorMode mode = OscillatorMode::naive;
    // Spelled exactly, as every other option's value is.
    if (parseOscillatorModeName(text.toStdString(), mode) && text == oscillatorModeName(mode))
        return mode;
    fail("--oscillators: expects naive or band-limited, found \"" + text + "\"");
}

// Builds the whole record first and applies it once, so a bad memory or field fails before any
// memory is applied. With neither a memory nor a set, the instrument keeps its current settings
// apart from the oscillator mode.
void applySoundOptions(Instrument& instrument, const SoundOptions& options)
{
    instrument.setOscillatorMode(options.oscillators);
    std::optional<MemorySlot> record;
    if (options.memory > 0)
    {
        const std::optional<MemoryBank> bank = readBankOption(options);
        if (!bank)
            fail("--memory: no factory bank is built into this program; give --bank FILE");
        // Memories count from 1 and slots from 0: memory 3 is slot 2. Only the lower bound is
        // tested here, so callers must refuse numbers above numMemories.
        const MemorySlot& slot = (*bank)[static_cast<size_t>(options.memory - 1)];
        if (slot.used == 0)
            fail("--memory " + juce::String(options.memory) + ": memory M" + juce::String(options.memory) +
                 " of " + (options.bank ? *options.bank : juce::String("the factory bank")) + " is empty");
        // A copy, because the bank ends with this block and the sets below change the record.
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
            // Starts from the instrument's present settings, so fields not named by a set keep
            // their values.
            record.emplace();
            instrument.captureMemory(*record);
        }
        // Applied in the order given, so the last set of a field wins. Each is split at its first
        // "=": "name=a=b" gives the field "name" the value "a=b".
        for (const juce::String& set : options.sets)
        {
            // NaN, infinity and numbers beyond the float range are refused.
            const juce::Result r = setMemoryField(*record, set.upToFirstOccurrenceOf("=", false, false),
                                                  set.fromFirstOccurrenceOf("=", false, false));
            if (r.failed())
                fail("--set " + set + ": " + r.getErrorMessage());
        }
    }
    if (record)
        instrument.applyMemory(*record);
    // The memory in view, as a recall leaves it; changed by --set, it is edited.
    if (options.memory > 0)
    {
        // Memory 3 with one set gives 2 here and marks it edited; sets without a memory leave both
        // members alone.
        instrument.currentMemory = options.memory - 1;
        instrument.currentMemoryEdited = !options.sets.empty();
    }
}

} // namespace talvane::tools
