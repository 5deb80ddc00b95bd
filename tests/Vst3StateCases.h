/*
 * Takes one good saved state apart and builds damaged, foreign and still valid variants of it.
 * stateCases does the work: it finds the trailer by counting back from the end, cuts off the
 * instrument's own part, then either patches copies of the saved bytes or wraps that part around a
 * private tree written by hand. The layout throughout is the instrument's part, eight zero bytes,
 * the tree, the tree's size in eight bytes, and the tag. The state passed in must satisfy
 * endsWithPrivateData, since the positions are computed from its length and its size field.
 */
#pragma once
// VST3 states a host may hand the plugin back, made from one good state as
// JUCE's wrapper saves it (ours, then JUCE's private data: see
// plugin/Vst3StateCheck.h), each with the verdict checkVst3State must give.
// The plugin tests check the verdicts; talvane-vst3-state-host loads every
// case into the built VST3 module.

#include "plugin/Vst3StateCheck.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace talvane::plugin::vst3cases
{

using Bytes = std::vector<uint8_t>;

// The name says what was done to the state and identifies the case to whoever runs it.
struct StateCase
{
    std::string name;
    Bytes bytes;
    Vst3StateVerdict verdict;
};

inline constexpr char privateDataTag[] = "JUCEPrivateData";
// Leaves out the terminating zero, which is not part of the saved tag: 16 - 1 = 15 bytes.
inline constexpr size_t tagSize = sizeof privateDataTag - 1;

inline bool endsWithPrivateData(const Bytes& state)
{
    // The 16 bytes are the eight zeros and the eight of the size field, so the shortest possible
    // trailer is 31 bytes. The length is tested first, which keeps the subtraction below from
    // going under the start of the data.
    return state.size() >= tagSize + 16 &&
           std::memcmp(state.data() + state.size() - tagSize, privateDataTag, tagSize) == 0;
}

inline void putLittleEndian64(uint8_t* at, uint64_t value)
{
    // Lowest byte first whatever the byte order of the machine: 0x0102 is stored as 02 01 and six
    // zeros.
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t littleEndian64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// The left side is taken by value and extended, so chains of + leave their operands untouched.
// Bytes is only an alias of std::vector, so code outside this namespace must bring the operator in
// by a using.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(const char* s, bool terminated = true)
{
    return Bytes(s, s + std::strlen(s) + (terminated ? 1 : 0));
}

// OutputStream::writeCompressedInt's form.
inline Bytes compressed(int64_t value)
{
    // The first byte holds how many bytes follow, lowest first, and its top bit marks a negative
    // value. So 0 is the single byte 00, 1 is 01 01, 0x7fffffff is 04 ff ff ff 7f, and -1 is 81
    // 01.
    Bytes out{0};
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    while (magnitude > 0)
    {
        out.push_back(static_cast<uint8_t>(magnitude));
        magnitude >>= 8;
        ++out[0];
    }
    if (value < 0)
        out[0] |= 0x80;
    return out;
}

// JUCE's private data in its saved form, around the tree given.
inline Bytes withPrivateTree(const Bytes& ours, const Bytes& tree)
{
    // The size is always that of the tree given, 0 for an empty one. Cases that need a false size
    // patch the saved state instead.
    Bytes size(8);
    putLittleEndian64(size.data(), tree.size());
    return ours + Bytes(8, 0) + tree + size + text(privateDataTag, false);
}

// The cases, from a state as JUCE saves it (endsWithPrivateData).
inline std::vector<StateCase> stateCases(const Bytes& saved)
{
    using V = Vst3StateVerdict;
    const size_t total = saved.size();
    // For example, with 1000 bytes saved and a private size of 40, the size field is at 1000 - 15
    // - 8 = 977 and the instrument's part is the first 1000 - 15 - 16 - 40 = 929 bytes.
    const size_t sizeAt = total - tagSize - 8;
    const uint64_t privateSize = littleEndian64(saved.data() + sizeAt);
    const Bytes ours(saved.begin(),
                     saved.begin() + static_cast<std::ptrdiff_t>(total - tagSize - 16 - privateSize));

    // Changes the size field alone and leaves the tree in place, so the split between the two
    // parts moves while the bytes stay the same.
    const auto privateSizeSaying = [&](uint64_t size)
    {
        Bytes bytes = saved;
        putLittleEndian64(bytes.data() + sizeAt, size);
        return bytes;
    };
    const auto oursWith = [&](size_t at, uint8_t value)
    {
        Bytes bytes = saved;
        bytes[at] = value;
        return bytes;
    };
    // A tree named as JUCE names its own, holding what is given.
    const auto tree = [](const Bytes& properties, const Bytes& children = compressed(0))
    { return text(privateDataTag) + properties + children; };
    // A property is its name, the length of its value, and the value, which starts with a type
    // marker. Here the length is 1 because the marker 3 alone says false; the accepted case for
    // true uses 2.
    const Bytes bypassFalse = text("Bypass") + compressed(1) + Bytes{3};
    Bytes deep;
    // Five bytes: the name and its zero, no properties, and a count of one child. The last level
    // still promises a child that never comes. Together with the instrument's part the result must
    // stay within vst3StateLimit, or the verdict would be tooLarge.
    const Bytes level = text("a") + compressed(0) + compressed(1); // a tree holding one more
    for (int i = 0; i < 150000; ++i)                               // 750 KB
        deep.insert(deep.end(), level.begin(), level.end());

    // Some verdicts follow from where the split falls. A private size of 0 or one short leaves
    // tree bytes counted as the instrument's, whose part is then too long, hence
    // notThisInstrumentsState. The largest size that fits is total - 31, so one more is out of
    // bounds. The oversized case pads in front to reach exactly vst3StateLimit + 1 bytes, so its
    // ending is still valid. The truncated case needs an instrument's part longer than 1000 bytes.
    return {
        {"as saved", saved, V::accepted},
        {"ours alone, without JUCE's private data", ours, V::accepted},
        {"private data of size 0 and nothing in it", withPrivateTree(ours, {}), V::accepted},
        {"private data with Bypass true",
         withPrivateTree(ours, tree(compressed(1) + text("Bypass") + compressed(1) + Bytes{2})), V::accepted},

        {"empty", {}, V::empty},
        {"one byte", Bytes{'T'}, V::notThisInstrumentsState},
        {"truncated by one byte", Bytes(saved.begin(), saved.end() - 1), V::notThisInstrumentsState},
        {"truncated to half", Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(total / 2)),
         V::notThisInstrumentsState},
        {"ours truncated, private data kept",
         withPrivateTree(Bytes(ours.begin(), ours.begin() + 1000), tree(compressed(1) + bypassFalse)),
         V::notThisInstrumentsState},
        {"oversized: 1 MB and one byte, ending as saved", Bytes(vst3StateLimit + 1 - total, 0) + saved,
         V::tooLarge},
        {"foreign: zeros as long as a state", Bytes(total, 0), V::notThisInstrumentsState},
        {"foreign: another magic", oursWith(0, 'X'), V::notThisInstrumentsState},
        {"newer version", oursWith(4, 2), V::notThisInstrumentsState},
        {"ours longer by one byte", withPrivateTree(ours + Bytes{0}, tree(compressed(1) + bypassFalse)),
         V::notThisInstrumentsState},
        {"tag misspelt", Bytes(saved.begin(), saved.end() - 1) + Bytes{'A'}, V::notThisInstrumentsState},
        {"only the tag", text(privateDataTag, false), V::privateDataOutOfBounds},
        {"only a trailer, private data of size 0", withPrivateTree({}, {}), V::notThisInstrumentsState},

        {"private data size 0", privateSizeSaying(0), V::notThisInstrumentsState},
        {"private data size -1", privateSizeSaying(~uint64_t{0}), V::privateDataOutOfBounds},
        {"private data size 2^31-1", privateSizeSaying(0x7fffffffu), V::privateDataOutOfBounds},
        {"private data size 2^32-1", privateSizeSaying(0xffffffffu), V::privateDataOutOfBounds},
        {"private data size 99999999999", privateSizeSaying(99999999999u), V::privateDataOutOfBounds},
        {"private data size larger than the state", privateSizeSaying(total + 1), V::privateDataOutOfBounds},
        {"private data size one past what fits", privateSizeSaying(total - tagSize - 16 + 1),
         V::privateDataOutOfBounds},
        {"private data size one short", privateSizeSaying(privateSize - 1), V::notThisInstrumentsState},

        {"private data claiming 2^31-1 children",
         withPrivateTree(ours, tree(compressed(0), compressed(0x7fffffff))), V::privateDataDamaged},
        {"private data claiming 2^31-1 properties", withPrivateTree(ours, tree(compressed(0x7fffffff))),
         V::privateDataDamaged},
        {"private data with a negative property count", withPrivateTree(ours, tree(compressed(-1))),
         V::privateDataDamaged},
        {"private data with an array of 2^31-1 items",
         withPrivateTree(
             ours, tree(compressed(1) + text("Bypass") + compressed(6) + Bytes{7} + compressed(0x7fffffff))),
         V::privateDataDamaged},
        {"private data with a binary block of 2 GB",
         withPrivateTree(ours, tree(compressed(1) + text("Bypass") + compressed(0x7fffffff) + Bytes{8})),
         V::privateDataDamaged},
        {"private data with a string longer than itself",
         withPrivateTree(ours,
                         tree(compressed(1) + text("Bypass") + compressed(1000) + Bytes{5} + text("x"))),
         V::privateDataDamaged},
        {"private data nested 150000 deep", withPrivateTree(ours, tree(compressed(0), compressed(1)) + deep),
         V::privateDataDamaged},
        {"private data with a name never ended", withPrivateTree(ours, text(privateDataTag, false)),
         V::privateDataDamaged},
    };
}

} // namespace talvane::plugin::vst3cases
