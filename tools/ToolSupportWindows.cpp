// The Windows side of the tools' file and stream handling (the POSIX side is
// in ToolSupport.cpp): the C run-time's descriptors in binary mode, paths as
// wide characters, the console's Ctrl+C, Ctrl+Break and close events in place
// of SIGINT, SIGTERM and SIGHUP, and MoveFileExW for the one-step replace.
//
// Differences from POSIX: symbolic links are not followed (the replace puts a
// file in the link's place), and there are no FIFOs; character devices (NUL,
// CON) are written in place as on POSIX.
#include "tools/ToolSupport.h"

#if JUCE_WINDOWS

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace talvane::tools
{

namespace
{
// The temporary file that is removed when the console asks the tool to stop,
// while armed (non-empty). The console's handler runs on a thread of its own,
// so it takes the lock, and waits while a temporary file is being armed,
// disarmed or moved into place.
std::mutex armedLock;
std::wstring armedPath;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    {
        const std::lock_guard<std::mutex> lock(armedLock);
        if (!armedPath.empty())
            DeleteFileW(armedPath.c_str()); // gone once the last handle closes, at the exit below
        armedPath.clear();
    }
    const bool interrupted = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    ExitProcess(static_cast<UINT>(128 + (interrupted ? SIGINT : SIGTERM)));
}

// The errno value closest to a Windows error, for describeError.
int errnoFromWindowsError(DWORD error)
{
    switch (error)
    {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return EIO;
    }
}

std::wstring widePath(const juce::String& path)
{
    return path.toWideCharPointer();
}

bool writeAll(int fd, const char* data, size_t size, int& error)
{
    while (size > 0)
    {
        // _write takes an unsigned count; a gigabyte at a time.
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int written = ::_write(fd, data, chunk);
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

const char* kindOf(unsigned short mode)
{
    if ((mode & _S_IFMT) == _S_IFDIR)
        return "is a directory";
    return "is not a regular file";
}

// A new file beside the others of a folder under a name not yet taken, opened
// for reading and writing with every sharing allowed (so that it can be
// deleted while open). Returns its descriptor and path, or -1 with errno set.
int createUniqueFile(const juce::File& folder, const juce::String& prefix, DWORD attributes,
                     std::wstring& path)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const juce::String suffix = juce::String::toHexString(juce::Random::getSystemRandom().nextInt())
                                        .paddedLeft('0', 8)
                                        .substring(0, 6);
        path = widePath(folder.getChildFile(prefix + suffix).getFullPathName());
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, attributes, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            errno = errnoFromWindowsError(error);
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (fd < 0)
        {
            CloseHandle(handle);
            DeleteFileW(path.c_str());
            errno = EMFILE;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}
} // namespace

void installSignalHandlers()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void checkReadableFile(const juce::File& path)
{
    const juce::String shown = path.getFullPathName();
    struct _stat64 status = {};
    if (::_wstat64(widePath(shown).c_str(), &status) != 0)
        fail(shown + ": " + describeError(errno));
    if ((status.st_mode & _S_IFMT) != _S_IFREG)
        fail(shown + ": " + kindOf(status.st_mode));
    const int fd = ::_wopen(widePath(shown).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        fail(shown + ": " + describeError(errno));
    ::_close(fd);
}

std::string readWholeFile(const juce::String& path, size_t maxBytes)
{
    const bool standardInput = path == "-";
    const juce::String shown = standardInput ? juce::String("standard input") : path;
    int error = 0;
    int fd = 0;
    if (standardInput)
    {
        ::_setmode(0, _O_BINARY);
    }
    else
    {
        // Windows refuses to open a folder (EACCES); say what it is instead.
        struct _stat64 status = {};
        if (::_wstat64(widePath(path).c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR)
            fail(shown + ": " + describeError(EISDIR));
        fd = ::_wopen(widePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        if (fd < 0)
            fail(shown + ": " + describeError(errno));
    }
    std::string content;
    std::vector<char> chunk(1 << 16);
    for (;;)
    {
        const int got = ::_read(fd, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        content.append(chunk.data(), static_cast<size_t>(got));
        if (content.size() > maxBytes)
        {
            if (!standardInput)
                ::_close(fd);
            fail(shown + ": larger than " + juce::String(static_cast<juce::int64>(maxBytes >> 20)) +
                 " MB, too large to be read");
        }
    }
    if (!standardInput)
        ::_close(fd);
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
    if (::_lseeki64(fd, newPosition, SEEK_SET) < 0)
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
        fd = 1;
        ::_setmode(fd, _O_BINARY);
        output = std::make_unique<DescriptorStream>(fd, false);
        return;
    }
    shownName = path;
    const juce::File target(path);
    targetPath = target.getFullPathName().toStdString();
    const std::wstring wideTarget = widePath(target.getFullPathName());

    struct _stat64 status = {};
    if (::_wstat64(wideTarget.c_str(), &status) == 0)
    {
        if ((status.st_mode & _S_IFMT) == _S_IFCHR)
        {
            // A device (NUL, CON) is written in place as a stream.
            fd = ::_wopen(wideTarget.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
            if (fd < 0)
                fail(shownName + ": " + describeError(errno));
            ownsFd = true;
            output = std::make_unique<DescriptorStream>(fd, false);
            return;
        }
        if ((status.st_mode & _S_IFMT) != _S_IFREG)
            fail(shownName + ": " + kindOf(status.st_mode) + "; only regular files and devices are written");
        // Replaced only where it could be written in place.
        if (::_waccess(wideTarget.c_str(), 2) != 0)
            fail(shownName + ": " + describeError(errno));
    }
    else if (errno != ENOENT)
    {
        fail(shownName + ": " + describeError(errno));
    }

    // A temporary file beside the target, on the same volume.
    const juce::File folder = target.getParentDirectory();
    std::wstring temporary;
    {
        const std::lock_guard<std::mutex> lock(armedLock);
        fd = createUniqueFile(folder, "." + target.getFileName().substring(0, 100) + ".",
                              FILE_ATTRIBUTE_NORMAL, temporary);
        if (fd >= 0)
            armedPath = temporary;
    }
    if (fd < 0)
        fail(shownName + ": cannot create a file in " + folder.getFullPathName() + ": " +
             describeError(errno));
    temporaryFd = fd;
    ownsFd = true;
    output = std::make_unique<DescriptorStream>(fd, true);
}

Output::~Output()
{
    output.reset();
    if (temporaryFd >= 0)
    {
        const std::lock_guard<std::mutex> lock(armedLock);
        if (!armedPath.empty())
            DeleteFileW(armedPath.c_str());
        armedPath.clear();
    }
    if (ownsFd && fd >= 0)
        ::_close(fd);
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
            const int closed = ::_close(fd);
            fd = -1;
            if (closed != 0)
                fail(shownName + ": " + describeError(errno));
        }
        return;
    }
    // _commit is FlushFileBuffers: the data is on the disk before the move.
    if (::_commit(temporaryFd) != 0)
        fail(shownName + ": " + describeError(errno));
    const std::wstring wideTarget = widePath(juce::String(targetPath));
    // The target must still be a regular file (or missing) to be replaced.
    struct _stat64 status = {};
    if (::_wstat64(wideTarget.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG)
        fail(shownName + ": changed while it was written (" + kindOf(status.st_mode) + "); not replaced");
    const int closed = ::_close(fd);
    fd = -1;
    if (closed != 0)
        fail(shownName + ": " + describeError(errno));
    DWORD moveError = 0;
    {
        const std::lock_guard<std::mutex> lock(armedLock);
        if (MoveFileExW(armedPath.c_str(), wideTarget.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            armedPath.clear();
        else
            moveError = GetLastError();
    }
    if (moveError != 0)
        fail(shownName + ": " + describeError(errnoFromWindowsError(moveError)));
    temporaryFd = -1;
}

int anonymousTemporaryFile()
{
    wchar_t folderName[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folderName);
    const juce::File folder(length > 0 && length <= MAX_PATH
                                ? juce::String(folderName)
                                : juce::File::getCurrentWorkingDirectory().getFullPathName());
    // Deleted by the system when its last handle closes, however the tool ends.
    std::wstring path;
    const int fd =
        createUniqueFile(folder, "talvane-", FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path);
    if (fd < 0)
        fail("cannot make a temporary file in " + folder.getFullPathName() + ": " + describeError(errno));
    return fd;
}

void copyTemporaryFile(int fromFd, Output& to)
{
    if (::_lseeki64(fromFd, 0, SEEK_SET) < 0)
        fail("the temporary file cannot be read back: " + describeError(errno));
    std::vector<char> chunk(1 << 20);
    for (;;)
    {
        const int got = ::_read(fromFd, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got < 0)
            fail("the temporary file cannot be read back: " + describeError(errno));
        if (got == 0)
            return;
        to.write(chunk.data(), static_cast<size_t>(got));
    }
}

} // namespace talvane::tools

#endif
