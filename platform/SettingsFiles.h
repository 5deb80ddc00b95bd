#pragma once
// The instrument's own settings files (the bank, the audio and MIDI choices,
// and any added later) are read and written so that nothing a user or another
// program leaves under their names can hang the instrument, exhaust its memory
// or be replaced, and so that no file is ever half-written:
//
//   - a read takes only a regular file (a link to one is followed), never
//     waits on a FIFO, and stops at its limit whatever size the file reports;
//   - a write goes to a temporary file with a name of its own beside the file
//     (beside a link's target: the link is kept and its target replaced),
//     flushed to the disk and put in place in one step; a path that is, or
//     leads to, anything but a regular file is never replaced; a failed write
//     leaves the old file as it was and no temporary file behind; a file the
//     user may not write (read-only) is neither replaced nor removed, as the
//     command-line tools never replace a read-only output;
//   - SettingsLock: an advisory lock on a file beside the bank, held for a
//     read-modify-write of the bank, so that two instruments on one folder
//     never lose each other's stores.

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace talvane::platform
{

enum class SettingsFileStatus
{
    ok,
    missing,
    notRegular, // a folder, a FIFO, a device, a socket, or a link to one
    unreadable
};

struct SettingsFileRead
{
    SettingsFileStatus status = SettingsFileStatus::missing;
    juce::MemoryBlock bytes; // at most the limit
    bool longer = false;     // the file holds more than the limit
    juce::String why;        // what went wrong, as a phrase: "not a regular file", ...
};

// Reads at most limit bytes of a regular file.
SettingsFileRead readSettingsFile(const juce::File& file, size_t limit);

// Why a settings file that is there was not taken, as a phrase ("permission
// denied", "not a regular file", "larger than 256 bytes"), or nothing when it
// is missing or was read whole.
juce::String whyNotRead(const SettingsFileRead& read, size_t limit);

using ReplaceFile = std::function<bool(const juce::File& source, const juce::File& target)>;

// What a write does when the one-step replace fails (a file system without
// it, a file held open elsewhere): give up, leaving the old file, or copy the
// content over the old file.
enum class IfReplaceFails
{
    keepOldFile,
    copyOver
};

// Writes data as the file's whole new content in one step (above). The new
// file keeps the permissions of the one it replaces. False, with why set
// ("disk full", "permission denied", "not a regular file", ...), when the
// file could not be written.
bool writeSettingsFile(const juce::File& file, const void* data, size_t size, juce::String& why,
                       const ReplaceFile& replace = replaceFileAtomically,
                       IfReplaceFails ifReplaceFails = IfReplaceFails::keepOldFile);

// Forgets a settings file: a regular file is deleted, a link to one is kept
// and its target emptied; anything else is left alone. True when no content
// is left under the name.
bool removeSettingsFile(const juce::File& file);

// The file a write replaces: the file itself, or the end of its chain of
// symbolic links. The file itself when the chain cannot be followed.
juce::File settingsWriteTarget(const juce::File& file);

// Moves a settings file that cannot be read out of the way, under the first
// free name of "<name><suffix>", "<name><suffix>.1", ... beside it (the file
// itself, not a link to it), in one step: flushed and renamed, or renamed
// alone where it cannot be opened (a file its owner may not read), or copied
// where no rename works. True when it was kept aside; keptAs then names it.
bool keepAside(const juce::File& file, const juce::String& suffix, juce::File& keptAs,
               const ReplaceFile& replace = replaceFileAtomically);

// The temporary files of writes that never finished (the program was killed
// in the middle), beside the file's write target. Only safe to remove while
// no other write of the file can run (SettingsLock).
juce::Array<juce::File> leftoverTemporaryFiles(const juce::File& file);

// A phrase for an errno value: "disk full", "permission denied", ...
juce::String describeFileError(int error);

class SettingsLock
{
public:
    // Takes the lock, waiting at most timeoutMs for another holder.
    explicit SettingsLock(const juce::File& lockFile, int timeoutMs = 5000);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    bool isHeld() const { return descriptor >= 0; }
    const juce::String& why() const { return failure; }

private:
    int descriptor = -1;
    juce::String failure;
};

} // namespace talvane::platform
