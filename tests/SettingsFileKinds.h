#pragma once
// Things that can stand under a settings file's name instead of the file the
// instrument wrote: a FIFO, a link to a device, a folder, a huge file and a
// file that cannot be read. The settings-file tests run every settings file
// through this table: each is ignored as an unreadable file is (nothing
// hangs, nothing is read past its limit), left in place, and the ones that are
// no regular file are never replaced.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvane::testing
{

enum class SettingsFileKind
{
    fifo,
    deviceLink, // a link to /dev/zero: endless, and its size reads 0
    folder,
    huge,       // an 8 GiB sparse regular file
    unreadable, // a link to /proc/self/mem: a regular file whose first read fails (also for root)
};

struct SettingsFileKindCase
{
    const char* name;
    SettingsFileKind kind;
    bool regular; // a regular file, which a new write may replace
};

inline const std::vector<SettingsFileKindCase>& settingsFileKinds()
{
    static const std::vector<SettingsFileKindCase> kinds{
        {"a FIFO", SettingsFileKind::fifo, false},
        {"a link to /dev/zero", SettingsFileKind::deviceLink, false},
        {"a folder", SettingsFileKind::folder, false},
        {"an 8 GiB file", SettingsFileKind::huge, true},
        {"a file that cannot be read", SettingsFileKind::unreadable, false},
    };
    return kinds;
}

#if !JUCE_WINDOWS
inline bool makeSettingsFileKind(const juce::File& file, SettingsFileKind kind)
{
    const std::string path = file.getFullPathName().toStdString();
    switch (kind)
    {
        case SettingsFileKind::fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case SettingsFileKind::deviceLink:
            return ::symlink("/dev/zero", path.c_str()) == 0;
        case SettingsFileKind::folder:
            return file.createDirectory().wasOk();
        case SettingsFileKind::huge:
            return file.create().wasOk() && ::truncate(path.c_str(), int64_t{8} << 30) == 0;
        case SettingsFileKind::unreadable:
            return ::symlink("/proc/self/mem", path.c_str()) == 0;
    }
    return false;
}

// Whether the thing made by makeSettingsFileKind is still there as it was made.
inline bool settingsFileKindIsIntact(const juce::File& file, SettingsFileKind kind)
{
    const std::string path = file.getFullPathName().toStdString();
    struct stat status = {};
    if (::lstat(path.c_str(), &status) != 0)
        return false;
    char target[64] = {};
    const auto linkTarget = [&]
    {
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
    };
    switch (kind)
    {
        case SettingsFileKind::fifo:
            return S_ISFIFO(status.st_mode);
        case SettingsFileKind::deviceLink:
            return S_ISLNK(status.st_mode) && linkTarget() == "/dev/zero";
        case SettingsFileKind::folder:
            return S_ISDIR(status.st_mode);
        case SettingsFileKind::huge:
            return S_ISREG(status.st_mode) && status.st_size == (int64_t{8} << 30);
        case SettingsFileKind::unreadable:
            return S_ISLNK(status.st_mode) && linkTarget() == "/proc/self/mem";
    }
    return false;
}
#endif

} // namespace talvane::testing
