/*
 * Reads, writes, removes and sets aside small settings files, and turns errno values into short
 * phrases for the caller. A write resolves symbolic links, checks what is there, fills a temporary
 * file beside the real target, flushes and closes it, then hands both paths to a replace function.
 * Keeping a file aside and listing leftovers resolve links the same way, so they work in the
 * folder the write uses. Callers hold a SettingsLock around a read followed by a write, as neither
 * function takes it itself.
 */
#include "platform/SettingsFiles.h"
#include "platform/FileDescriptors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace talvane::platform
{

namespace
{
// "talvane1_memories.bin" writes through "talvane1_memories.bin.tmp-XXXXXX".
constexpr const char* temporaryInfix = ".tmp-";

std::string utf8(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// The explicit UTF-8 decoding matters for names with accents: JUCE's plain char constructor
// expects ASCII.
juce::File fromUtf8(const std::string& path)
{
    return juce::File(juce::String::fromUTF8(path.c_str()));
}
} // namespace

juce::String describeFileError(int error)
{
    switch (error)
    {
        case ENOSPC:
            return "disk full";
#ifdef EDQUOT
        case EDQUOT:
            return "disk quota exceeded";
#endif
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "read-only file system";
        case EISDIR:
            return "a folder is in the way";
        case ENODEV:
            return "not a regular file";
        case EWOULDBLOCK:
            return "another Talvane holds the bank";
        case ENOENT:
            return "its folder is missing";
        default:
        {
            // The first letter is lowered so that the text can stand inside a sentence:
            // "Input/output error" becomes "input/output error".
            const juce::String text(std::strerror(error));
            return text.substring(0, 1).toLowerCase() + text.substring(1);
        }
    }
}

SettingsFileRead readSettingsFile(const juce::File& file, size_t limit)
{
    SettingsFileRead result;
    // An empty path gives the default result: status missing, no bytes and no reason.
    if (file == juce::File())
        return result;
    int error = 0;
    const int descriptor = openRegularFileForReading(utf8(file), error);
    if (descriptor < 0)
    {
        // ENOTDIR counts as missing too: when a parent in the path is not a folder, no file can
        // exist there.
        result.status = error == ENOENT || error == ENOTDIR ? SettingsFileStatus::missing
                        : error == ENODEV || error == EISDIR ? SettingsFileStatus::notRegular
                                                             : SettingsFileStatus::unreadable;
        result.why = result.status == SettingsFileStatus::notRegular ? juce::String("not a regular file")
                                                                      : describeFileError(error);
        return result;
    }
    // One byte past the limit tells a longer file; the size the file reports
    // is never trusted.
    result.bytes.setSize(limit + 1, false);
    size_t got = 0;
    bool failed = false;
    // A single read may return fewer bytes than asked for, so reading goes on until the end of the
    // file or until the buffer is full.
    while (got < limit + 1)
    {
        const std::int64_t count =
            readSome(descriptor, static_cast<char*>(result.bytes.getData()) + got, limit + 1 - got, error);
        if (count < 0)
        {
            failed = true;
            break;
        }
        if (count == 0)
            break;
        got += static_cast<size_t>(count);
    }
    int closeError = 0;
    closeDescriptor(descriptor, closeError);
    if (failed)
    {
        // Bytes that arrived before the error are dropped, so a caller never takes part of a file
        // for its content.
        result.bytes.reset();
        result.status = SettingsFileStatus::unreadable;
        result.why = describeFileError(error);
        return result;
    }
    // With a limit of 256, a 300-byte file gives got = 257: longer is set and 256 bytes are kept.
    // A file of exactly 256 bytes is not longer.
    result.longer = got > limit;
    result.bytes.setSize(std::min(got, limit), false);
    result.status = SettingsFileStatus::ok;
    return result;
}

// The limit only supplies the number in the phrase, so it must be the one given to
// readSettingsFile.
juce::String whyNotRead(const SettingsFileRead& read, size_t limit)
{
    if (read.status == SettingsFileStatus::missing)
        return {};
    if (read.status != SettingsFileStatus::ok)
        return read.why;
    return read.longer ? "larger than " + juce::String(static_cast<juce::int64>(limit)) + " bytes" : juce::String();
}

juce::File settingsWriteTarget(const juce::File& file)
{
    int error = 0;
    const std::string followed = followSymbolicLinks(utf8(file), error);
    // A chain that cannot be followed falls back to the link itself here, whereas
    // writeSettingsFile refuses to write in that case.
    return followed.empty() ? file : fromUtf8(followed);
}

bool writeSettingsFile(const juce::File& file, const void* data, size_t size, juce::String& why,
                       const ReplaceFile& replace, IfReplaceFails ifReplaceFails)
{
    if (file == juce::File())
    {
        why = "no settings folder";
        return false;
    }
    int error = 0;
    const std::string followed = followSymbolicLinks(utf8(file), error);
    if (followed.empty())
    {
        why = describeFileError(error);
        return false;
    }
    const juce::File target = fromUtf8(followed);
    const PathStatus existing = statusOf(followed, false);
    if (existing.type != FileType::missing && existing.type != FileType::regular)
    {
        why = existing.type == FileType::folder ? "a folder is in the way" : "not a regular file";
        return false;
    }

    // What the user may not write is not replaced: a read-only file is the
    // user's way of keeping it as it is.
    if (existing.type == FileType::regular && !canWriteInPlace(followed, error))
    {
        why = error == EACCES || error == EPERM ? juce::String("the file is read-only") : describeFileError(error);
        return false;
    }
    std::string temporaryPath;
    // Only the nine read, write and execute bits carry over; set-user-ID and similar bits are
    // dropped.
    const unsigned permissions =
        existing.type == FileType::regular ? (existing.permissions & 0777u) : newFilePermissions();
    // The temporary file shares the target's folder because a rename cannot cross file systems.
    const int descriptor =
        createTemporaryFile(utf8(target.getParentDirectory()),
                            (target.getFileName() + temporaryInfix).toStdString(), permissions,
                            temporaryPath, error);
    if (descriptor < 0)
    {
        why = describeFileError(error);
        return false;
    }
    const juce::File temporary = fromUtf8(temporaryPath);
    bool written = writeAll(descriptor, data, size, error) && flushDescriptorToDisk(descriptor, error);
    int closeError = 0;
    // A close can report a write error that came late, so it counts as a failure. An earlier error
    // is kept, being the first cause.
    if (!closeDescriptor(descriptor, closeError) && written)
    {
        written = false;
        error = closeError;
    }
    if (!written)
    {
        temporary.deleteFile();
        why = describeFileError(error);
        return false;
    }
    if (replace(temporary, target))
        return true;
    // The temporary file is the source of this copy, so it is deleted only afterwards. Unlike the
    // replace, the copy is not a single step.
    const bool copied = ifReplaceFails == IfReplaceFails::copyOver && copyFileOver(temporary, target);
    temporary.deleteFile();
    if (!copied)
        why = "the file could not be replaced";
    return copied;
}

bool removeSettingsFile(const juce::File& file)
{
    const std::string path = utf8(file);
    const PathStatus itself = statusOf(path, false);
    if (itself.type == FileType::missing)
        return true;
    int error = 0;
    // Deleting needs write permission on the folder, not on the file, so the file's own permission
    // is checked first.
    if (itself.type == FileType::regular)
        return canWriteInPlace(path, error) && file.deleteFile();
    if (file.isSymbolicLink() && statusOf(path, true).type == FileType::regular && canWriteInPlace(path, error))
    {
        juce::String ignored;
        // Writing zero bytes follows the link and puts an empty file in its target's place; the
        // link stays.
        return writeSettingsFile(file, "", 0, ignored);
    }
    return false;
}

bool keepAside(const juce::File& file, const juce::String& suffix, juce::File& keptAs, const ReplaceFile& replace)
{
    const juce::File target = settingsWriteTarget(file);
    // The folder comes from the link's target but the name from the path given: a link a.bin to
    // /x/b.bin with suffix ".bad" is kept as /x/a.bin.bad. The symbolic link test catches a
    // dangling link, for which exists() is false.
    juce::File keep = target.getSiblingFile(file.getFileName() + suffix);
    for (int number = 1; keep.exists() || keep.isSymbolicLink(); ++number)
        keep = target.getSiblingFile(file.getFileName() + suffix + "." + juce::String(number));
    // A file that cannot be opened to be flushed (its owner may not read it)
    // still moves by a rename alone.
    if (!(replace(target, keep) || renameWithoutReplacing(target, keep) || copyFileOver(target, keep)))
        return false;
    keptAs = keep;
    return true;
}

juce::Array<juce::File> leftoverTemporaryFiles(const juce::File& file)
{
    const juce::File target = settingsWriteTarget(file);
    juce::Array<juce::File> found;
    const juce::String start = target.getFileName() + temporaryInfix;
    // The six extra characters match the random ending of a temporary name, so
    // "bank.bin.tmp-a1B2c3" is found while "bank.bin.tmp-old" is not.
    for (const juce::File& candidate :
         target.getParentDirectory().findChildFiles(juce::File::findFiles, false, start + "*"))
        if (candidate.getFileName().length() == start.length() + 6 && !candidate.isSymbolicLink())
            found.add(candidate);
    return found;
}

SettingsLock::SettingsLock(const juce::File& lockFile, int timeoutMs)
{
    int error = 0;
    // On failure the descriptor stays negative, which makes isHeld() false; the caller must check
    // it, as nothing is thrown here.
    descriptor = lockFileExclusively(utf8(lockFile), timeoutMs, error);
    if (descriptor < 0)
        failure = describeFileError(error);
}

SettingsLock::~SettingsLock()
{
    unlockFile(descriptor);
}

} // namespace talvane::platform
