// The file layer under the bank save and the tools' outputs: the one-step
// replace puts the whole new file in place or leaves both files as they were,
// and never renames a file it could not flush to the disk first.
#include "EngineFixture.h"
#include "platform/FileDescriptors.h"
#include "platform/Platform.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talvane::testing
{
namespace
{

using FileBytes = std::vector<uint8_t>;

// Bytes that differ from position to position, so a short or shifted copy shows.
FileBytes patternBytes(size_t size, uint8_t seed)
{
    FileBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131u + seed) ^ (i >> 9));
    return bytes;
}

void writeFileBytes(const juce::File& file, const FileBytes& bytes)
{
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
    stream.setPosition(0);
    stream.truncate();
    if (!bytes.empty()) // JUCE takes no null pointer, even for no bytes
    {
        ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
    }
    stream.flush();
    ASSERT_FALSE(stream.getStatus().failed());
}

FileBytes readFileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    const auto* begin = static_cast<const uint8_t*>(block.getData());
    return FileBytes(begin, begin + block.getSize());
}

// Every name in the folder (hidden ones included), sorted.
std::vector<std::string> namesIn(const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back(entry.getFile().getFileName().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// Windows has no FIFO in the file system; the cases with one are left out there.
#if !JUCE_WINDOWS
bool isFifo(const juce::File& file)
{
    struct stat status = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO(status.st_mode);
}

void makeFifo(const juce::File& file)
{
    ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0) << file.getFullPathName();
}
#endif

} // namespace

class AtomicReplace : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    juce::File folder() const { return temporary.folder; }
    juce::File source() const { return folder().getChildFile("talvane1_memories.bin.tmp"); }
    juce::File target() const { return folder().getChildFile("talvane1_memories.bin"); }
};

// The new file arrives whole, whatever stood at the target before, and nothing
// else is left in the folder.
TEST_F(AtomicReplace, PutsTheWholeSourceInTheTargetsPlace)
{
    struct Case
    {
        const char* name;
        size_t sourceSize;
        int targetSize; // -1: no target yet
    };
    const Case cases[] = {
        {"a bank over no file", 52288, -1},
        {"a bank over an older bank", 52288, 52288},
        {"a bank over a longer file", 52288, 200000},
        {"an empty file over a bank", 0, 52288},
        {"three megabytes over a short file", 3 << 20, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FileBytes next = patternBytes(c.sourceSize, 7);
        writeFileBytes(source(), next);
        target().deleteFile();
        if (c.targetSize >= 0)
            writeFileBytes(target(), patternBytes(static_cast<size_t>(c.targetSize), 99));

        EXPECT_TRUE(platform::replaceFileAtomically(source(), target()));
        EXPECT_EQ(readFileBytes(target()), next);
        EXPECT_EQ(target().getSize(), static_cast<int64_t>(c.sourceSize));
        EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"talvane1_memories.bin"})
            << "the source is gone and nothing else was left behind";
    }
}

// A replace that cannot be done changes nothing: the old target stays whole
// and the source stays where it was (its owner removes it or falls back).
TEST_F(AtomicReplace, AFailedReplaceLeavesBothFilesAsTheyWere)
{
    enum class Source
    {
        regular,
        missing,
        fifo,   // cannot be flushed to the disk, so it must not be renamed
        folder, // neither
    };
    enum class Target
    {
        regular,
        folderWithAFile, // a folder cannot be replaced by a file
        inMissingFolder,
    };
    struct Case
    {
        const char* name;
        Source source;
        Target target;
    };
    const Case cases[] = {
        {"the source is missing", Source::missing, Target::regular},
#if !JUCE_WINDOWS
        {"the source is a FIFO", Source::fifo, Target::regular},
#endif
        {"the source is a folder", Source::folder, Target::regular},
        {"the target is a folder", Source::regular, Target::folderWithAFile},
        {"the target's folder is missing", Source::regular, Target::inMissingFolder},
    };
    const FileBytes sourceBytes = patternBytes(52288, 3);
    const FileBytes targetBytes = patternBytes(52288, 200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder fresh;
        const juce::File from = fresh.folder.getChildFile("new.tmp");
        juce::File to = fresh.folder.getChildFile("bank.bin");
        switch (c.source)
        {
            case Source::regular:
                writeFileBytes(from, sourceBytes);
                break;
            case Source::missing:
                break;
            case Source::fifo:
#if !JUCE_WINDOWS
                makeFifo(from);
#endif
                break;
            case Source::folder:
                ASSERT_TRUE(from.createDirectory().wasOk());
                break;
        }
        switch (c.target)
        {
            case Target::regular:
                writeFileBytes(to, targetBytes);
                break;
            case Target::folderWithAFile:
                ASSERT_TRUE(to.createDirectory().wasOk());
                writeFileBytes(to.getChildFile("inside"), targetBytes);
                break;
            case Target::inMissingFolder:
                to = fresh.folder.getChildFile("gone").getChildFile("bank.bin");
                break;
        }
        const std::vector<std::string> before = namesIn(fresh.folder);

        EXPECT_FALSE(platform::replaceFileAtomically(from, to));

        EXPECT_EQ(namesIn(fresh.folder), before) << "nothing appeared, nothing went";
        switch (c.source)
        {
            case Source::regular:
                EXPECT_EQ(readFileBytes(from), sourceBytes);
                break;
            case Source::missing:
                EXPECT_FALSE(from.exists());
                break;
            case Source::fifo:
#if !JUCE_WINDOWS
                EXPECT_TRUE(isFifo(from));
#endif
                break;
            case Source::folder:
                EXPECT_TRUE(from.isDirectory());
                break;
        }
        switch (c.target)
        {
            case Target::regular:
                EXPECT_EQ(readFileBytes(to), targetBytes);
                break;
            case Target::folderWithAFile:
                EXPECT_TRUE(to.isDirectory());
                EXPECT_EQ(readFileBytes(to.getChildFile("inside")), targetBytes);
                break;
            case Target::inMissingFolder:
                EXPECT_FALSE(to.getParentDirectory().exists());
                break;
        }
    }
}

TEST_F(AtomicReplace, OnlyARegularFileIsFlushed)
{
    writeFileBytes(source(), patternBytes(1000, 1));
    EXPECT_TRUE(platform::flushFileToDisk(source()));
    EXPECT_EQ(readFileBytes(source()), patternBytes(1000, 1)) << "flushing changes nothing";

#if !JUCE_WINDOWS
    const juce::File fifo = folder().getChildFile("fifo");
    makeFifo(fifo);
    EXPECT_FALSE(platform::flushFileToDisk(fifo)) << "and returns at once, with no writer at the other end";
#endif
    EXPECT_FALSE(platform::flushFileToDisk(folder()));
    EXPECT_FALSE(platform::flushFileToDisk(folder().getChildFile("missing")));
    EXPECT_FALSE(platform::flushFileToDisk(juce::File()));
}

// The bank save goes through the real replace: a complete bank, and not one
// of its temporary files left beside it.
TEST_F(AtomicReplace, TheBankSaveLeavesACompleteBankAndNoTemporary)
{
    writeEmptyBank(folder());
    // Temporaries that a killed instrument left, and the fixed names of earlier versions.
    writeFileBytes(source(), patternBytes(70000, 5));
    for (const char* leftover : {"talvane1_memories.bin.tmp-a1B2c3", "talvane1_memories.bin.previous.tmp-Zz09aB",
                                 "talvane1_panel.bin.tmp-x1y2z3", "talvane1_factory_preset_import.tmp"})
        writeFileBytes(folder().getChildFile(leftover), patternBytes(100, 5));
    MainComponent instrument(MainComponent::Options{folder(), false});
    instrument.memorySlots[4].used = 1;
    instrument.memorySlots[4].rhythmTempo.value = 0.625f;

    instrument.saveBank();

    const juce::MemoryBlock expected = encodeBank(instrument.memorySlots);
    const auto* begin = static_cast<const uint8_t*>(expected.getData());
    EXPECT_EQ(readFileBytes(target()), FileBytes(begin, begin + expected.getSize()));
    // Beside the bank only the lock file that every bank write holds.
    EXPECT_EQ(namesIn(folder()),
              (std::vector<std::string>{"talvane1_memories.bin", "talvane1_memories.bin.lock"}));
}

// The copy behind the bank save's fallback and the export: the whole source
// over whatever the target held; a copy that cannot be made leaves the target.
TEST_F(AtomicReplace, CopyFileOverPutsAWholeCopyInPlace)
{
    struct Case
    {
        const char* name;
        bool sourceExists;
        int targetSize; // -1: no target yet
        bool copied;
    };
    const Case cases[] = {
        {"a bank over no file", true, -1, true},
        {"a bank over a longer file", true, 200000, true},
        {"a bank over a shorter file", true, 10, true},
        {"a missing source", false, 52288, false},
    };
    const FileBytes sourceBytes = patternBytes(52288, 11);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        source().deleteFile();
        target().deleteFile();
        if (c.sourceExists)
            writeFileBytes(source(), sourceBytes);
        const FileBytes targetBytes =
            patternBytes(c.targetSize < 0 ? 0 : static_cast<size_t>(c.targetSize), 42);
        if (c.targetSize >= 0)
            writeFileBytes(target(), targetBytes);

        EXPECT_EQ(platform::copyFileOver(source(), target()), c.copied);

        EXPECT_EQ(readFileBytes(target()), c.copied ? sourceBytes : targetBytes);
        if (c.sourceExists)
        {
            EXPECT_EQ(readFileBytes(source()), sourceBytes) << "the source stays";
        }
    }
}

TEST_F(AtomicReplace, PathKindTellsFilesFromFolders)
{
    writeFileBytes(source(), patternBytes(10, 1));
    writeFileBytes(folder().getChildFile("empty"), {});
    EXPECT_EQ(platform::pathKind(source()), platform::PathKind::file);
    EXPECT_EQ(platform::pathKind(folder().getChildFile("empty")), platform::PathKind::file);
    EXPECT_EQ(platform::pathKind(folder()), platform::PathKind::folder);
    EXPECT_EQ(platform::pathKind(folder().getChildFile("missing")), platform::PathKind::missing);
    EXPECT_EQ(platform::pathKind(folder().getChildFile("missing").getChildFile("deeper")),
              platform::PathKind::missing);
}

// The tools' outputs: a temporary file beside the target takes its place whole
// once flushed, or goes without a trace; a folder is not read as a file.
TEST_F(AtomicReplace, AnArmedTemporaryFileMovesInPlaceOrLeavesNoTrace)
{
    const std::string folderPath = folder().getFullPathName().toStdString();
    const std::string targetPath = target().getFullPathName().toStdString();
    const FileBytes next = patternBytes(100000, 3);
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "moved in place" : "discarded");
        writeFileBytes(target(), patternBytes(52288, 9));
        std::string temporaryPath;
        int error = 0;
        const int fd = platform::createArmedTemporaryFile(folderPath, ".talvane1_memories.bin.", 0644,
                                                          temporaryPath, error);
        ASSERT_GE(fd, 0) << error;
        EXPECT_EQ(juce::File(temporaryPath).getParentDirectory(), folder());
        ASSERT_TRUE(platform::writeAll(fd, next.data(), next.size(), error)) << error;
        ASSERT_TRUE(platform::seekTo(fd, 0, error)) << error;
        FileBytes readBack(next.size());
        EXPECT_EQ(platform::readSome(fd, readBack.data(), readBack.size(), error),
                  static_cast<std::int64_t>(next.size()));
        EXPECT_EQ(readBack, next);
        EXPECT_TRUE(platform::flushDescriptorToDisk(fd, error)) << error;
        if (keep)
        {
            EXPECT_TRUE(platform::moveArmedTemporaryFileInPlace(fd, targetPath, error)) << error;
            EXPECT_EQ(readFileBytes(target()), next);
        }
        else
        {
            platform::discardArmedTemporaryFile();
            EXPECT_TRUE(platform::closeDescriptor(fd, error)) << error;
            EXPECT_EQ(readFileBytes(target()), patternBytes(52288, 9)) << "the target is untouched";
        }
        EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"talvane1_memories.bin"});
    }

    int error = 0;
    EXPECT_LT(platform::openForReading(folderPath, error), 0);
    EXPECT_EQ(error, EISDIR);
    const platform::PathStatus missing = platform::statusOf(folderPath + "/missing", false);
    EXPECT_EQ(missing.type, platform::FileType::missing);
    EXPECT_EQ(missing.error, 0);
    EXPECT_EQ(platform::statusOf(folderPath, true).type, platform::FileType::folder);
    EXPECT_EQ(platform::statusOf(targetPath, false).type, platform::FileType::regular);
}

TEST(PlatformText, LowerCasingTakesTheKeysSixteenBitCharacter)
{
    const std::pair<char32_t, char32_t> cases[] = {
        {U'A', U'a'}, {U'Z', U'z'}, {U'q', U'q'}, {U'7', U'7'}, {U';', U';'}, {0x10000u + U'M', U'm'},
    };
    for (const auto& [character, lower] : cases)
        EXPECT_EQ(platform::toLowerWide(character), lower) << static_cast<uint32_t>(character);
}

} // namespace talvane::testing
