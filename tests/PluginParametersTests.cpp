// The plugin's parameter list: every control of the panel once, each
// parameter writing its own field of the live state (checked through the
// memory record's own field names), doing what the panel's click does, and
// showing the panel's texts.

#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "memories/MemoryFields.h"
#include "panel/ControlReadout.h"
#include "panel/FrontPanel.h"
#include "plugin/PluginParameters.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace talvane;
using namespace talvane::plugin;

namespace
{

// The position of an entry in this list is the index that findParameter() returns and that
// parameterValue(), setParameterValue() and parameterText() take, so the tests below walk the list
// by index.
const std::vector<ParameterInfo>& params()
{
    return pluginParameters();
}

// An unknown id is reported here by name, but the negative index still goes back to the caller:
// gtest's ASSERT macros cannot be used in a function that returns a value. A caller that indexes
// params() with the result has to check it first.
int indexOf(const char* id)
{
    const int index = findParameter(id);
    EXPECT_GE(index, 0) << id;
    return index;
}

// Looks a record field up by its path, such as "filterKnobs[0].cutoff". An unknown path makes at()
// throw, which gtest reports as a failure of the running test.
const MemoryFieldLeaf& leafNamed(const juce::String& path)
{
    // Built once, on the first call. The map holds pointers and not copies, so it relies on
    // memoryFieldLeaves() handing out the same objects for the whole run.
    static const std::map<std::string, const MemoryFieldLeaf*> leaves = []
    {
        std::map<std::string, const MemoryFieldLeaf*> all;
        for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
            all.emplace(leaf.path, &leaf);
        return all;
    }();
    return *leaves.at(path.toStdString());
}

// The bytes of a named field of a record.
std::string fieldBytes(const MemorySlot& record, const juce::String& path)
{
    const MemoryFieldLeaf& leaf = leafNamed(path);
    // A byte field is one byte long and every other kind is taken as four. Comparing raw bytes is
    // stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN equals itself if
    // its bits are the same.
    return {reinterpret_cast<const char*>(&record) + leaf.offset, leaf.kind == FieldKind::byte ? 1u : 4u};
}

// The names of the fields that differ between two records, parameters only.
std::set<std::string> differingParameters(const MemorySlot& a, const MemorySlot& b)
{
    // The result is a set of names and not a yes or no, so that a failed comparison with the empty
    // set prints which fields went wrong.
    std::set<std::string> names;
    for (const ParameterInfo& info : params())
        if (fieldBytes(a, info.fieldName) != fieldBytes(b, info.fieldName))
            names.insert(info.fieldName.toStdString());
    return names;
}

// Takes the live state in the form of a bank record, so that two instruments, or one instrument
// before and after a change, can be compared field by field through their paths.
MemorySlot captured(const Instrument& instrument)
{
    MemorySlot record;
    instrument.captureMemory(record);
    return record;
}

// The text a bank's JSON form would give a value.
juce::String fieldText(float value)
{
    // to_chars writes the shortest text that reads back as the same float, 0.8125f as "0.8125",
    // and 32 characters are ample for that. It adds no terminating zero, so the length is passed
    // on as the distance from the start to the returned end.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return juce::String(text, static_cast<size_t>(end - text));
}

} // namespace

// Checks the list from both sides: each parameter must name a field that the record can set, and
// each field of the record must be either a parameter or on the list of exceptions. Spot checks of
// ids, names and words follow, and last the parameters that a host may not automate.
TEST(PluginParameters, EveryControlOfTheRecordOnceWithAStableId)
{
    int knobs = 0, switches = 0;
    // Set at the first parameter that is not a knob. Any knob after that fails, which keeps the
    // knobs in one block at the front of the list.
    bool switchSeen = false;
    std::set<juce::String> ids, names, fields;
    for (size_t i = 0; i < params().size(); ++i)
    {
        const ParameterInfo& p = params()[i];
        SCOPED_TRACE(p.fieldName);
        // insert() gives false in its second member if the value was there already, so each of
        // these three lines fails on a duplicate.
        EXPECT_TRUE(ids.insert(p.id).second);
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_TRUE(fields.insert(p.fieldName).second);
        EXPECT_TRUE(p.id.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"));
        // An id is the field's path with its brackets and dots turned into single underscores. In
        // "filterKnobs[0].cutoff" the "]" and the "." stand side by side and must give one
        // underscore, "filterKnobs_0_cutoff", and the closing bracket of "pulseWidth[4]" must
        // leave none at the end.
        EXPECT_FALSE(p.id.startsWith("_") || p.id.endsWith("_") || p.id.contains("__"));
        EXPECT_EQ(findParameter(p.id), static_cast<int>(i));
        EXPECT_FALSE(p.name.isEmpty());
        MemorySlot record = emptyMemorySlot();
        // Writing through the bank's own setter shows that the path exists in the record and takes
        // a number. Zero is accepted by every kind of control, also by the key octaves, which run
        // from -3 to 3.
        EXPECT_TRUE(setMemoryField(record, p.fieldName, "0").wasOk());
        if (p.kind == ParameterKind::knob)
        {
            ++knobs;
            EXPECT_FALSE(switchSeen) << "knobs come first";
            EXPECT_EQ(p.numChoices, 0);
            EXPECT_EQ(leafNamed(p.fieldName).kind, FieldKind::float32);
        }
        else
        {
            ++switches;
            switchSeen = true;
            EXPECT_EQ(p.numChoices, p.choiceNames.size());
            // Both sides are truth values, so this holds in both directions: a toggle has exactly
            // two choices, and a control with two choices is a toggle.
            EXPECT_EQ(p.kind == ParameterKind::toggle, p.numChoices == 2);
            EXPECT_GE(p.numChoices, 2);
        }
    }
    // The totals are fixed numbers, so a control added to or dropped from the list has to be
    // counted here too.
    EXPECT_EQ(knobs, 162);
    EXPECT_EQ(switches, 104);
    // The lookup takes ids only; the path of the same control, with brackets and dot, is not
    // found.
    EXPECT_EQ(findParameter("filterKnobs[0].cutoff"), -1);

    // Every setting of the record is a parameter, but for the playing state,
    // the pattern and what only the panel's drawing uses.
    const auto leftOut = [](const std::string& path)
    {
        // rfind with position 0 tests whether the path starts with the prefix. Of the
        // "filterSwitches[" fields only modeCopy is left out; the others, such as keyTrack, are
        // parameters, hence the second condition.
        for (const char* prefix : {"layout.", "rhythmPattern[", "filterSwitches["})
            if (path.rfind(prefix, 0) == 0 &&
                (std::string(prefix) != "filterSwitches[" || path.find(".modeCopy") != std::string::npos))
                return true;
        // These names must match in full, so "used" does not leave out a longer path that merely
        // begins with it.
        for (const char* name :
             {"used", "tempoLamp", "rhythmRunning", "patternLength", "rhythmStep", "sequenceStarted",
              "noiseRouting.popupOpen", "keyOctaves.popupOpen", "chorus.popupOpen", "reverb.popupOpen"})
            if (path == name)
                return true;
        return false;
    };
    // Two truth values that must differ: a field is either in the parameter list or left out. Both
    // at once fails, and so does neither, which is what a new record field gives until it is
    // placed on one side.
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
        EXPECT_NE(fields.count(juce::String(leaf.path)) == 1, leftOut(leaf.path)) << leaf.path;

    // Ids, names and words as a host shows them.
    struct Case
    {
        const char* field;
        const char* id;
        const char* name;
        const char* words; // the choice names joined with "|"; "" for a knob
    } const cases[] = {
        {"filterKnobs[0].cutoff", "filterKnobs_0_cutoff", "L VCF 4 CUTOFF", ""},
        {"ampKnobs[7].volume", "ampKnobs_7_volume", "R VCA 4 VOLUME", ""},
        {"pulseWidth[4]", "pulseWidth_4", "L VCO 1B PULSE WIDTH", ""},
        {"doubleVco[1].glideTime", "doubleVco_1_glideTime", "R VCO 1 GLIDE TIME", ""},
        {"chorus.chorusMix", "chorus_chorusMix", "CHORUS MIX", ""},
        {"rhythmTempo", "rhythmTempo", "TEMPO", ""},
        {"oscillators[3].waveform", "oscillators_3_waveform", "L VCO 1A WAVEFORM",
         "PULSE|SQUARE|SAWTOOTH|TRIANGLE"},
        {"oscillators[9].footage", "oscillators_9_footage", "R VCO 4 FOOTAGE", "32'|16'|8'|4'"},
        {"filterMode[5]", "filterMode_5", "R VCF 2 MODE", "BYPASS|HIGH PASS|LOW PASS"},
        {"filterSwitches[1].keyTrack", "filterSwitches_1_keyTrack", "L VCF 3 KEY TRACK", "OFF|ON"},
        {"ampSwitches[4].modulationOn", "ampSwitches_4_modulationOn", "R VCA 1 MOD", "OFF|ON"},
        {"modulatorWave[1]", "modulatorWave_1", "R MODULATOR WAVE", "SQUARE|SAWTOOTH|SINE"},
        {"keyboardHalves[0].priority", "keyboardHalves_0_priority", "L VCO ORDER",
         "4 1 2 3|3 4 1 2|2 3 4 1|1 2 3 4"},
        {"keyboardHalves[1].sameNoteAll", "keyboardHalves_1_sameNoteAll", "R TIMBRE",
         "POLYTIMBRE|MONOTIMBRE"},
        {"instrumentSwitch[4]", "instrumentSwitch_4", "CENCERRO", "OFF|ON"},
        {"rhythmStyle", "rhythmStyle", "RHYTHM STYLE",
         "WALTZ|MARCH|TANGO|BOSSA NOVA|CHA-CHA|RHUMBA|SAMBA|BEGUINE|RHYTHM BLUES|SLOW ROCK|SHAKE|FOX TROT"},
        {"glideOn[0]", "glideOn_0", "L VCO 1 GLIDE", "OFF|ON"},
        {"noiseType", "noiseType", "NOISE", "WHITE|OFF|SMOOTH"},
        {"noiseRouting.noiseToRightVco4", "noiseRouting_noiseToRightVco4", "NOISE VCO4 R", "OFF|ON"},
        {"keyOctaves.keyOctave[1]", "keyOctaves_keyOctave_1", "R KEY OCTAVE", "-3|-2|-1|0|+1|+2|+3"},
        {"reverb.reverbOn", "reverb_reverbOn", "REVERB", "OFF|ON"},
    };
    for (const Case& c : cases)
    {
        const int index = indexOf(c.id);
        // Stops before the index is cast to size_t, where -1 would become a huge position in the
        // list.
        ASSERT_GE(index, 0);
        const ParameterInfo& p = params()[static_cast<size_t>(index)];
        EXPECT_EQ(p.fieldName, c.field);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.choiceNames.joinIntoString("|"), c.words) << c.id;
    }

    // Those whose change restarts what sounds.
    juce::StringArray fixed;
    // Collects the ids in list order, and the strings compared below are joined in that order. The
    // check therefore also fixes that each slot's waveform comes before its footage and that the
    // oscillators come before the filter, the VCA and the key octaves.
    for (const ParameterInfo& p : params())
        if (!p.automatable)
            fixed.add(p.id);
    juce::StringArray expected;
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        expected.addArray({"oscillators_" + juce::String(slot) + "_waveform",
                           "oscillators_" + juce::String(slot) + "_footage"});
    // Only index 0 of filterMode and ampSwitches belongs here; the same switches of the other
    // filters and VCAs stay automatable.
    expected.addArray({"filterMode_0", "ampSwitches_0_envelopeOn", "ampSwitches_0_modulationOn",
                       "keyOctaves_keyOctave_0", "keyOctaves_keyOctave_1"});
    EXPECT_EQ(fixed.joinIntoString(" "), expected.joinIntoString(" "));
}

// Every parameter at several values: it reads back as set, and of all the
// parameters' fields of the record only its own changed, to the value the
// bank's field of that name takes (with the NORMAL row's partners).
TEST(PluginParameters, EveryParameterWritesItsOwnFieldAndReadsBack)
{
    // One instrument serves all parameters, so the settings left by earlier ones stay in place
    // while later ones are tried.
    Instrument instrument{juce::File()};
    for (int index = 0; index < static_cast<int>(params().size()); ++index)
    {
        const ParameterInfo& p = params()[static_cast<size_t>(index)];
        SCOPED_TRACE(p.fieldName);
        // Knob values that a bank's text gives exactly; every position of a switch.
        std::vector<std::pair<float, juce::String>> values;
        // Each entry pairs the value a host sends with the text a bank would hold for it. A
        // four-way switch gives 1, 2/3, 1/3 and 0 with the texts "3" to "0". The key octaves are
        // stored around zero, so their seven positions become k - 3: position 6 is "3" and
        // position 0 is "-3".
        if (p.kind == ParameterKind::knob)
            for (const float v : {0.25f, 1.0f, 0.0f, 0.8125f})
                values.emplace_back(v, fieldText(v));
        else
            for (int k = p.numChoices - 1; k >= 0; --k)
                values.emplace_back(static_cast<float>(k) / static_cast<float>(p.numChoices - 1),
                                    juce::String(p.fieldName.startsWith("keyOctaves") ? k - 3 : k));

        for (const auto& [value, stored] : values)
        {
            // Taken anew before every write, so the comparison below shows the effect of this one
            // write alone.
            const MemorySlot before = captured(instrument);
            setParameterValue(instrument, index, value);
            // An exact comparison of floats: a switch must return the very quotient k / (n - 1)
            // that was sent, and a knob must store its value unrounded.
            EXPECT_EQ(parameterValue(instrument, index), value) << value;

            // The expected record is made without the parameter code: a copy of the state before,
            // with this one field set from its bank text. The two routes to the same field are
            // then compared.
            MemorySlot expected = before;
            ASSERT_TRUE(setMemoryField(expected, p.fieldName, stored).wasOk());
            // An ASSERT inside a lambda leaves only the lambda, not the test, which is why it
            // returns nothing.
            const auto set = [&](const char* field, bool on)
            { ASSERT_TRUE(setMemoryField(expected, field, on ? "1" : "0").wasOk()); };
            // Switching NORMAL on clears both VCO4 rows. Switching it off changes no other field,
            // so only the stored "1" needs the partners.
            if (p.fieldName == "noiseRouting.noiseRouteNormal" && stored == "1")
            {
                set("noiseRouting.noiseToLeftVco4", false);
                set("noiseRouting.noiseToRightVco4", false);
            }
            // The other direction: NORMAL is on exactly while neither VCO4 row is. With the right
            // row off, setting the left one to 1 expects NORMAL at 0, and setting it back to 0
            // expects NORMAL at 1 again.
            if (p.fieldName.startsWith("noiseRouting.noiseTo"))
                set("noiseRouting.noiseRouteNormal", expected.noiseRouting.noiseToLeftVco4 == 0 &&
                                                         expected.noiseRouting.noiseToRightVco4 == 0);
            EXPECT_EQ(differingParameters(expected, captured(instrument)), std::set<std::string>{}) << value;
        }
    }
}

// Values a bank stored out of range read within 0..1, as the engine reads
// them; a host value outside 0..1 is clamped, one that is not a number ignored.
TEST(PluginParameters, ValuesStayWithinRange)
{
    Instrument instrument{juce::File()};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The store functions write straight into the live state, as setParameterValue() would clamp
    // the value first. A waveform of 7 reads as the last of four positions, 3/3 = 1, and a key
    // octave of 12 as +3, which is (3 + 3) / 6 = 1.
    struct Stored
    {
        std::function<void(Instrument&)> store;
        const char* id;
        float reads;
    } const stored[] = {
        {[](Instrument& i) { i.oscillators[2].waveform = 7; }, "oscillators_2_waveform", 1.0f},
        {[](Instrument& i) { i.oscillators[2].footage = -5; }, "oscillators_2_footage", 0.0f},
        {[](Instrument& i) { i.filterMode[3] = 9; }, "filterMode_3", 1.0f},
        {[](Instrument& i) { i.modulatorWave[0] = -1; }, "modulatorWave_0", 0.0f},
        {[](Instrument& i) { i.keyOctaves.keyOctave[0] = 12; }, "keyOctaves_keyOctave_0", 1.0f},
        {[](Instrument& i) { i.keyOctaves.keyOctave[1] = std::numeric_limits<int32_t>::min(); },
         "keyOctaves_keyOctave_1", 0.0f},
        {[](Instrument& i) { i.rhythmStyle = std::numeric_limits<int32_t>::max(); }, "rhythmStyle", 1.0f},
        {[](Instrument& i) { i.instrumentSwitch[2] = 5; }, "instrumentSwitch_2", 0.0f}, // only 1 is ON
        {[](Instrument& i) { i.glideOn[1] = 200; }, "glideOn_1", 1.0f},
        {[](Instrument& i) { i.noiseType = -4; }, "noiseType", 0.0f},
        {[](Instrument& i) { i.filterKnobs[2].decay.value = 3.0f; }, "filterKnobs_2_decay", 1.0f},
        {[](Instrument& i) { i.ampKnobs[6].sustain.value = -0.5f; }, "ampKnobs_6_sustain", 0.0f},
        {[nan](Instrument& i) { i.reverb.reverbWet.value = nan; }, "reverb_reverbWet", 0.0f},
    };
    for (const Stored& s : stored)
    {
        s.store(instrument);
        EXPECT_EQ(parameterValue(instrument, indexOf(s.id)), s.reads) << s.id;
    }

    // The rows run in order on one instrument, and a row with an ignored value reads what the row
    // before it left. That is why NaN gives 0 for generalPitch, after -0.2 was clamped to 0, but 1
    // for the waveform, after 9 was clamped to 1. For the nearest position, 0.49 * 3 = 1.47 goes
    // to 1 and 0.51 * 3 = 1.53 goes to 2.
    struct Set
    {
        const char* id;
        float value;
        float reads;
    } const sets[] = {
        {"generalPitch", 1.7f, 1.0f},
        {"generalPitch", -0.2f, 0.0f},
        {"generalPitch", nan, 0.0f},
        {"generalPitch", inf, 0.0f},
        {"generalPitch", -inf, 0.0f},
        {"oscillators_5_waveform", 0.49f, 1.0f / 3.0f}, // the nearest position
        {"oscillators_5_waveform", 0.51f, 2.0f / 3.0f},
        {"oscillators_5_waveform", 9.0f, 1.0f},
        {"oscillators_5_waveform", nan, 1.0f},
        {"chorus_chorusOn", 0.5f, 1.0f},
        {"chorus_chorusOn", 0.49f, 0.0f},
        {"rhythmStyle", -3.0f, 0.0f},
    };
    setParameterValue(instrument, indexOf("generalPitch"), 0.0f);
    for (const Set& s : sets)
    {
        setParameterValue(instrument, indexOf(s.id), s.value);
        EXPECT_EQ(parameterValue(instrument, indexOf(s.id)), s.reads) << s.id << " " << s.value;
    }
    setParameterValue(instrument, -1, 0.5f); // out of range: nothing
    setParameterValue(instrument, static_cast<int>(params().size()), 0.5f);
    // Reads with an index outside the list give fixed answers, 0 for a value and an empty text.
    // Here -1 and size() are the nearest indices beyond either end.
    EXPECT_EQ(parameterValue(instrument, -1), 0.0f);
    EXPECT_EQ(parameterText(instrument, static_cast<int>(params().size()), 0.5f), "");
}

// The defaults are compared with a new instrument first, then applied to one whose controls were
// moved away, and last shown as texts, so that a wrong start-up value is also seen in the panel's
// own words.
TEST(PluginParameters, DefaultsAreTheStartUpPanel)
{
    Instrument fresh{juce::File()};
    for (size_t i = 0; i < params().size(); ++i)
        EXPECT_EQ(params()[i].defaultValue, parameterValue(fresh, static_cast<int>(i))) << params()[i].id;

    // A host that sets every parameter to its default has the start-up panel.
    Instrument played{juce::File()};
    // Mirrors each value around the middle. A control whose default is the middle does not move:
    // noiseType starts at OFF, the second of three positions, and 1 - 0.5 is 0.5 again.
    for (int i = 0; i < static_cast<int>(params().size()); ++i)
        setParameterValue(played, i, 1.0f - params()[static_cast<size_t>(i)].defaultValue);
    // Guards the next comparison: if nothing had moved, setting the defaults would prove nothing.
    ASSERT_NE(differingParameters(captured(played), captured(fresh)).size(), 0u);
    // NORMAL and the two VCO4 rows of the noise routing change each other, so the defaults must
    // also agree among themselves for one pass in list order to end at the start-up state.
    for (int i = 0; i < static_cast<int>(params().size()); ++i)
        setParameterValue(played, i, params()[static_cast<size_t>(i)].defaultValue);
    EXPECT_EQ(differingParameters(captured(played), captured(fresh)), std::set<std::string>{});

    // What the panel's header comments give as the start-up settings.
    const std::pair<const char*, const char*> shown[] = {
        {"noiseType", "OFF"},
        {"noiseRouting_noiseRouteNormal", "ON"},
        {"filterMode_6", "BYPASS"},
        {"oscillators_0_footage", "8'"},
        {"oscillators_0_waveform", "PULSE"},
        {"keyOctaves_keyOctave_0", "0"},
        {"keyboardHalves_1_sameNoteAll", "MONOTIMBRE"},
        {"rhythmStyle", "WALTZ"},
        {"chorus_chorusOn", "OFF"},
        {"chorus_chorusMix", "32 %"},
        {"ampKnobs_2_envelopeAmount", "100 %"},
        {"reverb_reverbDry", "82 %"},
        {"generalPitch", "0 cents"},
    };
    for (const auto& [id, text] : shown)
    {
        const int index = indexOf(id);
        EXPECT_EQ(parameterText(fresh, index, params()[static_cast<size_t>(index)].defaultValue), text) << id;
    }
}

// A knob's text at any value is what its drag readout shows once the knob is
// there; the readout found by the parameter's name, so the parameter and the
// readout name the same control.
TEST(PluginParameters, KnobTextsAreTheDragReadouts)
{
    Instrument instrument{juce::File()};
    instrument.sampleRate = 44100.0; // the cutoff stops at 17.6 kHz
    std::map<juce::String, std::array<int, 3>> readouts;
    // Tries every combination of target, group and index in these ranges, -1 included, and keeps
    // the valid ones by name. emplace() keeps the first combination if a name turns up twice.
    for (int target = 1; target <= 13; ++target)
        for (int group = -1; group < numOscillatorSlots; ++group)
            for (int index = -1; index < 8; ++index)
            {
                const panel::Readout r = panel::controlReadout(instrument, target, group, index);
                if (r.valid())
                    readouts.emplace(r.name, std::array<int, 3>{target, group, index});
            }
    int knobs = 0;
    for (int i = 0; i < static_cast<int>(params().size()); ++i)
    {
        const ParameterInfo& p = params()[static_cast<size_t>(i)];
        if (p.kind != ParameterKind::knob)
            continue;
        ++knobs;
        SCOPED_TRACE(p.fieldName);
        // Must come before the lookup below: operator[] would add an empty entry for an unknown
        // name, and the count at the end would no longer be that of the readouts found.
        ASSERT_EQ(readouts.count(p.name), 1u) << p.name;
        const auto [target, group, index] = readouts[p.name];
        for (const float v : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f})
        {
            // The text is asked for while the knob still stands elsewhere, so parameterText() has
            // to work from the value it is given and not from the one the instrument holds.
            const juce::String text = parameterText(instrument, i, v);
            setParameterValue(instrument, i, v);
            EXPECT_EQ(text, panel::controlReadout(instrument, target, group, index).value) << v;
        }
        // Puts the knob back, so that every knob is compared with the others at their defaults.
        setParameterValue(instrument, i, p.defaultValue);
    }
    // Each knob found a readout of its own name, and the names differ, so equal totals mean that
    // no readout of the sweep is without a knob parameter.
    EXPECT_EQ(knobs, static_cast<int>(readouts.size()));
    // The top of the cutoff follows the sample rate: 17.6 kHz at 44100 here, 18 kHz at the 48000
    // of the next test.
    EXPECT_EQ(parameterText(instrument, indexOf("filterKnobs_3_cutoff"), 1.0f), "17.6 kHz");
    EXPECT_EQ(parameterText(instrument, indexOf("ampKnobs_0_volume"), 0.0f), "OFF");
}

// Covers what a host does when the user types a value: the words of every switch, the knobs' own
// texts, and texts in other forms.
TEST(PluginParameters, TextsTurnBackIntoTheirValues)
{
    Instrument instrument{juce::File()};
    instrument.sampleRate = 48000.0;
    for (int i = 0; i < static_cast<int>(params().size()); ++i)
    {
        const ParameterInfo& p = params()[static_cast<size_t>(i)];
        SCOPED_TRACE(p.fieldName);
        // Text that means nothing to the control must give no value, not 0, as 0 would be a real
        // setting.
        EXPECT_FALSE(parameterFromText(instrument, i, "banana").has_value());
        if (p.kind != ParameterKind::knob)
        {
            for (int k = 0; k < p.numChoices; ++k)
            {
                const float value = static_cast<float>(k) / static_cast<float>(p.numChoices - 1);
                EXPECT_EQ(parameterFromText(instrument, i, p.choiceNames[k]), value);
                // Typed words need not match exactly: a space in front and lower case are
                // accepted.
                EXPECT_EQ(parameterFromText(instrument, i, " " + p.choiceNames[k].toLowerCase()), value);
                EXPECT_EQ(parameterText(instrument, i, value), p.choiceNames[k]);
            }
            continue;
        }
        // Every text a knob shows gives a value that shows it again.
        for (const float v : {0.0f, 0.31f, 0.5f, 0.93f})
        {
            const juce::String text = parameterText(instrument, i, v);
            const std::optional<float> back = parameterFromText(instrument, i, text);
            ASSERT_TRUE(back.has_value()) << text;
            // Compares the texts and not the values, because a text is rounded: the value read
            // back may differ a little from v but has to show the same.
            EXPECT_EQ(parameterText(instrument, i, *back), text);
        }
    }
    // Typed texts, in other units and without one.
    struct Typed
    {
        // A number without a unit is read in the control's own one: "1250" as hertz for a cutoff
        // and "500" as milliseconds for an attack, while "0.5 s" is converted to 500 ms.
        const char* id;
        const char* typed;
        const char* shows;
    } const typed[] = {
        {"filterKnobs_0_cutoff", "1.25 kHz", "1.25 kHz"},
        {"filterKnobs_0_cutoff", "1250", "1.25 kHz"},
        {"filterKnobs_0_cutoff", "1250 hz", "1.25 kHz"},
        {"filterKnobs_0_cutoff", "50 kHz", "18 kHz"}, // beyond the end: the end
        {"ampKnobs_1_attack", "0.5 s", "500 ms"},
        {"ampKnobs_1_attack", "500", "500 ms"},
        {"doubleVco_0_interval", "+3.5 st", "+3.5 st"},
        {"doubleVco_0_interval", "-7", "-7 st"},
        {"rhythmTempo", "120 bpm", "120 BPM"},
        {"ampKnobs_5_volume", "off", "OFF"},
        {"ampKnobs_5_volume", "-6 dB", "-6 dB"},
        {"filterKnobs_2_resonance", "Q 8.72", "Q 8.72"},
        {"pitchModDepth_7",
         "\xc2\xb1"
         "25 cents",
         "\xc2\xb1"
         "25 cents"},
    };
    for (const Typed& t : typed)
    {
        const int index = indexOf(t.id);
        // The plus-minus sign is two bytes in UTF-8, so the strings have to be decoded as such.
        // Its literal in the table is split before "25" because a hex escape takes in every hex
        // digit that follows, and the 2 and the 5 would become part of it.
        const std::optional<float> value =
            parameterFromText(instrument, index, juce::String::fromUTF8(t.typed));
        ASSERT_TRUE(value.has_value()) << t.id << " " << t.typed;
        EXPECT_EQ(parameterText(instrument, index, *value), juce::String::fromUTF8(t.shows)) << t.id;
    }
}

// ---- Follow-ups: the same as the panel's click -------------------------------------------------

namespace
{

// An instrument whose pending requests a test may read.
class Probe : public Instrument
{
public:
    Probe()
        : Instrument(juce::File())
    {
    }

    // Every restartable state in a known, non-start-up condition.
    void dirty()
    {
        // These values are unlike those of a start, so an oscillator phase, filter or envelope
        // that is restarted shows up as a difference in restartable().
        for (auto& slot : oscPhase)
            for (double& phase : slot)
                phase = 0.4;
        for (int c = 0; c < numChannels; ++c)
        {
            filterStates[c].ic1 = 0.25f;
            ampStates[c].level = 0.5f;
        }
        keysHeld[60] = 1;
        keyOrder[60] = 7;
    }

    // The state a click may restart or ask to restart, as text to compare.
    juce::String restartable() const
    {
        // Built as one text so that a failed comparison prints both states in full.
        juce::String s;
        // Only entry 60 of each slot is read; dirty() gives every entry the same phase, and 60 is
        // also the key it marks as held.
        for (const auto& slot : oscPhase)
            s << slot[60] << " ";
        for (int c = 0; c < numChannels; ++c)
            s << filterStates[c].ic1 << " " << ampStates[c].level << " ";
        s << "keys " << keysHeld[60] << " " << keyOrder[60];
        // The requests are part of the text because with audio running a change may leave only a
        // request, with the phases and levels still untouched. The casts make them print as
        // numbers.
        s << " resets " << static_cast<int>(pendingChannelResets.load()) << " "
          << static_cast<int>(pendingPanelResets.load());
        s << " effects " << static_cast<int>(chorusClearRequested.load()) << " "
          << static_cast<int>(reverbResetRequested.load()) << " "
          << static_cast<int>(reverbParametersChanged.load());
        s << " chorus " << chorusState.rateHz << " " << chorusState.depthMs << " " << chorusState.mix;
        s << " rhythm " << static_cast<int>(rhythmRequests.load()) << " " << rhythmStep << " " << tempoLamp;
        // The cells of the grid are added so that a change of the live pattern shows, not only a
        // change of the step or the lamp.
        const RhythmGrid grid = liveRhythmGrid();
        for (const auto& row : grid.cells)
            for (const int32_t cell : row)
                s << cell;
        return s;
    }
};

// Measured from the top left corner, so unlike getCentre() the point stays put however wide the
// rectangle is.
juce::Point<int> lampCentre(panel::Rect lamp)
{
    return {lamp.getX() + 7, lamp.getY() + 7};
}

} // namespace

// Runs each case on two instruments in the same state, one changed by mouse clicks on a painted
// panel and the other by setParameterValue(), and expects the same sound settings and the same
// restarts or requests from both.
TEST(PluginParameterFollowUps, SwitchesDoWhatThePanelsClickDoes)
{
    using namespace talvane::panel;
    // The size must be the one the picture is painted at below, or the clicks would land beside
    // the controls.
    const PanelLayout l = computePanelLayout(1600, 850);
    // Where the panel drew the slot's controls.
    const auto vco = [](const Instrument& i, int slot)
    {
        // The slot's bounds are read from the instrument at the moment of the click, after
        // painting has put them there. Slots 3 to 6 are halves of double VCOs, and 4 and 6 are the
        // second halves.
        return vcoGeometry(toRect(i.oscillators[slot].bounds), slot >= 3 && slot <= 6,
                           slot == 4 || slot == 6 ? 1 : 0, 0, 0);
    };
    const auto topButton = [](int offset) { return topBarPopupButton(1600, offset).getCentre(); };

    // The clicks are functions and not points because some places are known only later: the first
    // click on a top bar button opens a popup, and the buttons inside it have bounds only once it
    // has been painted.
    struct Case
    {
        const char* what;
        std::function<void(Instrument&)> before; // on both instruments
        std::vector<std::function<juce::Point<int>(const Instrument&)>> clicks;
        const char* id;
        float value;
    } const cases[] = {
        {"waveform",
         {},
         {[&](const Instrument& i) { return lampCentre(vco(i, 8).waveformLamps[3]); }},
         "oscillators_8_waveform",
         1.0f},
        {"footage of a double VCO's second half",
         {},
         {[&](const Instrument& i) { return lampCentre(vco(i, 4).footageLamps[0]); }},
         "oscillators_4_footage",
         0.0f},
        {"leftmost filter mode",
         {},
         {[&](const Instrument&) { return lampCentre(vcfGeometry(l.vcfSections[0], {}).modeLamps[1]); }},
         "filterMode_0",
         0.5f},
        {"another filter mode",
         {},
         {[&](const Instrument&) { return lampCentre(vcfGeometry(l.vcfSections[5], {}).modeLamps[2]); }},
         "filterMode_5",
         1.0f},
        {"filter modulation with a negative modulator waveform",
         [](Instrument& i) { i.modulatorWave[0] = -3; },
         {[&](const Instrument&) { return vcfGeometry(l.vcfSections[2], {}).modulationRocker.getCentre(); }},
         "filterSwitches_2_modulationOn",
         1.0f},
        {"leftmost VCA envelope",
         {},
         {[&](const Instrument&) { return vcaGeometry(l.vcaSections[0], {}).envelopeRocker.getCentre(); }},
         "ampSwitches_0_envelopeOn",
         1.0f},
        {"another VCA modulation",
         {},
         {[&](const Instrument&) { return vcaGeometry(l.vcaSections[3], {}).modulationRocker.getCentre(); }},
         "ampSwitches_3_modulationOn",
         1.0f},
        {"modulator waveform",
         {},
         {[&](const Instrument&)
          { return lampCentre(modulatorGeometry(l.modulatorSection, 0, 0).waveLamps[1][2]); }},
         "modulatorWave_1",
         1.0f},
        {"key octave",
         {},
         {[&](const Instrument&) { return topButton(octButtonOffset); },
          [](const Instrument& i) { return toRect(i.keyOctaves.leftButtons[1]).getCentre(); }}, // +2
         "keyOctaves_keyOctave_0",
         5.0f / 6.0f},
        {"noise to the left VCO4",
         {},
         {[&](const Instrument&) { return topButton(noiseButtonOffset); },
          [](const Instrument& i) { return toRect(i.noiseRouting.leftVco4Row).getCentre(); }},
         "noiseRouting_noiseToLeftVco4",
         1.0f},
        {"noise back to NORMAL",
         [](Instrument& i)
         {
             // Both VCO4 rows are on beforehand, so that going back to NORMAL has something to
             // clear on either route.
             i.noiseRouting.noiseRouteNormal = 0;
             i.noiseRouting.noiseToLeftVco4 = i.noiseRouting.noiseToRightVco4 = 1;
         },
         {[&](const Instrument&) { return topButton(noiseButtonOffset); },
          [](const Instrument& i) { return toRect(i.noiseRouting.normalRow).getCentre(); }},
         "noiseRouting_noiseRouteNormal",
         1.0f},
        {"chorus on",
         {},
         {[&](const Instrument&) { return topButton(choButtonOffset); },
          [](const Instrument& i) { return toRect(i.chorus.onOffButton).getCentre(); }},
         "chorus_chorusOn",
         1.0f},
        {"reverb off",
         [](Instrument& i) { i.reverb.reverbOn = 1; },
         {[&](const Instrument&) { return topButton(revButtonOffset); },
          [](const Instrument& i) { return toRect(i.reverb.onOffButton).getCentre(); }},
         "reverb_reverbOn",
         0.0f},
        {"rhythm style",
         {},
         {[&](const Instrument&) { return rhythmStripGeometry(l.rhythmStrip).styles[5].getCentre(); }},
         "rhythmStyle",
         5.0f / 11.0f},
        {"TOUCH on",
         {},
         {[&](const Instrument&) { return rhythmStripGeometry(l.rhythmStrip).touchOn.getCentre(); }},
         "rhythmSync",
         1.0f},
        {"TOUCH off",
         [](Instrument& i) { i.setRhythmTouch(true); },
         {[&](const Instrument&) { return rhythmStripGeometry(l.rhythmStrip).touchOff.getCentre(); }},
         "rhythmSync",
         0.0f},
        {"drum switch",
         {},
         {[&](const Instrument&)
          { return rhythmControlGeometry(l.rhythmControlArea, 0, 0).onLamps[3].getCentre(); }},
         "instrumentSwitch_3",
         1.0f},
        {"priority",
         {},
         {[&](const Instrument&)
          { return priorityGeometry(l.prioritySections[1], 1600).lamps[2].getCentre(); }},
         "keyboardHalves_1_priority",
         2.0f / 3.0f},
        {"timbre",
         {},
         {[&](const Instrument&)
          { return priorityGeometry(l.prioritySections[0], 1600).rocker.getCentre(); }},
         "keyboardHalves_0_sameNoteAll",
         0.0f},
        {"noise type",
         {},
         {[&](const Instrument&)
          { return generalPitchGeometry(l.generalPitchSection, 0).noiseTypeRocker.getCentre(); }},
         "noiseType",
         1.0f},
        {"glide",
         {},
         {[](const Instrument& i) { return toRect(i.glideSwitchBounds[1]).getCentre(); }},
         "glideOn_1",
         1.0f},
        {"pitch modulation",
         {},
         {[&](const Instrument& i) { return vco(i, 7).pitchModRocker.getCentre(); }},
         "oscillators_7_pitchModOn",
         1.0f},
    };
    // While no audio runs the instrument restarts at once; while it runs it
    // leaves requests for the audio thread.
    for (const bool audioRuns : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(juce::String(c.what) + (audioRuns ? ", audio running" : ""));
            Probe clicked, set;
            for (Probe* probe : {&clicked, &set})
            {
                // The order matters: preparing and the case's own setup come first and dirty()
                // last, so that neither can undo the marks that the comparison depends on.
                if (audioRuns)
                    probe->prepareToPlay(256, 48000.0);
                if (c.before)
                    c.before(*probe);
                probe->dirty();
            }
            FrontPanel panel(clicked);
            juce::Image picture(juce::Image::RGB, 1600, 850, true);
            const auto paint = [&]
            {
                juce::Graphics g(picture);
                panel.paint(g, 1600, 850);
            };
            // The controls record where they were drawn while painting, so the first click needs a
            // painted panel.
            paint();
            for (const auto& where : c.clicks)
            {
                // The click has to be taken by some control; a point that hits nothing ends the
                // test here instead of failing later with a less clear message.
                ASSERT_TRUE(panel.mouseDown(where(clicked), false));
                panel.mouseUp();
                // Painting again after each click gives a popup that has just opened its bounds
                // for the next one.
                paint();
            }
            const int index = indexOf(c.id);
            setParameterValue(set, index, c.value);

            // Confirms that the click led to the position named in the case; otherwise the two
            // instruments would be compared after different changes.
            EXPECT_EQ(parameterValue(clicked, index), c.value);
            // Uses sameSound() because the clicked instrument also carries traces of the panel,
            // such as an open popup, that the parameter route does not leave.
            EXPECT_TRUE(sameSound(captured(clicked), captured(set)));
            // With no audio this compares what was restarted at once, and with audio running what
            // was asked of the audio thread.
            EXPECT_EQ(set.restartable(), clicked.restartable());
            clicked.releaseResources();
            set.releaseResources();
        }
}

// Hosts often send a value that is already set. Each case changes a control once, marks the state
// again and sends the same value a second time, which must leave phases, levels, held keys and
// requests alone.
TEST(PluginParameterFollowUps, AValueSentAgainRestartsNothing)
{
    struct Case
    {
        const char* id;
        float value;
        bool restarts; // the first change restarts something at once
    } const cases[] = {
        {"oscillators_2_waveform", 1.0f / 3.0f, true},
        {"oscillators_6_footage", 0.0f, true},
        {"filterMode_0", 1.0f, true},
        {"ampSwitches_0_envelopeOn", 1.0f, true},
        {"ampSwitches_0_modulationOn", 1.0f, true},
        {"keyOctaves_keyOctave_1", 1.0f, true},
        {"rhythmStyle", 3.0f / 11.0f, true},
        {"rhythmSync", 1.0f, false},
        {"chorus_chorusOn", 1.0f, true},
        {"reverb_reverbOn", 1.0f, true},
        {"chorus_chorusRate", 0.9f, true},
        {"reverb_reverbRoom", 0.9f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Probe instrument;
        instrument.dirty();
        // Taken after dirty(), so that a restart by the first change is visible against it.
        const juce::String start = instrument.restartable();
        setParameterValue(instrument, indexOf(c.id), c.value);
        if (c.restarts)
        {
            EXPECT_NE(instrument.restartable(), start);
        }
        // The first change may have reset the marked values; they are marked again so that a
        // second restart would show. The requests already left are not cleared by dirty() and are
        // part of the state compared.
        instrument.dirty();
        const juce::String changed = instrument.restartable();
        setParameterValue(instrument, indexOf(c.id), c.value);
        EXPECT_EQ(instrument.restartable(), changed);
    }
}
