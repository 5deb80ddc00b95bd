#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "platform/Platform.h"
#include "resources/ResourceCatalogue.h"

namespace talvane
{

namespace
{
constexpr const char* bankFileName = "talvane1_memories.bin";
// CLEAR, FACTORY and IMPORT first keep the bank they replace or delete here
// (one level: each such operation replaces it).
constexpr const char* previousSuffix = ".previous";
constexpr const char* factoryImportFileName = "talvane1_factory_preset_import.tmp";
constexpr int writeBufferSize = 32768;

bool isExistingFile(const juce::File& file)
{
    return file != juce::File() && platform::pathKind(file) == platform::PathKind::file;
}

// Keeps the bank file as "talvane1_memories.bin.previous": copied to a
// temporary beside it, then put in place in one step like every bank write,
// so the kept bank is the old one or the new one, never part of a file. True
// when there is no bank file (nothing to keep; an earlier kept bank stays).
bool keepPreviousBank(const juce::File& bank,
                      const std::function<bool(const juce::File&, const juce::File&)>& replace)
{
    if (!isExistingFile(bank))
        return true;
    const juce::File previous = bank.getSiblingFile(bank.getFileName() + previousSuffix);
    const juce::File temporary = previous.getSiblingFile(previous.getFileName() + ".tmp");
    temporary.deleteFile();
    if (platform::copyFileOver(bank, temporary) && replace(temporary, previous))
        return true;
    temporary.deleteFile();
    return false;
}
} // namespace

juce::File Instrument::bankFile() const
{
    if (settingsFolder == juce::File())
        return {};
    settingsFolder.createDirectory(); // failure shows later as a file that cannot be written
    return settingsFolder.getChildFile(bankFileName);
}

void Instrument::loadBank()
{
    bankFileUnreadable = false;
    const juce::File file = bankFile();
    if (!isExistingFile(file))
    {
        restoreFactoryBank();
        return;
    }
    MemoryBank loaded;
    if (readBankFile(file, loaded).status == BankStatus::ok)
        memorySlots = loaded;
    else
        bankFileUnreadable =
            true; // the slots keep what they hold; the file is kept aside before it is replaced
}

bool Instrument::setAsideUnreadableBank()
{
    if (!bankFileUnreadable)
        return true;
    const juce::File file = bankFile();
    if (!isExistingFile(file))
    {
        bankFileUnreadable = false;
        return true;
    }
    juce::File keep = file.getSiblingFile(file.getFileName() + ".unreadable");
    for (int number = 1; keep.exists(); ++number)
        keep = file.getSiblingFile(file.getFileName() + ".unreadable." + juce::String(number));

    if (!platform::replaceFileAtomically(file, keep) && !platform::copyFileOver(file, keep))
        return false;
    bankFileUnreadable = false;
    return true;
}

void Instrument::saveBank()
{
    const juce::File file = bankFile();
    if (file == juce::File() || !setAsideUnreadableBank())
        return;
    const juce::File temporary = file.getSiblingFile(file.getFileName() + ".tmp");

    {
        // A fresh file: an old temporary is replaced, never appended to.
        temporary.deleteFile();
        juce::FileOutputStream stream(temporary, writeBufferSize);
        if (!stream.openedOk())
            return;
        stream.setPosition(0);
        stream.truncate();
        if (!writeBank(stream, memorySlots))
            return; // the bank file is untouched; the partial temporary stays
        stream.flush();
        if (stream.getStatus().failed())
            return;
    }

    // One step: the bank file is the old one or the new one, never missing.
    if (replaceBankFile(temporary, file))
        return;
    if (temporary != file && temporary.existsAsFile())
        platform::copyFileOver(temporary, file); // the temporary stays on disk
}

bool Instrument::importBank(const juce::File& chosen)
{
    if (!isExistingFile(chosen))
        return false;
    const juce::File file = bankFile();
    if (file == juce::File())
        return false;
    const juce::File copy = file.getSiblingFile(file.getFileName() + ".import.tmp");

    if (chosen != copy)
    {
        copy.deleteFile();
        if (!platform::copyFileOver(chosen, copy))
        {
            copy.deleteFile();
            return false;
        }
    }

    {
        juce::FileInputStream stream(copy);
        if (!stream.openedOk())
        {
            copy.deleteFile();
            return false;
        }
        const int64_t length = stream.getTotalLength();
        const int32_t magic = stream.readInt();
        const int32_t version = stream.readInt();
        if (length < bankHeaderSize ||
            checkBankHeader(magic, version, length - bankHeaderSize) != BankStatus::ok)
        {
            copy.deleteFile();
            return false; // the bank file and the memories are unchanged
        }
    }

    // The bank about to be replaced is kept first (an unreadable one is kept
    // aside under its own name instead); a failed replace leaves the old bank
    // file where it was.
    if (!setAsideUnreadableBank() || !keepPreviousBank(file, replaceBankFile) || !replaceBankFile(copy, file))
    {
        copy.deleteFile();
        return false;
    }

    loadBank();
    for (auto& blink : slotBlink)
        blink = 0;
    repaintRequested.exchange(1);
    return true;
}

void Instrument::exportBank(const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    saveBank();
    const juce::File file = bankFile();
    if (!isExistingFile(file))
        return;

    const juce::File destination =
        chosen.hasFileExtension(".bin") ? chosen : chosen.withFileExtension(".bin");
    if (destination == file)
        return; // the bank file was just saved
    if (destination.exists() && !destination.deleteFile())
        return;
    if (!platform::copyFileOver(file, destination))
        destination.deleteFile(); // a failed export leaves no copy
}

bool Instrument::restoreFactoryBank()
{
    const ResourceBytes factory = firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
    if (!factory.exists())
        return false;
    const juce::File file = bankFile();
    if (file == juce::File())
        return false;
    const juce::File written = file.getSiblingFile(factoryImportFileName);

    written.deleteFile();
    bool complete = false;
    {
        juce::FileOutputStream stream(written, writeBufferSize);
        if (!stream.openedOk())
            return false;
        complete = stream.write(factory.data, static_cast<size_t>(factory.size));
        if (complete)
        {
            stream.flush();
            complete = !stream.getStatus().failed();
        }
    }
    if (!complete)
    {
        written.deleteFile();
        return false;
    }

    const bool imported = importBank(written);
    written.deleteFile();
    if (!imported)
        return false; // nothing was installed: the memories and the panel stay as they are

    recallMemory(0);
    saveBank();
    for (auto& blink : slotBlink)
        blink = 0;
    repaintRequested.exchange(1);
    return true;
}

void Instrument::clearMemories()
{
    // The bank file is kept before it is deleted (an unreadable one aside under
    // its own name). A bank that cannot be kept is not deleted, and then the
    // memories are not cleared either: the user's memories never go with nothing left.
    const juce::File file = bankFile();
    if (isExistingFile(file) && (!setAsideUnreadableBank() || !keepPreviousBank(file, replaceBankFile)))
        return;
    memorySlots = emptyMemoryBank();
    for (auto& blink : slotBlink)
        blink = 0;
    if (isExistingFile(file))
        file.deleteFile();
    repaintRequested.exchange(1);
}

} // namespace talvane
