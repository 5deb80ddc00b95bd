#include "platform/Platform.h"

#include <cstdio>
#include <cwctype>

#if JUCE_WINDOWS
// windows.h comes before the shell headers that build on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#else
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

bool replaceFileAtomically(const juce::File& source, const juce::File& target)
{
#if JUCE_WINDOWS
    return MoveFileExW(source.getFullPathName().toWideCharPointer(),
                       target.getFullPathName().toWideCharPointer(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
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
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
#else
    if (path.isDirectory())
        return PathKind::folder;
    return path.existsAsFile() ? PathKind::file : PathKind::missing;
#endif
}

bool openFolderInFileManager(const juce::File& folder)
{
#if JUCE_WINDOWS
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", folder.getFullPathName().toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    return folder.startAsProcess();
#endif
}

char32_t toLowerWide(char32_t character)
{
    // The key press's text character is a 16-bit value, lower-cased as such.
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(character & 0xffffu)));
}

} // namespace talvane::platform
