/*
 * Maps a memory record to named fields and back to bytes: a tree of field nodes, whose leaves hold
 * a kind and a byte offset into the record, drives both directions. The JSON writer walks the tree
 * and turns the bytes at its leaves into text; the reader walks the tree beside a parsed JSON
 * value, checks types, ranges and list lengths, and stores into a bank of its own that is copied
 * to the caller only at success. A flat list of leaves with their paths, made once from the same
 * tree, serves the setting of one field by name, the replacing of non-finite floats and the
 * comparing of two sounds. A field added to the tree therefore takes part in all of these, and its
 * name and place in the tree decide how.
 */
#include "memories/MemoryFields.h"
#include "memories/BankFile.h"
#include "memories/StrictJson.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

namespace talvane
{

namespace
{
using Members = std::vector<NamedField>;

// The offset counts from the start of the record, not from the enclosing block. The code that
// walks the tree therefore needs no base address and can read or write a leaf on its own.
FieldNode leaf(FieldKind kind, size_t offset)
{
    FieldNode node;
    node.type = FieldNode::Type::leaf;
    node.kind = kind;
    node.offset = offset;
    return node;
}

// The order of the members is the order in which they are written to JSON. Reading finds them by
// name, so the order there does not matter.
FieldNode object(Members members)
{
    FieldNode node;
    node.type = FieldNode::Type::object;
    node.members = std::move(members);
    return node;
}

// Calls element with 0 to count - 1 while the node is being built and keeps the nodes, not the
// function. A lambda passed here may therefore capture local variables by reference. Each element
// must work out its own absolute offset.
FieldNode array(int count, const std::function<FieldNode(size_t)>& element)
{
    FieldNode node;
    node.type = FieldNode::Type::array;
    for (int i = 0; i < count; ++i)
        node.elements.push_back(element(static_cast<size_t>(i)));
    return node;
}

FieldNode byteAt(size_t offset)
{
    return leaf(FieldKind::byte, offset);
}
FieldNode intAt(size_t offset)
{
    return leaf(FieldKind::int32, offset);
}
FieldNode floatAt(size_t offset)
{
    return leaf(FieldKind::float32, offset);
}
// A knob's value and its rectangle lie in the same KnobState; this picks the float, knobRect the
// rectangle. The argument is the offset of the whole KnobState in the record.
FieldNode knobValue(size_t knob)
{
    return floatAt(knob + offsetof(KnobState, value));
}
// A rectangle is a list of four int32 side by side, so one at offset 100 has leaves at 100, 104,
// 108 and 112.
FieldNode rect(size_t offset)
{
    return array(4, [offset](size_t i) { return intAt(offset + 4 * i); });
}
FieldNode knobRect(size_t knob)
{
    return rect(knob + offsetof(KnobState, bounds));
}

#define SLOT(member) offsetof(MemorySlot, member)

// The offsets here count from the start of one group, and knobGroup adds where the group lies. The
// names become JSON member names and parts of field paths, so renaming one makes JSON written
// earlier unreadable: readNode refuses names it does not know. These tables are filled during
// static initialization, so the field tree must not be asked for from another source file's static
// initializer, which may run earlier.
const std::vector<std::pair<const char*, size_t>> filterKnobNames{
    {"cutoff", offsetof(FilterKnobs, cutoff)},
    {"resonance", offsetof(FilterKnobs, resonance)},
    {"attack", offsetof(FilterKnobs, attack)},
    {"decay", offsetof(FilterKnobs, decay)},
    {"sustain", offsetof(FilterKnobs, sustain)},
    {"release", offsetof(FilterKnobs, release)},
    {"envelopeAmount", offsetof(FilterKnobs, envelopeAmount)},
    {"modulationDepth", offsetof(FilterKnobs, modulationDepth)}};

const std::vector<std::pair<const char*, size_t>> ampKnobNames{
    {"attack", offsetof(AmpKnobs, attack)},
    {"decay", offsetof(AmpKnobs, decay)},
    {"sustain", offsetof(AmpKnobs, sustain)},
    {"release", offsetof(AmpKnobs, release)},
    {"volume", offsetof(AmpKnobs, volume)},
    {"envelopeAmount", offsetof(AmpKnobs, envelopeAmount)},
    {"modulationDepth", offsetof(AmpKnobs, modulationDepth)}};

const std::vector<std::pair<const char*, size_t>> doubleVcoKnobNames{
    {"mix", offsetof(DoubleVcoKnobs, mix)},
    {"interval", offsetof(DoubleVcoKnobs, interval)},
    {"glideTime", offsetof(DoubleVcoKnobs, glideTime)}};

// Knobs only: the popup and on/off flags of the block are no KnobState and are put in front of
// these by settingsFields. The names keep their prefix, which gives paths such as
// "chorus.chorusRate".
const std::vector<std::pair<const char*, size_t>> chorusKnobNames{
    {"chorusRate", offsetof(ChorusBlock, chorusRate)},
    {"chorusDepth", offsetof(ChorusBlock, chorusDepth)},
    {"chorusDelay", offsetof(ChorusBlock, chorusDelay)},
    {"chorusFeedback", offsetof(ChorusBlock, chorusFeedback)},
    {"chorusMix", offsetof(ChorusBlock, chorusMix)}};

const std::vector<std::pair<const char*, size_t>> reverbKnobNames{
    {"reverbRoom", offsetof(ReverbBlock, reverbRoom)},
    {"reverbDamp", offsetof(ReverbBlock, reverbDamp)},
    {"reverbWet", offsetof(ReverbBlock, reverbWet)},
    {"reverbDry", offsetof(ReverbBlock, reverbDry)},
    {"reverbWidth", offsetof(ReverbBlock, reverbWidth)}};

// A group of knobs: their values (settings) or their rectangles (layout).
FieldNode knobGroup(size_t base, const std::vector<std::pair<const char*, size_t>>& names, bool rectangles)
{
    // One name table serves both halves of the tree. "filterKnobs[0].cutoff" is the float of a
    // knob, and "layout.filterKnobs[0].cutoff" is the list of four integers of the same knob's
    // rectangle.
    Members members;
    for (const auto& [name, offset] : names)
        members.emplace_back(name, rectangles ? knobRect(base + offset) : knobValue(base + offset));
    return object(std::move(members));
}

FieldNode knobArray(size_t base, int count, bool rectangles)
{
    // For KnobState arrays that lie directly in the record: knob i starts i whole KnobStates after
    // base, and knobValue or knobRect then steps to the wanted part of it.
    return array(count,
                 [=](size_t i)
                 {
                     const size_t knob = base + sizeof(KnobState) * i;
                     return rectangles ? knobRect(knob) : knobValue(knob);
                 });
}

FieldNode settingsFields()
{
    // The settings half of the tree. What stands here at the top level counts as sound in
    // sameSound unless that function excludes it by name, so a new field that is no part of the
    // sound belongs under layout or in the exclusions there.
    Members m;
    m.emplace_back("used", byteAt(SLOT(used)));
    m.emplace_back("oscillators",
                   array(numOscillatorSlots,
                         [](size_t i)
                         {
                             // Offset of oscillator i's whole block. The rest of its named members
                             // (partOfDoubleVco, doubleVcoHalf and bounds) are listed in
                             // layoutFields under the same "oscillators" name.
                             const size_t o = SLOT(oscillators) + sizeof(OscillatorSettings) * i;
                             return object(
                                 {{"waveform", intAt(o + offsetof(OscillatorSettings, waveform))},
                                  {"footage", intAt(o + offsetof(OscillatorSettings, footage))},
                                  {"pitchModOn", byteAt(o + offsetof(OscillatorSettings, pitchModOn))}});
                         }));
    m.emplace_back("pulseWidth", knobArray(SLOT(pulseWidth), numOscillatorSlots, false));
    m.emplace_back("pitchModDepth", knobArray(SLOT(pitchModDepth), numOscillatorSlots, false));
    m.emplace_back("filterSwitches",
                   array(numChannels,
                         [](size_t i)
                         {
                             // modeCopy and the filterMode list further down are separate integers
                             // in the record. Reading or setting one does not change the other.
                             const size_t o = SLOT(filterSwitches) + sizeof(FilterSwitches) * i;
                             return object(
                                 {{"modeCopy", intAt(o + offsetof(FilterSwitches, modeCopy))},
                                  {"keyTrack", byteAt(o + offsetof(FilterSwitches, keyTrack))},
                                  {"envelopeOn", byteAt(o + offsetof(FilterSwitches, envelopeOn))},
                                  {"modulationOn", byteAt(o + offsetof(FilterSwitches, modulationOn))}});
                         }));
    m.emplace_back(
        "filterKnobs",
        array(numChannels, [](size_t i)
              { return knobGroup(SLOT(filterKnobs) + sizeof(FilterKnobs) * i, filterKnobNames, false); }));
    // A plain int32 array, hence the step of 4 bytes: filterMode[1] lies 4 bytes after
    // filterMode[0].
    m.emplace_back("filterMode",
                   array(numChannels, [](size_t i) { return intAt(SLOT(filterMode) + 4 * i); }));
    m.emplace_back("modulatorRate", knobArray(SLOT(modulatorRate), numSides, false));
    m.emplace_back("modulatorWave",
                   array(numSides, [](size_t i) { return intAt(SLOT(modulatorWave) + 4 * i); }));
    m.emplace_back("ampSwitches",
                   array(numChannels,
                         [](size_t i)
                         {
                             const size_t o = SLOT(ampSwitches) + sizeof(AmpSwitches) * i;
                             return object(
                                 {{"envelopeOn", byteAt(o + offsetof(AmpSwitches, envelopeOn))},
                                  {"modulationOn", byteAt(o + offsetof(AmpSwitches, modulationOn))}});
                         }));
    m.emplace_back("ampKnobs",
                   array(numChannels, [](size_t i)
                         { return knobGroup(SLOT(ampKnobs) + sizeof(AmpKnobs) * i, ampKnobNames, false); }));
    m.emplace_back("rhythmVolume", knobValue(SLOT(rhythmVolume)));
    m.emplace_back("rhythmTempo", knobValue(SLOT(rhythmTempo)));
    m.emplace_back("tempoLamp", byteAt(SLOT(tempoLamp)));
    m.emplace_back("instrumentSwitch",
                   array(numDrums, [](size_t i) { return intAt(SLOT(instrumentSwitch) + 4 * i); }));
    m.emplace_back("keyboardHalves",
                   array(numSides,
                         [](size_t i)
                         {
                             const size_t o = SLOT(keyboardHalves) + sizeof(KeyboardHalf) * i;
                             return object(
                                 {{"priority", intAt(o + offsetof(KeyboardHalf, priority))},
                                  {"sameNoteAll", byteAt(o + offsetof(KeyboardHalf, sameNoteAll))}});
                         }));
    m.emplace_back("rhythmRunning", byteAt(SLOT(rhythmRunning)));
    m.emplace_back("rhythmSync", byteAt(SLOT(rhythmSync)));
    m.emplace_back("rhythmStyle", intAt(SLOT(rhythmStyle)));
    m.emplace_back("rhythmPattern",
                   array(numDrums,
                         [](size_t drum)
                         {
                             // The pattern is one block of int32, row after row: drum 2, step 3 is
                             // entry 2 x maxRhythmSteps + 3. A row has maxRhythmSteps entries
                             // whatever patternLength says, so JSON must give the steps beyond the
                             // pattern's length too.
                             return array(
                                 maxRhythmSteps, [drum](size_t step)
                                 { return intAt(SLOT(rhythmPattern) + 4 * (drum * maxRhythmSteps + step)); });
                         }));
    m.emplace_back("patternLength", intAt(SLOT(patternLength)));
    m.emplace_back("rhythmStep", intAt(SLOT(rhythmStep)));
    m.emplace_back("sequenceStarted", byteAt(SLOT(sequenceStarted)));
    // One byte for each side, so the index is added without a factor, unlike the int32 arrays
    // around it.
    m.emplace_back("glideOn", array(numSides, [](size_t i) { return byteAt(SLOT(glideOn) + i); }));
    m.emplace_back("doubleVco", array(numSides,
                                      [](size_t i) {
                                          return knobGroup(SLOT(doubleVco) + sizeof(DoubleVcoKnobs) * i,
                                                           doubleVcoKnobNames, false);
                                      }));
    m.emplace_back("generalPitch", knobValue(SLOT(generalPitch)));
    m.emplace_back("noiseType", intAt(SLOT(noiseType)));
    m.emplace_back("noiseLevel", knobValue(SLOT(noiseLevel)));
    {
        const size_t o = SLOT(noiseRouting);
        m.emplace_back(
            "noiseRouting",
            object({{"popupOpen", byteAt(o + offsetof(NoiseRoutingBlock, popupOpen))},
                    {"noiseRouteNormal", byteAt(o + offsetof(NoiseRoutingBlock, noiseRouteNormal))},
                    {"noiseToLeftVco4", byteAt(o + offsetof(NoiseRoutingBlock, noiseToLeftVco4))},
                    {"noiseToRightVco4", byteAt(o + offsetof(NoiseRoutingBlock, noiseToRightVco4))}}));
    }
    {
        // The inner lambda captures this offset by value. keyOctave is an int32 for each side,
        // counted from the start of the block.
        const size_t o = SLOT(keyOctaves);
        m.emplace_back("keyOctaves",
                       object({{"popupOpen", byteAt(o + offsetof(KeyOctaveBlock, popupOpen))},
                               {"keyOctave",
                                array(numSides, [o](size_t i)
                                      { return intAt(o + offsetof(KeyOctaveBlock, keyOctave) + 4 * i); })}}));
    }
    {
        const size_t o = SLOT(chorus);
        FieldNode chorus = knobGroup(o, chorusKnobNames, false);
        // Inserted at the front so that the two flags come before the knobs in the written JSON.
        // The name popupOpen matters: sameSound leaves out paths that end in ".popupOpen".
        chorus.members.insert(chorus.members.begin(),
                              {{"popupOpen", byteAt(o + offsetof(ChorusBlock, popupOpen))},
                               {"chorusOn", byteAt(o + offsetof(ChorusBlock, chorusOn))}});
        m.emplace_back("chorus", std::move(chorus));
    }
    {
        const size_t o = SLOT(reverb);
        FieldNode reverb = knobGroup(o, reverbKnobNames, false);
        reverb.members.insert(reverb.members.begin(),
                              {{"popupOpen", byteAt(o + offsetof(ReverbBlock, popupOpen))},
                               {"reverbOn", byteAt(o + offsetof(ReverbBlock, reverbOn))}});
        m.emplace_back("reverb", std::move(reverb));
    }
    return object(std::move(m));
}

FieldNode layoutFields()
{
    // The panel's rectangles, under the same names as the settings they belong to.
    // memoryRecordFields hangs this object under "layout", which keeps the paths apart and lets
    // sameSound skip the whole half by its prefix. That covers partOfDoubleVco and doubleVcoHalf
    // as well, although they are no rectangles.
    Members m;
    m.emplace_back(
        "oscillators",
        array(numOscillatorSlots,
              [](size_t i)
              {
                  const size_t o = SLOT(oscillators) + sizeof(OscillatorSettings) * i;
                  return object(
                      {{"partOfDoubleVco", byteAt(o + offsetof(OscillatorSettings, partOfDoubleVco))},
                       {"doubleVcoHalf", intAt(o + offsetof(OscillatorSettings, doubleVcoHalf))},
                       {"bounds", rect(o + offsetof(OscillatorSettings, bounds))}});
              }));
    m.emplace_back("pulseWidth", knobArray(SLOT(pulseWidth), numOscillatorSlots, true));
    m.emplace_back("pitchModDepth", knobArray(SLOT(pitchModDepth), numOscillatorSlots, true));
    m.emplace_back("filterSwitches",
                   array(numChannels,
                         [](size_t i)
                         {
                             return object(
                                 {{"bounds", rect(SLOT(filterSwitches) + sizeof(FilterSwitches) * i +
                                                  offsetof(FilterSwitches, bounds))}});
                         }));
    m.emplace_back(
        "filterKnobs",
        array(numChannels, [](size_t i)
              { return knobGroup(SLOT(filterKnobs) + sizeof(FilterKnobs) * i, filterKnobNames, true); }));
    m.emplace_back("modulatorRate", knobArray(SLOT(modulatorRate), numSides, true));
    m.emplace_back("modulatorSectionBounds", rect(SLOT(modulatorSectionBounds)));
    m.emplace_back("ampSwitches",
                   array(numChannels,
                         [](size_t i)
                         {
                             return object({{"bounds", rect(SLOT(ampSwitches) + sizeof(AmpSwitches) * i +
                                                            offsetof(AmpSwitches, bounds))}});
                         }));
    m.emplace_back("ampKnobs",
                   array(numChannels, [](size_t i)
                         { return knobGroup(SLOT(ampKnobs) + sizeof(AmpKnobs) * i, ampKnobNames, true); }));
    m.emplace_back("rhythmVolume", knobRect(SLOT(rhythmVolume)));
    m.emplace_back("rhythmTempo", knobRect(SLOT(rhythmTempo)));
    m.emplace_back("rhythmKnobsSectionBounds", rect(SLOT(rhythmKnobsSectionBounds)));
    m.emplace_back("keyboardHalves",
                   array(numSides,
                         [](size_t i)
                         {
                             return object({{"bounds", rect(SLOT(keyboardHalves) + sizeof(KeyboardHalf) * i +
                                                            offsetof(KeyboardHalf, bounds))}});
                         }));
    m.emplace_back("rhythmSectionBounds", rect(SLOT(rhythmSectionBounds)));
    m.emplace_back(
        "doubleVco",
        array(numSides, [](size_t i)
              { return knobGroup(SLOT(doubleVco) + sizeof(DoubleVcoKnobs) * i, doubleVcoKnobNames, true); }));
    m.emplace_back("generalPitch", knobRect(SLOT(generalPitch)));
    m.emplace_back("noiseLevel", knobRect(SLOT(noiseLevel)));
    m.emplace_back("generalPitchSectionBounds", rect(SLOT(generalPitchSectionBounds)));
    {
        const size_t o = SLOT(noiseRouting);
        m.emplace_back("noiseRouting",
                       object({{"noiseButton", rect(o + offsetof(NoiseRoutingBlock, noiseButton))},
                               {"popupFrame", rect(o + offsetof(NoiseRoutingBlock, popupFrame))},
                               {"normalRow", rect(o + offsetof(NoiseRoutingBlock, normalRow))},
                               {"leftVco4Row", rect(o + offsetof(NoiseRoutingBlock, leftVco4Row))},
                               {"rightVco4Row", rect(o + offsetof(NoiseRoutingBlock, rightVco4Row))}}));
    }
    {
        const size_t o = SLOT(keyOctaves);
        // A column of 11 rectangles without gaps: button i lies i x sizeof(PanelRect) after the
        // column's offset in the block. Both lists of buttons are made this way.
        auto buttons = [o](size_t column)
        { return array(11, [o, column](size_t i) { return rect(o + column + sizeof(PanelRect) * i); }); };
        m.emplace_back("keyOctaves",
                       object({{"octButton", rect(o + offsetof(KeyOctaveBlock, octButton))},
                               {"popupFrame", rect(o + offsetof(KeyOctaveBlock, popupFrame))},
                               {"leftButtons", buttons(offsetof(KeyOctaveBlock, leftButtons))},
                               {"rightButtons", buttons(offsetof(KeyOctaveBlock, rightButtons))}}));
    }
    {
        const size_t o = SLOT(chorus);
        FieldNode chorus = knobGroup(o, chorusKnobNames, true);
        // The block's own rectangles follow the knobs' here. popupFrame is a rectangle in the
        // layout half, while popupOpen, the flag, is in the settings half.
        chorus.members.emplace_back("choButton", rect(o + offsetof(ChorusBlock, choButton)));
        chorus.members.emplace_back("popupFrame", rect(o + offsetof(ChorusBlock, popupFrame)));
        chorus.members.emplace_back("onOffButton", rect(o + offsetof(ChorusBlock, onOffButton)));
        m.emplace_back("chorus", std::move(chorus));
    }
    {
        const size_t o = SLOT(reverb);
        FieldNode reverb = knobGroup(o, reverbKnobNames, true);
        reverb.members.emplace_back("revButton", rect(o + offsetof(ReverbBlock, revButton)));
        reverb.members.emplace_back("popupFrame", rect(o + offsetof(ReverbBlock, popupFrame)));
        reverb.members.emplace_back("onOffButton", rect(o + offsetof(ReverbBlock, onOffButton)));
        m.emplace_back("reverb", std::move(reverb));
    }
    return object(std::move(m));
}

#undef SLOT

void collectLeaves(const FieldNode& node, const std::string& path, std::vector<MemoryFieldLeaf>& leaves)
{
    // Goes depth first, so the leaves come out in the order of the tree. Indexes are appended in
    // brackets and names after a dot, which gives "oscillators[3].waveform" or
    // "rhythmPattern[2][5]".
    switch (node.type)
    {
        case FieldNode::Type::leaf:
            leaves.push_back({path, node.kind, node.offset});
            break;
        case FieldNode::Type::array:
            for (size_t i = 0; i < node.elements.size(); ++i)
                collectLeaves(node.elements[i], path + "[" + std::to_string(i) + "]", leaves);
            break;
        case FieldNode::Type::object:
            // The path is empty only at the root. Without this case the top-level names would
            // begin with a dot, and setMemoryField would not find "used".
            for (const auto& [name, member] : node.members)
                collectLeaves(member, path.empty() ? name : path + "." + name, leaves);
            break;
    }
}

// ---- Values -----------------------------------------------------------------

int32_t readInt(const uint8_t* record, size_t offset)
{
    // Copied rather than read through a cast pointer: the record arrives as plain bytes, and
    // memcpy asks nothing about alignment or the type of the object there.
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

float readFloat(const uint8_t* record, size_t offset)
{
    float value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

std::string floatBitsText(float value)
{
    // Copies the bits instead of converting the number, so the exact NaN is kept. Infinity gives
    // "0x7f800000"; the zero-padded eight digits make the ten characters that hexFloatBits insists
    // on.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", bits);
    return text;
}

std::string leafText(const FieldNode& node, const uint8_t* record)
{
    switch (node.kind)
    {
        case FieldKind::byte:
            // The byte is promoted to int, so it prints as a number and not as a character. Flags
            // are thus written as 0 or 1, though storeLeaf takes true and false as well.
            return std::to_string(record[node.offset]);
        case FieldKind::int32:
            return std::to_string(readInt(record, node.offset));
        case FieldKind::float32:
        {
            const float value = readFloat(record, node.offset);
            // JSON has no number for NaN or infinity, so they go out as a quoted string of their
            // bits. bankFromJsonBytes accepts that string and then puts the empty memory's value
            // in its place.
            if (!std::isfinite(value))
                return "\"" + floatBitsText(value) + "\"";
            // The shortest text that reads back as the same float, always with a
            // fraction or exponent so that it reads as a number with a sign (-0.0).
            char text[32];
            // to_chars called with a float gives the shortest digits for a float: 0.1f becomes
            // "0.1", not the longer digits of its double. It writes no terminating zero, so the
            // string is built up to result.ptr.
            const auto result = std::to_chars(text, text + sizeof text, value);
            std::string s(text, result.ptr);
            // 1.0f arrives here as "1" and leaves as "1.0"; "1e+10" has an exponent already and
            // stays as it is.
            if (s.find_first_of(".e") == std::string::npos)
                s += ".0";
            return s;
        }
    }
    return "0";
}

std::string quoted(const std::string& name)
{
    // Nothing is escaped, so this is only for names from the field tree and the padding ranges,
    // which hold no quotes or backslashes. Text from outside must not pass through it.
    return "\"" + name + "\"";
}

std::string renderInline(const FieldNode& node, const uint8_t* record)
{
    // A node without children still gives valid JSON, "[]" or "{}", because the brackets are added
    // outside the loops.
    if (node.type == FieldNode::Type::leaf)
        return leafText(node, record);
    std::string out = node.type == FieldNode::Type::array ? "[" : "{";
    bool first = true;
    if (node.type == FieldNode::Type::array)
    {
        for (const FieldNode& element : node.elements)
        {
            out += (first ? "" : ", ") + renderInline(element, record);
            first = false;
        }
        return out + "]";
    }
    for (const auto& [name, member] : node.members)
    {
        out += (first ? "" : ", ") + quoted(name) + ": " + renderInline(member, record);
        first = false;
    }
    return out + "}";
}

// Compared with the indentation plus the value's text. The member's name before it and the comma
// after it are not counted, so a line can come out somewhat longer than this.
constexpr size_t lineWidth = 160;

// Inline when it fits on the line, else one member or element a line. A memory
// is always spread out, and may carry extra members (its spare bytes).
void render(const FieldNode& node, const uint8_t* record, size_t indent, std::string& out,
            bool spread = false, const std::vector<std::pair<std::string, std::string>>& extraMembers = {})
{
    // The inline text is made first just to measure it, and thrown away when it is too long. The
    // children are then rendered with the default spread of false, so each decides for itself: a
    // rectangle such as [10, 20, 64, 64] stays on one line inside a list that is spread out.
    const std::string single = spread ? std::string() : renderInline(node, record);
    if (!spread && indent + single.size() <= lineWidth)
    {
        out += single;
        return;
    }
    // Children stand two columns further in, while the closing bracket returns to this node's own
    // indent. The opening bracket goes where the caller has already written the name or the
    // indentation.
    const std::string pad(indent + 2, ' ');
    bool first = true;
    if (node.type == FieldNode::Type::array)
    {
        out += "[\n";
        for (const FieldNode& element : node.elements)
        {
            out += (first ? "" : ",\n") + pad;
            render(element, record, indent + 2, out);
            first = false;
        }
        out += "\n" + std::string(indent, ' ') + "]";
        return;
    }
    out += "{\n";
    for (const auto& [name, member] : node.members)
    {
        out += (first ? "" : ",\n") + pad + quoted(name) + ": ";
        render(member, record, indent + 2, out);
        first = false;
    }
    // The text of an extra member must be finished JSON, as it is copied unchanged. Extra members
    // are written only on this path: an inline node or an array returns earlier, so they must be
    // passed together with spread.
    for (const auto& [name, text] : extraMembers)
    {
        out += (first ? "" : ",\n") + pad + quoted(name) + ": " + text;
        first = false;
    }
    out += "\n" + std::string(indent, ' ') + "}";
}

std::string spareText(const uint8_t* record)
{
    // Gives an empty string when the spare bytes are all zero, and bankToJson then writes no
    // "spare" member at all. Otherwise the result is an object such as {"padding0": [0, 7, 0]}.
    std::string out;
    for (const RecordRange& range : memorySlotPaddingRanges())
    {
        bool nonzero = false;
        for (size_t i = 0; i < range.size; ++i)
            nonzero = nonzero || record[range.offset + i] != 0;
        // A range of zeros is left out. When the JSON is read back, a range that is not given
        // keeps the empty memory's bytes.
        if (!nonzero)
            continue;
        out += (out.empty() ? "{" : ", ") + quoted(range.name) + ": [";
        // Once one byte of a range is nonzero, the whole range is written, zeros included, because
        // readSpare expects the full number of bytes.
        for (size_t i = 0; i < range.size; ++i)
            out += (i == 0 ? "" : ", ") + std::to_string(record[range.offset + i]);
        out += "]";
    }
    return out.empty() ? out : out + "}";
}

// ---- Reading values ------------------------------------------------------------

juce::Result fieldError(const std::string& path, const juce::String& message)
{
    return juce::Result::fail(juce::String(path) + ": " + message);
}

// Text from outside, shown in a message: at most 40 characters.
juce::String shown(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(std::min<size_t>(text.size(), 40))) +
           (text.size() > 40 ? "..." : "");
}

juce::String describe(const JsonValue& value)
{
    switch (value.type)
    {
        case JsonValue::Type::string:
            return "the text \"" + shown(value.text) + "\"";
        case JsonValue::Type::array:
            return "a list";
        case JsonValue::Type::object:
            return "an object";
        case JsonValue::Type::null:
            return "null";
        case JsonValue::Type::boolean:
            return value.boolean ? "true" : "false";
        case JsonValue::Type::number:
            // A number without text comes from setMemoryField when the user gave an empty value.
            // The message then says "found nothing" instead of ending in a blank.
            return value.text.empty() ? juce::String("nothing") : shown(value.text);
    }
    return "a value";
}

bool hexFloatBits(const std::string& text, float& value)
{
    // Just the form that floatBitsText writes: "0x" and eight digits. Shorter forms such as "0x0"
    // are refused.
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    uint32_t bits = 0;
    // from_chars does not take a "0x" prefix for base 16, so it starts after it. It also stops
    // quietly at the first character that is no digit, hence the check of the end: "0x3f8000zz"
    // stops after six digits and is refused, while "0x3f800000" gives 1.0.
    const auto parsed = std::from_chars(text.data() + 2, text.data() + text.size(), bits, 16);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return false;
    // Any bit pattern is accepted here, NaN and infinity included. Making the value finite is left
    // to replaceNonFiniteFloats once the whole memory has been read.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// A whole number written without fraction or exponent.
bool integerText(const std::string& text, int64_t& value, bool& tooLarge)
{
    tooLarge = false;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    // On overflow from_chars leaves value unchanged but still moves past the digits. A number such
    // as 99999999999999999999 therefore returns true with tooLarge set: it is a whole number, so
    // the caller can complain about its size and not its form. Callers must look at tooLarge
    // before they use value.
    tooLarge = parsed.ec == std::errc::result_out_of_range;
    return !text.empty() && parsed.ptr == end && (parsed.ec == std::errc() || tooLarge);
}

// The float nearest to a decimal number; a number too small for a float
// becomes 0 or the nearest denormal. False when not a finite number within
// the float range (and for one beyond even a double's range, large or small).
bool floatText(const std::string& text, float& value)
{
    const char* end = text.data() + text.size();
    // Read straight into a float, so the text is rounded once. Going through a double first would
    // round twice and could miss the nearest float.
    const auto parsed = std::from_chars(text.data(), end, value);
    if (text.empty() || parsed.ptr != end)
        return false;
    // from_chars also understands words such as "inf" and "nan" and reports no error for them, so
    // the finite check is what refuses them.
    if (parsed.ec == std::errc())
        return std::isfinite(value);
    // Out of range can mean too large or too small, and value is not set in either case. The
    // second reading as a double tells them apart: 1e50 is not below 1 and fails, while 1e-50 is
    // below 1 and becomes 0 in the cast.
    double wide = 0.0;
    const auto again = std::from_chars(text.data(), end, wide);
    if (again.ec != std::errc() || again.ptr != end || !(std::abs(wide) < 1.0))
        return false; // beyond the float range, or beyond double's either way
    value = static_cast<float>(wide);
    return true;
}

juce::Result storeLeaf(const FieldNode& node, const JsonValue& value, uint8_t* record,
                       const std::string& path)
{
    // Stores one value, or returns an error and leaves the record's bytes untouched; each case
    // makes its checks before it writes. The path serves only for the message.
    const bool number = value.type == JsonValue::Type::number;
    int64_t integer = 0;
    bool tooLarge = false;
    // Judged by the way the number is written, not by its value: "5.0" and "1e3" do not count as
    // whole and are refused for byte and integer fields. When an earlier test fails, integerText
    // is not called and integer stays 0.
    const bool whole = number && value.text.find_first_of(".eE") == std::string::npos &&
                       integerText(value.text, integer, tooLarge);
    switch (node.kind)
    {
        case FieldKind::byte:
        {
            // Flags take true and false as well.
            if (value.type == JsonValue::Type::boolean)
                integer = value.boolean ? 1 : 0;
            else if (!whole || tooLarge || integer < 0 || integer > 255)
                return fieldError(path, "expects a flag or byte 0..255, found " + describe(value));
            // The number is stored as given, so a flag can hold any value from 0 to 255; true is
            // stored as 1.
            record[node.offset] = static_cast<uint8_t>(integer);
            return juce::Result::ok();
        }
        case FieldKind::int32:
        {
            if (!whole)
                return fieldError(path, "expects an integer, found " + describe(value));
            // The comparison is made in 64 bits, before the cast: 2147483648 fits an int64_t and
            // would wrap to a negative number if it were cast first.
            if (tooLarge || integer < std::numeric_limits<int32_t>::min() ||
                integer > std::numeric_limits<int32_t>::max())
                return fieldError(path, "expects a 32-bit integer, found " + describe(value));
            const auto i = static_cast<int32_t>(integer);
            std::memcpy(record + node.offset, &i, sizeof i);
            return juce::Result::ok();
        }
        case FieldKind::float32:
        {
            // A float that is not a number is written as the string of its bits.
            float f = 0.0f;
            // A string must be the bits of a float, and anything else must be a number that
            // floatText accepts. Whole numbers are fine here ("1" is stored as 1.0); true, false
            // and null are not.
            if (value.type == JsonValue::Type::string ? !hexFloatBits(value.text, f)
                                                      : !number || !floatText(value.text, f))
                return fieldError(path,
                                  "expects a finite number within float range, found " + describe(value));
            std::memcpy(record + node.offset, &f, sizeof f);
            return juce::Result::ok();
        }
    }
    return juce::Result::ok();
}

// The member of an object node by name; nullptr when there is none.
const FieldNode* findMember(const FieldNode& node, const std::string& name, size_t& index)
{
    // index is a result too: readNode uses it to mark the member as given. When the name is not
    // found it equals the number of members and must not be used as an index.
    for (index = 0; index < node.members.size(); ++index)
        if (node.members[index].name == name)
            return &node.members[index].node;
    return nullptr;
}

juce::Result readNode(const FieldNode& node, const JsonValue& value, uint8_t* record, const std::string& path)
{
    // Walks the field tree and the JSON value together and stops at the first error. Fields stored
    // before the error stay in the record, so the caller must pass a record it can throw away, as
    // bankFromJsonBytes does.
    switch (node.type)
    {
        case FieldNode::Type::leaf:
            return storeLeaf(node, value, record, path);
        case FieldNode::Type::array:
        {
            if (value.type != JsonValue::Type::array)
                return fieldError(path, "expects a list of " + juce::String(node.elements.size()) +
                                            ", found " + describe(value));
            // A list must have exactly as many entries as the field. There are no partial lists:
            // to change one element in JSON, the whole list has to be given.
            if (value.elements.size() != node.elements.size())
                return fieldError(path, "expects a list of " + juce::String(node.elements.size()) +
                                            ", found " + juce::String(value.elements.size()) + " entries");
            for (size_t i = 0; i < node.elements.size(); ++i)
            {
                const juce::Result r = readNode(node.elements[i], value.elements[i], record,
                                                path + "[" + std::to_string(i) + "]");
                if (r.failed())
                    return r;
            }
            return juce::Result::ok();
        }
        case FieldNode::Type::object:
        {
            if (value.type != JsonValue::Type::object)
                return fieldError(path, "expects an object, found " + describe(value));
            // Used only to find repeated members. A member that is missing is no error; its bytes
            // keep what the record held before, which for an import is the empty memory's value.
            std::vector<bool> given(node.members.size(), false);
            for (const JsonMember& member : value.members)
            {
                const std::string childPath = path.empty() ? member.name : path + "." + member.name;
                size_t index = 0;
                const FieldNode* field = findMember(node, member.name, index);
                // Unknown names are errors, so a misspelled field is reported instead of silently
                // leaving the empty memory's value in place.
                if (field == nullptr)
                    return fieldError(childPath, "is not a field of a memory");
                if (given[index])
                    return fieldError(childPath, "is given twice");
                given[index] = true;
                const juce::Result r = readNode(*field, member.value, record, childPath);
                if (r.failed())
                    return r;
            }
            return juce::Result::ok();
        }
    }
    return juce::Result::ok();
}

juce::Result readSpare(const JsonValue& value, uint8_t* record, const std::string& path)
{
    if (value.type != JsonValue::Type::object)
        return fieldError(path, "expects an object, found " + describe(value));
    const std::vector<RecordRange>& ranges = memorySlotPaddingRanges();
    std::vector<bool> given(ranges.size(), false);
    for (const JsonMember& member : value.members)
    {
        size_t index = 0;
        // The name is compared as a whole. "oscillators[3].spare" is one member name here, not a
        // path to be followed through nested objects.
        while (index < ranges.size() && ranges[index].name != member.name)
            ++index;
        if (index == ranges.size())
            return fieldError(path + "." + member.name, "is not a spare range of a memory");
        if (given[index])
            return fieldError(path + "." + member.name, "is given twice");
        given[index] = true;
        const RecordRange& range = ranges[index];
        // A list of byte leaves made just for this range, so that readNode applies its usual
        // checks: the exact number of entries, each from 0 to 255.
        const FieldNode bytes =
            array(static_cast<int>(range.size), [&range](size_t i) { return byteAt(range.offset + i); });
        const juce::Result r = readNode(bytes, member.value, record, path + "." + member.name);
        if (r.failed())
            return r;
    }
    return juce::Result::ok();
}

// One memory of the JSON form: its spare bytes apart from the named fields.
juce::Result readMemory(const JsonValue& memory, uint8_t* record, const std::string& path)
{
    // A memory that is not an object goes to readNode only to get its usual "expects an object"
    // error.
    if (memory.type != JsonValue::Type::object)
        return readNode(memoryRecordFields(), memory, record, path);
    // A copy whose members are filled in again without "spare". The field tree has no such member,
    // so readNode would refuse it as unknown.
    JsonValue fields = memory;
    fields.members.clear();
    const JsonValue* spare = nullptr;
    for (const JsonMember& member : memory.members)
    {
        if (member.name != "spare")
            fields.members.push_back(member);
        else if (spare != nullptr)
            return fieldError(path + ".spare", "is given twice");
        else
            spare = &member.value;
    }
    // Spare bytes are stored before the fields, so an error in them is the one reported when both
    // have errors.
    if (spare != nullptr)
    {
        const juce::Result r = readSpare(*spare, record, path + ".spare");
        if (r.failed())
            return r;
    }
    return readNode(memoryRecordFields(), fields, record, path);
}
} // namespace

const FieldNode& memoryRecordFields()
{
    // Built at the first call and kept until the program ends, so references and the leaf list
    // made from it stay valid. The language makes sure that two threads calling for the first time
    // build it once.
    static const FieldNode fields = []
    {
        FieldNode node = settingsFields();
        // Added after the settings, so it is written last. Its name is part of the rule in
        // sameSound, which skips paths that begin with "layout.".
        node.members.emplace_back("layout", layoutFields());
        return node;
    }();
    return fields;
}

const std::vector<MemoryFieldLeaf>& memoryFieldLeaves()
{
    // The tree flattened once, for callers that need each field but not the nesting. The paths
    // have the form that setMemoryField accepts.
    static const std::vector<MemoryFieldLeaf> leaves = []
    {
        std::vector<MemoryFieldLeaf> all;
        collectLeaves(memoryRecordFields(), {}, all);
        return all;
    }();
    return leaves;
}

int replaceNonFiniteFloats(MemorySlot& record)
{
    // The replacement comes from the same offset of an empty memory, so each knob gets its own
    // default and not simply 0.
    static const MemorySlot empty = emptyMemorySlot();
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    const auto* emptyBytes = reinterpret_cast<const uint8_t*>(&empty);
    int replaced = 0;
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
    {
        // Only floats can be non-finite; bytes and integers, and with them the rectangles of the
        // layout, are passed over. Padding has no leaf and is not touched either.
        if (leaf.kind != FieldKind::float32)
            continue;
        float value;
        std::memcpy(&value, bytes + leaf.offset, sizeof value);
        if (std::isfinite(value))
            continue;
        std::memcpy(bytes + leaf.offset, emptyBytes + leaf.offset, sizeof value);
        ++replaced;
    }
    return replaced;
}

juce::String bankToJson(const MemoryBank& bank, int32_t bankVersion)
{
    // The version is only a note of where the bank came from. The fields written are those of
    // today's record whatever the number says, and reading checks the number but does not convert
    // by it.
    std::string out = "{\n  \"bankVersion\": " + std::to_string(bankVersion) + ",\n  \"memories\": [\n";
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto* record = reinterpret_cast<const uint8_t*>(&bank[i]);
        std::vector<std::pair<std::string, std::string>> extra;
        const std::string spare = spareText(record);
        if (!spare.empty())
            extra.emplace_back("spare", spare);
        out += "    ";
        // The indent of 4 matches the spaces just written. Spread is always on for a memory, which
        // is also what lets the extra "spare" member be written.
        render(memoryRecordFields(), record, 4, out, true, extra);
        out += i + 1 < bank.size() ? ",\n" : "\n";
    }
    out += "  ]\n}\n";
    return juce::String(out);
}

juce::Result bankFromJson(const juce::String& json, MemoryBank& bank)
{
    // The view points into json's own text, which outlives the call. The length counts bytes, not
    // characters, so text outside ASCII is passed on whole.
    return bankFromJsonBytes(std::string_view(json.toRawUTF8(), json.getNumBytesAsUTF8()), bank);
}

juce::Result bankFromJsonBytes(std::string_view text, MemoryBank& bank)
{
    JsonValue root;
    std::string error;
    if (!StrictJsonReader().read(text, root, error))
        return juce::Result::fail("not valid JSON: " + juce::String(error));
    if (root.type != JsonValue::Type::object)
        return juce::Result::fail("expects an object with \"memories\" at the top");

    // Both point into root, which must stay unchanged as long as they are used. Null means the
    // member was not given.
    const JsonValue* memories = nullptr;
    const JsonValue* version = nullptr;
    for (const JsonMember& member : root.members)
    {
        // Chooses which of the two pointers this member fills, so one test below finds repeats of
        // either. The members may come in any order.
        const JsonValue** slot = member.name == "memories"      ? &memories
                                 : member.name == "bankVersion" ? &version
                                                                : nullptr;
        if (slot == nullptr)
            return juce::Result::fail(shown(member.name) + ": is not a field of a bank");
        if (*slot != nullptr)
            return juce::Result::fail(member.name + ": is given twice");
        *slot = &member.value;
    }
    // The version may be left out. When it is given it must be one that banks can have, even
    // though nothing is converted by it.
    if (version != nullptr)
    {
        // The version the bank was read from; the bank built is always the current version.
        int64_t v = 0;
        bool tooLarge = false;
        // The order of the tests matters: v is known to lie between 0 and currentBankVersion
        // before it is cast to 32 bits, so a huge number cannot wrap into a valid version. 0 and 1
        // pass the range test and are refused because they have no layout.
        if (version->type != JsonValue::Type::number ||
            version->text.find_first_of(".eE") != std::string::npos ||
            !integerText(version->text, v, tooLarge) || tooLarge || v < 0 || v > currentBankVersion ||
            bankVersionLayout(static_cast<int32_t>(v)) == nullptr)
            return juce::Result::fail("bankVersion: expects a bank version 2 to " +
                                      juce::String(currentBankVersion) + ", found " + describe(*version));
    }
    if (memories == nullptr || memories->type != JsonValue::Type::array ||
        memories->elements.size() != numMemories)
        return juce::Result::fail("memories: expects a list of " + juce::String(numMemories) + " memories");

    // Starts from empty memories, so a field the JSON leaves out gets the empty memory's value and
    // not what the caller's bank held.
    MemoryBank built = emptyMemoryBank();
    for (size_t i = 0; i < built.size(); ++i)
    {
        auto* record = reinterpret_cast<uint8_t*>(&built[i]);
        const juce::Result r =
            readMemory(memories->elements[i], record, "memories[" + std::to_string(i) + "]");
        if (r.failed())
            return r;
        // A float given as the bits of NaN or infinity takes the empty memory's value.
        replaceNonFiniteFloats(built[i]);
    }
    // The only write to the caller's bank. The error returns above leave it as it was, even when
    // nine memories were read and the tenth failed.
    bank = built;
    return juce::Result::ok();
}

juce::Result setMemoryField(MemorySlot& record, const juce::String& name, const juce::String& value)
{
    const std::string path = name.trim().toStdString();
    const MemoryFieldLeaf* found = nullptr;
    // The name must match a leaf's whole path, such as "filterKnobs[0].cutoff"; a group or a list
    // cannot be set at once. Paths in the tree are unique, so going on after a match does no harm.
    for (const MemoryFieldLeaf& leafField : memoryFieldLeaves())
        if (leafField.path == path)
            found = &leafField;
    if (found == nullptr)
        return juce::Result::fail("unknown field \"" + shown(path) + "\"");

    // "true" and "false", else a number as the C library reads it ("0.8",
    // "1e-3", "-2"). NaN and infinity are refused.
    JsonValue parsed;
    parsed.text = value.trim().toStdString();
    if (parsed.text == "true" || parsed.text == "false")
    {
        parsed.type = JsonValue::Type::boolean;
        parsed.boolean = parsed.text == "true";
    }
    else
    {
        // Not yet checked to be a number: storeLeaf's parsers do that, and "abc" ends in its error
        // message. As the type is never string, the "0x" form of float bits cannot be entered
        // here.
        parsed.type = JsonValue::Type::number;
    }
    // The change is made in a copy, so the caller's record is assigned only after storeLeaf has
    // succeeded.
    MemorySlot changed = record;
    const juce::Result r =
        storeLeaf(leaf(found->kind, found->offset), parsed, reinterpret_cast<uint8_t*>(&changed), path);
    if (r.failed())
        return r;
    record = changed;
    return juce::Result::ok();
}

bool sameSound(const MemorySlot& a, const MemorySlot& b)
{
    static const std::vector<MemoryFieldLeaf> soundLeaves = []
    {
        // The leaves that count are picked once and reused, which spares the path tests in later
        // comparisons.
        std::vector<MemoryFieldLeaf> kept;
        for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
        {
            const std::string_view path = leaf.path;
            // These say whether a memory is filled and where the rhythm stands, not how it sounds.
            // Tempo, style and pattern are not excluded and do count.
            const bool playingState = path == "used" || path == "rhythmRunning" || path == "rhythmStep" ||
                                      path == "tempoLamp" || path == "sequenceStarted";
            // ".popupOpen" has 10 characters. The length is tested first because size() - 10 would
            // wrap around for a shorter path such as "used", and substr would then throw.
            const bool popup = path.size() >= 10 && path.substr(path.size() - 10) == ".popupOpen";
            if (!playingState && !popup && path.substr(0, 7) != "layout.")
                kept.push_back(leaf);
        }
        return kept;
    }();
    const auto* first = reinterpret_cast<const uint8_t*>(&a);
    const auto* second = reinterpret_cast<const uint8_t*>(&b);
    for (const MemoryFieldLeaf& leaf : soundLeaves)
    {
        // Compares bits, not numbers: 0.0 and -0.0 count as different, and two NaNs with the same
        // bits as equal. Comparing leaf by leaf also keeps padding bytes out of the result.
        const size_t size = leaf.kind == FieldKind::byte ? 1 : 4;
        if (std::memcmp(first + leaf.offset, second + leaf.offset, size) != 0)
            return false;
    }
    return true;
}

} // namespace talvane
