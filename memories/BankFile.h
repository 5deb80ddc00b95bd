#pragma once
// The bank file: the magic "EM1T" (read and written as the int32 0x54314D45),
// an int32 version and ten records, record i at 8 + i x record size. Version 7
// is written; versions 2 to 7 are read, the older ones converted record by
// record into the 5228-byte record of today. Longer files are accepted and the
// bytes after the required payload ignored.
//
// These are pure functions over bytes and files; the instrument's bank
// operations and the talvane-bank tool share them.

#include "memories/MemorySlot.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvane
{

constexpr int32_t bankMagic = 0x54314D45;
constexpr int32_t currentBankVersion = 7;
constexpr int64_t bankHeaderSize = 8;
constexpr int64_t bankPayloadSize = static_cast<int64_t>(sizeof(MemoryBank)); // 52280
constexpr int64_t bankFileSize = bankHeaderSize + bankPayloadSize;            // 52288

// Where each version keeps its records and blocks.
struct BankVersionLayout
{
    int32_t version;
    int64_t recordSize;
    int64_t requiredPayload; // ten records; versions 2 and 3 carry 40 more bytes
    int64_t chorusOffset;    // -1: the version has no chorus block
    int64_t reverbOffset;
};

// Null for a version that is not read.
const BankVersionLayout* bankVersionLayout(int32_t version);

enum class BankStatus
{
    ok,
    cannotOpen, // missing, a folder, or not readable
    noHeader,   // shorter than the 8-byte header
    wrongMagic,
    unknownVersion, // not 2..7, for example written by a newer program
    shortPayload,   // fewer bytes than the version's ten records need
};

// One line for the command-line tools.
std::string describeBankStatus(BankStatus status, int32_t version);

struct BankReadResult
{
    BankStatus status = BankStatus::cannotOpen;
    int32_t version = 0; // as found in the header
    int64_t fileSize = 0;
    int nonFiniteFieldsReplaced = 0; // NaN or infinite floats given their empty-memory values
};

// Whether a header and the bytes after it make a bank that can be read.
BankStatus checkBankHeader(int32_t magic, int32_t version, int64_t remaining);

// One record of an older version (2..6) as a version-7 record. Bytes that the
// older layout does not have take the empty-memory values; padding is 0.
MemorySlot convertRecord(int32_t version, const uint8_t* oldRecord);

// A bank from the bytes of a whole bank file; bank is changed only on success.
BankReadResult decodeBank(const void* data, size_t size, MemoryBank& bank);

// A bank from a file, reading the header and the required payload only; bank is
// changed only on success.
BankReadResult readBankFile(const juce::File& file, MemoryBank& bank);

// The 52288 bytes of a version-7 bank file.
juce::MemoryBlock encodeBank(const MemoryBank& bank);

// Writes magic, version 7 and the records; false when any write fails.
bool writeBank(juce::OutputStream& stream, const MemoryBank& bank);

// Every padding and spare byte range of the record, by name ("padding0",
// "oscillators[3].spare", ...): nothing reads them.
struct RecordRange
{
    std::string name;
    size_t offset;
    size_t size;
};
const std::vector<RecordRange>& memorySlotPaddingRanges();

void clearPadding(MemorySlot& record);

} // namespace talvane
