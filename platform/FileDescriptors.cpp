/*
 * Gives the rest of the program one set of file operations on plain descriptors, written once for
 * Windows and once for POSIX, of which one is compiled. Failures come back as -1, false or an
 * empty result, mostly with an errno value in the error argument; Windows errors are translated to
 * that form. A file is replaced by creating an armed temporary file, writing to it, and then
 * moving it into place or discarding it. While it is armed, its path is shared with the
 * interruption handler that endOnInterruption installs, so that an interrupted program removes it.
 * There is room for one armed file at a time.
 */
#include "platform/FileDescriptors.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <mutex>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvane::platform
{

#if JUCE_WINDOWS

namespace
{
// The temporary file that is removed when the console asks the program to
// stop, while armed (non-empty). The console's handler runs on a thread of its
// own, so it takes the lock, and waits while a temporary file is being armed,
// disarmed or moved into place.
std::mutex armedLock;
// Empty means that nothing is armed. Read and changed only with armedLock held.
std::wstring armedPath;

// Ends the program for every console event, closing the window and logging off included. Ctrl+C
// and Ctrl+Break exit with 128 + 2 = 130, the others with 128 + 15 = 143.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    {
        const std::lock_guard<std::mutex> lock(armedLock);
        if (!armedPath.empty())
            DeleteFileW(armedPath.c_str()); // gone once the last handle closes, at the exit below
        // The lock is released at the end of this block, so it is not held while the process shuts
        // down.
        armedPath.clear();
    }
    const bool interrupted = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    ExitProcess(static_cast<UINT>(128 + (interrupted ? SIGINT : SIGTERM)));
}

// The errno value closest to a Windows error.
int errnoFromWindowsError(DWORD error)
{
    // Callers then need to know errno values only. Several Windows errors share one value, and
    // those not listed become EIO.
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

std::wstring widePath(const std::string& path)
{
    // The pointer belongs to the temporary String, so the text is copied into the returned wstring
    // before that String is gone.
    return juce::String::fromUTF8(path.c_str()).toWideCharPointer();
}

FileType typeOfMode(unsigned mode)
{
    switch (mode & _S_IFMT)
    {
        case _S_IFREG:
            return FileType::regular;
        case _S_IFDIR:
            return FileType::folder;
        case _S_IFCHR:
            return FileType::characterDevice;
        // Pipes end up here too.
        default:
            return FileType::other;
    }
}

// A new file in a folder under a name not yet taken, opened for reading and
// writing with every sharing allowed (so that it can be deleted while open).
int createUniqueFile(const std::string& folder, const std::string& prefix, DWORD attributes,
                     std::wstring& path, int& error)
{
    const juce::File folderFile(juce::String::fromUTF8(folder.c_str()));
    // Only a name that is already taken leads to another attempt; any other failure returns at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Padding to eight digits before cutting to six gives the suffix a fixed length: 1a2b3c
        // becomes 001a2b3c and then 001a2b.
        const juce::String suffix = juce::String::toHexString(juce::Random::getSystemRandom().nextInt())
                                        .paddedLeft('0', 8)
                                        .substring(0, 6);
        path = folderFile.getChildFile(juce::String::fromUTF8(prefix.c_str()) + suffix)
                   .getFullPathName()
                   .toWideCharPointer();
        // CREATE_NEW checks for the name and creates the file in one step, so two programs cannot
        // both get the same one.
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, attributes, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const DWORD failure = GetLastError();
            if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS)
                continue;
            error = errnoFromWindowsError(failure);
            return -1;
        }
        // From here the descriptor owns the handle, and closing the descriptor closes both.
        // _O_BINARY keeps line ends as they are.
        const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (descriptor < 0)
        {
            // No descriptor took the handle over, so the handle and the new file are removed here.
            CloseHandle(handle);
            DeleteFileW(path.c_str());
            error = EMFILE;
        }
        return descriptor;
    }
    error = EEXIST;
    return -1;
}
} // namespace

// The flag for following links has no effect on Windows.
PathStatus statusOf(const std::string& path, bool)
{
    struct _stat64 status = {};
    // A path that does not exist is an ordinary answer: missing with error 0. Other failures are
    // also missing, but carry their errno.
    if (::_wstat64(widePath(path).c_str(), &status) != 0)
        return {FileType::missing, 0, errno == ENOENT ? 0 : errno};
    return {typeOfMode(status.st_mode), static_cast<unsigned>(status.st_mode & 0777), 0};
}

FileType typeOfDescriptor(int descriptor)
{
    struct _stat64 status = {};
    // A descriptor that cannot be queried counts as missing.
    if (::_fstat64(descriptor, &status) != 0)
        return FileType::missing;
    return typeOfMode(status.st_mode);
}

namespace
{
FileIdentity identityOfHandle(HANDLE handle, FileType type)
{
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(handle, &information))
        return {};
    // The volume's serial number and the file's 64-bit index tell files apart whatever path they
    // were reached by. The index comes in two halves: high 1 and low 5 make 4294967301.
    return {type, information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}
} // namespace

FileIdentity identityOf(const std::string& path)
{
    // The type comes from the path's status, since the handle's information is used only for the
    // numbers. FILE_FLAG_BACKUP_SEMANTICS below is what lets CreateFileW open a folder.
    const PathStatus status = statusOf(path, true);
    if (status.type == FileType::missing)
        return {};
    // Opened for no access at all: only its information is read.
    const HANDLE handle =
        CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const FileIdentity identity = identityOfHandle(handle, status.type);
    CloseHandle(handle);
    return identity;
}

FileIdentity identityOfDescriptor(int descriptor)
{
    // The handle still belongs to the descriptor, so it is not closed here.
    const intptr_t handle = ::_get_osfhandle(descriptor);
    if (handle == -1)
        return {};
    return identityOfHandle(reinterpret_cast<HANDLE>(handle), typeOfDescriptor(descriptor));
}

// Links are left to the system on Windows: the path comes back unchanged and no error is set.
std::string followSymbolicLinks(const std::string& path, int&)
{
    return path;
}

bool canWriteInPlace(const std::string& path, int& error)
{
    // Mode 2 asks for write permission; on Windows this looks at the read-only attribute and not
    // at access lists.
    if (::_waccess(widePath(path).c_str(), 2) == 0)
        return true;
    error = errno;
    return false;
}

// Windows has no umask to apply, and the functions here that create files ignore the permissions
// they are given.
unsigned newFilePermissions()
{
    return 0666;
}

int openForReading(const std::string& path, int& error)
{
    // Windows refuses to open a folder (EACCES); say what it is instead.
    if (statusOf(path, true).type == FileType::folder)
    {
        error = EISDIR;
        return -1;
    }
    // _O_BINARY keeps the bytes as they are, and _O_NOINHERIT keeps child processes from getting
    // the descriptor.
    const int descriptor = ::_wopen(widePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0)
        error = errno;
    return descriptor;
}

// Neither creates nor truncates: the target must exist, and opening it leaves its content alone.
int openStreamForWriting(const std::string& path, int& error)
{
    const int descriptor = ::_wopen(widePath(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0)
        error = errno;
    return descriptor;
}

// Returns a mask of those that were closed, 1 for input, 2 for output and 4 for errors: input and
// errors closed give 5.
unsigned openClosedStandardDescriptors()
{
    unsigned closed = 0;
    FILE* const streams[] = {stdin, stdout, stderr};
    for (int descriptor = 0; descriptor < 3; ++descriptor)
    {
        // The C run-time gives a stream without a descriptor a negative number.
        if (::_fileno(streams[descriptor]) >= 0)
            continue;
        closed |= 1u << descriptor;
        std::freopen("NUL", descriptor == 0 ? "rb" : "wb", streams[descriptor]);
    }
    return closed;
}

// In text mode the C run-time would turn CR LF into LF and take Ctrl+Z for the end of the input,
// which would damage binary data.
int standardInput()
{
    ::_setmode(0, _O_BINARY);
    return 0;
}

int standardOutput()
{
    ::_setmode(1, _O_BINARY);
    return 1;
}

// Reads once, so it may return less than asked for; 0 is the end and -1 a failure. The request is
// cut to 1 GiB because _read takes an unsigned count and returns an int.
std::int64_t readSome(int descriptor, void* data, std::size_t size, int& error)
{
    const unsigned count = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int got = ::_read(descriptor, data, count);
    if (got < 0)
        error = errno;
    return got;
}

bool writeAll(int descriptor, const void* data, std::size_t size, int& error)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // _write takes an unsigned count; a gigabyte at a time.
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int written = ::_write(descriptor, bytes, chunk);
        // A write of nothing would repeat for ever, so it counts as EIO.
        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool seekTo(int descriptor, std::int64_t position, int& error)
{
    if (::_lseeki64(descriptor, position, SEEK_SET) >= 0)
        return true;
    error = errno;
    return false;
}

bool flushDescriptorToDisk(int descriptor, int& error)
{
    // _commit is FlushFileBuffers.
    if (::_commit(descriptor) == 0)
        return true;
    error = errno;
    return false;
}

// Nothing to do on Windows: the move into place asks for MOVEFILE_WRITE_THROUGH and returns only
// once it is on the disk.
void flushFolderToDisk(const std::string&) {}

bool closeDescriptor(int descriptor, int& error)
{
    if (::_close(descriptor) == 0)
        return true;
    error = errno;
    return false;
}

// Needed once before temporary files are armed; without it, an interruption leaves them behind.
void endOnInterruption()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int createArmedTemporaryFile(const std::string& folder, const std::string& prefix, unsigned,
                             std::string& path, int& error)
{
    std::wstring temporary;
    // Held from before the file exists until its path is noted, so the console's handler cannot
    // run in between and miss the file.
    const std::lock_guard<std::mutex> lock(armedLock);
    const int descriptor = createUniqueFile(folder, prefix, FILE_ATTRIBUTE_NORMAL, temporary, error);
    if (descriptor >= 0)
    {
        // Replaces whatever was armed before, so an earlier file must have been moved or discarded
        // by now.
        armedPath = temporary;
        path = juce::String(temporary.c_str()).toStdString();
    }
    return descriptor;
}

void discardArmedTemporaryFile()
{
    const std::lock_guard<std::mutex> lock(armedLock);
    // The file may still be open, since it was created with deletion shared. With nothing armed
    // this does nothing.
    if (!armedPath.empty())
        DeleteFileW(armedPath.c_str());
    armedPath.clear();
}

bool moveArmedTemporaryFileInPlace(int descriptor, const std::string& target, int& error)
{
    // The file is closed before it moves.
    if (!closeDescriptor(descriptor, error))
        return false;
    const std::lock_guard<std::mutex> lock(armedLock);
    // MOVEFILE_REPLACE_EXISTING lets the target exist. A move to another volume fails with EXDEV,
    // as copying is not asked for.
    if (!MoveFileExW(armedPath.c_str(), widePath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        // The path stays armed after a failure, so discardArmedTemporaryFile can still remove the
        // file.
        error = errnoFromWindowsError(GetLastError());
        return false;
    }
    armedPath.clear();
    return true;
}

// Like the armed one, but nothing notes the path, so the caller has to remove the file, also after
// an interruption.
int createTemporaryFile(const std::string& folder, const std::string& prefix, unsigned,
                        std::string& path, int& error)
{
    std::wstring temporary;
    const int descriptor = createUniqueFile(folder, prefix, FILE_ATTRIBUTE_NORMAL, temporary, error);
    if (descriptor >= 0)
        path = juce::String(temporary.c_str()).toStdString();
    return descriptor;
}

int openRegularFileForReading(const std::string& path, int& error)
{
    const int descriptor = openForReading(path, error);
    if (descriptor < 0)
        return -1;
    // Device names (NUL, CON, COM1) open as character devices.
    const FileType type = typeOfDescriptor(descriptor);
    // Both views must agree: the run-time has to call it a regular file and Windows has to place
    // it on a disk.
    if (type != FileType::regular || GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor))) != FILE_TYPE_DISK)
    {
        ::_close(descriptor);
        error = type == FileType::folder ? EISDIR : ENODEV;
        return -1;
    }
    return descriptor;
}

// Returns a descriptor that holds the lock until unlockFile is called, or -1.
int lockFileExclusively(const std::string& path, int timeoutMs, int& error)
{
    // The file is created when it does not exist. Others may open it freely; it is the lock taken
    // below that keeps them out.
    const HANDLE handle = CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        error = errnoFromWindowsError(GetLastError());
        return -1;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK)
    {
        CloseHandle(handle);
        error = ENODEV;
        return -1;
    }
    // A timeout of 0 still makes one attempt, because the deadline is checked after trying.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        OVERLAPPED whole = {};
        // The zeroed OVERLAPPED starts the range at byte 0, and the two MAXDWORD values make it as
        // long as it can be, so an empty file can be locked too.
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
            break;
        if (GetLastError() != ERROR_LOCK_VIOLATION || juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            CloseHandle(handle);
            error = EWOULDBLOCK;
            return -1;
        }
        juce::Thread::sleep(2);
    }
    // The descriptor takes over the handle and the lock with it.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0)
    {
        CloseHandle(handle);
        error = EMFILE;
    }
    return descriptor;
}

void unlockFile(int descriptor)
{
    // Lets callers pass on the -1 of a failed lock.
    if (descriptor < 0)
        return;
    // Closing the handle releases its lock.
    ::_close(descriptor);
}

int anonymousTemporaryFile(std::string& folder, int& error)
{
    wchar_t folderName[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folderName);
    // A length above MAX_PATH means the name did not fit, and 0 that the call failed; both fall
    // back to the current folder. The caller gets the folder used.
    folder = (length > 0 && length <= MAX_PATH ? juce::String(folderName)
                                               : juce::File::getCurrentWorkingDirectory().getFullPathName())
                 .toStdString();
    // Deleted by the system when its last handle closes, however the program ends.
    std::wstring path;
    return createUniqueFile(folder, "talvane-", FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path,
                            error);
}

#else // POSIX

namespace
{
// The temporary file that the signal handler removes, while armed. Both are
// changed only with the handled signals blocked, so the handler never sees a
// half-written path.
char armedPath[4096];
// The handler reads this in the middle of other code, which volatile sig_atomic_t allows. It is
// set after the path has been copied.
volatile std::sig_atomic_t armed = 0;

// A signal handler may call only a few functions; unlink and _exit are among them, while exit and
// anything that allocates are not. The exit code follows the shell's custom: SIGHUP gives 129,
// SIGINT 130 and SIGTERM 143.
extern "C" void onTerminatingSignal(int signalNumber)
{
    if (armed != 0)
        ::unlink(armedPath);
    ::_exit(128 + signalNumber);
}

// The same list is used to install the handler and to hold the signals back, so both stay in step.
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
        // The former mask is kept and put back at the end, so a nested holder does not release the
        // signals early. A signal that came meanwhile is delivered then.
        sigprocmask(SIG_BLOCK, &set, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};

// open() that is not cut short by a signal.
int openRetrying(const char* path, int flags)
{
    int descriptor = -1;
    // O_CLOEXEC is set in the same call, so a child process started at that moment does not
    // inherit the descriptor.
    do
        descriptor = ::open(path, flags | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

FileType typeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileType::regular;
    if (S_ISDIR(mode))
        return FileType::folder;
    if (S_ISFIFO(mode))
        return FileType::fifo;
    if (S_ISCHR(mode))
        return FileType::characterDevice;
    if (S_ISBLK(mode))
        return FileType::blockDevice;
    if (S_ISSOCK(mode))
        return FileType::socket;
    return FileType::other;
}

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".", so the result can be opened or put
// before another name.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
} // namespace

PathStatus statusOf(const std::string& path, bool followLinks)
{
    struct stat status = {};
    // lstat describes the link itself, stat what it points to; a dangling link is therefore
    // missing only when links are followed.
    if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0)
        return {FileType::missing, 0, errno == ENOENT ? 0 : errno};
    // The mask 07777 keeps the set-user, set-group and sticky bits besides the nine permission
    // bits.
    return {typeOfMode(status.st_mode), static_cast<unsigned>(status.st_mode & 07777), 0};
}

FileType typeOfDescriptor(int descriptor)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return FileType::missing;
    return typeOfMode(status.st_mode);
}

// Links are followed, so two paths that lead to the same file give the same device and inode
// numbers.
FileIdentity identityOf(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {typeOfMode(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}

FileIdentity identityOfDescriptor(int descriptor)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return {};
    return {typeOfMode(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}

// Follows the last part of the path by hand, link by link, so that the real file can be replaced
// and the link kept. Returns an empty string on failure.
std::string followSymbolicLinks(const std::string& start, int& error)
{
    std::string path = start;
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) != 0)
        {
            // A name that does not exist yet is a valid end, also behind a dangling link: it is
            // where a new file would go.
            if (errno == ENOENT)
                return path;
            error = errno;
            return {};
        }
        if (!S_ISLNK(status.st_mode))
            return path;
        // One byte more than the link's reported length, so that a full buffer shows that the link
        // has grown meanwhile. A length of 10 gives 11 bytes, and reading 11 counts as too long.
        // Some links, such as those in /proc, report 0 and get 4097 bytes.
        std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size())
        {
            error = length < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        const std::string link(target.data(), static_cast<size_t>(length));
        // A relative link counts from the folder it lies in, not from the current one: /a/b
        // pointing to c/d gives /a/c/d.
        path = !link.empty() && link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    // After 40 links, which is also how a circle of links ends.
    error = ELOOP;
    return {};
}

bool canWriteInPlace(const std::string& path, int& error)
{
    // access asks for the real user, not the effective one.
    if (::access(path.c_str(), W_OK) == 0)
        return true;
    error = errno;
    return false;
}

unsigned newFilePermissions()
{
    // The mask can be read only by setting a new one, so it is replaced and put back at once. A
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

int openForReading(const std::string& path, int& error)
{
    const int descriptor = openRetrying(path.c_str(), O_RDONLY);
    if (descriptor < 0)
    {
        error = errno;
        return -1;
    }
    // Opening a folder for reading succeeds on POSIX and only the first read would fail, so it is
    // turned away here.
    if (typeOfDescriptor(descriptor) == FileType::folder)
    {
        ::close(descriptor);
        error = EISDIR;
        return -1;
    }
    return descriptor;
}

int openStreamForWriting(const std::string& path, int& error)
{
    // O_NOCTTY keeps a terminal opened this way from becoming the program's controlling terminal.
    // There is no O_CREAT or O_TRUNC, so the target must exist and is not emptied.
    const int descriptor = openRetrying(path.c_str(), O_WRONLY | O_NOCTTY);
    if (descriptor < 0)
        error = errno;
    return descriptor;
}

// Without this, the next file opened would get one of the numbers 0 to 2, and text meant for the
// terminal could end up in it. The mask returned has bit 0 for input, 1 for output and 2 for
// errors.
unsigned openClosedStandardDescriptors()
{
    unsigned closed = 0;
    for (int descriptor = 0; descriptor < 3; ++descriptor)
    {
        // F_GETFD works on any open descriptor, so only EBADF shows a closed one.
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed |= 1u << descriptor;
        // The lowest free number is this one, as every lower one is open.
        // Inherited by child processes, as a standard descriptor is.
        int opened = -1;
        // Opened without O_CLOEXEC, unlike the other descriptors here, because child processes
        // should inherit it.
        do
            opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        while (opened < 0 && errno == EINTR);
        // Covers the case that another number was given out after all: it is copied to the right
        // one and the spare closed.
        if (opened >= 0 && opened != descriptor)
        {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
    return closed;
}

int standardInput()
{
    return STDIN_FILENO;
}

int standardOutput()
{
    return STDOUT_FILENO;
}

// Reads once and may return less than asked for, as from a pipe; 0 is the end and -1 a failure. A
// signal before any data came only repeats the call.
std::int64_t readSome(int descriptor, void* data, std::size_t size, int& error)
{
    for (;;)
    {
        const ssize_t got = ::read(descriptor, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        return got;
    }
}

bool writeAll(int descriptor, const void* data, std::size_t size, int& error)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            return false;
        }
        // A pipe or a nearly full disk may take a part: 4 of 10 bytes leaves 6, going on from the
        // fifth.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Fails with ESPIPE on pipes and sockets, which have no position.
bool seekTo(int descriptor, std::int64_t position, int& error)
{
    if (::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) >= 0)
        return true;
    error = errno;
    return false;
}

bool flushDescriptorToDisk(int descriptor, int& error)
{
#if JUCE_MAC
    // fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC empties
    // it. Some file systems do not support it, and fsync is the best they offer.
    if (::fcntl(descriptor, F_FULLFSYNC) == 0)
        return true;
#endif
    int result = -1;
    // An interrupted fsync has not promised anything yet, so it is repeated.
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    error = errno;
    return false;
}

// A rename changes the folder, not the file, so it lasts through a power cut only once the folder
// is flushed as well. Failures are ignored: by then the file is in place.
void flushFolderToDisk(const std::string& folder)
{
#if JUCE_LINUX || JUCE_BSD
    const int descriptor = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return;
    int ignored = 0;
    flushDescriptorToDisk(descriptor, ignored);
    ::close(descriptor);
#else
    (void)folder;
#endif
}

bool closeDescriptor(int descriptor, int& error)
{
    // After EINTR the descriptor is closed all the same (Linux, BSD).
    if (::close(descriptor) == 0 || errno == EINTR)
        return true;
    error = errno;
    return false;
}

void endOnInterruption()
{
    struct sigaction action = {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    // While one of the signals is handled the others wait, so the handler is not interrupted by
    // itself.
    for (const int signalNumber : handledSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : handledSignals)
    {
        struct sigaction previous = {};
        // A signal the program was started with ignored stays ignored, as SIGHUP does under nohup.
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

int createArmedTemporaryFile(const std::string& folder, const std::string& prefix, unsigned permissions,
                             std::string& path, int& error)
{
    std::string temporary = folder + "/" + prefix + "XXXXXX";
    // The path and its closing zero must fit into armedPath, since the handler cannot allocate:
    // 4095 characters pass and 4096 do not.
    if (temporary.size() >= sizeof armedPath)
    {
        error = ENAMETOOLONG;
        return -1;
    }
    int descriptor = -1;
    {
        // Creating the file and arming it happen with the signals held, so none can arrive when
        // the file exists but the handler does not know of it.
        const SignalsHeld held;
        descriptor = ::mkstemp(temporary.data());
        if (descriptor >= 0)
        {
            // The path is copied only now, because mkstemp has put the real name in place of the
            // Xs.
            std::memcpy(armedPath, temporary.c_str(), temporary.size() + 1);
            armed = 1;
        }
        else
        {
            error = errno;
        }
    }
    // mkstemp creates the file with mode 0600 and without close-on-exec, so both are set below.
    // fchmod is not subject to the umask; newFilePermissions has already taken it into account.
    if (descriptor < 0)
        return -1;
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    ::fchmod(descriptor, static_cast<mode_t>(permissions));
    path = temporary;
    return descriptor;
}

// Removes the name only; the descriptor stays open and is the caller's to close.
void discardArmedTemporaryFile()
{
    const SignalsHeld held;
    if (armed != 0)
        ::unlink(armedPath);
    armed = 0;
}

bool moveArmedTemporaryFileInPlace(int descriptor, const std::string& target, int& error)
{
    int closeError = 0;
    closeDescriptor(descriptor, closeError);
    {
        // The rename and the disarming must not be parted by a signal, or the handler would unlink
        // a name that this program no longer owns.
        const SignalsHeld held;
        if (armed == 0 || ::rename(armedPath, target.c_str()) != 0)
        {
            // After a failed rename the file stays armed and can still be discarded. ENOENT is
            // given when nothing was armed.
            error = armed == 0 ? ENOENT : errno;
            return false;
        }
        armed = 0;
    }
    // Comes after the rename, which is the change that has to reach the disk.
    flushFolderToDisk(folderOf(target));
    return true;
}

int createTemporaryFile(const std::string& folder, const std::string& prefix, unsigned permissions,
                        std::string& path, int& error)
{
    std::string temporary = folder + "/" + prefix + "XXXXXX";
    // Sets close-on-exec in the same step as creating the file. The signal handler does not know
    // this path, so the caller must remove the file.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        error = errno;
        return -1;
    }
    ::fchmod(descriptor, static_cast<mode_t>(permissions));
    path = temporary;
    return descriptor;
}

int openRegularFileForReading(const std::string& path, int& error)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    const int descriptor = openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
    {
        error = errno;
        return -1;
    }
    // Asked of the open descriptor and not of the path, so the answer holds for the file that will
    // be read even if the path changes meanwhile.
    const FileType type = typeOfDescriptor(descriptor);
    if (type != FileType::regular)
    {
        ::close(descriptor);
        error = type == FileType::folder ? EISDIR : ENODEV;
        return -1;
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

// The lock is advisory: it keeps out only programs that ask for it too. Returns the descriptor
// that holds it, or -1.
int lockFileExclusively(const std::string& path, int timeoutMs, int& error)
{
    int descriptor = -1;
    // O_CREAT makes the lock file on first use. O_NONBLOCK keeps the open from waiting if the path
    // is a device or a FIFO.
    do
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
    {
        error = errno;
        return -1;
    }
    if (typeOfDescriptor(descriptor) != FileType::regular)
    {
        ::close(descriptor);
        error = ENODEV;
        return -1;
    }
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return descriptor;
        // Only a lock held by another and an interruption are worth another attempt.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;
        juce::Thread::sleep(2);
    }
    // An interruption at the deadline is reported as a timeout, the same as a lock still held.
    error = errno == EINTR ? EWOULDBLOCK : errno;
    ::close(descriptor);
    return -1;
}

// The lock belongs to the open file, which a forked child shares; unlocking by hand frees it even
// if such a copy is still open.
void unlockFile(int descriptor)
{
    if (descriptor < 0)
        return;
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}

int anonymousTemporaryFile(std::string& folder, int& error)
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    // TMPDIR is used only if it is an absolute path, so the folder does not depend on the current
    // one. The caller gets the folder used.
    folder = fromEnvironment != nullptr && fromEnvironment[0] == '/' ? fromEnvironment : "/tmp";
    std::string path = folder + "/talvane-XXXXXX";
    int descriptor = -1;
    {
        // The signals are held from creating the file to removing its name, so no interruption
        // leaves it behind. Without a name the file lives on until its last descriptor is closed,
        // however the program ends.
        const SignalsHeld held;
        descriptor = ::mkstemp(path.data());
        if (descriptor >= 0)
            ::unlink(path.c_str());
        else
            error = errno;
    }
    if (descriptor >= 0)
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return descriptor;
}

#endif

} // namespace talvane::platform
