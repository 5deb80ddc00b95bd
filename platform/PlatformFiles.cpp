#include "platform/FileDescriptors.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cwctype>
#include <string>

#if JUCE_WINDOWS
// windows.h comes before the shell headers that build on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvane::platform
{

juce::File applicationDataFolder()
{
#if JUCE_WINDOWS
    wchar_t path[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE))
        return juce::File(juce::String(path));
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#elif JUCE_LINUX || JUCE_BSD
    const juce::String configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    if (configHome.isNotEmpty() && juce::File::isAbsolutePath(configHome))
        return juce::File(configHome);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
#else
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#endif
}

bool copyFileOver(const juce::File& source, const juce::File& target)
{
#if JUCE_WINDOWS
    return CopyFileW(source.getFullPathName().toWideCharPointer(),
                     target.getFullPathName().toWideCharPointer(), FALSE) != 0;
#else
    return source.copyFileTo(target);
#endif
}

bool renameWithoutReplacing(const juce::File& source, const juce::File& target)
{
#if JUCE_WINDOWS
    return MoveFileExW(source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                       MOVEFILE_WRITE_THROUGH) != 0;
#else
    // A second name first, then the first one goes: link never replaces what
    // is there. Where the file system has no links, a rename to a name found free.
    const std::string from = source.getFullPathName().toStdString(), to = target.getFullPathName().toStdString();
    if (::link(from.c_str(), to.c_str()) == 0)
    {
        if (::unlink(from.c_str()) == 0)
            return true;
        ::unlink(to.c_str());
        return false;
    }
    if (errno == EEXIST)
        return false;
    struct stat existing {};
    return ::lstat(to.c_str(), &existing) != 0 && errno == ENOENT && std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool flushFileToDisk(const juce::File& file)
{
#if JUCE_WINDOWS
    // FlushFileBuffers needs a handle with write access; the sharing flags let
    // the caller keep its own handles open.
    const HANDLE handle = CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = GetFileType(handle) == FILE_TYPE_DISK && FlushFileBuffers(handle) != 0;
    CloseHandle(handle);
    return flushed;
#else
    // O_NONBLOCK: a FIFO of that name must not hang the open; it is refused below.
    int descriptor = -1;
    do
        descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    int error = 0;
    const bool flushed =
        typeOfDescriptor(descriptor) == FileType::regular && flushDescriptorToDisk(descriptor, error);
    ::close(descriptor);
    return flushed;
#endif
}

bool replaceFileAtomically(const juce::File& source, const juce::File& target)
{
    // Without the flush the rename may reach the disk before the data: a power
    // cut then leaves target empty or short.
    if (!flushFileToDisk(source))
        return false;
#if JUCE_WINDOWS
    return MoveFileExW(source.getFullPathName().toWideCharPointer(),
                       target.getFullPathName().toWideCharPointer(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    if (std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    flushFolderToDisk(target.getParentDirectory().getFullPathName().toStdString());
    return true;
#endif
}

bool standardErrorIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

PathKind pathKind(const juce::File& path)
{
#if JUCE_WINDOWS
    const DWORD attributes = GetFileAttributesW(path.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return PathKind::folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::other : PathKind::file;
#else
    switch (statusOf(path.getFullPathName().toStdString(), true).type)
    {
        case FileType::missing:
            return PathKind::missing;
        case FileType::regular:
            return PathKind::file;
        case FileType::folder:
            return PathKind::folder;
        default:
            return PathKind::other;
    }
#endif
}

bool openOnDesktop(const juce::File& folder)
{
#if JUCE_WINDOWS
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", folder.getFullPathName().toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    // The opener gets the path as one argument, never through a shell, so no
    // character of a folder's name can change the command. It runs in a
    // grandchild, so nothing is left to reap.
    const juce::String path = folder.getFullPathName();
    if (path.isEmpty() || !(folder.isDirectory() || folder.existsAsFile()))
        return false;
#if JUCE_MAC
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    const juce::CharPointer_UTF8 pathText = path.toUTF8();
    char* const arguments[] = {const_cast<char*>(opener), const_cast<char*>(pathText.getAddress()), nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        ::setsid();
        if (::fork() == 0)
        {
            ::execvp(opener, arguments);
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

char32_t toLowerWide(char32_t character)
{
    // The key press's text character is a 16-bit value, lower-cased as such.
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(character & 0xffffu)));
}

} // namespace talvane::platform
