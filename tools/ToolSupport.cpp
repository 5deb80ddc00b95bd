#include "tools/ToolSupport.h"
#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvane::tools
{

#if JUCE_WINDOWS
// Windows: the console's events in place of the signals, and the file and
// stream handling below (from checkReadableFile to copyTemporaryFile) are in
// ToolSupportWindows.cpp.
void installSignalHandlers();
#else
namespace
{
// The temporary file that the signal handler removes, while armed. Both are
// changed only with the handled signals blocked, so the handler never sees a
// half-written path.
char armedPath[4096];
volatile std::sig_atomic_t armed = 0;

extern "C" void onTerminatingSignal(int signalNumber)
{
    if (armed != 0)
        ::unlink(armedPath);
    ::_exit(128 + signalNumber);
}

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : handledSignals)
    {
        // A signal ignored by whoever started the tool stays ignored.
        struct sigaction previous = {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

// The handled signals wait while this lives.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signalNumber : handledSignals)
            sigaddset(&set, signalNumber);
        sigprocmask(SIG_BLOCK, &set, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};

bool writeAll(int fd, const char* data, size_t size, int& error)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its symbolic links followed as far as they go: a link to a
// name not yet taken gives that name.
std::string followLinks(std::string path, const juce::String& shown)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) != 0)
        {
            if (errno == ENOENT)
                return path;
            fail(shown + ": " + describeError(errno));
        }
        if (!S_ISLNK(status.st_mode))
            return path;
        std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            fail(shown + ": " + describeError(errno));
        if (static_cast<size_t>(length) >= target.size())
            fail(shown + ": " + describeError(ENAMETOOLONG));
        const std::string link(target.data(), static_cast<size_t>(length));
        path = !link.empty() && link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    fail(shown + ": " + describeError(ELOOP));
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a directory";
    if (S_ISBLK(mode))
        return "is a block device";
    if (S_ISSOCK(mode))
        return "is a socket";
    return "is not a regular file";
}
} // namespace
#endif

void fail(const juce::String& message)
{
    throw ToolFailure(message.toStdString());
}

juce::String describeError(int errorNumber)
{
    const juce::String text(std::strerror(errorNumber));
    return text.substring(0, 1).toLowerCase() + text.substring(1);
}

int runTool(const char* toolName, const std::function<int()>& body)
{
    installSignalHandlers();
    std::string message;
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        message = error.what();
    }
    // One line, whatever the message holds (file names may hold anything).
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    std::fprintf(stderr, "%s: %s\n", toolName, message.c_str());
    return 2;
}

juce::String absolutePath(const juce::String& argument)
{
    if (argument == "-")
        return argument;
    return juce::File::getCurrentWorkingDirectory().getChildFile(argument).getFullPathName();
}

#if !JUCE_WINDOWS
void checkReadableFile(const juce::File& path)
{
    const juce::String shown = path.getFullPathName();
    struct stat status = {};
    if (::stat(shown.toRawUTF8(), &status) != 0)
        fail(shown + ": " + describeError(errno));
    if (!S_ISREG(status.st_mode))
        fail(shown + ": " + kindOf(status.st_mode));
    const int fd = ::open(shown.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(shown + ": " + describeError(errno));
    ::close(fd);
}

std::string readWholeFile(const juce::String& path, size_t maxBytes)
{
    const bool standardInput = path == "-";
    const juce::String shown = standardInput ? juce::String("standard input") : path;
    const int fd = standardInput ? 0 : ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(shown + ": " + describeError(errno));
    struct stat status = {};
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    std::string content;
    std::vector<char> chunk(1 << 16);
    while (error == 0)
    {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        content.append(chunk.data(), static_cast<size_t>(got));
        if (content.size() > maxBytes)
        {
            if (!standardInput)
                ::close(fd);
            fail(shown + ": larger than " + juce::String(static_cast<juce::int64>(maxBytes >> 20)) +
                 " MB, too large to be read");
        }
    }
    if (!standardInput)
        ::close(fd);
    if (error != 0)
        fail(shown + ": " + describeError(error));
    return content;
}

// ---- Output -----------------------------------------------------------------

bool DescriptorStream::flushBuffer()
{
    if (failure != 0)
        return false;
    if (used > 0 && !writeAll(fd, buffer.data(), used, failure))
        return false;
    base += static_cast<juce::int64>(used);
    used = 0;
    return true;
}

bool DescriptorStream::setPosition(juce::int64 newPosition)
{
    if (!seekable || !flushBuffer())
        return false;
    if (::lseek(fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
    {
        failure = errno;
        return false;
    }
    base = newPosition;
    return true;
}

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
            if (!writeAll(fd, static_cast<const char*>(data), size, failure))
                return false;
            base += static_cast<juce::int64>(size);
            return true;
        }
    }
    std::memcpy(buffer.data() + used, data, size);
    used += size;
    return true;
}

Output::Output(const juce::String& path)
{
    if (path == "-")
    {
        shownName = "standard output";
        fd = STDOUT_FILENO;
        output = std::make_unique<DescriptorStream>(fd, false);
        return;
    }
    shownName = path;
    targetPath = followLinks(path.toStdString(), shownName);

    struct stat status = {};
    if (::lstat(targetPath.c_str(), &status) == 0)
    {
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))
        {
            // Written in place as a stream: never truncated, created or replaced.
            fd = ::open(targetPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                fail(shownName + ": " + describeError(errno));
            ownsFd = true;
            struct stat opened = {};
            if (::fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode)))
            {
                ::close(fd);
                fail(shownName + ": changed while it was opened; not written");
            }
            output = std::make_unique<DescriptorStream>(fd, false);
            return;
        }
        if (!S_ISREG(status.st_mode))
            fail(shownName + ": " + kindOf(status.st_mode) +
                 "; only regular files, FIFOs and character devices are written");
        // Replaced only where it could be written in place.
        if (::access(targetPath.c_str(), W_OK) != 0)
            fail(shownName + ": " + describeError(errno));
        targetMode = status.st_mode & 07777;
    }
    else if (errno != ENOENT)
    {
        fail(shownName + ": " + describeError(errno));
    }
    else
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        targetMode = 0666 & ~static_cast<unsigned>(mask);
    }

    // A hidden temporary file beside the target, in the same file system.
    const std::string folder = folderOf(targetPath);
    std::string temporary = folder + "/." + nameOf(targetPath).substr(0, 100) + ".XXXXXX";
    if (temporary.size() >= sizeof armedPath)
        fail(shownName + ": " + describeError(ENAMETOOLONG));
    {
        const SignalsHeld held;
        fd = ::mkstemp(temporary.data());
        if (fd >= 0)
        {
            std::memcpy(armedPath, temporary.c_str(), temporary.size() + 1);
            armed = 1;
        }
    }
    if (fd < 0)
        fail(shownName + ": cannot create a file in " + juce::String(folder) + ": " + describeError(errno));
    temporaryFd = fd;
    ownsFd = true;
    ::fchmod(fd, static_cast<mode_t>(targetMode));
    output = std::make_unique<DescriptorStream>(fd, true);
}

Output::~Output()
{
    output.reset();
    if (temporaryFd >= 0)
    {
        const SignalsHeld held;
        ::unlink(armedPath);
        armed = 0;
    }
    if (ownsFd && fd >= 0)
        ::close(fd);
}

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
    output->write(data, size);
    check();
}

void Output::commit()
{
    output->flushBuffer();
    check();
    if (temporaryFd < 0)
    {
        if (ownsFd)
        {
            const int closed = ::close(fd);
            fd = -1;
            if (closed != 0 && errno != EINTR)
                fail(shownName + ": " + describeError(errno));
        }
        return;
    }
    if (::fsync(temporaryFd) != 0)
        fail(shownName + ": " + describeError(errno));
    // The target must still be a regular file (or missing) to be replaced.
    struct stat status = {};
    if (::lstat(targetPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        fail(shownName + ": changed while it was written (" + kindOf(status.st_mode) + "); not replaced");
    int renameError = 0;
    {
        const SignalsHeld held;
        if (::rename(armedPath, targetPath.c_str()) == 0)
            armed = 0;
        else
            renameError = errno;
    }
    if (renameError != 0)
        fail(shownName + ": " + describeError(renameError));
    ::close(fd);
    fd = -1;
    temporaryFd = -1;
    // The new name itself reaches the disk with its folder.
    const int folder = ::open(folderOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
}

int anonymousTemporaryFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && folder[0] == '/' ? folder : "/tmp") + "/talvane-XXXXXX";
    int fd = -1;
    {
        const SignalsHeld held;
        fd = ::mkstemp(path.data());
        if (fd >= 0)
            ::unlink(path.c_str());
    }
    if (fd < 0)
        fail("cannot make a temporary file in " + juce::String(folderOf(path)) + ": " + describeError(errno));
    return fd;
}

void copyTemporaryFile(int fromFd, Output& to)
{
    if (::lseek(fromFd, 0, SEEK_SET) < 0)
        fail("the temporary file cannot be read back: " + describeError(errno));
    std::vector<char> chunk(1 << 20);
    for (;;)
    {
        const ssize_t got = ::read(fromFd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("the temporary file cannot be read back: " + describeError(errno));
        if (got == 0)
            return;
        to.write(chunk.data(), static_cast<size_t>(got));
    }
}
#endif

// The bank to recall from: the given file, or the factory bank built into the
// program (none when the program has none).
static std::optional<MemoryBank> readBankOption(const SoundOptions& options)
{
    MemoryBank bank = emptyMemoryBank();
    if (options.bank)
    {
        if (*options.bank == "-")
            fail("--bank: standard input cannot be read as a bank; give a file");
        const juce::File file(*options.bank);
        checkReadableFile(file);
        const BankReadResult result = readBankFile(file, bank);
        if (result.status != BankStatus::ok)
            fail(*options.bank + ": " + describeBankStatus(result.status, result.version));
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

void applySoundOptions(Instrument& instrument, const SoundOptions& options)
{
    std::optional<MemorySlot> record;
    if (options.memory > 0)
    {
        const std::optional<MemoryBank> bank = readBankOption(options);
        if (!bank)
            fail("--memory: no factory bank is built into this program; give --bank FILE");
        const MemorySlot& slot = (*bank)[static_cast<size_t>(options.memory - 1)];
        if (slot.used == 0)
            fail("--memory " + juce::String(options.memory) + ": memory M" + juce::String(options.memory) +
                 " of " + (options.bank ? *options.bank : juce::String("the factory bank")) + " is empty");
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
            // NaN, infinity and numbers beyond the float range are refused.
            const juce::Result r = setMemoryField(*record, set.upToFirstOccurrenceOf("=", false, false),
                                                  set.fromFirstOccurrenceOf("=", false, false));
            if (r.failed())
                fail("--set " + set + ": " + r.getErrorMessage());
        }
    }
    if (record)
        instrument.applyMemory(*record);
}

} // namespace talvane::tools
