#pragma once
// Files as descriptors, for the command-line tools: the system calls under
// their reading and writing, one branch on POSIX and one on Windows (the C
// run-time's descriptors in binary mode, paths as wide characters, the
// console's events in place of signals, MoveFileExW for the one-step
// replace). Paths are UTF-8. A failure returns false or -1 and sets `error`
// to an errno value (EIO where the system gives none), for describeError.
//
// Windows has no symbolic links to follow here (a replace puts a file in a
// link's place) and no FIFOs; its character devices (NUL, CON) are streams.

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvane::platform
{

enum class FileType
{
    missing,
    regular,
    folder,
    fifo,
    characterDevice,
    blockDevice,
    socket,
    other
};

struct PathStatus
{
    FileType type = FileType::missing;
    unsigned permissions = 0; // the mode's permission bits (POSIX)
    int error = 0;            // non-zero when the path could not be examined
};

// What path names: a missing path is FileType::missing with no error. With
// followLinks false a symbolic link is described itself (FileType::other).
PathStatus statusOf(const std::string& path, bool followLinks);

// What an open descriptor is.
FileType typeOfDescriptor(int descriptor);

// Which file a path or a descriptor leads to: two names (links, hard links)
// of one file have equal identities. The device and the file's number on it;
// on Windows the volume's serial number and the file's index. A path that
// cannot be examined is FileType::missing.
struct FileIdentity
{
    FileType type = FileType::missing;
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Symbolic links followed.
FileIdentity identityOf(const std::string& path);
FileIdentity identityOfDescriptor(int descriptor);

// The path with its symbolic links followed as far as they go: a link to a
// name not yet taken gives that name. Unchanged on Windows. Empty on failure.
std::string followSymbolicLinks(const std::string& path, int& error);

// Whether the current user may write the file in place.
bool canWriteInPlace(const std::string& path, int& error);

// The permissions a new file gets (0666 less the umask).
unsigned newFilePermissions();

// A file opened for reading; a folder gives EISDIR.
int openForReading(const std::string& path, int& error);

// A FIFO or character device opened for writing in place (never created,
// truncated or replaced).
int openStreamForWriting(const std::string& path, int& error);

// Which of standard input, output and error (descriptors 0, 1 and 2) the
// program was started without, as bits (1 << descriptor); each of them is
// opened on the null device here, so that no file or socket the program
// opens later takes its number and is read or written as a standard stream.
// Called first thing in main, before anything opens a file. On Windows a
// stream with no descriptor (a program started without a console) counts as
// closed and is opened on NUL.
unsigned openClosedStandardDescriptors();

// Standard input and output, in binary mode.
int standardInput();
int standardOutput();

// Reads at most size bytes: the count, 0 at the end, -1 on failure.
std::int64_t readSome(int descriptor, void* data, std::size_t size, int& error);

// Writes everything or fails.
bool writeAll(int descriptor, const void* data, std::size_t size, int& error);

bool seekTo(int descriptor, std::int64_t position, int& error);

// The data written through the descriptor is on the disk.
bool flushDescriptorToDisk(int descriptor, int& error);

// The folder's entries (a new name in it) are on the disk. Some file systems
// cannot flush a folder, and they offer nothing better; nothing to do on
// Windows, where the move itself writes through.
void flushFolderToDisk(const std::string& folder);

// Closes the descriptor; false when the last writes failed on the way.
bool closeDescriptor(int descriptor, int& error);

// SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break
// and close events) end the program with status 128 + the signal's number,
// removing the armed temporary file first. A signal that was ignored when
// the program started stays ignored.
void endOnInterruption();

// A new file "folder/<prefix>XXXXXX" (six characters making the name new),
// with the given permissions, opened for reading and writing; it is the armed
// temporary file (one at a time) until it is moved in place or discarded.
// Returns its descriptor and sets path, or -1.
int createArmedTemporaryFile(const std::string& folder, const std::string& prefix, unsigned permissions,
                             std::string& path, int& error);

// Removes the armed temporary file (its descriptor stays the caller's).
void discardArmedTemporaryFile();

// Closes the armed temporary file's descriptor (whatever happens next) and
// puts the file in target's place in one step; its folder is then flushed so
// that the new name is on the disk (POSIX). Flush the data first
// (flushDescriptorToDisk). On failure the file stays armed and target is
// untouched.
bool moveArmedTemporaryFileInPlace(int descriptor, const std::string& target, int& error);

// A new file "folder/<prefix>XXXXXX" as createArmedTemporaryFile makes it,
// but not armed: the instrument's own settings files, which no signal ends
// in the middle of a write. The caller removes it when it is not moved in place.
int createTemporaryFile(const std::string& folder, const std::string& prefix, unsigned permissions,
                        std::string& path, int& error);

// Opens a file for reading only when it is a regular file (links followed):
// a FIFO, a device or a folder is refused (ENODEV, EISDIR for a folder), and
// the open itself never waits on a FIFO (O_NONBLOCK on POSIX).
int openRegularFileForReading(const std::string& path, int& error);

// An exclusive advisory lock on the file at path (a regular file, created when
// missing), held until unlockFile. Waits at most timeoutMs for another holder;
// -1 and EWOULDBLOCK when it is still held then.
int lockFileExclusively(const std::string& path, int timeoutMs, int& error);
void unlockFile(int descriptor);

// A temporary file in the system's temporary folder with no name left behind
// however the program ends; sets folder to where it was made (also on failure).
int anonymousTemporaryFile(std::string& folder, int& error);

} // namespace talvane::platform
