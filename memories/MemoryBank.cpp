#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "platform/FileDescriptors.h"
#include "platform/SettingsFiles.h"
#include "resources/ResourceCatalogue.h"

#include <cstring>

namespace talvane
{

namespace
{
constexpr const char* bankFileName = "talvane1_memories.bin";
// CLEAR, FACTORY, IMPORT and SAVE first keep the bank they replace or delete
// here (one level: each such operation replaces it).
constexpr const char* previousSuffix = ".previous";
// Every write of the bank (and of the kept copies beside it) happens while
// this file beside the bank is locked, so that two instruments on one folder
// never lose each other's stores.
constexpr const char* lockSuffix = ".lock";
constexpr uint32_t allMemories = (1u << numMemories) - 1u;

bool isExistingFile(const juce::File& file)
{
    return file != juce::File() && platform::pathKind(file) == platform::PathKind::file;
}

// The bank file as it is now: its status and, when it reads, its memories.
struct BankOnDisk
{
    platform::SettingsFileRead read;
    BankReadResult decoded;
    MemoryBank bank = emptyMemoryBank();

    bool readable() const
    {
        return read.status == platform::SettingsFileStatus::ok && decoded.status == BankStatus::ok;
    }
};

BankOnDisk readBankOnDisk(const juce::File& file)
{
    BankOnDisk onDisk;
    // The largest bank a version needs; anything after it is never read.
    onDisk.read = platform::readSettingsFile(file, static_cast<size_t>(bankFileSize));
    if (onDisk.read.status == platform::SettingsFileStatus::ok)
        onDisk.decoded = decodeBank(onDisk.read.bytes.getData(), onDisk.read.bytes.getSize(), onDisk.bank);
    return onDisk;
}

// Keeps the bank file as "talvane1_memories.bin.previous", written like every
// bank write, so the kept bank is the old one or the new one, never part of a
// file. True when there is no bank file (nothing to keep; an earlier kept bank
// stays).
bool keepPreviousBank(const juce::File& bank, const platform::ReplaceFile& replace, juce::String& why)
{
    if (!isExistingFile(bank))
        return true;
    const platform::SettingsFileRead read = platform::readSettingsFile(bank, static_cast<size_t>(bankFileSize));
    if (read.status != platform::SettingsFileStatus::ok)
    {
        why = read.why;
        return false;
    }
    return platform::writeSettingsFile(bank.getSiblingFile(bank.getFileName() + previousSuffix),
                                       read.bytes.getData(), read.bytes.getSize(), why, replace);
}
} // namespace

juce::File Instrument::bankFile() const
{
    if (settingsFolder == juce::File())
        return {};
    settingsFolder.createDirectory(); // failure shows later as a file that cannot be written
    return settingsFolder.getChildFile(bankFileName);
}

void Instrument::reportBankProblem(const juce::String& problem)
{
    bankProblem = problem;
    repaintRequested.exchange(1);
    if (onBankProblem)
        onBankProblem(problem);
}

void Instrument::bankWritten()
{
    if (bankProblem.isNotEmpty())
        repaintRequested.exchange(1);
    bankProblem = {};
}

void Instrument::loadBank()
{
    bankFileUnreadable = false;
    factoryBankInstalledAtLoad = false;
    const juce::File file = bankFile();
    if (file == juce::File())
        return;
    {
        // Temporary files that a killed instrument left behind (every write
        // happens under the lock, so none of them is being written now).
        const platform::SettingsLock lock(file.getSiblingFile(file.getFileName() + lockSuffix), 100);
        if (lock.isHeld())
        {
            // The bank's, the kept previous bank's and the live panel's (whose
            // writes take the lock too).
            for (const juce::File& written :
                 {file, file.getSiblingFile(file.getFileName() + previousSuffix), livePanelFile()})
                for (const juce::File& leftover : platform::leftoverTemporaryFiles(written))
                    leftover.deleteFile();
            // The fixed temporary names of earlier versions of the program.
            for (const char* earlier : {".tmp", ".import.tmp", ".previous.tmp"})
                if (platform::pathKind(file.getSiblingFile(file.getFileName() + earlier)) == platform::PathKind::file)
                    file.getSiblingFile(file.getFileName() + earlier).deleteFile();
            const juce::File earlierFactory = file.getSiblingFile("talvane1_factory_preset_import.tmp");
            if (platform::pathKind(earlierFactory) == platform::PathKind::file)
                earlierFactory.deleteFile();
        }
    }
    const BankOnDisk onDisk = readBankOnDisk(file);
    switch (onDisk.read.status)
    {
        case platform::SettingsFileStatus::missing:
        case platform::SettingsFileStatus::notRegular:
        {
            // No bank (a folder, a FIFO or a device of the bank's name is never
            // read nor replaced: the factory bank then plays from memory). Only
            // a bank that is not there at all makes a first start: behind
            // anything else under its name (a link to nothing too, as to a
            // drive not mounted) lies a user's bank, and the panel the user
            // left is brought back as at any start.
            const bool firstStart =
                onDisk.read.status == platform::SettingsFileStatus::missing && !file.isSymbolicLink();
            if (!firstStart)
                reportBankProblem("bank not read: " +
                                  (onDisk.read.status == platform::SettingsFileStatus::missing
                                       ? juce::String("its link leads nowhere")
                                       : onDisk.read.why) +
                                  "; the factory memories play");
            factoryBankInstalledAtLoad = restoreFactoryBank() && firstStart;
            return;
        }
        case platform::SettingsFileStatus::unreadable:
            bankFileUnreadable = true; // the slots keep what they hold
            reportBankProblem("bank not read: " + onDisk.read.why);
            return;
        case platform::SettingsFileStatus::ok:
            break;
    }
    if (onDisk.decoded.status == BankStatus::ok)
    {
        memorySlots = onDisk.bank;
        unsavedMemories = 0;
    }
    else
    {
        // The slots keep what they hold; the file is kept aside before it is replaced.
        bankFileUnreadable = true;
        reportBankProblem("bank not read: not a bank of this program");
    }
}

bool Instrument::setAsideUnreadableBank(juce::String& why)
{
    if (!bankFileUnreadable)
        return true;
    const juce::File file = bankFile();
    if (!isExistingFile(file))
    {
        bankFileUnreadable = false;
        return true;
    }
    juce::File keptAs;
    if (!platform::keepAside(file, ".unreadable", keptAs, replaceBankFile))
    {
        why = "the unreadable bank could not be kept aside";
        return false;
    }
    bankFileUnreadable = false;
    return true;
}

bool Instrument::replaceBankContent(const void* bytes, size_t size, bool keepPrevious,
                                    platform::IfReplaceFails ifReplaceFails, juce::String& why)
{
    const juce::File file = bankFile();
    return setAsideUnreadableBank(why) && (!keepPrevious || keepPreviousBank(file, replaceBankFile, why)) &&
           platform::writeSettingsFile(file, bytes, size, why, replaceBankFile, ifReplaceFails);
}

bool Instrument::writeWholeBank(const MemoryBank& bank, const juce::String& failureHeading)
{
    const juce::File file = bankFile();
    if (file == juce::File())
        return false;
    const platform::SettingsLock lock(bankLockFile());
    juce::String why;
    if (!lock.isHeld())
        why = lock.why();
    else
    {
        const juce::MemoryBlock bytes = encodeBank(bank);
        if (replaceBankContent(bytes.getData(), bytes.getSize(), false, platform::IfReplaceFails::copyOver, why))
        {
            bankWritten();
            return true;
        }
    }
    reportBankProblem(failureHeading + why);
    return false;
}

void Instrument::saveBank()
{
    if (writeWholeBank(memorySlots, "bank not saved: "))
        unsavedMemories = 0;
    else if (bankFile() != juce::File())
        unsavedMemories = allMemories;
}

void Instrument::saveChangedMemories(bool keepPrevious)
{
    const juce::File file = bankFile();
    if (file == juce::File())
        return;
    // Nothing changed here: a bank that is there stays as it is. One that is
    // gone (CLEAR, or deleted while the program ran) is written again whole.
    if (unsavedMemories == 0 && platform::pathKind(file) != platform::PathKind::missing)
        return;

    const platform::SettingsLock lock(bankLockFile());
    if (!lock.isHeld())
    {
        reportBankProblem("bank not saved: " + lock.why());
        return;
    }
    // A read-modify-write under the lock: the memories this instrument changed
    // go into the bank as it is now, with what other instruments stored.
    const BankOnDisk onDisk = readBankOnDisk(file);
    MemoryBank merged = memorySlots;
    if (onDisk.readable())
    {
        merged = onDisk.bank;
        for (int slot = 0; slot < numMemories; ++slot)
            if ((unsavedMemories >> slot & 1u) != 0)
                merged[static_cast<size_t>(slot)] = memorySlots[static_cast<size_t>(slot)];
    }
    else if (onDisk.read.status == platform::SettingsFileStatus::ok)
    {
        bankFileUnreadable = true; // made unreadable since it was loaded: kept aside, then replaced
    }
    else if (onDisk.read.status != platform::SettingsFileStatus::missing)
    {
        reportBankProblem("bank not saved: " + onDisk.read.why);
        return;
    }

    // A store keeps the bank it replaces as ".previous", as CLEAR, FACTORY and
    // IMPORT do; a bank that cannot be kept is not replaced.
    juce::String why;
    const juce::MemoryBlock bytes = encodeBank(merged);
    if (!replaceBankContent(bytes.getData(), bytes.getSize(), keepPrevious, platform::IfReplaceFails::copyOver, why))
    {
        reportBankProblem("bank not saved: " + why);
        return;
    }
    unsavedMemories = 0;
    // A plugin's memories belong to its project: they stay as they are.
    if (!keepMemoriesOnSave)
    {
        if (std::memcmp(merged.data(), memorySlots.data(), sizeof merged) != 0)
            repaintRequested.exchange(1);
        memorySlots = merged;
    }
    bankWritten();
}

void Instrument::loadBankReadOnly()
{
    MemoryBank bank = emptyMemoryBank();
    bool found = false;
    if (settingsFolder != juce::File())
    {
        const BankOnDisk onDisk = readBankOnDisk(settingsFolder.getChildFile(bankFileName));
        if (onDisk.readable())
        {
            bank = onDisk.bank;
            found = true;
        }
    }
    if (!found)
    {
        const ResourceBytes factory = firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
        if (!factory.exists() || decodeBank(factory.data, static_cast<size_t>(factory.size), bank).status != BankStatus::ok)
            bank = emptyMemoryBank();
    }
    replaceMemories(bank);
    recallMemory(0);
    repaintRequested.exchange(1);
}

void Instrument::replaceMemories(const MemoryBank& bank)
{
    memorySlots = bank;
    unsavedMemories = 0;
    // The live panel stays; the memory numbers now name other sounds.
    currentMemory = -1;
    currentMemoryEdited = false;
    for (auto& blink : slotBlink)
        blink = 0;
}

juce::File Instrument::bankLockFile() const
{
    const juce::File file = bankFile();
    return file == juce::File() ? juce::File() : file.getSiblingFile(file.getFileName() + lockSuffix);
}

bool Instrument::installBank(const MemoryBank& bank, const void* bytes, size_t size,
                             const juce::String& failureHeading)
{
    const juce::File file = bankFile();
    if (file == juce::File())
        return false;
    const platform::SettingsLock lock(bankLockFile());
    juce::String why;
    if (!lock.isHeld())
        why = lock.why();
    // The bank about to be replaced is kept first (an unreadable one is kept
    // aside under its own name instead); a failed replace leaves the old bank
    // file where it was.
    else if (replaceBankContent(bytes, size, true, platform::IfReplaceFails::keepOldFile, why))
    {
        replaceMemories(bank);
        bankWritten();
        repaintRequested.exchange(1);
        return true;
    }
    reportBankProblem(failureHeading + why);
    return false;
}

bool Instrument::importBank(const juce::File& chosen)
{
    if (!isExistingFile(chosen))
        return false;
    // The chosen file is read once; what is checked is what is written.
    const platform::SettingsFileRead read = platform::readSettingsFile(chosen, static_cast<size_t>(bankFileSize));
    if (read.status != platform::SettingsFileStatus::ok)
        return false;
    MemoryBank imported = emptyMemoryBank();
    if (decodeBank(read.bytes.getData(), read.bytes.getSize(), imported).status != BankStatus::ok)
        return false; // the bank file and the memories are unchanged
    return installBank(imported, read.bytes.getData(), read.bytes.getSize(), "bank not imported: ");
}

void Instrument::exportBank(const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    saveChangedMemories();
    const juce::File file = bankFile();
    const juce::File destination =
        chosen.hasFileExtension(".bin") ? chosen : chosen.withFileExtension(".bin");
    if (file != juce::File() && destination == file)
        return; // the bank file was just saved
    // The memories as they are; a failed export leaves the file it would
    // have replaced as it was, and no part of a file.
    const juce::MemoryBlock bytes = encodeBank(memorySlots);
    juce::String why;
    if (!platform::writeSettingsFile(destination, bytes.getData(), bytes.getSize(), why))
        reportBankProblem("bank not exported: " + why);
}

bool Instrument::restoreFactoryBank()
{
    const ResourceBytes factory = firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
    if (!factory.exists())
        return false;
    MemoryBank bank = emptyMemoryBank();
    if (bankFile() == juce::File() ||
        decodeBank(factory.data, static_cast<size_t>(factory.size), bank).status != BankStatus::ok)
        return false;

    if (!installBank(bank, factory.data, static_cast<size_t>(factory.size), "bank not saved: "))
    {
        // A bank that exists and could not be kept is left as it is, with the
        // memories. Without one (a first start in a folder that cannot be
        // written), the factory memories play from memory all the same and
        // are written when the folder allows it.
        if (platform::pathKind(bankFile()) == platform::PathKind::file)
            return false;
        memorySlots = bank;
        unsavedMemories = allMemories;
        currentMemory = -1;
        for (auto& blink : slotBlink)
            blink = 0;
    }
    recallMemory(0);
    repaintRequested.exchange(1);
    return true;
}

void Instrument::clearMemories()
{
    // The bank file is kept before it is deleted (an unreadable one aside under
    // its own name). A bank that cannot be kept is not deleted, and then the
    // memories are not cleared either: the user's memories never go with nothing left.
    const juce::File file = bankFile();
    if (isExistingFile(file))
    {
        const platform::SettingsLock lock(bankLockFile());
        juce::String why;
        int error = 0;
        if (!lock.isHeld())
            why = lock.why();
        else if (!bankFileUnreadable && !platform::canWriteInPlace(file.getFullPathName().toStdString(), error))
            why = "the file is read-only"; // what the user may not write is kept as it is
        else if (setAsideUnreadableBank(why) && keepPreviousBank(file, replaceBankFile, why))
        {
            if (file.isSymbolicLink())
            {
                // A linked bank keeps its link: ten empty memories go to its target.
                const juce::MemoryBlock empty = encodeBank(emptyMemoryBank());
                platform::writeSettingsFile(file, empty.getData(), empty.getSize(), why, replaceBankFile);
            }
            else if (!file.deleteFile())
                why = "the bank file could not be deleted";
        }
        if (why.isNotEmpty())
        {
            reportBankProblem("bank not cleared: " + why);
            return;
        }
    }
    memorySlots = emptyMemoryBank();
    currentMemory = -1;
    currentMemoryEdited = false;
    // Written again (ten empty memories) by the quit's save, unless another
    // instrument writes a bank before then.
    unsavedMemories = 0;
    for (auto& blink : slotBlink)
        blink = 0;
    bankWritten();
    repaintRequested.exchange(1);
}

} // namespace talvane
