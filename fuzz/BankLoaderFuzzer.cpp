// The bank loader with any bytes as the bank file: the decoder of every
// version (2 to 7, the older ones converted record by record), the file reader
// the instrument starts with, and IMPORT, which checks a file's header on its
// own before it installs it.
//
// Properties: the three agree on what they accept and on the memories they
// read; a refused file changes nothing; what is accepted has no float that is
// not finite, and writes back as a version-7 bank that reads the same.

#include "FuzzBanks.h"
#include "FuzzCheck.h"

#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"

#include <cstring>
#include <memory>

using namespace talvane;
using talvane::fuzzing::sameBank;
using talvane::fuzzing::sentinelBank;

namespace
{
bool allFinite(MemoryBank bank)
{
    for (MemorySlot& record : bank)
        if (replaceNonFiniteFloats(record) != 0)
            return false;
    return true;
}

struct Workspace
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("talvane-fuzz-bank", "");
    juce::File input;
    std::unique_ptr<Instrument> instrument;

    Workspace()
    {
        folder.createDirectory();
        input = folder.getChildFile("input.bin");
        instrument = std::make_unique<Instrument>(folder.getChildFile("settings"));
        // A plain rename: the flush to the disk of the real replace costs
        // milliseconds and has nothing to do with what is read.
        instrument->replaceBankFile = [](const juce::File& source, const juce::File& target)
        { return source.moveFileTo(target); };
    }
    ~Workspace() { folder.deleteRecursively(); }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Workspace& w = workspace();
    const MemoryBank sentinel = sentinelBank();

    // The decoder, from the bytes in memory.
    MemoryBank decoded = sentinel;
    const BankReadResult fromBytes = decodeBank(data, size, decoded);
    const bool accepted = fromBytes.status == BankStatus::ok;
    FUZZ_CHECK(accepted || sameBank(decoded, sentinel));
    FUZZ_CHECK(!describeBankStatus(fromBytes.status, fromBytes.version).empty());

    // The file reader the instrument starts with.
    FUZZ_CHECK(w.input.replaceWithData(data, size) || size == 0);
    if (size == 0)
        FUZZ_CHECK(w.input.create().wasOk());
    MemoryBank read = sentinel;
    const BankReadResult fromFile = readBankFile(w.input, read);
    FUZZ_CHECK(fromFile.status == fromBytes.status);
    FUZZ_CHECK(fromFile.fileSize == static_cast<int64_t>(size));
    FUZZ_CHECK(fromBytes.status == BankStatus::noHeader || fromFile.version == fromBytes.version);
    FUZZ_CHECK(fromFile.nonFiniteFieldsReplaced == fromBytes.nonFiniteFieldsReplaced);
    FUZZ_CHECK(sameBank(read, decoded));

    // IMPORT: its own header check, then the installed file loaded.
    Instrument& instrument = *w.instrument;
    instrument.memorySlots = sentinel;
    FUZZ_CHECK(instrument.importBank(w.input) == accepted);
    FUZZ_CHECK(sameBank(instrument.memorySlots, accepted ? decoded : sentinel));

    if (accepted)
    {
        FUZZ_CHECK(allFinite(decoded));
        if (fromBytes.version == currentBankVersion && fromBytes.nonFiniteFieldsReplaced == 0)
            FUZZ_CHECK(std::memcmp(decoded.data(), data + bankHeaderSize, sizeof decoded) == 0);
        if (fromBytes.version != currentBankVersion)
            for (MemorySlot record : decoded)
            {
                const MemorySlot converted = record;
                clearPadding(record);
                FUZZ_CHECK(std::memcmp(&record, &converted, sizeof record) == 0);
            }

        // Written back as version 7, the bank reads the same.
        const juce::MemoryBlock written = encodeBank(decoded);
        FUZZ_CHECK(static_cast<int64_t>(written.getSize()) == bankFileSize);
        MemoryBank again = sentinel;
        const BankReadResult reread = decodeBank(written.getData(), written.getSize(), again);
        FUZZ_CHECK(reread.status == BankStatus::ok && reread.version == currentBankVersion);
        FUZZ_CHECK(reread.nonFiniteFieldsReplaced == 0);
        FUZZ_CHECK(sameBank(again, decoded));
    }
    return 0;
}
