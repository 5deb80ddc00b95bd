#pragma once
// Every field of a memory record by name, as the bank's JSON form and the
// command-line tools use them. Names follow the record: "oscillators[3].waveform",
// "filterKnobs[0].cutoff" (the knob's value), "rhythmPattern[2][5]",
// "keyOctaves.keyOctave[0]", "chorus.chorusOn". The panel rectangles and the
// layout-only values live under "layout" with the same names
// ("layout.filterKnobs[0].cutoff" is that knob's [x, y, w, h]). Padding and
// spare bytes appear under "spare" only when they are not zero, so a bank
// written from its JSON form has the same bytes as the bank it came from.
//
// JSON form of a bank:
//   { "bankVersion": 7, "memories": [ { "used": 1, "oscillators": [...], ...,
//     "layout": {...} }, ... ten memories ... ] }
// Integers are JSON integers, flags integers 0..255 (true and false are taken
// too), knob values JSON numbers; a value that is not a finite float is
// written as a string of its bits ("0x7fc00000"). When a bank is built from
// JSON, a field that is left out keeps the value of an empty memory.

#include "memories/MemorySlot.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvane
{

enum class FieldKind
{
    byte,
    int32,
    float32
};

struct NamedField;

struct FieldNode
{
    enum class Type
    {
        object,
        array,
        leaf
    };
    Type type = Type::leaf;
    std::vector<NamedField> members;  // object, in order
    std::vector<FieldNode> elements;  // array
    FieldKind kind = FieldKind::byte; // leaf
    size_t offset = 0;                // leaf: byte offset in the record
};

// One member of an object node: its name and its node.
struct NamedField
{
    NamedField(std::string fieldName, FieldNode fieldNode)
        : name(std::move(fieldName))
        , node(std::move(fieldNode))
    {
    }
    std::string name;
    FieldNode node;
};

// The named fields of one memory record, the "layout" member included.
const FieldNode& memoryRecordFields();

struct MemoryFieldLeaf
{
    std::string path;
    FieldKind kind;
    size_t offset;
};

// Every leaf of memoryRecordFields with its full name.
const std::vector<MemoryFieldLeaf>& memoryFieldLeaves();

// Whether two records set the same sound: every field counts but where the
// panel drew its controls ("layout"), the used flag, the popups' open flags
// and the rhythm's running state, step, lamp and restart mark, which change
// as it plays.
bool sameSound(const MemorySlot& a, const MemorySlot& b);

// Every float field that is not finite (NaN or infinite) takes the value an
// empty memory has there. Banks, JSON banks and single field settings pass
// through it as they are read, so nothing outside reaches the engine as NaN.
// Returns how many fields were replaced.
int replaceNonFiniteFloats(MemorySlot& record);

// The bank as JSON text; bankVersion records the version the bank was read from.
juce::String bankToJson(const MemoryBank& bank, int32_t bankVersion);

// A bank from its JSON form, read strictly: one JSON value and nothing after
// it, nested at most 64 deep, no member given twice, every value of its
// field's type and range (an integer beyond 64 bits is out of range, not
// wrapped). A float given as the bits of NaN or infinity takes the empty
// memory's value. On failure the message names the field and bank is unchanged.
juce::Result bankFromJson(const juce::String& json, MemoryBank& bank);
// The same from the bytes of a file (UTF-8), taken as they are, NUL bytes included.
juce::Result bankFromJsonBytes(std::string_view json, MemoryBank& bank);

// Sets one field, named as in the JSON form, from text ("1", "0.8", "true").
// NaN, infinity and numbers beyond the float range are refused; on failure
// the record is unchanged.
juce::Result setMemoryField(MemorySlot& record, const juce::String& name, const juce::String& value);

} // namespace talvane
