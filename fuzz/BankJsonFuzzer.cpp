// The JSON reader of `talvane-bank build` with any bytes as the JSON file.
//
// Properties: a refused text leaves the bank as it was and says why; an
// accepted one gives memories whose floats are all finite, whose JSON form
// (as `talvane-bank dump` writes it) reads back to the same bytes, and whose
// bank file (as `build` writes it) reads back the same.

#include "FuzzBanks.h"
#include "FuzzCheck.h"

#include "memories/BankFile.h"
#include "memories/MemoryFields.h"

#include <cstring>
#include <string_view>

using namespace talvane;
using talvane::fuzzing::sameBank;
using talvane::fuzzing::sentinelBank;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MemoryBank sentinel = sentinelBank();
    MemoryBank bank = sentinel;
    const juce::Result parsed =
        bankFromJsonBytes(std::string_view(reinterpret_cast<const char*>(data), size), bank);
    if (parsed.failed())
    {
        FUZZ_CHECK(sameBank(bank, sentinel));
        FUZZ_CHECK(parsed.getErrorMessage().isNotEmpty());
        return 0;
    }

    MemoryBank finite = bank;
    for (MemorySlot& record : finite)
        FUZZ_CHECK(replaceNonFiniteFloats(record) == 0);

    // dump, then build again: the same bytes.
    MemoryBank again = sentinel;
    const juce::Result reparsed = bankFromJson(bankToJson(bank, currentBankVersion), again);
    if (reparsed.failed())
        std::fprintf(stderr, "%s\n", reparsed.getErrorMessage().toRawUTF8());
    FUZZ_CHECK(reparsed.wasOk());
    FUZZ_CHECK(sameBank(again, bank));

    // The bank file that build writes.
    const juce::MemoryBlock written = encodeBank(bank);
    FUZZ_CHECK(static_cast<int64_t>(written.getSize()) == bankFileSize);
    MemoryBank decoded = sentinel;
    const BankReadResult read = decodeBank(written.getData(), written.getSize(), decoded);
    FUZZ_CHECK(read.status == BankStatus::ok && read.nonFiniteFieldsReplaced == 0);
    FUZZ_CHECK(sameBank(decoded, bank));
    return 0;
}
