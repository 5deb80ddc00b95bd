// The settings files (the bank, the audio choice) under names taken by
// something else, a bank reached through a link, writes that fail half-way,
// and two instruments sharing one bank.
#include "BankTestSupport.h"
#include "SettingsFileKinds.h"
#include "app/AudioSetup.h"
#include "app/OscillatorModeSetting.h"
#include "memories/LivePanelFile.h"
#include "memories/MemoryFields.h"
#include "platform/SettingsFiles.h"

#if !JUCE_WINDOWS
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvane::testing
{
namespace
{

juce::Array<juce::File> temporaryFilesIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, "*.tmp-*");
}

TEST(SettingsFiles, OnlyRegularFilesAreReadAndNeverPastTheLimit)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs and links";
#else
    TemporaryFolder temporary;
    const juce::File small = temporary.folder.getChildFile("small");
    ASSERT_TRUE(small.replaceWithText("0123456789"));
    const platform::SettingsFileRead whole = platform::readSettingsFile(small, 10);
    EXPECT_EQ(whole.status, platform::SettingsFileStatus::ok);
    EXPECT_EQ(whole.bytes.toString(), "0123456789");
    EXPECT_FALSE(whole.longer);
    const platform::SettingsFileRead cut = platform::readSettingsFile(small, 4);
    EXPECT_EQ(cut.bytes.toString(), "0123");
    EXPECT_TRUE(cut.longer);
    EXPECT_EQ(platform::readSettingsFile(temporary.folder.getChildFile("none"), 10).status,
              platform::SettingsFileStatus::missing);

    for (const SettingsFileKindCase& c : settingsFileKinds())
    {
        const juce::File file = temporary.folder.getChildFile("kind " + juce::String(int(c.kind)));
        ASSERT_TRUE(makeSettingsFileKind(file, c.kind)) << c.name;
        const platform::SettingsFileRead read = platform::readSettingsFile(file, 4096);
        if (c.kind == SettingsFileKind::huge)
        {
            EXPECT_EQ(read.status, platform::SettingsFileStatus::ok);
            EXPECT_EQ(read.bytes.getSize(), 4096u);
            EXPECT_TRUE(read.longer);
        }
        else
        {
            EXPECT_NE(read.status, platform::SettingsFileStatus::ok) << c.name;
            EXPECT_TRUE(read.bytes.isEmpty()) << c.name;
            EXPECT_TRUE(read.why.isNotEmpty()) << c.name;
        }
        juce::String why;
        EXPECT_EQ(platform::writeSettingsFile(file, "new", 3, why), c.kind == SettingsFileKind::huge) << c.name;
        if (!c.regular)
        {
            EXPECT_TRUE(settingsFileKindIsIntact(file, c.kind)) << c.name;
        }
    }
    EXPECT_TRUE(temporaryFilesIn(temporary.folder).isEmpty());
#endif
}

TEST(SettingsFiles, TheBankUnderAnyOtherKindOfFileStartsTheInstrumentAndIsNeverReplaced)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs and links";
#else
    const ResourceBytes factory = namedResource("preset_bin");
    ASSERT_TRUE(factory.exists());
    for (const SettingsFileKindCase& c : settingsFileKinds())
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder temporary;
        const juce::File bank = temporary.folder.getChildFile("talvane1_memories.bin");
        ASSERT_TRUE(makeSettingsFileKind(bank, c.kind));
        {
            MainComponent started(MainComponent::Options{temporary.folder, false});
            if (c.kind == SettingsFileKind::fifo || c.kind == SettingsFileKind::deviceLink ||
                c.kind == SettingsFileKind::folder)
            {
                // As with no bank: the factory memories play (from memory), M1 recalled.
                EXPECT_EQ(std::memcmp(started.memorySlots.data(), static_cast<const uint8_t*>(factory.data) + 8, 52280), 0);
                EXPECT_TRUE(started.bankProblem.startsWith("bank not saved: ")) << started.bankProblem;
            }
            else
            {
                // An unreadable bank: empty memories, and a word about it.
                for (const MemorySlot& slot : started.memorySlots)
                    EXPECT_EQ(slot.used, 0);
                EXPECT_TRUE(started.bankProblem.startsWith("bank not read: ")) << started.bankProblem;
            }
            started.storeMemory(3);
            EXPECT_NE(started.memorySlots[3].used, 0);
        }
        if (c.regular)
        {
            // A bad bank in a regular file is kept aside whole, then replaced.
            EXPECT_TRUE(settingsFileKindIsIntact(temporary.folder.getChildFile("talvane1_memories.bin.unreadable"),
                                                 c.kind));
            EXPECT_EQ(bank.getSize(), bankFileSize);
        }
        else
        {
            EXPECT_TRUE(settingsFileKindIsIntact(bank, c.kind));
        }
        EXPECT_TRUE(temporaryFilesIn(temporary.folder).isEmpty());
    }
#endif
}

TEST(SettingsFiles, TheAudioChoiceUnderAnyOtherKindOfFileIsIgnoredAndLeftAlone)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs and links";
#else
    const AudioSetupChoice choice{"ALSA", "hw:0", 48000.0, 256};
    for (const SettingsFileKindCase& c : settingsFileKinds())
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder temporary;
        const juce::File file = temporary.folder.getChildFile(audioSetupFileName);
        ASSERT_TRUE(makeSettingsFileKind(file, c.kind));
        EXPECT_TRUE(loadAudioSetupChoice(temporary.folder).isDefault());
        // --audio-default leaves it alone (an empty folder of that name too).
        EXPECT_EQ(saveAudioSetupChoice(temporary.folder, {}), c.regular);
        if (c.regular)
        {
            ASSERT_TRUE(makeSettingsFileKind(file, c.kind));
            EXPECT_TRUE(saveAudioSetupChoice(temporary.folder, choice));
            EXPECT_EQ(loadAudioSetupChoice(temporary.folder), choice);
        }
        else
        {
            EXPECT_TRUE(settingsFileKindIsIntact(file, c.kind));
            EXPECT_FALSE(saveAudioSetupChoice(temporary.folder, choice));
            EXPECT_TRUE(settingsFileKindIsIntact(file, c.kind));
        }
        EXPECT_TRUE(temporaryFilesIn(temporary.folder).isEmpty());
    }
#endif
}

// Mended: a bank that is a symbolic link keeps its link; the file it leads to
// is replaced in its own folder.
TEST(SettingsFiles, ALinkedBankIsWrittenThroughItsLink)
{
    TemporaryFolder temporary;
    const juce::File elsewhere = temporary.folder.getChildFile("synced");
    ASSERT_TRUE(elsewhere.createDirectory());
    const juce::File target = elsewhere.getChildFile("my bank.bin");
    writeBytes(target, version7Bytes(distinctBank()));
    const juce::File settings = temporary.folder.getChildFile("settings");
    ASSERT_TRUE(settings.createDirectory());
    const juce::File link = settings.getChildFile("talvane1_memories.bin");
    ASSERT_TRUE(target.createSymbolicLink(link, false));
    {
        MainComponent started(MainComponent::Options{settings, false});
        EXPECT_EQ(std::memcmp(started.memorySlots.data(), distinctBank().data(), 52280), 0);
        started.applyMemory(distinctRecord(9));
        started.storeMemory(0);
        started.clearMemories(); // keeps the link too
        started.storeMemory(1);
    }
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_EQ(link.getLinkedTarget(), target);
    MemoryBank read = emptyMemoryBank();
    ASSERT_EQ(readBankFile(target, read).status, BankStatus::ok);
    EXPECT_EQ(read[0].used, 0);
    EXPECT_NE(read[1].used, 0);
    // The bank each write replaced is kept beside the link (the last: the cleared one).
    MemoryBank previous = distinctBank();
    ASSERT_EQ(readBankFile(settings.getChildFile("talvane1_memories.bin.previous"), previous).status,
              BankStatus::ok);
    for (const MemorySlot& slot : previous)
        EXPECT_EQ(slot.used, 0);
    EXPECT_TRUE(temporaryFilesIn(settings).isEmpty());
    EXPECT_TRUE(temporaryFilesIn(elsewhere).isEmpty());
}

// Mended: a write that fails half-way (a full disk) leaves the old bank and
// no partial file, keeps the memories, and says so until a write succeeds.
TEST(SettingsFiles, AFailedSaveKeepsTheOldBankAndTheMemoriesAndSaysWhy)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "file size limit";
#else
    TemporaryFolder temporary;
    const Bytes mine = version7Bytes(distinctBank());
    writeBytes(temporary.folder.getChildFile("talvane1_memories.bin"), mine);
    MainComponent started(MainComponent::Options{temporary.folder, false});
    juce::StringArray told;
    started.onBankProblem = [&told](const juce::String& problem) { told.add(problem); };

    // Writes stop after 20000 bytes, as on a disk that fills up.
    struct rlimit before = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    started.applyMemory(distinctRecord(7));
    started.storeMemory(4);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readBytes(temporary.folder.getChildFile("talvane1_memories.bin")), mine);
    EXPECT_TRUE(temporaryFilesIn(temporary.folder).isEmpty());
    EXPECT_NE(started.memorySlots[4].used, 0) << "the stored memory is kept in memory";
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("bank not saved: ")) << told[0];
    EXPECT_EQ(started.bankProblem, told[0]);

    // The next save writes what the failed one could not, and the word goes.
    started.storeMemory(5);
    MemoryBank read = emptyMemoryBank();
    ASSERT_EQ(readBankFile(temporary.folder.getChildFile("talvane1_memories.bin"), read).status, BankStatus::ok);
    EXPECT_TRUE(sameBytes(read[4], started.memorySlots[4]));
    EXPECT_NE(read[5].used, 0);
    EXPECT_TRUE(started.bankProblem.isEmpty());
#endif
}

// Mended: a first start where the settings folder cannot be made still plays
// the factory memories, and says the bank was not saved.
TEST(SettingsFiles, AFirstStartThatCannotWriteKeepsTheFactoryMemoriesInMemory)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "/proc";
#else
    const juce::File impossible("/proc/talvane-settings-cannot-be-made");
    MainComponent started(MainComponent::Options{impossible, false});
    const ResourceBytes factory = namedResource("preset_bin");
    EXPECT_EQ(std::memcmp(started.memorySlots.data(), static_cast<const uint8_t*>(factory.data) + 8, 52280), 0);
    EXPECT_EQ(started.oscillators[0].waveform, started.memorySlots[0].oscillators[0].waveform);
    EXPECT_TRUE(started.bankProblem.startsWith("bank not saved: ")) << started.bankProblem;
    EXPECT_FALSE(impossible.exists());
#endif
}

// Two instruments on one bank: each store goes into the bank as it is, so
// neither loses the other's, and a quit writes only what that instrument
// changed.
TEST(SettingsFiles, TwoInstrumentsOnOneBankKeepEachOthersStores)
{
    TemporaryFolder temporary;
    writeEmptyBank(temporary.folder);
    const juce::File bank = temporary.folder.getChildFile("talvane1_memories.bin");
    auto first = std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false});
    auto second = std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false});

    first->applyMemory(distinctRecord(1));
    first->storeMemory(0);
    second->applyMemory(distinctRecord(2));
    second->storeMemory(1);
    // The second store brought the first one's memory in.
    EXPECT_TRUE(sameBytes(second->memorySlots[0], first->memorySlots[0]));
    first->applyMemory(distinctRecord(3));
    first->storeMemory(2);

    const MemorySlot m1 = first->memorySlots[0], m2 = second->memorySlots[1], m3 = first->memorySlots[2];
    second.reset(); // its quit writes nothing: it changed nothing since its store
    first.reset();
    MemoryBank read = emptyMemoryBank();
    ASSERT_EQ(readBankFile(bank, read).status, BankStatus::ok);
    EXPECT_TRUE(sameBytes(read[0], m1));
    EXPECT_TRUE(sameBytes(read[1], m2));
    EXPECT_TRUE(sameBytes(read[2], m3));
    for (size_t i = 3; i < read.size(); ++i)
        EXPECT_EQ(read[i].used, 0);
}


// Mended: a bank under a name taken by something else made a first start, and
// the quit wrote the factory M1 over the panel the user had left.
TEST(SettingsFiles, ABankThatCannotBeReadKeepsThePanelTheUserLeft)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs and links";
#else
    struct Case
    {
        const char* name;
        std::function<bool(const juce::File&)> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const juce::File& f) { return makeSettingsFileKind(f, SettingsFileKind::fifo); }},
        {"a folder", [](const juce::File& f) { return makeSettingsFileKind(f, SettingsFileKind::folder); }},
        {"a link to /dev/zero", [](const juce::File& f) { return makeSettingsFileKind(f, SettingsFileKind::deviceLink); }},
        {"a link to nothing", [](const juce::File& f)
         { return ::symlink("/nonexistent-talvane-drive/bank.bin", f.getFullPathName().toRawUTF8()) == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder temporary;
        ASSERT_TRUE(c.make(temporary.folder.getChildFile("talvane1_memories.bin")));
        talvane::LivePanel left;
        left.record = distinctRecord(7);
        left.currentMemory = 4;
        const juce::MemoryBlock bytes = encodeLivePanel(left);
        const juce::File panelFile = temporary.folder.getChildFile("talvane1_panel.bin");
        ASSERT_TRUE(panelFile.replaceWithData(bytes.getData(), bytes.getSize()));
        {
            MainComponent started(MainComponent::Options{temporary.folder, false});
            MemorySlot live;
            started.captureMemory(live);
            EXPECT_TRUE(sameSound(live, left.record));
            EXPECT_EQ(started.currentMemory, 4);
            EXPECT_TRUE(started.bankProblem.startsWith("bank not")) << started.bankProblem;
        }
        juce::MemoryBlock saved;
        ASSERT_TRUE(panelFile.loadFileAsData(saved));
        const std::optional<talvane::LivePanel> after = decodeLivePanel(saved.getData(), saved.getSize());
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(sameSound(after->record, left.record));
        EXPECT_EQ(after->currentMemory, 4);
    }
#endif
}

// A file that cannot be opened to be flushed (its owner may not read it, as
// the superuser always may) still goes aside, by a rename alone.
TEST(SettingsFiles, AFileThatCannotBeOpenedIsKeptAsideByARenameAlone)
{
    TemporaryFolder temporary;
    const juce::File file = temporary.folder.getChildFile("talvane1_panel.bin");
    const Bytes content(300, 0x5a);
    writeBytes(file, content);
    writeBytes(temporary.folder.getChildFile("talvane1_panel.bin.unreadable"), Bytes{1});
    juce::File keptAs;
    ASSERT_TRUE(platform::keepAside(file, ".unreadable", keptAs, [](const juce::File&, const juce::File&) { return false; }));
    EXPECT_EQ(keptAs, temporary.folder.getChildFile("talvane1_panel.bin.unreadable.1"));
    EXPECT_EQ(readBytes(keptAs), content);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(readBytes(temporary.folder.getChildFile("talvane1_panel.bin.unreadable")), Bytes{1});
#if !JUCE_WINDOWS
    if (::geteuid() != 0)
    {
        // Mended: a panel file of mode 000 was never restored, never kept
        // aside and never written again, and nothing was said.
        writeEmptyBank(temporary.folder);
        writeBytes(file, content);
        ::chmod(file.getFullPathName().toRawUTF8(), 0);
        juce::StringArray said;
        {
            MainComponent started(MainComponent::Options{temporary.folder, false});
            EXPECT_TRUE(started.bankProblem.startsWith("panel not restored: permission denied")) << started.bankProblem;
            started.onBankProblem = [&](const juce::String& problem) { said.add(problem); };
        }
        EXPECT_EQ(said.size(), 1);
        EXPECT_EQ(static_cast<int64_t>(file.getSize()), livePanelFileSize);
    }
#endif
}

// One rule for every file the instrument keeps and every output of the tools:
// what the user may not write is neither replaced nor removed.
TEST(SettingsFiles, AReadOnlyFileIsNeverReplaced)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "POSIX permissions";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions mean nothing to the superuser";
    TemporaryFolder temporary;
    writeEmptyBank(temporary.folder);
    const juce::File bank = temporary.folder.getChildFile("talvane1_memories.bin");
    const Bytes before = readBytes(bank);
    ::chmod(bank.getFullPathName().toRawUTF8(), 0444);
    {
        MainComponent started(MainComponent::Options{temporary.folder, false});
        started.applyMemory(distinctRecord(2));
        started.storeMemory(1);
        EXPECT_TRUE(started.bankProblem.contains("the file is read-only")) << started.bankProblem;
        started.clearMemories();
        EXPECT_TRUE(started.bankProblem.startsWith("bank not cleared: the file is read-only")) << started.bankProblem;
    }
    EXPECT_EQ(readBytes(bank), before);
    const juce::File audio = temporary.folder.getChildFile(audioSetupFileName);
    writeBytes(audio, Bytes{'b', 'u', 'f', 'f', 'e', 'r', '=', '5', '1', '2', '\n'});
    ::chmod(audio.getFullPathName().toRawUTF8(), 0444);
    EXPECT_FALSE(saveAudioSetupChoice(temporary.folder, {}));
    EXPECT_FALSE(saveAudioSetupChoice(temporary.folder, {"ALSA", "hw:0", 48000.0, 256}));
    EXPECT_EQ(loadAudioSetupChoice(temporary.folder).bufferSize, 512);
#endif
}

// Mended: most settings files that were there and could not be taken were
// passed over without a word.
TEST(SettingsFiles, EveryRefusedSettingsFileIsNamedInOneLine)
{
    struct Case
    {
        const char* name;
        const char* audio;       // the audio choice file's content
        const char* oscillators; // the oscillators file's content
        const char* says;        // in both lines, or "" for no line
    };
    const std::vector<Case> cases = {
        {"well-formed", "type=ALSA\nbuffer=256\n", "band-limited\n", ""},
        {"unknown words", "loudness=11\n", "very clean\n", "not"},
        {"too large", nullptr, nullptr, "larger than"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder temporary;
        const std::string large(70000, 'x');
        const juce::File audio = temporary.folder.getChildFile(audioSetupFileName);
        const juce::File oscillators = temporary.folder.getChildFile(oscillatorModeFileName);
        ASSERT_TRUE(audio.replaceWithText(c.audio != nullptr ? c.audio : large.c_str()));
        ASSERT_TRUE(oscillators.replaceWithText(c.oscillators != nullptr ? c.oscillators : large.c_str()));
        juce::String audioProblem, oscillatorsProblem;
        loadAudioSetupChoice(temporary.folder, &audioProblem);
        loadOscillatorMode(temporary.folder, &oscillatorsProblem);
        for (const juce::String& problem : {audioProblem, oscillatorsProblem})
        {
            EXPECT_EQ(problem.isEmpty(), juce::String(c.says).isEmpty()) << problem;
            EXPECT_TRUE(problem.contains(c.says)) << problem;
            EXPECT_EQ(problem.indexOfChar('\n'), -1) << problem;
        }
        EXPECT_TRUE(audioProblem.isEmpty() || audioProblem.startsWith(audio.getFullPathName())) << audioProblem;
    }
#if !JUCE_WINDOWS
    // Under a name taken by anything but a regular file.
    for (const SettingsFileKindCase& c : settingsFileKinds())
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder temporary;
        ASSERT_TRUE(makeSettingsFileKind(temporary.folder.getChildFile(oscillatorModeFileName), c.kind));
        juce::String problem;
        EXPECT_EQ(loadOscillatorMode(temporary.folder, &problem), OscillatorMode::naive);
        EXPECT_TRUE(problem.contains("not read (")) << problem;
    }
#endif
}

} // namespace
} // namespace talvane::testing
