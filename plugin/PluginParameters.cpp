/*
 * Exposes the instrument's controls as a flat list of parameters with values from 0 to 1. The
 * first use builds a table that pairs each parameter's description with the place of its field
 * inside an Instrument; after that the table is only read. The public functions take an index into
 * this table and work on the instrument they are handed. A write stores the field first and then
 * runs the follow-up the panel would run. Knob texts come from the panel's readouts, and a typed
 * text is turned back into a value by searching those readouts.
 */
#include "plugin/PluginParameters.h"

#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "memories/MemoryFields.h"
#include "panel/ControlReadout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace talvane::plugin
{
namespace
{

// ---- Where a parameter lives ------------------------------------------------------------
//
// The memory record and the instrument have the same members under the same
// names and types; a record field's offset inside its member is its offset
// inside the instrument's member too.

struct Member
{
    const char* name;
    // Taken off a record field's offset to leave the offset inside the member, which then holds
    // for the live instrument as well.
    size_t recordOffset;
    size_t size;
    uint8_t* (*address)(Instrument&);
};

// Takes the type out of a pointer to member, so that memberOf can compare the two classes' members
// at compile time.
template <typename> struct MemberTypeOf;
template <typename Class, typename Type> struct MemberTypeOf<Type Class::*>
{
    using type = Type;
};

// The instrument's member and the record's of one name, which must have one type.
template <auto live, auto record> constexpr Member memberOf(const char* name, size_t recordOffset)
{
    using Type = typename MemberTypeOf<decltype(record)>::type;
    // Offsets measured in the record are added to the live member's address. With differing types
    // they would point at the wrong bytes, so a mismatch stops the build.
    static_assert(std::is_same_v<typename MemberTypeOf<decltype(live)>::type, Type>,
                  "a live member has the type of the record's member of its name");
    // The lambda captures nothing, since the member pointer is a template argument. It therefore
    // converts to a plain function pointer and the list of members can be constexpr.
    return {name, recordOffset, sizeof(Type),
            [](Instrument& in) { return reinterpret_cast<uint8_t*>(&(in.*live)); }};
}

// The name is spelled once and serves as both member pointers, the record offset and the text that
// add() compares with the start of a field path.
#define TALVANE_MEMBER(m) memberOf<&Instrument::m, &MemorySlot::m>(#m, offsetof(MemorySlot, m))

// A parameter can only be added if its field lies in a member listed here; add() drops the others.
// The order does not matter to that search.
constexpr Member members[] = {
    TALVANE_MEMBER(oscillators),      TALVANE_MEMBER(pulseWidth),     TALVANE_MEMBER(pitchModDepth),
    TALVANE_MEMBER(filterSwitches),   TALVANE_MEMBER(filterKnobs),    TALVANE_MEMBER(filterMode),
    TALVANE_MEMBER(modulatorRate),    TALVANE_MEMBER(modulatorWave),  TALVANE_MEMBER(ampSwitches),
    TALVANE_MEMBER(ampKnobs),         TALVANE_MEMBER(rhythmVolume),   TALVANE_MEMBER(rhythmTempo),
    TALVANE_MEMBER(instrumentSwitch), TALVANE_MEMBER(keyboardHalves), TALVANE_MEMBER(rhythmSync),
    TALVANE_MEMBER(rhythmStyle),      TALVANE_MEMBER(glideOn),        TALVANE_MEMBER(doubleVco),
    TALVANE_MEMBER(generalPitch),     TALVANE_MEMBER(noiseType),      TALVANE_MEMBER(noiseLevel),
    TALVANE_MEMBER(noiseRouting),     TALVANE_MEMBER(keyOctaves),     TALVANE_MEMBER(chorus),
    TALVANE_MEMBER(reverb),
};

#undef TALVANE_MEMBER

// What the panel does after it has written the control.
enum class FollowUp : uint8_t
{
    none,
    phaseReset,       // waveform, footage: the slot's phases restart
    filterMode,       // the mode's copy; channel 0 restarts every VCF
    filterModulation, // switched on: a negative modulator waveform of the side becomes square
    ampSwitch,        // channel 0 restarts every VCA envelope
    noiseNormal,      // NORMAL on: neither VCO4 takes the noise
    noiseVco4,        // NORMAL is on exactly when neither VCO4 takes the noise
    keyOctave,        // every sounding note stops
    // Both knob follow-ups run on every write, even one that leaves the value as it was.
    chorusKnob,
    reverbKnob,
    chorusOn,
    reverbOn,
    rhythmStyle,
    rhythmTouch
};

// How a stored switch value reads as a position.
enum class ReadRule : uint8_t
{
    clamped,   // the value less the lowest, clamped to the positions
    nonzero,   // a flag: nonzero is on
    exactlyOne // an instrument switch: 1 is ON, anything else OFF
};

// How one parameter is reached and written. The defaults suit a plain switch counted from 0;
// knob() and choice() fill in the rest, and add() works out where the field is.
struct Access
{
    // Null only until add() has found the owning member. An entry reaches the table after that, so
    // readers call it without a check.
    uint8_t* (*member)(Instrument&) = nullptr;
    size_t inner = 0; // the field's offset inside the member
    FieldKind kind = FieldKind::float32;
    int32_t lowest = 0; // the stored value of position 0
    ReadRule read = ReadRule::clamped;
    FollowUp followUp = FollowUp::none;
    int arg = 0; // slot, channel or side of the follow-up
    // Passed on to the panel's readout functions, for knobs only. Switches leave the defaults and
    // take their texts from choiceNames.
    int readoutTarget = 0, readoutGroup = -1, readoutIndex = -1;
};

// Two lists in step: entry i of one belongs to entry i of the other. add() appends to both
// together, and validIndex() relies on it by checking only one length.
struct Table
{
    std::vector<ParameterInfo> infos;
    std::vector<Access> access;
};

// Turns a field path into an id of ASCII letters, digits and underscores: "filterKnobs[0].cutoff"
// becomes "filterKnobs_0_cutoff", the run "]." giving a single underscore.
juce::String idOf(const juce::String& fieldName)
{
    juce::String id;
    bool gap = false;
    for (const juce::juce_wchar c : fieldName)
    {
        // JUCE's test also accepts letters outside ASCII, hence the second condition.
        if (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128)
        {
            // The underscore is written only when a further letter or digit follows, so
            // "pulseWidth[2]" ends as "pulseWidth_2" without a trailing one.
            if (gap && id.isNotEmpty())
                id << '_';
            id << juce::String::charToString(c);
            gap = false;
        }
        else
        {
            gap = true;
        }
    }
    return id;
}

// Rounds to the nearest position, halves upwards: with 4 choices, 0.4 gives 1.2 and so position 1,
// while 0.5 gives 1.5 and so position 2.
int positionOf(float normalized, int numChoices)
{
    return static_cast<int>(std::lround(clampUnit(normalized) * static_cast<float>(numChoices - 1)));
}

// The inverse of positionOf(). It needs at least two choices, or it would divide by zero.
float normalizedOf(int position, int numChoices)
{
    return static_cast<float>(position) / static_cast<float>(numChoices - 1);
}

// For switches only: they are stored as a byte or an int32_t. Knobs are floats and are handled
// before this is reached.
int32_t loadStored(const Access& access, Instrument& instrument)
{
    const uint8_t* field = access.member(instrument) + access.inner;
    if (access.kind == FieldKind::byte)
        return loadRelaxed(*field);
    return loadRelaxed(*reinterpret_cast<const int32_t*>(field));
}

// Brings whatever the field holds into the range of positions. With lowest -3 and 7 choices, a
// stored 2 is position 5, and a stored 9 gives 12, which is clamped to 6.
int positionOfStored(const Access& access, int32_t stored, int numChoices)
{
    switch (access.read)
    {
        case ReadRule::nonzero:
            return stored != 0 ? 1 : 0;
        case ReadRule::exactlyOne:
            return stored == 1 ? 1 : 0;
        case ReadRule::clamped:
            break;
    }
    // Subtracted in 64 bits, so that an extreme stored value cannot overflow before the clamp.
    const int64_t position = static_cast<int64_t>(stored) - access.lowest;
    return static_cast<int>(std::clamp<int64_t>(position, 0, numChoices - 1));
}

// A knob's field already holds its 0 to 1 value; a switch goes from stored value to position to
// fraction. The defaults and the live values both come through here, so they are read by the same
// rules.
float valueOf(const ParameterInfo& info, const Access& access, Instrument& instrument)
{
    if (info.kind == ParameterKind::knob)
        return clampUnit(
            loadRelaxed(*reinterpret_cast<const float*>(access.member(instrument) + access.inner)));
    return normalizedOf(positionOfStored(access, loadStored(access, instrument), info.numChoices),
                        info.numChoices);
}

// Collects the parameters one call at a time; the order of the calls becomes the order of the
// indices. It keeps pointers to the memory field leaves, so these must outlive it.
class TableBuilder
{
public:
    TableBuilder()
        : fresh(std::make_unique<Instrument>(juce::File()))
    {
        for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
            leaves.emplace(leaf.path, &leaf);
    }

    // A pot or slider and the drag readout that shows it.
    void knob(const juce::String& field, int target, int group, int index, FollowUp followUp = FollowUp::none)
    {
        Access access;
        access.followUp = followUp;
        access.readoutTarget = target;
        access.readoutGroup = group;
        access.readoutIndex = index;
        ParameterInfo info;
        // The name is the one the panel's readout gives this control, so the three readout numbers
        // must belong to the field named beside them.
        info.name = panel::controlReadout(*fresh, target, group, index).name;
        add(field, std::move(info), access);
    }

    // A switch or selector: its name, the words of its positions (lowest stored value first).
    void choice(const juce::String& field, const juce::String& name, const juce::StringArray& words,
                FollowUp followUp = FollowUp::none, int arg = 0, bool automatable = true, int32_t lowest = 0,
                ReadRule read = ReadRule::clamped)
    {
        Access access;
        access.followUp = followUp;
        access.arg = arg;
        access.lowest = lowest;
        access.read = read;
        ParameterInfo info;
        info.name = name;
        // Two words make a toggle, any other number a choice. Both are read and written by the
        // same position arithmetic.
        info.kind = words.size() == 2 ? ParameterKind::toggle : ParameterKind::choice;
        info.numChoices = words.size();
        info.choiceNames = words;
        info.automatable = automatable;
        add(field, std::move(info), access);
    }

    // A flag: OFF or ON.
    void flag(const juce::String& field, const juce::String& name, FollowUp followUp = FollowUp::none,
              int arg = 0, bool automatable = true)
    {
        // Any nonzero stored value reads as ON, while a write stores exactly 0 or 1.
        choice(field, name, {"OFF", "ON"}, followUp, arg, automatable, 0, ReadRule::nonzero);
    }

    // The name a readout gives a control, less the control's own words: "L VCF 4".
    juce::String sectionName(int target, int group, int index, const char* control) const
    {
        // Cuts from the last occurrence, taking the space with it. If the control's words are not
        // in the name, JUCE returns the name whole.
        return panel::controlReadout(*fresh, target, group, index)
            .name.upToLastOccurrenceOf(juce::String(" ") + control, false, false);
    }

    Table table;

private:
    // Resolves the field path to a leaf of the memory record and then to the member that holds it.
    // Only a field that passes both steps is put in the table.
    void add(const juce::String& field, ParameterInfo info, Access access)
    {
        const auto found = leaves.find(field.toStdString());
        const Member* owner = nullptr;
        // The owner must match twice: by name, the path up to its first "[" or ".", and by the
        // leaf's offset lying inside the member. "filterKnobs[1].cutoff" is thus looked for under
        // "filterKnobs".
        if (found != leaves.end())
            for (const Member& member : members)
                if (field.upToFirstOccurrenceOf("[", false, false).upToFirstOccurrenceOf(".", false, false) ==
                        member.name &&
                    found->second->offset >= member.recordOffset &&
                    found->second->offset < member.recordOffset + member.size)
                    owner = &member;
        // Where assertions are compiled out, the parameter is simply left out, and those added
        // after it get an index one lower.
        if (owner == nullptr)
        {
            jassertfalse; // not a field of the memory record
            return;
        }
        access.member = owner->address;
        // For example, a leaf at offset 108 in a member that starts at 100 gets 8, which is then
        // added to the live member's address.
        access.inner = found->second->offset - owner->recordOffset;
        access.kind = found->second->kind;
        // valueOf() reads a knob's bytes as a float and a switch's as an integer, so the declared
        // kind has to agree with the stored one.
        jassert((info.kind == ParameterKind::knob) == (access.kind == FieldKind::float32));

        info.fieldName = field;
        // Made from the path rather than the shown name, so rewording a name leaves the id alone.
        info.id = idOf(field);
        table.infos.push_back(std::move(info));
        table.access.push_back(access);
        // Read back through the finished entry from the untouched instrument. It comes after the
        // two push_backs because info has been moved from by then.
        table.infos.back().defaultValue = valueOf(table.infos.back(), table.access.back(), *fresh);
    }

    std::unique_ptr<Instrument> fresh; // the start-up values and the readouts' names
    std::map<std::string, const MemoryFieldLeaf*> leaves;
};

juce::String indexed(const char* name, int i)
{
    return juce::String(name) + "[" + juce::String(i) + "]";
}

// Lists the knobs first and then the switches. Inserting or moving a call shifts the index of each
// parameter after it, while the ids stay the same.
Table buildTable()
{
    TableBuilder b;

    // ---- Pots and sliders, in the order of the record ----
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        b.knob(indexed("pulseWidth", slot), 3, slot, -1);
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        b.knob(indexed("pitchModDepth", slot), 4, slot, -1);
    // The position of a word in these lists is also the readout index passed with it, so "attack"
    // must stay at 2. Reordering them would pair fields with the wrong readouts.
    const char* const filterVertical[] = {"cutoff", "resonance", "attack", "decay", "sustain", "release"};
    // Used for the filter knobs here and for the amp knobs below, whose fields have the same two
    // names.
    const char* const horizontal[] = {"envelopeAmount", "modulationDepth"};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < 6; ++i)
            b.knob(indexed("filterKnobs", channel) + "." + filterVertical[i], 5, channel, i);
        for (int i = 0; i < 2; ++i)
            b.knob(indexed("filterKnobs", channel) + "." + horizontal[i], 6, channel, i);
    }
    for (int side = 0; side < numSides; ++side)
        b.knob(indexed("modulatorRate", side), 7, side, -1);
    const char* const ampVertical[] = {"attack", "decay", "sustain", "release", "volume"};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < 5; ++i)
            b.knob(indexed("ampKnobs", channel) + "." + ampVertical[i], 8, channel, i);
        for (int i = 0; i < 2; ++i)
            b.knob(indexed("ampKnobs", channel) + "." + horizontal[i], 9, channel, i);
    }
    b.knob("rhythmVolume", 10, 0, -1);
    b.knob("rhythmTempo", 10, 1, -1);
    const char* const doubleVcoPots[] = {"mix", "interval", "glideTime"};
    for (int side = 0; side < numSides; ++side)
        for (int i = 0; i < 3; ++i)
            b.knob(indexed("doubleVco", side) + "." + doubleVcoPots[i], 1, side, i);
    b.knob("generalPitch", 2, -1, -1);
    b.knob("noiseLevel", 11, -1, -1);
    // For the chorus and the reverb the knob's number goes in as the group, and the index stays
    // -1.
    const char* const chorusKnobs[] = {"chorusRate", "chorusDepth", "chorusDelay", "chorusFeedback",
                                       "chorusMix"};
    for (int i = 0; i < 5; ++i)
        b.knob(juce::String("chorus.") + chorusKnobs[i], 12, i, -1, FollowUp::chorusKnob);
    const char* const reverbKnobs[] = {"reverbRoom", "reverbDamp", "reverbWet", "reverbDry", "reverbWidth"};
    for (int i = 0; i < 5; ++i)
        b.knob(juce::String("reverb.") + reverbKnobs[i], 13, i, -1, FollowUp::reverbKnob);

    // ---- Switches and selectors, in the order of the record ----
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
    {
        const juce::String vco = b.sectionName(3, slot, -1, "PULSE WIDTH"); // "L VCO 1A"
        const juce::String field = indexed("oscillators", slot);
        // Waveform and footage are not offered for automation; a change of either asks for a phase
        // reset of this slot.
        b.choice(field + ".waveform", vco + " WAVEFORM", {"PULSE", "SQUARE", "SAWTOOTH", "TRIANGLE"},
                 FollowUp::phaseReset, slot, false);
        b.choice(field + ".footage", vco + " FOOTAGE", {"32'", "16'", "8'", "4'"}, FollowUp::phaseReset, slot,
                 false);
        b.flag(field + ".pitchModOn", vco + " PITCH MOD");
    }
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const juce::String vcf = b.sectionName(5, channel, 0, "CUTOFF"); // "L VCF 4"
        const juce::String field = indexed("filterSwitches", channel);
        b.flag(field + ".keyTrack", vcf + " KEY TRACK");
        b.flag(field + ".envelopeOn", vcf + " ENV");
        b.flag(field + ".modulationOn", vcf + " MOD", FollowUp::filterModulation, channel);
    }
    // Channel 0 alone is kept from automation; it is also the channel whose mode change resets all
    // filter states in followUp().
    for (int channel = 0; channel < numChannels; ++channel)
        b.choice(indexed("filterMode", channel), b.sectionName(5, channel, 0, "CUTOFF") + " MODE",
                 {"BYPASS", "HIGH PASS", "LOW PASS"}, FollowUp::filterMode, channel, channel != 0);
    // A negative stored waveform is clamped to position 0 and so reads as SQUARE.
    for (int side = 0; side < numSides; ++side)
        b.choice(indexed("modulatorWave", side), juce::String(side == 0 ? "L" : "R") + " MODULATOR WAVE",
                 {"SQUARE", "SAWTOOTH", "SINE"});
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const juce::String vca = b.sectionName(8, channel, 0, "ATTACK"); // "L VCA 4"
        const juce::String field = indexed("ampSwitches", channel);
        b.flag(field + ".envelopeOn", vca + " ENV", FollowUp::ampSwitch, channel, channel != 0);
        b.flag(field + ".modulationOn", vca + " MOD", FollowUp::ampSwitch, channel, channel != 0);
    }
    // Only a stored 1 reads as ON here; a 2, which a plain flag would show as ON, reads as OFF.
    for (int drum = 0; drum < numDrums; ++drum)
        b.choice(indexed("instrumentSwitch", drum), drumNames[static_cast<size_t>(drum)], {"OFF", "ON"},
                 FollowUp::none, 0, true, 0, ReadRule::exactlyOne);
    // The lamps of VOICE PRIORITY CONTROL read as the VCO order they give.
    const juce::StringArray orders[numSides] = {{"4 1 2 3", "3 4 1 2", "2 3 4 1", "1 2 3 4"},
                                                {"1 2 3 4", "2 3 4 1", "3 4 1 2", "4 1 2 3"}};
    for (int side = 0; side < numSides; ++side)
    {
        const juce::String half = side == 0 ? "L" : "R";
        const juce::String field = indexed("keyboardHalves", side);
        // The stored number is the place in the list, and the two sides' lists run in opposite
        // directions: 0 is "4 1 2 3" on the left and "1 2 3 4" on the right.
        b.choice(field + ".priority", half + " VCO ORDER", orders[side]);
        b.choice(field + ".sameNoteAll", half + " TIMBRE", {"POLYTIMBRE", "MONOTIMBRE"}, FollowUp::none, 0,
                 true, 0, ReadRule::nonzero);
    }
    b.flag("rhythmSync", "TOUCH", FollowUp::rhythmTouch);
    juce::StringArray styles;
    for (const char* style : rhythmStyleNames)
        styles.add(style);
    b.choice("rhythmStyle", "RHYTHM STYLE", styles, FollowUp::rhythmStyle);
    for (int side = 0; side < numSides; ++side)
        b.flag(indexed("glideOn", side), b.sectionName(1, side, 2, "GLIDE TIME") + " GLIDE");
    // OFF is the middle position, so it is the value 0.5, not 0.
    b.choice("noiseType", "NOISE", {"WHITE", "OFF", "SMOOTH"});
    b.flag("noiseRouting.noiseRouteNormal", "NOISE NORMAL", FollowUp::noiseNormal);
    b.flag("noiseRouting.noiseToLeftVco4", "NOISE VCO4 L", FollowUp::noiseVco4);
    b.flag("noiseRouting.noiseToRightVco4", "NOISE VCO4 R", FollowUp::noiseVco4);
    // Stored values run from -3 to 3. Octave 0 is therefore position 3 of 0 to 6, the value 0.5.
    for (int side = 0; side < numSides; ++side)
        b.choice(indexed("keyOctaves.keyOctave", side), juce::String(side == 0 ? "L" : "R") + " KEY OCTAVE",
                 {"-3", "-2", "-1", "0", "+1", "+2", "+3"}, FollowUp::keyOctave, side, false, -3);
    b.flag("chorus.chorusOn", "CHORUS", FollowUp::chorusOn);
    b.flag("reverb.reverbOn", "REVERB", FollowUp::reverbOn);

    // The table is a member of b, not a local variable, so without the move it would be copied.
    return std::move(b.table);
}

// Built on the first call, which makes a whole Instrument and allocates; C++ lets only one thread
// do it while others wait. Later calls just return the same table.
const Table& table()
{
    static const Table built = buildTable();
    return built;
}

bool validIndex(const Table& t, int index)
{
    return index >= 0 && static_cast<size_t>(index) < t.access.size();
}

// What the panel does after the click or drag that made the write.
void followUp(Instrument& in, const Access& access, int32_t stored, bool changed)
{
    // Runs after the new value is in its field. For a switch, changed means that the position
    // moved, so a host repeating a value does not restart phases or envelopes or stop notes.
    switch (access.followUp)
    {
        case FollowUp::none:
            break;
        case FollowUp::phaseReset:
            if (changed)
                in.requestOscillatorPhaseReset(access.arg);
            break;
        case FollowUp::filterMode:
            // Stored even when the mode did not change, so that each write leaves the copy equal
            // to the mode.
            storeRelaxed(in.filterSwitches[access.arg].modeCopy, stored);
            if (changed && access.arg == 0)
                in.requestAllFilterStatesReset();
            break;
        case FollowUp::filterModulation:
        {
            const int side = sideOfChannel(access.arg);
            // Only switching on does this. A negative waveform stays as it is while the modulation
            // is switched off.
            if (stored != 0 && loadRelaxed(in.modulatorWave[side]) < 0)
                storeRelaxed(in.modulatorWave[side], 0);
            break;
        }
        case FollowUp::ampSwitch:
            if (changed && access.arg == 0)
                in.requestAllAmpStatesReset();
            break;
        case FollowUp::noiseNormal:
            if (stored != 0)
            {
                storeRelaxed(in.noiseRouting.noiseToLeftVco4, 0);
                storeRelaxed(in.noiseRouting.noiseToRightVco4, 0);
            }
            break;
        case FollowUp::noiseVco4:
        {
            // Reads both flags back from the instrument, one of them just written. With left on
            // and right off NORMAL goes off; once left is off too it comes on again.
            const bool anyVco4 = loadRelaxed(in.noiseRouting.noiseToLeftVco4) != 0 ||
                                 loadRelaxed(in.noiseRouting.noiseToRightVco4) != 0;
            storeRelaxed(in.noiseRouting.noiseRouteNormal, anyVco4 ? 0 : 1);
            break;
        }
        case FollowUp::keyOctave:
            if (changed)
                in.allNotesOff();
            break;
        case FollowUp::chorusKnob:
            // Called without looking at changed, as the new knob value is already stored and has
            // to be passed on.
            in.updateChorusParameters();
            break;
        case FollowUp::reverbKnob:
            in.updateReverbParameters();
            break;
        case FollowUp::chorusOn:
            if (changed)
                in.switchChorus(stored != 0);
            break;
        case FollowUp::reverbOn:
            if (changed)
                in.switchReverb(stored != 0);
            break;
        case FollowUp::rhythmStyle:
            if (changed)
                in.selectRhythmStyle(stored);
            break;
        case FollowUp::rhythmTouch:
            if (changed)
                in.setRhythmTouch(stored != 0);
            break;
    }
}

// ---- Knob texts back to values ----------------------------------------------------------------

// The number a readout text (or a typed one) gives, in the readout's smaller
// unit: "1.25 kHz" 1250, "2.5 s" 2500, "320 ms" 320, "Q 8.72" 8.72, "+3.5 st"
// 3.5, "-9.63 dB" -9.63; nothing without a number ("OFF").
std::optional<double> readoutNumber(const juce::String& text)
{
    juce::String rest = text.trim();
    // std::from_chars takes no leading plus sign or other prefix, so these go first. A minus sign
    // is left in place for it to read.
    rest = rest.trimCharactersAtStart(juce::String(juce::CharPointer_UTF8("\xc2\xb1")) + "Qq+ ");
    const std::string utf8 = rest.toStdString();
    double number = 0.0;
    // Independent of the locale: the decimal mark is a point. "1,5" stops at the comma and gives
    // 1.
    const auto parsed = std::from_chars(utf8.data(), utf8.data() + utf8.size(), number);
    // std::from_chars also accepts words such as "inf" and "nan", which must not count as numbers.
    if (parsed.ec != std::errc() || !std::isfinite(number))
        return std::nullopt;
    const juce::String unit =
        juce::String(parsed.ptr, static_cast<size_t>(utf8.data() + utf8.size() - parsed.ptr))
            .trim()
            .toLowerCase();
    // A lone "s" has to match in full, because "st" for semitones starts with it too and must not
    // be multiplied.
    if (unit.startsWith("k") || unit == "s" || unit.startsWith("sec"))
        number *= 1000.0;
    return number;
}

// There is no inverse formula for a readout, so this tries knob values and compares the texts they
// give. The instrument is only read. Typed text without a number has to match a shown word.
std::optional<float> knobFromText(const Instrument& in, const Access& access, const juce::String& typed)
{
    const auto textAt = [&](float v)
    {
        return panel::controlReadoutAt(in, access.readoutTarget, access.readoutGroup, access.readoutIndex, v)
            .value;
    };
    // A power of two, so each k / 256 is exact in a float and the grid includes 0 and 1
    // themselves.
    constexpr int steps = 256;
    const auto at = [](int k) { return static_cast<float>(k) / static_cast<float>(steps); };

    const std::optional<double> target = readoutNumber(typed);
    if (!target)
    {
        // A word the readout shows, such as "OFF".
        for (int k = 0; k <= steps; ++k)
            if (textAt(at(k)).equalsIgnoreCase(typed.trim()))
                return at(k);
        return std::nullopt;
    }

    // The nearest position on a fine grid, then the boundary between the
    // neighbouring texts found by bisection.
    const auto distance = [&](float v)
    {
        // A position that shows a word is infinitely far away and so can never become the best
        // one.
        const std::optional<double> shown = readoutNumber(textAt(v));
        return shown ? std::abs(*shown - *target) : std::numeric_limits<double>::infinity();
    };
    const auto side = [&](float v)
    {
        // -1 is below the target, 1 above, 0 equal, and 2 means that the text has no number to
        // compare.
        const std::optional<double> shown = readoutNumber(textAt(v));
        return shown ? (*shown < *target ? -1 : (*shown > *target ? 1 : 0)) : 2;
    };
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= steps; ++k)
    {
        const double d = distance(at(k));
        // Strictly less, so among grid positions equally near the lowest is kept.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = k;
        }
    }
    // No grid position showed a number, so there is nothing to compare the typed one with.
    if (best < 0)
        return std::nullopt;
    float result = at(best);
    if (bestDistance == 0.0)
        return result;
    // Looks for the neighbour across the target. If the best position shows 98 and the next 103
    // for a typed 100, the sides are -1 and 1 and the crossing lies between them.
    for (const int neighbour : {best - 1, best + 1})
    {
        if (neighbour < 0 || neighbour > steps)
            continue;
        const int sideBest = side(at(best)), sideNeighbour = side(at(neighbour));
        // Without a crossing the grid position stands. A number beyond the knob's range ends this
        // way, at the nearest value the grid shows.
        if (sideBest == 2 || sideNeighbour == 2 || sideBest == sideNeighbour)
            continue;
        // lo stays on the side of the best position throughout; hi takes everything else, an exact
        // match included.
        float lo = at(best), hi = at(neighbour);
        for (int i = 0; i < 40; ++i)
        {
            const float mid = 0.5f * (lo + hi);
            // The two ends are neighbouring floats by now and cannot be split further.
            if (mid == lo || mid == hi)
                break;
            (side(mid) == sideBest ? lo : hi) = mid;
        }
        // The texts on the two sides of the boundary are compared once more. If hi has met a word
        // its distance is infinite and lo wins.
        result = distance(lo) <= distance(hi) ? lo : hi;
        break;
    }
    return result;
}

} // namespace

// The reference stays good for the rest of the run, and a place in this list is the index the
// other functions take.
const std::vector<ParameterInfo>& pluginParameters()
{
    return table().infos;
}

// The -1 for an unknown id may be passed on as it is: the functions that take an index refuse it.
int findParameter(const juce::String& id)
{
    const std::vector<ParameterInfo>& infos = pluginParameters();
    for (size_t i = 0; i < infos.size(); ++i)
        if (infos[i].id == id)
            return static_cast<int>(i);
    return -1;
}

float parameterValue(const Instrument& instrument, int index)
{
    const Table& t = table();
    if (!validIndex(t, index))
        return 0.0f;
    const auto i = static_cast<size_t>(index);
    // Only loads: the accessors take the instrument as it is.
    return valueOf(t.infos[i], t.access[i], const_cast<Instrument&>(instrument));
}

// An unknown index or a value that is not finite leaves the instrument untouched. Otherwise the
// order is fixed: compare with the old value, store, follow up.
void setParameterValue(Instrument& instrument, int index, float normalized)
{
    const Table& t = table();
    if (!validIndex(t, index) || !std::isfinite(normalized))
        return;
    const ParameterInfo& info = t.infos[static_cast<size_t>(index)];
    const Access& access = t.access[static_cast<size_t>(index)];
    uint8_t* field = access.member(instrument) + access.inner;

    if (info.kind == ParameterKind::knob)
    {
        float& value = *reinterpret_cast<float*>(field);
        const float clamped = clampUnit(normalized);
        const bool changed = !(loadRelaxed(value) == clamped);
        storeRelaxed(value, clamped);
        // The 0 stands in for the stored value, which no knob follow-up uses.
        followUp(instrument, access, 0, changed);
        return;
    }

    const int position = positionOf(normalized, info.numChoices);
    // Has to come before the store. Positions are compared, not raw values: a flag holding 5 that
    // is set to ON counts as unchanged, although the field becomes 1.
    const bool changed =
        positionOfStored(access, loadStored(access, instrument), info.numChoices) != position;
    // For the key octave, 0.5 is position 3, and -3 + 3 stores 0.
    const int32_t stored = access.lowest + position;
    if (access.kind == FieldKind::byte)
        storeRelaxed(*field, stored);
    else
        storeRelaxed(*reinterpret_cast<int32_t*>(field), stored);
    followUp(instrument, access, stored, changed);
}

// Gives the text for the value passed in, not for the one the instrument holds, and writes
// nothing.
juce::String parameterText(const Instrument& instrument, int index, float normalized)
{
    const Table& t = table();
    if (!validIndex(t, index))
        return {};
    const ParameterInfo& info = t.infos[static_cast<size_t>(index)];
    if (info.kind != ParameterKind::knob)
        return info.choiceNames[positionOf(normalized, info.numChoices)];
    const Access& access = t.access[static_cast<size_t>(index)];
    return panel::controlReadoutAt(instrument, access.readoutTarget, access.readoutGroup, access.readoutIndex,
                                   clampUnit(normalized))
        .value;
}

std::optional<float> parameterFromText(const Instrument& instrument, int index, const juce::String& text)
{
    const Table& t = table();
    if (!validIndex(t, index))
        return std::nullopt;
    const ParameterInfo& info = t.infos[static_cast<size_t>(index)];
    if (info.kind == ParameterKind::knob)
        return knobFromText(instrument, t.access[static_cast<size_t>(index)], text);
    // Words are matched whole, apart from case and outer spaces. A footage needs its mark, as in
    // "16'", and a typed "1" does not switch a flag on.
    for (int k = 0; k < info.numChoices; ++k)
        if (info.choiceNames[k].equalsIgnoreCase(text.trim()))
            return normalizedOf(k, info.numChoices);
    return std::nullopt;
}

} // namespace talvane::plugin
