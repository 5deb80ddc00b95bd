// The bank file: loading every version, saving, importing, exporting, the
// factory restore, and what survives every refusal and failure.
#include "BankTestSupport.h"
#include "platform/Platform.h"
#include "resources/ResourceCatalogue.h"

namespace talvane::testing
{

// Runs a real MainComponent on a temporary folder and compares its ten memories and the files it
// leaves, mostly byte for byte, with banks built by the test helpers. A typical test writes a bank
// file, calls start() so that the constructor loads it, then stores, saves, imports or exports and
// reads the files back. Resetting the instrument stands for quitting, and a second start() for the
// next run. Failures are provoked with damaged files or through the replaceBankFile hook. The last
// test needs no instrument and converts single records directly.
class BankFile : public ::testing::Test
{
protected:
    // Declared before the instrument, so it is destroyed after it: the instrument still has its
    // folder when it shuts down.
    TemporaryFolder temporary;
    // Null until start() is called; slotsEqual() and direct uses of the instrument need a started
    // one.
    std::unique_ptr<MainComponent> instrument;

    juce::File folder() const { return temporary.folder; }
    juce::File bank() const { return folder().getChildFile("talvane1_memories.bin"); }
    juce::File importCopy() const { return folder().getChildFile("talvane1_memories.bin.import.tmp"); }
    // Files the user would pick live in a subfolder, so the non-recursive searches of the bank
    // folder do not find them.
    juce::File outside(const char* name) const
    {
        return folder().getChildFile("elsewhere").getChildFile(name);
    }

    // The new instrument is constructed before the assignment destroys the old one. Tests that
    // mean quit and then start must therefore call instrument.reset() first, or two instruments
    // briefly share the folder.
    void start() { instrument = std::make_unique<MainComponent>(MainComponent::Options{folder(), false}); }

    void SetUp() override { folder().getChildFile("elsewhere").createDirectory(); }

    // A raw comparison of all 52280 bytes, so padding inside the records counts as well as the
    // fields.
    bool slotsEqual(const MemoryBank& expected) const
    {
        return std::memcmp(expected.data(), instrument->memorySlots.data(), sizeof expected) == 0;
    }

    static bool hasFactoryBank()
    {
        return firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"}).exists();
    }
};

TEST_F(BankFile, Version7LoadsExactlyAndLongerFilesToo)
{
    const MemoryBank saved = distinctBank();
    // With 100 extra bytes the file is 52388 long; the loader must take the first 52288 and ignore
    // the 0xab tail.
    for (const size_t extra : {size_t{0}, size_t{100}})
    {
        Bytes bytes = version7Bytes(saved);
        bytes.resize(bytes.size() + extra, 0xab);
        writeBytes(bank(), bytes);
        start();
        EXPECT_TRUE(slotsEqual(saved)) << extra << " bytes after the payload";
        EXPECT_EQ(instrument->keysHeld[0], 0);
        // Loading recalls nothing: the live panel keeps its defaults.
        EXPECT_EQ(instrument->rhythmStyle, 0);
        // Quits before the next round writes its file, so the shutdown cannot meet the new one.
        instrument.reset();
    }
}

// Version 2 to 6 records read back as today's record: the shared stretches
// unchanged, the key octaves at 0, the chorus from the file where the version
// has one, else its defaults, the reverb from its place in the old record.
TEST_F(BankFile, OlderVersionsAreConvertedRecordByRecord)
{
    const MemoryBank source = distinctBank();
    const MemorySlot empty = emptyMemorySlot();
    for (const OldLayout& layout : oldLayouts)
    {
        writeBytes(bank(), oldBankBytes(layout, source));
        start();
        for (size_t i = 0; i < source.size(); ++i)
        {
            // The expectation starts as today's full record; the lines below then overwrite only
            // what the old version could not hold.
            MemorySlot expected = source[i];
            expected.keyOctaves = empty.keyOctaves;
            // A negative chorusAt marks a layout without a chorus block.
            if (layout.chorusAt < 0)
                expected.chorus = empty.chorus;
            // Versions 2 and 3 get the default routing, version 4 gets one derived from its noise
            // flags, and versions 5 and 6 keep the routing of the source record.
            if (layout.version <= 3)
                expected.noiseRouting = empty.noiseRouting;
            else if (layout.version == 4)
            {
                // No flag set in the old noise block: NORMAL.
                expected.noiseRouting = NoiseRoutingBlock{};
                expected.noiseRouting.noiseRouteNormal = 1;
            }
            EXPECT_TRUE(sameBytes(instrument->memorySlots[i], expected))
                << "version " << layout.version << " M" << i + 1;
        }
        // The file stays in its old version until the next store, also over a quit.
        instrument.reset();
        EXPECT_EQ(readBytes(bank()), oldBankBytes(layout, source)) << layout.version;
        start();
        // Storing into the last memory makes the instrument save, which rewrites the whole file as
        // version 7 and leaves the first nine memories as converted.
        instrument->storeMemory(9);
        const Bytes stored = readBytes(bank());
        // 52288 is the 8-byte header plus ten records of 5228 bytes.
        ASSERT_EQ(stored.size(), 52288u) << layout.version;
        // Compares the nine memories the store did not touch: 9 * 5228 = 47052 bytes after the
        // header.
        EXPECT_EQ(std::memcmp(stored.data() + 8, instrument->memorySlots.data(), 9 * 5228), 0);
        instrument.reset();
    }
}

TEST_F(BankFile, Version4NoiseFlagsBecomeTheNoiseRouting)
{
    struct Case
    {
        uint8_t flags[4]; // old bytes 4446..4449: left A, right A, left B, right B
        uint8_t left, right, normal;
    };
    // A side is routed when either its A or its B flag is nonzero, and normal is 1 only when all
    // four are zero. So {0, 0, 7, 0} sets left through B, and the 7 comes out as a plain 1.
    const Case cases[] = {
        {{0, 0, 1, 1}, 1, 1, 0}, {{0, 0, 0, 0}, 0, 0, 1}, {{1, 0, 0, 0}, 1, 0, 0},
        {{0, 1, 0, 0}, 0, 1, 0}, {{0, 0, 7, 0}, 1, 0, 0}, {{0, 0, 0, 1}, 0, 1, 0},
    };
    const OldLayout& version4 = oldLayouts[2];
    // The table is indexed by position, so this stops the test if the layouts are ever reordered.
    ASSERT_EQ(version4.version, 4);
    for (const Case& c : cases)
    {
        writeBytes(bank(), oldBankBytes(version4, distinctBank(), c.flags));
        start();
        const NoiseRoutingBlock& routing = instrument->memorySlots[0].noiseRouting;
        EXPECT_EQ(routing.noiseToLeftVco4, c.left);
        EXPECT_EQ(routing.noiseToRightVco4, c.right);
        EXPECT_EQ(routing.noiseRouteNormal, c.normal);
        // The popup state is not taken from the flags: it comes out closed and with no width.
        EXPECT_EQ(routing.popupOpen, 0);
        EXPECT_EQ(routing.popupFrame.w, 0);
        instrument.reset();
    }
}

// Files that are refused: a load leaves the memories as they are, an import
// changes neither the memories nor the bank file and leaves no copy behind.
struct RefusedFile
{
    const char* what;
    Bytes bytes;
};

std::vector<RefusedFile> refusedFiles()
{
    const MemoryBank bank = distinctBank();
    Bytes short7 = version7Bytes(bank);
    short7.pop_back();
    Bytes swapped = version7Bytes(bank);
    // The two swaps reverse the first four bytes and leave the rest intact, so only the magic can
    // cause the refusal.
    std::swap(swapped[0], swapped[3]);
    std::swap(swapped[1], swapped[2]);
    Bytes version8 = version7Bytes(bank);
    // The version is a 32-bit number at offset 4. Changing its low byte turns 7 into 8 while size
    // and payload stay those of a good file.
    version8[4] = 8;
    Bytes version1 = version7Bytes(bank);
    version1[4] = 1;
    Bytes short3 = oldBankBytes(oldLayouts[3], bank);
    // The full payload would be 46000 bytes, so the size has to be checked against the version's
    // own record size, not only against today's.
    short3.resize(8 + 45960);
    Bytes short6 = oldBankBytes(oldLayouts[0], bank);
    short6.resize(8 + 48319);
    Bytes header = version7Bytes(bank);
    header.resize(8);
    return {{"one byte short of version 7", short7},
            {"magic in the other byte order", swapped},
            {"version 8", version8},
            {"version 1", version1},
            {"version 3 without its last 40 bytes", short3},
            {"version 6 one byte short", short6},
            {"only a header", header},
            {"three bytes", Bytes{0x45, 0x4d, 0x31}},
            {"empty", Bytes{}}};
}

TEST_F(BankFile, RefusedFilesChangeNothing)
{
    const MemoryBank mine = distinctBank();
    MemoryBank other = distinctBank();
    // Same records, but M1 and M10 exchanged: if the load wrongly took anything from the earlier
    // bank, the comparison with this one would fail.
    std::swap(other[0], other[9]);
    for (const RefusedFile& refused : refusedFiles())
    {
        // Load.
        writeBytes(bank(), version7Bytes(mine));
        start();
        // Changes the memories only, not the file, so that memories and file differ before the
        // refused load.
        instrument->memorySlots = other;
        writeBytes(bank(), refused.bytes);
        instrument->loadBank();
        EXPECT_TRUE(slotsEqual(other)) << "load of " << refused.what;

        // Import.
        writeBytes(bank(), version7Bytes(mine));
        // Reads the good bank again so that memories and file agree before the import is tried.
        instrument->loadBank();
        const juce::File chosen = outside("chosen.bin");
        writeBytes(chosen, refused.bytes);
        EXPECT_FALSE(instrument->importBank(chosen)) << refused.what;
        EXPECT_TRUE(slotsEqual(mine)) << "import of " << refused.what;
        EXPECT_EQ(readBytes(bank()), version7Bytes(mine)) << "import of " << refused.what;
        EXPECT_FALSE(importCopy().exists()) << refused.what;
        // The chosen file belongs to the user and must survive a refused import unchanged.
        EXPECT_EQ(readBytes(chosen), refused.bytes);
        instrument.reset();
    }
}

TEST_F(BankFile, ImportTakesAnyReadableVersionAndRecallsNothing)
{
    start();
    const MemoryBank source = distinctBank();
    // Any nonzero count will do; the import has to clear it to 0, as checked below.
    instrument->slotBlink[3] = 50;
    // The panel is captured into a record before and after the import, so one byte comparison
    // covers everything a memory holds.
    const MemorySlot panelBefore = [this]
    {
        MemorySlot r;
        instrument->captureMemory(r);
        return r;
    }();

    const juce::File chosen = outside("version5.bin");
    writeBytes(chosen, oldBankBytes(oldLayouts[1], source));
    ASSERT_TRUE(instrument->importBank(chosen));

    // Only the memories are converted; the bank file stays version 5 until a save.
    EXPECT_EQ(readBytes(bank()), oldBankBytes(oldLayouts[1], source)); // taken as it is
    EXPECT_TRUE(chosen.existsAsFile());
    EXPECT_FALSE(importCopy().exists());
    EXPECT_EQ(instrument->slotBlink[3], 0);
    // Shows that the memories did change, without which the unchanged panel below would mean
    // little.
    EXPECT_EQ(instrument->memorySlots[0].rhythmStyle, source[0].rhythmStyle);
    MemorySlot panelAfter;
    instrument->captureMemory(panelAfter);
    EXPECT_TRUE(sameBytes(panelBefore, panelAfter));
}

TEST_F(BankFile, Version5ImportGivesChorusDefaultsOverADifferentLoadedChorus)
{
    start();
    const MemoryBank source = distinctBank(); // every memory's chorus is on with its own settings
    // Puts a chorus that is on into each memory first. A conversion that wrote over the loaded
    // records, instead of starting from an empty one, would let these settings through.
    instrument->memorySlots = source;
    const juce::File chosen = outside("version5.bin");
    writeBytes(chosen, oldBankBytes(oldLayouts[1], source));
    ASSERT_TRUE(instrument->importBank(chosen));
    for (const MemorySlot& slot : instrument->memorySlots)
    {
        EXPECT_EQ(slot.chorus.chorusOn, 0);
        EXPECT_FLOAT_EQ(slot.chorus.chorusRate.value, 0.28f);
        EXPECT_FLOAT_EQ(slot.chorus.chorusDepth.value, 0.45f);
        EXPECT_FLOAT_EQ(slot.chorus.chorusDelay.value, 0.35f);
        EXPECT_FLOAT_EQ(slot.chorus.chorusFeedback.value, 0.18f);
        EXPECT_FLOAT_EQ(slot.chorus.chorusMix.value, 0.32f);
    }
}

TEST_F(BankFile, SaveWritesVersion7AndLeavesNoTemporary)
{
    start();
    instrument->memorySlots = distinctBank();
    instrument->saveBank();
    // distinctBank() has to give the same bytes on each call, since the expected bank is built
    // anew here.
    EXPECT_EQ(readBytes(bank()), version7Bytes(distinctBank()));
    // The trailing star also catches temporaries with something after .tmp in their name.
    EXPECT_TRUE(folder().findChildFiles(juce::File::findFiles, false, "*.tmp*").isEmpty());

    // A bank file deleted while the program runs is written again whole.
    bank().deleteFile();
    instrument->storeMemory(2);
    const Bytes again = readBytes(bank());
    ASSERT_EQ(again.size(), 52288u);
    EXPECT_EQ(std::memcmp(again.data() + 8, instrument->memorySlots.data(), 52280), 0);
}

// Mended: the bank file is replaced in one step, so at no moment is it missing.
TEST_F(BankFile, SaveReplacesTheBankWithoutEverDeletingIt)
{
    writeBytes(bank(), version7Bytes(distinctBank()));
    start();
    // Makes the new bank differ from the one on disk, so the hook can tell which of the two it
    // sees.
    instrument->memorySlots = emptyMemoryBank();
    int replaces = 0;
    // The hook runs at the moment of replacement: the old bank must still be whole under its name
    // and the new one already complete in the source file. It then does the real replacement, so
    // the save can finish.
    instrument->replaceBankFile = [&](const juce::File& source, const juce::File& target)
    {
        ++replaces;
        EXPECT_EQ(target, bank());
        EXPECT_EQ(readBytes(bank()), version7Bytes(distinctBank())) << "the old bank is still in place";
        EXPECT_EQ(readBytes(source), version7Bytes(emptyMemoryBank()));
        return platform::replaceFileAtomically(source, target);
    };
    instrument->saveBank();
    // The lambda refers to the local counter, while the instrument belongs to the fixture and
    // outlives this function. Putting the real function back keeps a later save from calling it
    // with a dangling reference.
    instrument->replaceBankFile = platform::replaceFileAtomically;
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(readBytes(bank()), version7Bytes(emptyMemoryBank()));
}

TEST_F(BankFile, AFailedReplaceFallsBackToACopyAndLeavesNoTemporary)
{
    writeBytes(bank(), version7Bytes(distinctBank()));
    start();
    instrument->memorySlots = emptyMemoryBank();
    // Stands for a system that refuses the replacement; saveBank must still get the new bank into
    // the file.
    instrument->replaceBankFile = [](const juce::File&, const juce::File&) { return false; };
    instrument->saveBank();
    EXPECT_EQ(readBytes(bank()), version7Bytes(emptyMemoryBank()));
    EXPECT_TRUE(folder().findChildFiles(juce::File::findFiles, false, "*.tmp*").isEmpty());
}

// Mended: a failed move of the import copy leaves the old bank file in place.
TEST_F(BankFile, AFailedImportReplaceLeavesTheOldBankAndTheMemories)
{
    const MemoryBank mine = distinctBank();
    writeBytes(bank(), version7Bytes(mine));
    start();
    // Unlike a save, an import does not fall back to a copy when the replacement fails: it returns
    // false and everything stays as it was.
    instrument->replaceBankFile = [](const juce::File&, const juce::File&) { return false; };
    const juce::File chosen = outside("other.bin");
    writeBytes(chosen, version7Bytes(emptyMemoryBank()));
    EXPECT_FALSE(instrument->importBank(chosen));
    EXPECT_EQ(readBytes(bank()), version7Bytes(mine));
    EXPECT_TRUE(slotsEqual(mine));
    EXPECT_FALSE(importCopy().exists());
}

// Mended: an unreadable bank file starts the program with empty memories (no
// factory bank), and is kept aside before the next save writes the new bank.
TEST_F(BankFile, AnUnreadableBankIsKeptAsideBeforeItIsReplaced)
{
    for (const RefusedFile& refused : refusedFiles())
    {
        // A new folder for each file keeps the first .unreadable name free in every round.
        TemporaryFolder fresh;
        const juce::File bankFile = fresh.folder.getChildFile("talvane1_memories.bin");
        const juce::File keptAside = fresh.folder.getChildFile("talvane1_memories.bin.unreadable");
        writeBytes(bankFile, refused.bytes);
        {
            // Lives in its own block so that the quit has also run before the check that no second
            // copy was kept.
            MainComponent started(MainComponent::Options{fresh.folder, false});
            for (const MemorySlot& slot : started.memorySlots)
                EXPECT_EQ(slot.used, 0) << refused.what;
            // Starting alone neither moves nor rewrites the file; that waits for the first save.
            EXPECT_EQ(readBytes(bankFile), refused.bytes) << refused.what;
            started.storeMemory(1);
            EXPECT_TRUE(keptAside.existsAsFile()) << refused.what;
            EXPECT_EQ(readBytes(keptAside), refused.bytes) << refused.what;
            const Bytes saved = readBytes(bankFile);
            ASSERT_EQ(saved.size(), 52288u) << refused.what;
            // Offset 5236 is the first byte of the second record, the memory just stored.
            EXPECT_EQ(saved[8 + 5228], 1) << refused.what;
        }
        // Kept once: later saves only replace the bank.
        EXPECT_FALSE(fresh.folder.getChildFile("talvane1_memories.bin.unreadable.1").exists())
            << refused.what;
    }
}

TEST_F(BankFile, AnotherUnreadableBankGetsANumberedName)
{
    const juce::File first = folder().getChildFile("talvane1_memories.bin.unreadable");
    // Takes the plain .unreadable name in advance; this earlier copy must not be overwritten.
    writeBytes(first, Bytes{1, 2, 3});
    writeBytes(bank(), Bytes{9, 9, 9, 9, 9, 9, 9, 9, 9});
    start();
    instrument.reset(); // nothing was stored: the quit leaves the bank file as it is
    // With round brackets this is nine bytes of value 9; braces would make it two bytes.
    EXPECT_EQ(readBytes(bank()), Bytes(9, 9));
    start();
    instrument->storeMemory(0);
    EXPECT_EQ(readBytes(first), (Bytes{1, 2, 3}));
    EXPECT_EQ(readBytes(folder().getChildFile("talvane1_memories.bin.unreadable.1")), Bytes(9, 9));
    EXPECT_EQ(readBytes(bank()).size(), 52288u);
}

TEST_F(BankFile, ImportOverAnUnreadableBankKeepsItAsideToo)
{
    writeBytes(bank(), Bytes(20, 7));
    start();
    const juce::File chosen = outside("good.bin");
    writeBytes(chosen, version7Bytes(distinctBank()));
    ASSERT_TRUE(instrument->importBank(chosen));
    EXPECT_EQ(readBytes(folder().getChildFile("talvane1_memories.bin.unreadable")), Bytes(20, 7));
    EXPECT_TRUE(slotsEqual(distinctBank()));
}

TEST_F(BankFile, ExportForcesTheBinExtension)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // Only the part after the last dot is replaced, so my.bank.txt becomes my.bank.bin. An
    // extension that is already bin in any case is kept as typed, as MYBANK.BIN shows.
    for (const Case c : {Case{"mybank", "mybank.bin"}, Case{"mybank.dat", "mybank.bin"},
                         Case{"MYBANK.BIN", "MYBANK.BIN"}, Case{"my.bank.txt", "my.bank.bin"}})
    {
        TemporaryFolder fresh;
        MainComponent exporting(MainComponent::Options{fresh.folder, false});
        exporting.memorySlots = distinctBank();
        const juce::File chosen = fresh.folder.getChildFile("out").getChildFile(c.chosen);
        // The export gets a folder of its own, apart from the instrument's bank file, so the count
        // below sees only what the export wrote.
        chosen.getParentDirectory().createDirectory();
        exporting.exportBank(chosen);
        const juce::Array<juce::File> files =
            chosen.getParentDirectory().findChildFiles(juce::File::findFiles, false);
        // Exactly one file means that neither a temporary nor a file under the name as typed was
        // left; it also guards files[0].
        ASSERT_EQ(files.size(), 1) << c.chosen;
        EXPECT_EQ(files[0].getFileName(), juce::String(c.written));
        EXPECT_EQ(readBytes(files[0]), version7Bytes(distinctBank())) << c.chosen;
    }
}

TEST_F(BankFile, ExportingOntoTheBankFileOnlySavesIt)
{
    start();
    instrument->memorySlots = distinctBank();
    // Sets the ten low bits, as many as the bank has memories.
    instrument->unsavedMemories = 0x3ff;
    instrument->exportBank(bank());
    EXPECT_EQ(readBytes(bank()), version7Bytes(distinctBank()));
    // The bank file remains the only .bin file, so no second copy was made beside it.
    EXPECT_EQ(folder().findChildFiles(juce::File::findFiles, false, "*.bin").size(), 1);
}

TEST_F(BankFile, ExportOverAnExistingFileReplacesIt)
{
    start();
    instrument->memorySlots = distinctBank();
    const juce::File chosen = outside("old.bin");
    // Longer than a bank on purpose: overwriting without truncating would leave 47712 old bytes at
    // the end.
    writeBytes(chosen, Bytes(100000, 1));
    instrument->exportBank(chosen);
    EXPECT_EQ(readBytes(chosen), version7Bytes(distinctBank()));
}

TEST_F(BankFile, FirstStartInstallsTheFactoryBankAndRecallsM1)
{
    ASSERT_TRUE(hasFactoryBank());
    // The folder holds no bank file yet, which is what brings in the factory bank; an unreadable
    // file would not.
    start();
    const Bytes written = readBytes(bank());
    ASSERT_EQ(written.size(), 52288u);
    EXPECT_EQ(std::memcmp(written.data(), "EM1T", 4), 0);
    int32_t version = 0;
    std::memcpy(&version, written.data() + 4, 4);
    EXPECT_EQ(version, 7);
    const ResourceBytes factory = namedResource("preset_bin");
    ASSERT_EQ(factory.size, 52288);
    // The installed file is an exact copy of the resource, header included.
    EXPECT_EQ(std::memcmp(written.data(), factory.data, 52288), 0);
    for (const MemorySlot& slot : instrument->memorySlots)
        EXPECT_NE(slot.used, 0);
    EXPECT_FALSE(folder().getChildFile("talvane1_factory_preset_import.tmp").exists());

    // M1, the string ensemble, is what plays: sawtooths, chorus on, POLYTIMBRE.
    const MemorySlot& m1 = instrument->memorySlots[0];
    // A fixed value as well as the comparison with M1: the latter alone would also pass if both
    // were still at their defaults.
    EXPECT_EQ(instrument->oscillators[0].waveform, 2);
    EXPECT_EQ(instrument->oscillators[0].waveform, m1.oscillators[0].waveform);
    EXPECT_EQ(instrument->ampKnobs[5].volume.value, m1.ampKnobs[5].volume.value);
    EXPECT_EQ(instrument->chorus.chorusOn, 1);
    EXPECT_EQ(instrument->keyboardHalves[0].sameNoteAll, 0);
}

TEST(BankFormat, ConversionTakesNoPaddingFromTheOldRecord)
{
    MemorySlot source = distinctRecord(2);
    // Marks the spare bytes in the source record itself, since the 0x77 fill below reaches only
    // ranges within the shared stretch.
    source.chorus.spare[0] = 0x55;
    source.reverb.spare[1] = 0x55;
    for (const OldLayout& layout : oldLayouts)
    {
        Bytes old = oldRecord(layout, source);
        // Only ranges that end within sharedUpTo have the same offset in the old record as in
        // today's; writing the others at today's offset would hit unrelated old data.
        for (const RecordRange& range : memorySlotPaddingRanges())
            if (range.offset + range.size <= layout.sharedUpTo)
                std::memset(old.data() + range.offset, 0x77, range.size);
        const MemorySlot converted = convertRecord(layout.version, old.data());
        // Checks all padding ranges, also those beyond the shared stretch: each byte must be 0,
        // not the 0x77 put into the old record.
        for (const RecordRange& range : memorySlotPaddingRanges())
            for (size_t i = 0; i < range.size; ++i)
                EXPECT_EQ(bytesOf(converted)[range.offset + i], 0)
                    << range.name << " version " << layout.version;
    }
}

} // namespace talvane::testing
