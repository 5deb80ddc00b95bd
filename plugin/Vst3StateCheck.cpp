#include "plugin/Vst3StateCheck.h"
#include "plugin/PluginState.h"

#include <cstring>

namespace talvane::plugin
{

namespace
{
constexpr char privateDataTag[] = "JUCEPrivateData";
constexpr size_t tagSize = sizeof privateDataTag - 1;
// The zero before the private data, and its size after it.
constexpr size_t trailerOverhead = 8 + 8 + tagSize;
// JUCE writes one property (Bypass); a few more are still plainly its own.
constexpr uint32_t maxPrivateProperties = 64;

// The markers of JUCE's var::writeToStream, and the sizes it writes with them.
enum : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerUndefined = 9,
};

uint64_t readLittleEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Walks the bytes as JUCE's ValueTree::readFromStream would, without
// believing any count: every length must fit in what is left.
class PrivateDataReader
{
public:
    PrivateDataReader(const uint8_t* bytes, size_t size)
        : next(bytes)
        , left(size)
    {
    }

    bool isFlatTreeOfPlainValues()
    {
        uint32_t properties = 0, children = 0;
        if (!nonEmptyString() || !count(properties) || properties > maxPrivateProperties)
            return false;
        for (uint32_t i = 0; i < properties; ++i)
            if (!nonEmptyString() || !plainValue())
                return false;
        return count(children) && children == 0;
    }

private:
    bool byte(uint8_t& value)
    {
        if (left == 0)
            return false;
        value = *next++;
        --left;
        return true;
    }

    bool skip(size_t bytes)
    {
        if (bytes > left)
            return false;
        next += bytes;
        left -= bytes;
        return true;
    }

    // A zero-terminated string of at least one character.
    bool nonEmptyString()
    {
        const void* end = std::memchr(next, 0, left);
        if (end == nullptr || end == next)
            return false;
        return skip(static_cast<size_t>(static_cast<const uint8_t*>(end) - next) + 1);
    }

    // OutputStream::writeCompressedInt's form: a byte giving the number of
    // bytes (at most 4) and the sign, then the value little-endian. Counts
    // are never negative.
    bool count(uint32_t& value)
    {
        uint8_t head = 0;
        if (!byte(head))
            return false;
        const size_t width = head & 0x7fu;
        if ((head & 0x80u) != 0 || width > 4 || width > left)
            return false;
        value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(next[i]) << (8 * i);
        next += width;
        left -= width;
        return value <= 0x7fffffffu;
    }

    bool plainValue()
    {
        uint32_t size = 0;
        if (!count(size))
            return false;
        if (size == 0)
            return true; // a void value
        uint8_t marker = 0;
        if (!byte(marker))
            return false;
        const uint32_t payload = size - 1;
        switch (marker)
        {
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
                return payload == 0;
            case markerInt:
                return payload == 4 && skip(payload);
            case markerInt64:
            case markerDouble:
                return payload == 8 && skip(payload);
            case markerString:
                return skip(payload);
            default:
                return false; // arrays, binary blocks, anything newer
        }
    }

    const uint8_t* next;
    size_t left;
};

} // namespace

Vst3StateVerdict checkVst3State(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return Vst3StateVerdict::empty;
    if (size > vst3StateLimit)
        return Vst3StateVerdict::tooLarge;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t ours = size;
    if (size >= tagSize && std::memcmp(bytes + size - tagSize, privateDataTag, tagSize) == 0)
    {
        if (size < trailerOverhead)
            return Vst3StateVerdict::privateDataOutOfBounds;
        const uint64_t privateSize = readLittleEndian64(bytes + size - tagSize - 8);
        if (privateSize > size - trailerOverhead)
            return Vst3StateVerdict::privateDataOutOfBounds;
        ours = size - trailerOverhead - static_cast<size_t>(privateSize);
        // JUCE reads no private data when its size is 0.
        if (privateSize > 0 &&
            !PrivateDataReader(bytes + ours + 8, static_cast<size_t>(privateSize)).isFlatTreeOfPlainValues())
            return Vst3StateVerdict::privateDataDamaged;
    }
    if (!decodePluginState(bytes, ours))
        return Vst3StateVerdict::notThisInstrumentsState;
    return Vst3StateVerdict::accepted;
}

const char* describe(Vst3StateVerdict verdict)
{
    switch (verdict)
    {
        case Vst3StateVerdict::accepted:
            return "accepted";
        case Vst3StateVerdict::empty:
            return "empty";
        case Vst3StateVerdict::tooLarge:
            return "too large";
        case Vst3StateVerdict::privateDataOutOfBounds:
            return "private data out of bounds";
        case Vst3StateVerdict::privateDataDamaged:
            return "private data damaged";
        case Vst3StateVerdict::notThisInstrumentsState:
            return "not this instrument's state";
    }
    return "?";
}

} // namespace talvane::plugin
