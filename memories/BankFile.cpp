/*
 * Reads bank files of several versions into the memory bank used today, and writes banks in the
 * current version only. readBankFile checks the header against the file's size, loads just the
 * bytes that version needs and passes them to decodeBank. That copies a current payload whole, or
 * rebuilds each older record through convertRecord with help from the version table. The caller's
 * bank is assigned only after everything has decoded, so a refused file leaves it unchanged.
 */
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"

#include <array>
#include <cstring>

namespace talvane
{

namespace
{
// The version table. Versions 6 and 5 keep the record of today up to the end
// of the noise routing block (byte 4527); versions 4, 3 and 2 up to the noise
// section rectangle (byte 4443), version 4 followed by its own 120-byte noise block.
constexpr std::array<BankVersionLayout, 6> versionLayouts{{
    {7, 5228, 52280, 4924, 5076},
    {6, 4832, 48320, 4528, 4680},
    {5, 4680, 46800, -1, 4528},
    {4, 4716, 47160, -1, 4564},
    {3, 4596, 46000, -1, 4444},
    {2, 4596, 46000, -1, 4444},
}};

// Counted from the start of a version 4 record: 4444 plus the block's 120 bytes gives 4564, where
// that version's reverb begins.
constexpr size_t version4NoiseBlock = 4444;

// Built byte by byte, so the result depends on neither the host's byte order nor the alignment of
// the pointer. The casts to unsigned keep the shift by 24 out of a sign bit.
int32_t littleEndianInt(const uint8_t* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 |
                                static_cast<uint32_t>(bytes[3]) << 24);
}

// Works only for stretches that lie at the same offset in the old and the present record. The end
// is inclusive, hence the + 1: 4 to 4261 copies 4258 bytes.
void copyBytes(MemorySlot& record, const uint8_t* oldRecord, size_t from, size_t toInclusive)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + from, oldRecord + from, toInclusive - from + 1);
}

// Lists the filler bytes of a record by name, offset and size. Sizes are written by hand in bytes,
// so a change to a spare or padding member in the record's structs must be repeated here, or
// clearPadding would miss bytes or wipe real settings.
std::vector<RecordRange> buildPaddingRanges()
{
    std::vector<RecordRange> ranges;
    auto add = [&ranges](std::string name, size_t offset, size_t size) {
        ranges.push_back({std::move(name), offset, size});
    };
    auto indexed = [](const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; };

    add("padding0", offsetof(MemorySlot, padding0), 3);
    for (int i = 0; i < numOscillatorSlots; ++i)
        add(indexed("oscillators", i) + ".spare",
            offsetof(MemorySlot, oscillators) + sizeof(OscillatorSettings) * static_cast<size_t>(i) +
                offsetof(OscillatorSettings, spare),
            2);
    for (int i = 0; i < numChannels; ++i)
        add(indexed("filterSwitches", i) + ".spare",
            offsetof(MemorySlot, filterSwitches) + sizeof(FilterSwitches) * static_cast<size_t>(i) +
                offsetof(FilterSwitches, spare),
            1);
    for (int i = 0; i < numChannels; ++i)
        add(indexed("ampSwitches", i) + ".spare",
            offsetof(MemorySlot, ampSwitches) + sizeof(AmpSwitches) * static_cast<size_t>(i) +
                offsetof(AmpSwitches, spare),
            2);
    add("padding1", offsetof(MemorySlot, padding1), 3);
    for (int i = 0; i < numSides; ++i)
        add(indexed("keyboardHalves", i) + ".padding",
            offsetof(MemorySlot, keyboardHalves) + sizeof(KeyboardHalf) * static_cast<size_t>(i) +
                offsetof(KeyboardHalf, padding),
            3);
    add("padding2", offsetof(MemorySlot, padding2), 2);
    add("padding3", offsetof(MemorySlot, padding3), 3);
    add("padding4", offsetof(MemorySlot, padding4), 2);
    add("keyOctaves.padding", offsetof(MemorySlot, keyOctaves) + offsetof(KeyOctaveBlock, padding), 3);
    add("chorus.spare", offsetof(MemorySlot, chorus) + offsetof(ChorusBlock, spare), 2);
    add("reverb.spare", offsetof(MemorySlot, reverb) + offsetof(ReverbBlock, spare), 2);
    return ranges;
}
} // namespace

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// version is not in the table.
const BankVersionLayout* bankVersionLayout(int32_t version)
{
    for (const auto& layout : versionLayouts)
        if (layout.version == version)
            return &layout;
    return nullptr;
}

std::string describeBankStatus(BankStatus status, int32_t version)
{
    switch (status)
    {
        case BankStatus::ok:
            return "a readable bank";
        case BankStatus::cannotOpen:
            return "cannot be opened for reading";
        case BankStatus::noHeader:
            return "is not a bank file: shorter than the 8-byte header";
        case BankStatus::wrongMagic:
            return "is not a bank file: it does not start with \"EM1T\"";
        case BankStatus::unknownVersion:
            return "has bank version " + std::to_string(version) +
                   ", which this program does not read (2 to 7)";
        case BankStatus::shortPayload:
        {
            // The version comes from the caller and may be absent from the table, so the lookup is
            // checked before its size is used. For version 6 the total is 8 + 48320 = 48328 bytes.
            const BankVersionLayout* layout = bankVersionLayout(version);
            return "is cut short: version " + std::to_string(version) + " needs " +
                   std::to_string(bankHeaderSize + (layout != nullptr ? layout->requiredPayload : 0)) +
                   " bytes";
        }
    }
    return "cannot be read";
}

BankStatus checkBankHeader(int32_t magic, int32_t version, int64_t remaining)
{
    // The magic is tested first, so a foreign file is not reported as a bank of some odd version.
    if (magic != bankMagic)
        return BankStatus::wrongMagic;
    const BankVersionLayout* layout = bankVersionLayout(version);
    if (layout == nullptr)
        return BankStatus::unknownVersion;
    // remaining counts the bytes after the header. A longer file passes, since only the required
    // part is read.
    if (remaining < layout->requiredPayload)
        return BankStatus::shortPayload;
    return BankStatus::ok;
}

MemorySlot convertRecord(int32_t version, const uint8_t* oldRecord)
{
    const MemorySlot empty = emptyMemorySlot();
    MemorySlot record;
    // Zeroing the whole record gives a fixed value to bytes that no later step writes, such as
    // 4262 and 4263 between the copied stretches.
    std::memset(static_cast<void*>(&record), 0, sizeof record);

    // The used byte and everything from the oscillators to glideOn lie alike in every version.
    record.used = oldRecord[0];
    copyBytes(record, oldRecord, 4, 4261);

    if (version >= 5)
    {
        // Double-VCO knobs, general pitch, noise and the noise routing block.
        copyBytes(record, oldRecord, 4264, 4527);
    }
    else
    {
        copyBytes(record, oldRecord, 4264, 4443);
        if (version == 4)
        {
            const uint8_t* noise = oldRecord + version4NoiseBlock;
            // Two source bytes fold into each side's switch, and the normal route is on only when
            // neither side is. If byte 4 alone is set, left becomes 1, right 0 and normal 0.
            const bool left = noise[2] != 0 || noise[4] != 0;
            const bool right = noise[3] != 0 || noise[5] != 0;
            record.noiseRouting.popupOpen = 0;
            record.noiseRouting.noiseToLeftVco4 = left ? 1 : 0;
            record.noiseRouting.noiseToRightVco4 = right ? 1 : 0;
            record.noiseRouting.noiseRouteNormal = (left || right) ? 0 : 1;
        }
        else
        {
            record.noiseRouting = empty.noiseRouting;
        }
    }

    // No version converted here supplies key octaves, so they take an empty memory's values.
    record.keyOctaves = empty.keyOctaves;

    const BankVersionLayout* layout = bankVersionLayout(version);
    // An offset of -1 marks a version without a chorus block.
    if (layout != nullptr && layout->chorusOffset >= 0)
        std::memcpy(&record.chorus, oldRecord + layout->chorusOffset, sizeof record.chorus);
    else
        record.chorus = empty.chorus;
    if (layout != nullptr)
        std::memcpy(&record.reverb, oldRecord + layout->reverbOffset, sizeof record.reverb);

    // Comes last because the copied stretches and blocks bring the old file's filler bytes with
    // them.
    clearPadding(record);
    return record;
}

BankReadResult decodeBank(const void* data, size_t size, MemoryBank& bank)
{
    BankReadResult result;
    result.fileSize = static_cast<int64_t>(size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || static_cast<int64_t>(size) < bankHeaderSize)
    {
        result.status = BankStatus::noHeader;
        return result;
    }
    const int32_t magic = littleEndianInt(bytes);
    result.version = littleEndianInt(bytes + 4);
    result.status = checkBankHeader(magic, result.version, static_cast<int64_t>(size) - bankHeaderSize);
    if (result.status != BankStatus::ok)
        return result;

    const uint8_t* payload = bytes + bankHeaderSize;
    // Decoding goes into a local bank, which replaces the caller's only at the end.
    MemoryBank decoded;
    if (result.version == currentBankVersion)
    {
        std::memcpy(decoded.data(), payload, sizeof decoded);
    }
    else
    {
        const BankVersionLayout* layout = bankVersionLayout(result.version);
        // Records are stepped by the old size, not the present one: record 3 of version 5 starts
        // at 3 x 4680 = 14040 in the payload. layout is not null, as the header check has accepted
        // the version.
        for (size_t i = 0; i < decoded.size(); ++i)
            decoded[i] = convertRecord(result.version, payload + static_cast<int64_t>(i) * layout->recordSize);
    }
    // A knob that is NaN or infinite in the file plays as an empty memory's;
    // the file itself stays as it is until the next save.
    for (MemorySlot& record : decoded)
        result.nonFiniteFieldsReplaced += replaceNonFiniteFloats(record);
    bank = decoded;
    return result;
}

BankReadResult readBankFile(const juce::File& file, MemoryBank& bank)
{
    BankReadResult result;
    if (!file.existsAsFile())
        return result;
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return result;
    result.fileSize = stream.getTotalLength();
    if (result.fileSize < bankHeaderSize)
    {
        result.status = BankStatus::noHeader;
        return result;
    }

    uint8_t header[bankHeaderSize];
    if (stream.read(header, static_cast<int>(bankHeaderSize)) != static_cast<int>(bankHeaderSize))
        return result;
    const int32_t magic = littleEndianInt(header);
    result.version = littleEndianInt(header + 4);
    // Checked before the buffer is allocated, so its size comes from the version table and not
    // from the file's length.
    result.status = checkBankHeader(magic, result.version, result.fileSize - bankHeaderSize);
    if (result.status != BankStatus::ok)
        return result;

    // Only the payload the version needs is read; what follows it is ignored.
    const int64_t payloadSize = bankVersionLayout(result.version)->requiredPayload;
    juce::HeapBlock<uint8_t> buffer(static_cast<size_t>(bankHeaderSize + payloadSize));
    std::memcpy(buffer.get(), header, sizeof header);
    // The size check has passed, so a short count here means the read itself failed or the file
    // shrank meanwhile.
    if (stream.read(buffer.get() + bankHeaderSize, static_cast<int>(payloadSize)) !=
        static_cast<int>(payloadSize))
    {
        result.status = BankStatus::cannotOpen;
        return result;
    }
    const BankReadResult decoded =
        decodeBank(buffer.get(), static_cast<size_t>(bankHeaderSize + payloadSize), bank);
    // Only these two values are taken over; decoded.fileSize counts just the bytes handed in,
    // while result keeps the real file length.
    result.status = decoded.status;
    result.nonFiniteFieldsReplaced = decoded.nonFiniteFieldsReplaced;
    return result;
}

bool writeBank(juce::OutputStream& stream, const MemoryBank& bank)
{
    // writeInt stores little-endian, which littleEndianInt expects. The chain stops at the first
    // failed write and returns false.
    return stream.writeInt(bankMagic) && stream.writeInt(currentBankVersion) &&
           stream.write(bank.data(), sizeof bank);
}

juce::MemoryBlock encodeBank(const MemoryBank& bank)
{
    juce::MemoryOutputStream stream(static_cast<size_t>(bankFileSize));
    writeBank(stream, bank);
    return stream.getMemoryBlock();
}

const std::vector<RecordRange>& memorySlotPaddingRanges()
{
    // Built on the first call and kept, so later calls to clearPadding do not rebuild the names
    // and the returned reference stays valid.
    static const std::vector<RecordRange> ranges = buildPaddingRanges();
    return ranges;
}

void clearPadding(MemorySlot& record)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (const RecordRange& range : memorySlotPaddingRanges())
        std::memset(bytes + range.offset, 0, range.size);
}

} // namespace talvane
