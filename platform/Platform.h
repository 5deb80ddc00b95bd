#pragma once
// The few things the instrument needs from the operating system, in one place:
// a Windows branch on the Win32 calls and a Linux/macOS branch on JUCE. Nothing
// else in the code tests the platform. The command-line tools' reading and
// writing of files as descriptors is in FileDescriptors.h.

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

#include <functional>
#include <vector>

namespace talvane::platform
{

// The user's per-user (roaming) application-data folder: %APPDATA% on Windows,
// $XDG_CONFIG_HOME or ~/.config on Linux, JUCE's user application-data folder on macOS.
juce::File applicationDataFolder();

// Copies source over target (replacing it); true on success.
bool copyFileOver(const juce::File& source, const juce::File& target);

// Writes a regular file's data and size through to the disk: fsync on Linux,
// F_FULLFSYNC (else fsync) on macOS, FlushFileBuffers on Windows. False when the
// file cannot be opened, is not a regular file or the flush fails.
bool flushFileToDisk(const juce::File& file);

// Puts source in the place of target in one step, so that neither a reader nor
// a power cut ever finds target missing or holding part of a file: source is
// first flushed to the disk (flushFileToDisk), then renamed over target (POSIX
// rename; on Windows MoveFileExW with replace-existing and write-through), and
// on Linux the folder is flushed so that the rename itself is on the disk.
// Both must lie on the same volume. Source is gone afterwards. True once the
// rename succeeded (a folder that cannot be flushed, as some file systems
// refuse, does not undo it); on failure both files are as they were.
bool replaceFileAtomically(const juce::File& source, const juce::File& target);

// Gives source the name target by a rename alone, never reading the file (one
// its owner cannot read moves all the same) and never replacing a target
// that exists. Both must lie in one folder. True once source has the new name.
bool renameWithoutReplacing(const juce::File& source, const juce::File& target);

// Whether standard error is an interactive terminal (for progress display).
bool standardErrorIsTerminal();

// What a path names, links followed: a regular file, a folder, nothing, or
// something else (a FIFO, a device, a socket), which is never read or
// replaced as a file.
enum class PathKind
{
    missing,
    file,
    folder,
    other
};
PathKind pathKind(const juce::File& path);

// Opens a folder in the desktop's file manager, or a file (the manual's page)
// in the application the desktop has for it; true when the request was made.
bool openOnDesktop(const juce::File& folderOrFile);

// Audio libraries that write to the terminal on their own (the JACK library
// when no JACK server runs) are made quiet; the instrument reports what
// matters itself. Call before the audio devices are scanned. Nothing to do on
// Windows and macOS.
void quietenAudioLibraries();

// Raises the calling thread, the one that renders and writes the sound, to
// real-time scheduling where the system allows it: on Linux SCHED_FIFO, the
// soft RLIMIT_RTPRIO first raised up to its hard limit when that is what
// stands in the way; on Windows the time-critical thread priority. Call from
// the audio thread before it starts rendering, never from the render itself.
// False, with why in one line, when the thread keeps its ordinary priority.
// The companions, threads of this process that carry the sound on (the sound
// server's client library starts one when the device opens), are given the
// same priority.
bool raiseAudioThreadPriority(juce::String& why, const std::vector<long>& companions = {});

// This process's threads, with the names they gave themselves (Linux); none
// elsewhere. The audio output compares them before and after it opens a
// device to find its companions.
struct ProcessThread
{
    long id = 0;
    juce::String name;
};
std::vector<ProcessThread> threadsOfThisProcess();

// What the last audio thread started found about its priority: empty when it
// runs with real-time priority (or no audio thread of ours has started), else
// one line saying why not. Set by the audio output (message thread) from what
// raiseAudioThreadPriority returned.
juce::String audioThreadPriorityProblem();
void noteAudioThreadPriorityProblem(const juce::String& why);

// A request to close every window of the program (taskkill without /f posts
// WM_CLOSE to each top-level window, hidden ones included) must not destroy
// JUCE's hidden message window: without it the quit that the main window's
// close asks for is never delivered, and the program stays on with its
// window open. Call once the message manager runs. Nothing to do on Linux
// and macOS. Needs the GUI; defined in PlatformMessageWindow.cpp.
void keepMessageWindowOnCloseRequests();

// Whether there is a display to open windows on; why says what is missing
// when there is none. Needs the GUI; defined in PlatformDesktopSession.cpp.
bool displayAvailable(juce::String& why);

// Names a top-level window for task bars and window tools: the UTF-8
// _NET_WM_NAME on X11 (JUCE sets only WM_NAME); Windows and macOS take the
// title as it is. Call once the window is on the desktop. Defined in
// PlatformDesktopSession.cpp.
void nameWindowForTheDesktop(juce::Component& window, const juce::String& name);

// Window events the X library has already taken from the X server while it
// waited for the answer to another request (a property read, a pointer
// query) lie in its queue where the message loop, which waits for the
// server's connection to have something to read, does not see them: a close
// request among them would go unanswered until the next event came. When any
// wait, an event of our own is sent to the window, so the loop wakes and
// takes them all. Call often from the message thread (a timer). Nothing to
// do on Windows and macOS. Defined in PlatformDesktopSession.cpp.
void deliverWaitingWindowEvents(juce::Component& window);

// A logout, kill or Ctrl+C in the terminal (SIGTERM, SIGHUP, SIGINT) becomes
// a call of onQuitRequest on the message thread, as the close button's is, so
// the program ends as a close ends it; a second such signal ends it at once.
// Windows and macOS ask through their own messages, which JUCE delivers. Call
// once the message loop runs. Defined in PlatformDesktopSession.cpp.
void deliverQuitSignalsTo(std::function<void()> onQuitRequest);

// Large blocks (decoded pictures, the demo recording) go back to the system
// as soon as they are freed, instead of staying in the C library's heap for
// reuse: call once at the program's start (the standalone program; a plugin
// leaves its host's allocator alone). Defined in PlatformMemory.cpp.
void returnLargeBlocksWhenFreed();
// Hands what the C library's heap keeps free back to the system, after much
// was freed at once. Nothing to do where the C library does that itself.
void returnFreedMemory();

// Wide-character lower-casing of the C run-time (towlower).
char32_t toLowerWide(char32_t character);

// Whether the physical key that types this letter in the current keyboard
// layout is down at this moment. Needs the GUI; defined in PlatformKeyboard.cpp.
bool isLetterKeyDown(char32_t letter);

} // namespace talvane::platform
