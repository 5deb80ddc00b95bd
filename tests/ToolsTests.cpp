// The bank's JSON form and the two command-line tools, run as programs.
#include "BankTestSupport.h"
#include "MidiFileBytes.h"
#include "engine/Oscillators.h"
#include "input/MidiFilePlayer.h"
#include "memories/MemoryFields.h"
#include "platform/SettingsFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <map>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Spawned copies the list to hand the tests'
// environment on to a tool.
extern char** environ;

namespace talvane::testing
{

namespace
{
// What is left of a tool run with juce::ChildProcess. The tests that need closed streams, signals
// or a process still running use Spawned instead.
struct RunResult
{
    // Stays -1 when the program could not be started, a value that matches neither the 0 nor the 2
    // the tests expect.
    int exitCode = -1;
    juce::String output; // standard output or standard error, as asked for
};

// Starts the program, reads the one chosen stream to its end, then waits and takes the exit
// status. The other stream is not captured, so a test that wants both has to run the tool twice or
// use Spawned.
RunResult run(const char* program, const juce::StringArray& arguments, bool standardError)
{
    juce::StringArray command{juce::String(program)};
    command.addArray(arguments);
    juce::ChildProcess process;
    RunResult result;
    if (!process.start(command,
                       standardError ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return result;
    // Reading comes before waiting: a tool that fills the pipe stops until someone reads it, so
    // waiting first could hang on a long dump.
    result.output = process.readAllProcessOutput();
    // The stream has ended by now, so the tool is normally all but done; the minute is a limit,
    // not a delay.
    process.waitForProcessToFinish(60000);
    result.exitCode = static_cast<int>(process.getExitCode());
    return result;
}

// Standard output is the default because most callers want the dump or info text; tests of
// failures pass true to get the message.
RunResult bankTool(const juce::StringArray& arguments, bool standardError = false)
{
    return run(TALVANE_BANK_TOOL, arguments, standardError);
}

// Renders are mostly run with standardError true, as the audio goes to a file and both the timing
// report and the messages go to standard error.
RunResult renderTool(const juce::StringArray& arguments, bool standardError = false)
{
    return run(TALVANE_RENDER_TOOL, arguments, standardError);
}

// A bank whose bytes no writer of ours would make: spare bytes set, floats
// that are not finite or negative zero, extreme integers.
MemoryBank unusualBank()
{
    MemoryBank bank = distinctBank();
    // Spare bytes carry no setting, yet the JSON has to keep them, or a dump and build would not
    // give the same file back.
    bank[1].padding0[1] = 0x7f;
    bank[1].oscillators[9].spare[0] = 0xff;
    bank[2].chorus.spare[1] = 3;
    // NaN and the infinity have no JSON number, so they test the form that writes a float as its
    // bits.
    bank[3].pulseWidth[0].value = std::numeric_limits<float>::quiet_NaN();
    bank[3].pulseWidth[1].value = -std::numeric_limits<float>::infinity();
    // Negative zero compares equal to zero, so losing its sign shows only in a comparison of bytes
    // or of the sign bit.
    bank[3].pulseWidth[2].value = -0.0f;
    // The smallest positive float, then 0.1, which has no exact binary form, and further down the
    // largest float: a text with too few digits would bring any of them back as a neighbour.
    bank[3].pulseWidth[3].value = std::numeric_limits<float>::denorm_min();
    bank[3].pulseWidth[4].value = 0.1f;
    // A float has 24 significant bits, so 16777217, which is 2^24 + 1, is stored as 16777216.
    bank[3].pulseWidth[5].value = 16777217.0f;
    bank[3].pulseWidth[6].value = std::numeric_limits<float>::max();
    // The two ends of the 32-bit range, which a detour through a narrower or floating type could
    // clip or round.
    bank[3].rhythmStep = std::numeric_limits<int32_t>::min();
    bank[3].patternLength = std::numeric_limits<int32_t>::max();
    // A flag byte that is neither 0 nor 1 has to survive as it is, not be turned into true.
    bank[3].used = 0xfe;
    // All exponent bits are set and the fraction is not zero, which makes a NaN with bits of its
    // own. memcpy puts the pattern in unchanged, where a float assignment may alter the bits of a
    // NaN on some processors.
    uint32_t payloadNaN = 0x7fa00001;
    std::memcpy(&bank[3].pitchModDepth[0].value, &payloadNaN, 4);
    return bank;
}
} // namespace

// The unusual bank as it is read: its floats that are not finite take the
// empty memory's values.
MemoryBank unusualBankAsRead()
{
    // Only memory 4, at index 3, holds values that are not finite, but the loop treats all ten as
    // a reader would, so the result stays right if unusualBank puts such a value elsewhere.
    MemoryBank bank = unusualBank();
    for (MemorySlot& record : bank)
        replaceNonFiniteFloats(record);
    return bank;
}

// Goes through the text form in memory, with no file or tool, and compares raw bytes, so spare
// bytes and the sign of zero count as well.
TEST(BankJson, DumpThenBuildGivesBackTheSameBytes)
{
    // The unusual bank enters in its as-read form, because a build replaces values that are not
    // finite; the raw one could not come back byte for byte.
    for (const MemoryBank& bank : {distinctBank(), unusualBankAsRead(), emptyMemoryBank()})
    {
        MemoryBank rebuilt = emptyMemoryBank();
        // A mark in the target: a build that succeeded without writing this field would be caught
        // by the comparison with the empty bank.
        rebuilt[0].used = 9;
        // The 7 is the bank version written into the text; bankFromJson refuses version 8, as the
        // malformed cases below show.
        const juce::Result r = bankFromJson(bankToJson(bank, 7), rebuilt);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ(std::memcmp(bank.data(), rebuilt.data(), sizeof bank), 0);
    }
}

// NaN and infinity, written as the bits of the float, take the value an empty
// memory has there as the bank is built; every other value stays as written.
TEST(BankJson, FloatsThatAreNotFiniteTakeTheEmptyMemoryValues)
{
    // The raw bank is dumped here, so the replacement has to happen in bankFromJson and not in the
    // dump.
    const MemoryBank unusual = unusualBank();
    MemoryBank rebuilt = emptyMemoryBank();
    const juce::Result r = bankFromJson(bankToJson(unusual, 7), rebuilt);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    const MemorySlot empty = emptyMemorySlot();
    EXPECT_EQ(rebuilt[3].pulseWidth[0].value, empty.pulseWidth[0].value);       // NaN
    EXPECT_EQ(rebuilt[3].pulseWidth[1].value, empty.pulseWidth[1].value);       // -infinity
    EXPECT_EQ(rebuilt[3].pitchModDepth[0].value, empty.pitchModDepth[0].value); // a NaN with a payload
    // An equality test would take +0 for -0, so the sign bit is asked for.
    EXPECT_TRUE(std::signbit(rebuilt[3].pulseWidth[2].value));                  // -0 stays
    EXPECT_EQ(rebuilt[3].pulseWidth[3].value, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(rebuilt[3].pulseWidth[6].value, std::numeric_limits<float>::max());
    // Goes over every float of a record by its offset in the field table, so a float field added
    // to that table is covered without a change here.
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
        if (leaf.kind == FieldKind::float32)
            for (const MemorySlot& record : rebuilt)
            {
                float value;
                // The offset is in bytes from the start of the record; copying the four bytes out
                // avoids reading the record through a pointer of the wrong type.
                std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + leaf.offset, sizeof value);
                EXPECT_TRUE(std::isfinite(value)) << leaf.path;
            }
    // The checks above name single fields; this one shows that nothing else in the record moved.
    EXPECT_TRUE(sameBytes(rebuilt[3], unusualBankAsRead()[3]));
}

// The text gives one memory in part and nine as empty objects. Missing fields are filled from an
// empty memory at every depth: the whole object, one element of an array and one member of that
// element.
TEST(BankJson, LeftOutFieldsTakeTheEmptyMemoryValues)
{
    // The target starts full of other values, so a field that merely kept what it had would not
    // match the empty memory.
    MemoryBank bank = distinctBank();
    const juce::String json =
        R"({"memories": [{"used": 1, "oscillators": [{"waveform": 3}, {}, {}, {}, {}, {}, {}, {}, {}, {}],
        "ampKnobs": [{}, {"volume": 0.25}, {}, {}, {}, {}, {}, {}], "rhythmSync": true,
        "layout": {"generalPitch": [1, 2, 3, 4]}}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})";
    // Arrays still need their full length: ten memories, ten oscillators and eight ampKnobs are
    // given, with {} standing for an element left at its defaults.
    const juce::Result r = bankFromJson(json, bank);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    MemorySlot expected = emptyMemorySlot();
    expected.used = 1;
    expected.oscillators[0].waveform = 3;
    expected.ampKnobs[1].volume.value = 0.25f;
    // The text says true; a flag field takes that as 1, while the malformed cases below show that
    // rhythmStep does not.
    expected.rhythmSync = 1;
    // A knob's bounds sit under "layout", apart from its value, so giving them leaves the knob's
    // value at the empty memory's.
    expected.generalPitch.bounds = {1, 2, 3, 4};
    EXPECT_TRUE(sameBytes(bank[0], expected));
    for (size_t i = 1; i < bank.size(); ++i)
        EXPECT_TRUE(sameBytes(bank[i], emptyMemorySlot()));
}

// Each text is wrong in one way, and the message has to lead to the spot: by the path of the field
// where there is one, otherwise by the kind of mistake or the line.
TEST(BankJson, MalformedFieldsAreNamedAndChangeNothing)
{
    // Nine empty memories. With one more object they make the ten a bank needs, so that the count
    // is right and the intended mistake is the one found; alone they are the case of a wrong
    // count.
    const juce::String nine = "{}, {}, {}, {}, {}, {}, {}, {}, {}";
    struct Case
    {
        juce::String json;
        // A part of the message is enough, so the wording around it may change while the path may
        // not.
        const char* mentions;
    };
    // Several numbers are chosen for what they would become if they wrapped: 4294967296 is 2^32
    // and would be 0 in 32 bits, 18446744073709551619 is 2^64 + 3 and would be 3,
    // 18446744073709551617 would be 1. Each would then look like a valid value. 1e60 fits a double
    // but no float. The 70 open brackets are never closed, yet the depth is reported, so the limit
    // acts while the text is being read.
    const Case cases[] = {
        {"{\"memories\": [", "not valid JSON"},
        {"[1, 2]", "memories"},
        {"{\"memories\": [" + nine + "]}", "memories"},
        {"{\"memories\": [{\"colour\": 1}, " + nine + "]}", "memories[0].colour"},
        {"{\"memories\": [" + nine + ", {\"oscillators\": [{\"waveform\": 0.5}]}]}",
         "memories[9].oscillators"},
        {"{\"memories\": [{\"oscillators\": [{\"waveform\": 0.5}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}, " +
             nine + "]}",
         "memories[0].oscillators[0].waveform"},
        {"{\"memories\": [{\"used\": 256}, " + nine + "]}", "memories[0].used"},
        {"{\"memories\": [{\"rhythmStep\": 4294967296}, " + nine + "]}", "memories[0].rhythmStep"},
        {"{\"memories\": [{\"generalPitch\": \"high\"}, " + nine + "]}", "memories[0].generalPitch"},
        {"{\"memories\": [{\"generalPitch\": 1e60}, " + nine + "]}", "memories[0].generalPitch"},
        {"{\"memories\": [{\"layout\": {\"generalPitch\": [1, 2, 3]}}, " + nine + "]}",
         "memories[0].layout.generalPitch"},
        {"{\"memories\": [{\"spare\": {\"padding9\": [1]}}, " + nine + "]}", "memories[0].spare.padding9"},
        {"{\"memories\": [" + nine + ", {}], \"extra\": 1}", "extra"},
        // Strictly one JSON value, of the field's type and range.
        {juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000),
         "deeper than 64"},
        {"{\"memories\": [{\"layout\": " + juce::String::repeatedString("[", 70) + "]}, " + nine + "]}",
         "deeper than 64"},
        {"{\"memories\": [{\"rhythmStep\": 18446744073709551619}, " + nine + "]}", "memories[0].rhythmStep"},
        {"{\"memories\": [{\"used\": 18446744073709551617}, " + nine + "]}", "memories[0].used"},
        {"{\"memories\": [{\"rhythmStep\": -2147483649}, " + nine + "]}", "memories[0].rhythmStep"},
        {"{\"memories\": [{\"rhythmStep\": 1e3}, " + nine + "]}", "memories[0].rhythmStep"},
        {"{\"memories\": [{\"rhythmStep\": true}, " + nine + "]}", "memories[0].rhythmStep"},
        {"{\"memories\": [{\"rhythmStep\": \"7\"}, " + nine + "]}", "memories[0].rhythmStep"},
        {"{\"memories\": [{\"used\": null}, " + nine + "]}", "memories[0].used"},
        {"{\"memories\": [{\"generalPitch\": true}, " + nine + "]}", "memories[0].generalPitch"},
        {"{\"memories\": [{\"generalPitch\": \"0x3f80000\"}, " + nine + "]}", "memories[0].generalPitch"},
        {"{\"bankVersion\": \"seven\", \"memories\": [" + nine + ", {}]}", "bankVersion"},
        {"{\"bankVersion\": 8, \"memories\": [" + nine + ", {}]}", "bankVersion"},
        {"{\"bankVersion\": 7.0, \"memories\": [" + nine + ", {}]}", "bankVersion"},
        {"{\"memories\": [{\"used\": 1, \"used\": 0}, " + nine + "]}", "memories[0].used: is given twice"},
        {"{\"memories\": [{\"chorus\": {\"chorusOn\": 1, \"chorusOn\": 1}}, " + nine + "]}",
         "memories[0].chorus.chorusOn: is given twice"},
        {"{\"memories\": [{\"spare\": {\"padding0\": [0, 0, 0], \"padding0\": [0, 0, 0]}}, " + nine + "]}",
         "memories[0].spare.padding0"},
        {"{\"memories\": [" + nine + ", {}], \"memories\": [" + nine + ", {}]}", "memories: is given twice"},
        {"{\"memories\": [" + nine + ", {}]} {}", "text after the end"},
        {"{\"memories\": [" + nine + ", {}]}\n]", "line 2"},
        {"{\"memories\": [" + nine + ", {},]}", "not valid JSON"},
        {"{\"memories\": [" + nine + ", {}]} // ten", "not valid JSON"},
        {"{\"memories\": [{\"used\": 01}, " + nine + "]}", "not valid JSON"},
        {"{\"memories\": [{\"used\": NaN}, " + nine + "]}", "not valid JSON"},
        {"{\"memories\": [{\"used\": 1}, " + nine + "]", "not valid JSON"},
        {"{\"memories\": [{\"na\tme\": 1}, " + nine + "]}", "not valid JSON"},
        {"{\"memories\": [{\"\\ud800\": 1}, " + nine + "]}", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases)
    {
        // A fresh, full bank for each case, so a change made by one text cannot hide in the next.
        MemoryBank bank = distinctBank();
        const juce::Result r = bankFromJson(c.json, bank);
        EXPECT_TRUE(r.failed()) << c.json;
        EXPECT_TRUE(r.getErrorMessage().contains(c.mentions)) << r.getErrorMessage();
        // Some mistakes come late, such as the one in memories[9] after nine good memories, so the
        // parsed values may reach the caller's bank only once the whole text is accepted.
        EXPECT_EQ(std::memcmp(bank.data(), distinctBank().data(), sizeof bank), 0) << c.json;
    }
}

// The same field names as in the JSON, but with the value as bare text, as --set hands it over.
// The loop checks what is accepted; the record at the end checks where values land.
TEST(BankJson, SettingOneFieldByName)
{
    struct Case
    {
        const char* name;
        const char* value;
        bool accepted;
    };
    // Names have to reach a single value: "oscillators" stops at a group, "volume" lacks its
    // group, and index 10 is past the last oscillator. 1e39 fits a double but is above the largest
    // float, about 3.4e38, and 1e999 exceeds a double as well. The bit form 0x7fc00000 is refused
    // here although a dump may contain such a form.
    const Case cases[] = {
        {"oscillators[0].waveform", "1", true},
        {"ampKnobs[0].volume", "0.8", true},
        {"ampKnobs[0].volume", "1", true},
        {"rhythmPattern[2][5]", "1", true},
        {"chorus.chorusOn", "true", true},
        {"keyOctaves.keyOctave[1]", "-2", true},
        {"layout.generalPitch[2]", "40", true},
        {"oscillators[0].waveform", "0.5", false},
        {"oscillators[0].waveform", "square", false},
        {"ampKnobs[0].volume", "loud", false},
        {"ampKnobs[0].volume", "", false},
        {"used", "300", false},
        {"oscillators[10].waveform", "1", false},
        {"oscillators", "1", false},
        {"volume", "1", false},
        {"rhythmStep", "99999999999", false},
        {"rhythmStep", "18446744073709551619", false},
        {"rhythmStep", "true", false},
        {"chorus.chorusRate", "nan", false},
        {"chorus.chorusRate", "NaN", false},
        {"chorus.chorusRate", "inf", false},
        {"chorus.chorusRate", "-infinity", false},
        {"chorus.chorusRate", "1e999", false},
        {"chorus.chorusRate", "1e39", false},
        {"chorus.chorusRate", "0x7fc00000", false},
        {"chorus.chorusRate", "1e-30", true},
        {"chorus.chorusRate", "-0.25", true},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an empty memory, so an accepted value from an earlier case cannot
        // affect the comparison below.
        MemorySlot record = emptyMemorySlot();
        const juce::Result r = setMemoryField(record, c.name, c.value);
        EXPECT_EQ(r.wasOk(), c.accepted) << c.name << "=" << c.value << ": " << r.getErrorMessage();
        // A refused value may not leave half a change behind.
        if (!c.accepted)
        {
            EXPECT_TRUE(sameBytes(record, emptyMemorySlot())) << c.name;
        }
    }
    // Three values go into one record one after the other, so this also shows that a later set
    // keeps the earlier ones.
    MemorySlot record = emptyMemorySlot();
    ASSERT_TRUE(setMemoryField(record, "ampKnobs[3].volume", "0.8").wasOk());
    ASSERT_TRUE(setMemoryField(record, "keyOctaves.keyOctave[1]", "-2").wasOk());
    ASSERT_TRUE(setMemoryField(record, "rhythmPattern[2][5]", "1").wasOk());
    // The text is expected to give exactly the float 0.8f, the nearest to 0.8, so no tolerance is
    // allowed.
    EXPECT_EQ(record.ampKnobs[3].volume.value, 0.8f);
    EXPECT_EQ(record.keyOctaves.keyOctave[1], -2);
    EXPECT_EQ(record.rhythmPattern[2][5], 1);
}

// GoogleTest makes a new fixture object for each test, so each starts with its own folder and the
// file counts at the end of a test cover that test alone.
class Tools : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    juce::File file(const char* name) const { return temporary.folder.getChildFile(name); }
    // A full path, because a tool is a separate process and its working folder should not matter.
    juce::String path(const char* name) const { return file(name).getFullPathName(); }

    // Fails with exit status 2, exactly one line on standard error.
    static void expectOneLineFailure(const RunResult& result, const juce::String& what)
    {
        // The caller must have captured standard error; with standard output in the result the
        // text checks would look at the wrong stream.
        EXPECT_EQ(result.exitCode, 2) << what;
        const juce::String text = result.output;
        EXPECT_TRUE(text.endsWithChar('\n')) << what << ": " << text;
        // With the white space at the end taken off, any line feed still in the text means a
        // second line of message.
        EXPECT_EQ(text.trimEnd().indexOfChar('\n'), -1) << what << ": " << text;
        EXPECT_TRUE(text.isNotEmpty()) << what;
    }
};

// The same round trip as in memory, now through the bank file, the dump on standard output and the
// build's output file.
TEST_F(Tools, BankDumpAndBuildRoundTripThroughFiles)
{
    writeBytes(file("in.bin"), version7Bytes(unusualBank()));
    const RunResult dumped = bankTool({"dump", path("in.bin")});
    ASSERT_EQ(dumped.exitCode, 0);
    // The dump is saved just as the tool printed it, so anything extra on standard output would
    // make the build fail.
    ASSERT_TRUE(file("bank.json").replaceWithText(dumped.output));
    ASSERT_EQ(bankTool({"build", path("bank.json"), path("out.bin")}).exitCode, 0);
    // The input held values that are not finite, so the output is compared with the bank as read,
    // not with the bytes that went in.
    EXPECT_EQ(readBytes(file("out.bin")), version7Bytes(unusualBankAsRead()));
}

// The file is read once in this process and once by the tool, and both must give the same text. An
// error in the conversion itself would appear on both sides and pass here; this test covers only
// that the two agree.
TEST_F(Tools, BankDumpConvertsOlderVersionsAsTheInstrumentLoadsThem)
{
    for (const OldLayout& layout : oldLayouts)
    {
        writeBytes(file("old.bin"), oldBankBytes(layout, distinctBank()));
        MemoryBank loaded = emptyMemoryBank();
        ASSERT_EQ(readBankFile(file("old.bin"), loaded).status, BankStatus::ok);
        const RunResult dumped = bankTool({"dump", path("old.bin")});
        ASSERT_EQ(dumped.exitCode, 0) << layout.version;
        // The text carries the version the file had, not the current one, while the fields are
        // those of the converted records.
        EXPECT_EQ(dumped.output, bankToJson(loaded, layout.version)) << layout.version;
    }
}

TEST_F(Tools, BankInfoNamesVersionSizeAndUsedMemories)
{
    // This entry of the old layouts is version 4, as the check below expects. The size reported is
    // therefore that of the old file and not of the bank it is converted to.
    writeBytes(file("old.bin"), oldBankBytes(oldLayouts[2], distinctBank()));
    const RunResult info = bankTool({"info", path("old.bin")});
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.output.contains("version: 4")) << info.output;
    EXPECT_TRUE(info.output.contains("size: 47168 bytes")) << info.output;
    // M5 is missing because the distinct bank leaves its fifth memory unused, so the tool has to
    // look at each flag rather than print ten names.
    EXPECT_TRUE(info.output.contains("used: M1 M2 M3 M4 M6 M7 M8 M9 M10 (9 of 10)")) << info.output;
}

TEST_F(Tools, BankToolFailuresExplainThemselvesAndWriteNothing)
{
    writeBytes(file("good.bin"), version7Bytes(distinctBank()));
    Bytes wrongMagic = version7Bytes(distinctBank());
    // The file starts with its magic bytes; changing the first is enough to make it something
    // other than a bank.
    wrongMagic[0] = 'X';
    writeBytes(file("magic.bin"), wrongMagic);
    Bytes newer = version7Bytes(distinctBank());
    // Byte 4 is where the version starts, so the file claims version 8, one above the newest the
    // tool knows.
    newer[4] = 8;
    writeBytes(file("newer.bin"), newer);
    file("bad.json")
        .replaceWithText("{\"memories\": [{\"used\": \"yes\"}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}");
    file("broken.json").replaceWithText("{\"memories\": [");
    // Three bytes that are no bank at all: the tool has no need to read them, only to leave them
    // alone when the build fails.
    writeBytes(file("existing.bin"), Bytes{1, 2, 3});

    struct Case
    {
        juce::StringArray arguments;
        const char* mentions;
    };
    // The build cases aim at a new name and at an existing file, as each could go wrong in its own
    // way: an empty file left behind, or an old one cut short.
    const Case cases[] = {
        {{"dump", path("missing.bin")}, "no such file"},
        {{"dump", path("magic.bin")}, "EM1T"},
        {{"info", path("newer.bin")}, "version 8"},
        {{"info", temporary.folder.getFullPathName()}, "is a directory"},
        {{"build", path("bad.json"), path("new.bin")}, "memories[0].used"},
        {{"build", path("broken.json"), path("new.bin")}, "JSON"},
        {{"build", path("bad.json"), path("existing.bin")}, "memories[0].used"},
        {{"build", path("missing.json"), path("new.bin")}, "no such file"},
        {{"rebuild", path("good.bin")}, "usage"},
        {{}, "usage"},
    };
    for (const Case& c : cases)
    {
        const RunResult result = bankTool(c.arguments, true);
        // The joined arguments label the failure; for the case without arguments the label is
        // empty.
        expectOneLineFailure(result, c.arguments.joinIntoString(" "));
        EXPECT_TRUE(result.output.contains(c.mentions)) << result.output;
    }
    EXPECT_FALSE(file("new.bin").exists());
    EXPECT_EQ(readBytes(file("existing.bin")), (Bytes{1, 2, 3}));
    // Six files were made above: three good or altered banks, two JSON texts and the existing
    // file. A seventh would be something a failed run left, a temporary file included.
    EXPECT_EQ(temporary.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 6);
}

// Adds a MIDI file to play and a WAV reader to the tool fixture, so that a test can render a note
// and measure what came out.
class Render : public Tools
{
protected:
    // Each call writes over the same one.mid, so the file returned by an earlier call then holds
    // the newer note.
    juce::File oneNote(int key)
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(1, key, 0.8f), 0.0);
        // With 960 ticks to the quarter and the standard MIDI tempo of 120 beats a minute, 960
        // ticks are one beat, 0.5 s, or 24000 samples at 48 kHz.
        track.addEvent(juce::MidiMessage::noteOff(1, key), 960.0); // half a second
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(960);
        midi.addTrack(track);
        const juce::File f = file("one.mid");
        // A juce::FileOutputStream on an existing file continues at its end, so without this a
        // second note would be appended behind the first file.
        f.deleteFile();
        juce::FileOutputStream stream(f);
        midi.writeTo(stream);
        return f;
    }

    // Returns the samples of channel 0 and hands back the format through the references. These are
    // left untouched when the file cannot be opened, so callers start them at 0, where the checks
    // on them fail.
    static std::vector<float> readLeft(const juce::File& wav, double& rate, int& bits, int& channels)
    {
        juce::WavAudioFormat format;
        // The reader takes over the stream, and the true has the stream deleted as well when no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::FileInputStream(wav), true));
        if (reader == nullptr)
            return {};
        rate = reader->sampleRate;
        bits = static_cast<int>(reader->bitsPerSample);
        channels = static_cast<int>(reader->numChannels);
        // The whole file is read at once, which suits the renders of about a second made here.
        juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels),
                                        static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return std::vector<float>(buffer.getReadPointer(0),
                                  buffer.getReadPointer(0) + buffer.getNumSamples());
    }
};

// The live defaults play a key on the four left channels (MONOTIMBRE) with a
// square pulse: the rendered pitch is the oscillator formula's.
TEST_F(Render, OneNoteSoundsAtThePitchOfTheOscillatorFormula)
{
    struct Case
    {
        juce::StringArray sets;
        int key;
        int32_t footage;
        float generalPitch;
    };
    // The columns after the options repeat for the formula what the options tell the tool, so both
    // have to be changed together. Key 57 lies an octave below 69 and is paired with the next
    // footage.
    const Case cases[] = {
        {{}, 69, 2, 0.5f},
        {{"--set", "generalPitch=1.0"}, 69, 2, 1.0f},
        {{"--set", "oscillators[0].footage=3", "--set", "oscillators[1].footage=3", "--set",
          "oscillators[2].footage=3", "--set", "oscillators[3].footage=3", "--set",
          "oscillators[4].footage=3"},
         57,
         3,
         0.5f},
    };
    for (const Case& c : cases)
    {
        juce::StringArray arguments{
            "--midi", oneNote(c.key).getFullPathName(), "--out", path("note.wav"), "--tail", "0.5"};
        arguments.addArray(c.sets);
        const RunResult result = renderTool(arguments, true);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // The report on the speed goes to standard error even when the render succeeds, which
        // keeps standard output free for "--out -".
        EXPECT_TRUE(result.output.contains("real time")) << result.output;

        double rate = 0.0;
        int bits = 0, channels = 0;
        const std::vector<float> left = readLeft(file("note.wav"), rate, bits, channels);
        EXPECT_EQ(rate, 48000.0);
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(channels, 2);
        // Half a second of note and half a second of tail, to the sample.
        EXPECT_EQ(left.size(), 48000u);

        const double expected = oscillatorFrequencyHz(c.key, c.footage, c.generalPitch);
        // Leaves out the first 1024 samples, where the note is still starting, and stops at 20000,
        // well before the key is let go at 24000, so only the steady part is measured.
        const std::vector<float> note(left.begin() + 1024, left.begin() + 20000);
        // The tolerance is a thousandth of the expected value, 0.44 Hz at 440 Hz, far less than
        // the six per cent between neighbouring semitones.
        EXPECT_NEAR(measureFrequencyHz(note, rate), expected, expected * 1e-3) << c.sets.joinIntoString(" ");
        EXPECT_GT(peakLevel(note), 0.1f);
        // Sample 30000 is 6000 samples, or 125 ms, after the end of the note, which leaves room
        // for the sound to die away before silence is asked for.
        EXPECT_LT(peakLevel(left, 30000), 1e-6f); // the file's end silences the instrument
    }
}

// --oscillators: naive unless told; band-limited changes the waveform, not the note.
TEST_F(Render, OscillatorModes)
{
    // The first entry gives no option at all, which is how the default is tested.
    const juce::StringArray modes[] = {{}, {"--oscillators", "naive"}, {"--oscillators", "band-limited"}};
    std::vector<float> outputs[3];
    for (int m = 0; m < 3; ++m)
    {
        // Key 93 is two octaves above 69. A tail of 0 ends the file with the note, after about
        // 24000 samples, so the range measured below lies inside it.
        juce::StringArray arguments{
            "--midi", oneNote(93).getFullPathName(), "--out", path("note.wav"), "--tail", "0"};
        arguments.addArray(modes[m]);
        const RunResult result = renderTool(arguments, true);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        double rate = 0.0;
        int bits = 0, channels = 0;
        outputs[m] = readLeft(file("note.wav"), rate, bits, channels);
    }
    // Exact equality of floats is meant: it shows that naive is the default and also that a render
    // repeats to the bit from one run to the next.
    EXPECT_EQ(outputs[0], outputs[1]);
    // The lengths are checked first, as two vectors of different length would count as unequal
    // without any sample differing.
    ASSERT_EQ(outputs[0].size(), outputs[2].size());
    EXPECT_NE(outputs[0], outputs[2]);
    // Different samples alone could also mean noise or a wrong pitch, so the band-limited note is
    // measured as well.
    const std::vector<float> note(outputs[2].begin() + 1024, outputs[2].begin() + 20000);
    EXPECT_NEAR(measureFrequencyHz(note, 48000.0), 440.0, 0.5);
    EXPECT_GT(peakLevel(note), 0.1f);
}

// A silent memory is the proof that --bank and --memory took effect: with the live defaults, key
// 69 is heard above 0.1 in the pitch test.
TEST_F(Render, RateBitsAndAMemoryOfABankFile)
{
    // Memories are counted from 1 on the command line and from 0 in the bank, so bank[2] is what
    // --memory 3 picks. The others stay empty, and picking one of those would be an error.
    MemoryBank bank = emptyMemoryBank();
    bank[2] = distinctRecord(1);
    for (auto& amp : bank[2].ampKnobs)
        amp.volume.value = 0.0f; // every channel off and the rhythm stopped: a silent memory
    // A running rhythm would sound without any key, so it has to be off for the file to be silent.
    bank[2].rhythmRunning = bank[2].rhythmSync = 0;
    writeBytes(file("bank.bin"), version7Bytes(bank));
    const RunResult result =
        renderTool({"--midi", oneNote(69).getFullPathName(), "--out", path("m3.wav"), "--bank",
                    path("bank.bin"), "--memory", "3", "--rate", "44100", "--bits", "16", "--tail", "0"},
                   true);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    double rate = 0.0;
    int bits = 0, channels = 0;
    const std::vector<float> left = readLeft(file("m3.wav"), rate, bits, channels);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(bits, 16);
    // This limit is below one step of a 16-bit sample, about 3e-5, so every sample must be exactly
    // zero.
    EXPECT_LT(peakLevel(left), 1e-6f);
}

// Two tracks, a tempo change from 120 to 60 beats a minute at the second beat,
// a note restruck on one tick (its note-on written before the note-off), a
// note-on over a sounding note of its key, a velocity-0 note-on.
TEST_F(Render, PrintEventsListsWhatThePlayerDispatches)
{
    // Times are steps from the event before, 7 bits to a byte: 0x83 0x60 is 3 * 128 + 96 = 480
    // ticks, one beat. The tempo is in microseconds a beat: 0x07a120 is 500000 and 0x0f4240 is
    // 1000000. Tick 1440 is thus 1 s for the first two beats plus 1 s for the third.
    const MidiBytes conductor{0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,           // 120 beats a minute
                              0x00, 0x90, 60,   100,                              // 0 s
                              0x83, 0x60, 0x90, 60,   90,   0x00, 0x80, 60,   64, // tick 480: on, then off
                              0x83, 0x60, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, // tick 960, 1 s: 60 a minute
                              0x83, 0x60, 0x90, 60,   0,                      // tick 1440, 2 s
                              0x00, 0xff, 0x2f, 0x00};
    // 0x81 0x70 is 240 ticks and 0x85 0x50 is 720. This track has no tempo of its own: its tick
    // 1200 comes to 1.5 s only if the change in the other track applies here too, 1 s for 960
    // ticks and 0.5 s for the next 240.
    const MidiBytes second{0x81, 0x70, 0x91, 67,  80, // tick 240, 0.25 s
                           0x83, 0x60, 0x91, 67,  80, // tick 720, 0.75 s: over the sounding 67
                           0x83, 0x60, 0x81, 67,  0,  // tick 1200, 1.5 s
                           0x00, 0x99, 72,   127,     // channel 10
                           0x85, 0x50, 0x89, 72,  0,  // tick 1920, 3 s
                           0x00, 0xff, 0x2f, 0x00};
    // Format 1 means tracks that play together, so their events have to be merged by time.
    ASSERT_TRUE(writeMidiBytes(file("song.mid"),
                               joinMidi({midiHeader(1, 2, 480), midiTrack(conductor), midiTrack(second)})));
    const RunResult result = renderTool({"--midi", path("song.mid"), "--print-events"});
    ASSERT_EQ(result.exitCode, 0);
    // A line holds the seconds, the key and 1 for down or 0 for up. At 0.5 s the release comes
    // first although the file has it last, otherwise it would end the new note. At 0.75 s a
    // release that the file does not contain goes before the second strike of 67. The velocity-0
    // note-on at 2 s is listed as a release.
    EXPECT_EQ(result.output, "0.000000 60 1\n"
                             "0.250000 67 1\n"
                             "0.500000 60 0\n"
                             "0.500000 60 1\n"
                             "0.750000 67 0\n"
                             "0.750000 67 1\n"
                             "1.500000 67 0\n"
                             "1.500000 72 1\n"
                             "2.000000 60 0\n"
                             "3.000000 72 0\n");
    EXPECT_EQ(temporary.folder.findChildFiles(juce::File::findFiles, false).size(), 1); // nothing rendered
}

// Covers the arguments, the MIDI file and the bank, each with a single mistake in an otherwise
// usable command line.
TEST_F(Render, FailuresExplainThemselvesAndWriteNothing)
{
    const juce::String midi = oneNote(60).getFullPathName();
    // Every memory in this bank is empty, so --memory 2 names a valid place with nothing to play
    // in it.
    writeBytes(file("bank.bin"), version7Bytes(emptyMemoryBank()));
    file("text.mid").replaceWithText("hello");
    // A note, then a meta event longer than what is left of its track.
    ASSERT_TRUE(writeMidiBytes(
        file("damaged.mid"), joinMidi({midiHeader(0, 1, 96), midiTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60,
                                                                        0, 0x00, 0xff, 0x03, 0x40, 'x'})})));
    struct Case
    {
        juce::StringArray arguments;
        const char* mentions;
    };
    // Offset 31 counts from the start of the file: 14 bytes of header, 8 of track header, 8 for
    // the two note events and 1 for the time step put the 0xff at 31. Its length byte 0x40
    // promises 64 bytes, where only one is left.
    const Case cases[] = {
        {{"--midi", path("missing.mid"), "--out", path("x.wav")}, "no such file"},
        {{"--midi", path("text.mid"), "--out", path("x.wav")}, "MIDI"},
        {{"--midi", path("damaged.mid"), "--out", path("x.wav")},
         "damaged.mid: a damaged MIDI file (track 1, at byte offset 31: a meta event of 64 bytes runs "
         "past the end of its track)"},
        {{"--midi", path("damaged.mid"), "--print-events"}, "track 1, at byte offset 31"},
        {{"--midi", midi, "--out", path("x.wav"), "--bank", path("bank.bin"), "--memory", "2"}, "empty"},
        {{"--midi", midi, "--out", path("x.wav"), "--memory", "11"}, "1 to 10"},
        {{"--midi", midi, "--out", path("x.wav"), "--set", "colour=3"}, "unknown field"},
        {{"--midi", midi, "--out", path("x.wav"), "--set", "oscillators[0].waveform=0.5"}, "integer"},
        {{"--midi", midi, "--out", path("x.wav"), "--set", "ampKnobs[0].volume=loud"}, "number"},
        {{"--midi", midi, "--out", path("x.wav"), "--bits", "20"}, "--bits"},
        {{"--midi", midi, "--out", path("x.wav"), "--oscillators", "smooth"}, "naive or band-limited"},
        {{"--midi", midi, "--out", path("x.wav"), "--oscillators", "Band-Limited"}, "naive or band-limited"},
        {{"--midi", midi, "--out", path("x.wav"), "--bank", path("missing.bin")}, "no such file"},
        {{"--midi", midi}, "--out"},
        {{"--out", path("x.wav")}, "usage"},
    };
    for (const Case& c : cases)
    {
        const RunResult result = renderTool(c.arguments, true);
        expectOneLineFailure(result, c.arguments.joinIntoString(" "));
        EXPECT_TRUE(result.output.contains(c.mentions)) << result.output;
    }
    EXPECT_FALSE(file("x.wav").exists());
    // The four files are the note, the bank, the text and the damaged file made above;
    // --print-events must not leave anything either.
    EXPECT_EQ(temporary.folder.findChildFiles(juce::File::findFiles, false).size(), 4);
}

// An option given twice is refused rather than the last one winning; only
// --set, --click and --right-click may come more than once.
TEST_F(Tools, AnOptionGivenTwiceIsRefused)
{
    // None of these files exists. A tool that opened its input before checking its options would
    // complain about a missing file instead of the repetition.
    const juce::String mid = path("x.mid"), wav = path("x.wav"), png = path("x.png"), bin = path("x.bin");
    struct Case
    {
        const char* program;
        juce::StringArray arguments;
        const char* repeated;
    };
    // The second value may be the same as the first, as with --rate 44100, and other options may
    // stand between the two; neither makes the repetition acceptable.
    const Case cases[] = {
        {TALVANE_RENDER_TOOL, {"--midi", mid, "--out", wav, "--out", path("y.wav")}, "--out"},
        {TALVANE_RENDER_TOOL, {"--midi", mid, "--midi", path("y.mid"), "--out", wav}, "--midi"},
        {TALVANE_RENDER_TOOL, {"--midi", mid, "--print-events", "--print-events"}, "--print-events"},
        {TALVANE_RENDER_TOOL, {"--midi", mid, "--out", wav, "--bank", bin, "--bank", bin}, "--bank"},
        {TALVANE_RENDER_TOOL, {"--midi", mid, "--out", wav, "--memory", "1", "--memory", "2"}, "--memory"},
        {TALVANE_RENDER_TOOL, {"--rate", "44100", "--midi", mid, "--rate", "44100", "--out", wav}, "--rate"},
        {TALVANE_RENDER_TOOL, {"--midi", mid, "--out", wav, "--tail", "1", "--tail", "0"}, "--tail"},
        {TALVANE_RENDER_TOOL,
         {"--midi", mid, "--out", wav, "--oscillators", "naive", "--oscillators", "band-limited"},
         "--oscillators"},
        {TALVANE_SNAPSHOT_TOOL,
         {"--snapshot", png, "--oscillators", "naive", "--oscillators", "naive"},
         "--oscillators"},
        {TALVANE_SNAPSHOT_TOOL, {"--snapshot", png, "--snapshot", path("y.png")}, "--snapshot"},
        {TALVANE_SNAPSHOT_TOOL, {"--snapshot", png, "--size", "900x500", "--size", "900x500"}, "--size"},
        {TALVANE_SNAPSHOT_TOOL, {"--keys", "60", "--snapshot", png, "--keys", "64"}, "--keys"},
        {TALVANE_SNAPSHOT_TOOL, {"--snapshot", png, "--bank", bin, "--memory", "1", "--bank", bin}, "--bank"},
    };
    for (const Case& c : cases)
    {
        const RunResult result = run(c.program, c.arguments, true);
        expectOneLineFailure(result, c.arguments.joinIntoString(" "));
        EXPECT_TRUE(result.output.contains(juce::String(c.repeated) + ": is given twice")) << result.output;
    }
    // Directories are counted too, so the folder has to be as empty as it was at the start.
    EXPECT_EQ(temporary.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

// ---- Hostile input, output paths and interruption ------------------------------

namespace
{
// A tool run with its standard streams on files (or devices), or closed
// (closedStreams: bit 1 << descriptor), its temporary folder given, and the
// handled signals at their defaults.
class Spawned
{
public:
    // The tool is running, or has failed to start, when the constructor returns; the caller then
    // waits for it or signals it. The first argument is the path of the program.
    Spawned(const std::vector<std::string>& arguments, const std::string& standardOutput,
            const std::string& standardError, const std::string& temporaryFolder, bool appendOutput = false,
            unsigned closedStreams = 0)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Gives the tool one standard stream. The action runs in the child before the program
        // starts, so the test's own streams stay as they are.
        const auto attach = [&](int descriptor, const char* path, int flags)
        {
            // A closed stream's file is not even opened, which lets a test tell from the missing
            // file that nothing was written there.
            if ((closedStreams & (1u << descriptor)) != 0)
                posix_spawn_file_actions_addclose(&actions, descriptor);
            else
                posix_spawn_file_actions_addopen(&actions, descriptor, path, flags, 0644);
        };
        attach(0, "/dev/null", O_RDONLY);
        // Appending is for tests that put standard output on an input file: O_TRUNC would empty
        // that file before the tool had a chance to refuse.
        attach(1, standardOutput.c_str(), O_WRONLY | O_CREAT | (appendOutput ? O_APPEND : O_TRUNC));
        attach(2, standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A signal that is ignored stays ignored in a new program. If the tests were started that
        // way, for instance in the background, the tool would inherit it and the test of
        // interrupted renders would depend on how it was launched.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&defaults, signalNumber);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag the set of signals above would have no effect.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        // The folder goes in first and an inherited TMPDIR is left out below, so the tool sees one
        // value only and its temporary files can be counted.
        std::vector<std::string> environment{"TMPDIR=" + temporaryFolder};
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp(*variable, "TMPDIR=", 7) != 0)
                environment.emplace_back(*variable);
        // Both lists point into the strings of arguments and environment, so these must be
        // complete before the pointers are taken and unchanged until the spawn.
        std::vector<char*> argv, envp;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // The end of the list is marked by a null pointer, here and for the environment.
        argv.push_back(nullptr);
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        // posix_spawn takes the path as it stands and does not search PATH. After a failure pid
        // has no defined value, so it is set to -1, which the other methods take as no process.
        if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    // An assertion that fails returns from the test early; a tool still running is then killed and
    // waited for, so it neither goes on writing into folders being removed nor stays as a zombie.
    ~Spawned()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            wait();
        }
    }

    // The exit status, or 1000 + the signal that ended it.
    int wait()
    {
        int status = 0;
        // -1 means there was nothing to wait for, which no test expects as a status.
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        // Once a process has been waited for, its number may go to another one, so it is forgotten
        // here and the destructor cannot signal a stranger.
        pid = -1;
        // Exit statuses end at 255, so the 1000 keeps the two apart: a tool killed by signal 9
        // gives 1009, one that exits with 9 gives 9.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    // As wait, but a tool still running after `limit` is killed (1000 +
    // SIGKILL): a tool that hangs fails its test instead of holding it.
    int waitAtMost(std::chrono::seconds limit)
    {
        // A steady clock, so that setting the system time neither shortens nor stretches the
        // limit.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid > 0)
        {
            int status = 0;
            // With WNOHANG the call returns at once: 0 while the tool runs, its number once it has
            // ended, -1 on an error.
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            if (ended < 0)
                return -1;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                ::kill(pid, SIGKILL);
                // The kill has been sent but the process still has to be collected; this wait is
                // short, as SIGKILL cannot be held off.
                return wait();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Asks without waiting, so it can be called in a loop beside other checks.
    bool running() const
    {
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
    }

    // Greater than 0 for a process that was started and not yet collected by one of the waits. It
    // is public so that a test can send signals to it.
    pid_t pid = -1;
};

// A file that cannot be read gives an empty string, so a missing capture shows up as a message
// without its text.
juce::String fileText(const std::string& path)
{
    return juce::File(path).loadFileAsString();
}

bool isCharacterDevice(const std::string& path)
{
    struct stat status = {};
    // lstat does not follow links, so a device that had been replaced by a link to one would not
    // count.
    return ::lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// A character device to write to: /dev/null (minor 3) or /dev/full (minor 7).
// The superuser could replace the system's own node if a tool went wrong, so
// then a node of the same device is made in the folder; empty when it cannot
// be made.
std::string characterDevice(const juce::File& folder, const char* name, unsigned minor)
{
    // An ordinary user cannot replace anything in /dev, so the system's own node will do.
    if (::geteuid() != 0)
        return std::string("/dev/") + name;
    const std::string path = folder.getChildFile(name).getFullPathName().toStdString();
    // Major number 1 is Linux's group of memory devices, to which both belong. The call can fail
    // even for the superuser, for example in a container; the callers then leave out the cases
    // that need the device.
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 ? path : std::string();
}

// What a folder holds: every entry with its kind, link target and content.
std::map<std::string, std::string> folderState(const juce::File& folder)
{
    // Two of these maps are compared to show that a tool changed nothing. A file added, removed,
    // rewritten or given other permissions makes them differ.
    std::map<std::string, std::string> state;
    // Goes into subfolders too, so something written one level down is noticed.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const std::string path = entry.getFile().getFullPathName().toStdString();
        struct stat status = {};
        ::lstat(path.c_str(), &status);
        // The mode holds both the kind of entry and its permissions, so one number covers the two.
        juce::String description(static_cast<int>(status.st_mode));
        // Only regular files are opened. Reading the FIFO that the fixture keeps in this folder
        // would block, as nobody writes to it.
        if (S_ISLNK(status.st_mode))
            description << " -> " << entry.getFile().getLinkedTarget().getFullPathName();
        else if (S_ISREG(status.st_mode))
            description << " " << entry.getFile().loadFileAsString();
        state[path] = description.toStdString();
    }
    return state;
}

std::vector<std::string> hiddenFiles(const juce::File& folder)
{
    std::vector<std::string> names;
    // A leading dot marks the temporary files a tool keeps beside its output, so an empty list
    // means none is left. Subfolders are not searched.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, ".*", juce::File::findFiles))
        names.push_back(entry.getFile().getFileName().toStdString());
    return names;
}

// One track with key 69 from tick 0 to endTick. At 480 ticks a beat and 120 beats a minute a
// second has 960 ticks, so the callers write lengths as seconds * 960. Another division serves the
// tests of odd headers.
MidiBytes oneNoteFile(uint32_t endTick, uint16_t division = 480)
{
    MidiBytes events{0x00, 0x90, 69, 100};
    // The length takes from one to four bytes depending on its size, so the four-hour note needs
    // no other code than the short one.
    appendVariableLength(events, endTick);
    events.insert(events.end(), {0x80, 69, 0, 0x00, 0xff, 0x2f, 0x00});
    return joinMidi({midiHeader(0, 1, division), midiTrack(events)});
}
} // namespace

class HostileTools : public ::testing::Test
{
protected:
    // Four folders, so that each can be checked by itself: the files the tools work on, the
    // captured streams, the folder the tools get as TMPDIR, and the device nodes. Captured text in
    // the work folder would upset the comparisons made there.
    TemporaryFolder work, captured, toolTemporary, devices;

    std::string at(const char* name) const
    {
        return work.folder.getChildFile(name).getFullPathName().toStdString();
    }
    std::string capture(const char* name) const
    {
        return captured.folder.getChildFile(name).getFullPathName().toStdString();
    }

    // Fills the work folder with one of everything a tool may be pointed at: good and damaged
    // inputs, files to be kept, a subfolder, a FIFO, a link and a socket. Any test may change
    // them, as each gets a new set.
    void SetUp() override
    {
        ASSERT_TRUE(writeMidiBytes(work.folder.getChildFile("good.mid"), oneNoteFile(960)));
        ASSERT_TRUE(writeMidiBytes(work.folder.getChildFile("zero.mid"), oneNoteFile(960, 0)));
        // With the top bit of the division set, the header counts in frames: 0xe7 is -25, for 25
        // frames a second, and the low byte gives 0 subframes, so a tick has no finite length.
        ASSERT_TRUE(writeMidiBytes(work.folder.getChildFile("smpte.mid"), oneNoteFile(960, 0xe700)));
        // A note that ends after four hours at 120 beats a minute.
        ASSERT_TRUE(writeMidiBytes(work.folder.getChildFile("long.mid"), oneNoteFile(4 * 3600 * 960)));
        // The first three letters agree with those of a MIDI header, MThd, so a test of less than
        // four bytes would let it through.
        work.folder.getChildFile("text.mid").replaceWithText("MThe end");
        // A track whose first event is a data byte, with no status byte before it.
        ASSERT_TRUE(writeMidiBytes(
            work.folder.getChildFile("damaged.mid"),
            joinMidi({midiHeader(0, 1, 480), midiTrack({0x00, 69, 100, 0x00, 0xff, 0x2f, 0})})));
        // Holds the same bank as good.json, in the form that dump and info read.
        writeBytes(work.folder.getChildFile("good.bin"), version7Bytes(distinctBank()));
        const juce::String nine = "{}, {}, {}, {}, {}, {}, {}, {}, {}";
        // Each faulty text has the ten memories a bank needs, except the deep one, which is
        // brackets alone. 18446744073709551619 is 2^64 + 3 and would pass as 3 if it wrapped.
        const std::pair<const char*, juce::String> jsons[] = {
            {"good.json", bankToJson(distinctBank(), 7)},
            {"deep.json",
             juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000)},
            {"wrapped.json", "{\"memories\": [{\"rhythmStep\": 18446744073709551619}, " + nine + "]}"},
            {"seven.json", "{\"bankVersion\": \"seven\", \"memories\": [{}, " + nine + "]}"},
            {"flag.json", "{\"memories\": [{\"rhythmStyle\": true}, " + nine + "]}"},
            {"twice.json", "{\"memories\": [{\"used\": 1, \"used\": 1}, " + nine + "]}"},
            {"after.json", "{\"memories\": [{}, " + nine + "]}\n{}"},
        };
        for (const auto& [name, text] : jsons)
            ASSERT_TRUE(work.folder.getChildFile(name).replaceWithText(text));
        // Short texts that no tool would write, so any change to these files is plain to see.
        work.folder.getChildFile("existing.wav").replaceWithText("old wav");
        work.folder.getChildFile("existing.bin").replaceWithText("old bank");
        ASSERT_TRUE(work.folder.getChildFile("sub").createDirectory());
        ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
        // The link holds a full path, so it leads to existing.wav whatever folder a tool runs in.
        ASSERT_EQ(::symlink(at("existing.wav").c_str(), at("link.wav").c_str()), 0);
        // A socket in the folder.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string socketPath = at("socket");
        // The address has a small fixed array for the path. A long temporary folder name would not
        // fit, and this stops the test before the copy below; less than, not equal, leaves room
        // for the closing zero.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        // Binding is what makes the entry in the folder. It stays when the descriptor is closed,
        // which leaves a socket that nobody listens on.
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(listener);
    }
};

// Each case fails with exit status 2 and one line that says why, and leaves
// the folder, the devices and the temporary folder as they were.
TEST_F(HostileTools, EachFailureSaysWhyInOneLineAndChangesNothing)
{
    const std::string bank = TALVANE_BANK_TOOL, render = TALVANE_RENDER_TOOL;
    struct Case
    {
        std::vector<std::string> arguments;
        // Set for the runs whose standard output is the full device; a run that writes to a file
        // leaves it empty.
        std::string standardOutput; // empty: a file in the capture folder
        std::string mentions;
    };
    const std::string good = at("good.mid"), existing = at("existing.wav");
    const std::string full = characterDevice(devices.folder, "full", 7);
    // Most cases aim at a file that exists, because then a tool that opened its output too early
    // would have cut it short. The four-hour note is 14400 s, above the limit of 10800 that the
    // message names. The good note ends at 1 s but is refused at 2.5, so the limit counts more
    // than the notes. In damaged.mid the byte at offset 23 follows 14 + 8 bytes of headers and one
    // time step.
    std::vector<Case> cases = {
        // Outputs that are not written.
        {{render, "--midi", good, "--out", at("sub")}, "", "is a directory"},
        {{render, "--midi", good, "--out", at("missing/x.wav")}, "", "no such file or directory"},
        {{render, "--midi", good, "--out", at("socket")}, "", "is a socket"},
        {{bank, "build", at("good.json"), at("sub")}, "", "is a directory"},
        // MIDI files whose times are not finite, or that run too long.
        {{render, "--midi", at("zero.mid"), "--out", existing}, "", "time division is 0"},
        {{render, "--midi", at("smpte.mid"), "--out", existing}, "", "0 subframes"},
        {{render, "--midi", at("zero.mid"), "--print-events"}, "", "time division is 0"},
        {{render, "--midi", at("long.mid"), "--out", existing}, "", "--max-seconds 10800"},
        {{render, "--midi", good, "--out", existing, "--max-seconds", "2.5"}, "", "--max-seconds 2.5"},
        {{render, "--midi", good, "--out", existing, "--max-seconds", "nan"}, "", "--max-seconds"},
        {{render, "--midi", good, "--out", existing, "--max-seconds", "0"}, "", "--max-seconds"},
        // Inputs that cannot be read.
        {{render, "--midi", at("sub"), "--out", existing}, "", "is a directory"},
        {{render, "--midi", at("text.mid"), "--out", existing}, "", "not a MIDI file"},
        {{render, "--midi", at("damaged.mid"), "--out", existing},
         "",
         "a damaged MIDI file (track 1, at byte offset 23: a data byte with no status byte before it)"},
        {{render, "--midi", at("damaged.mid"), "--out", at("new.wav")}, "", "a damaged MIDI file (track 1"},
        {{render, "--midi", at("pipe"), "--out", existing}, "", "is not a regular file"},
        {{render, "--midi", at("missing.mid"), "--out", existing}, "", "no such file or directory"},
        {{render, "--midi", good, "--out", existing, "--bank", at("sub"), "--memory", "1"},
         "",
         "is a directory"},
        {{bank, "dump", at("pipe")}, "", "is not a regular file"},
        {{bank, "build", at("sub"), at("existing.bin")}, "", "is a directory"},
        // Bank JSON that is not strictly what it should be.
        {{bank, "build", at("deep.json"), at("existing.bin")}, "", "deeper than 64"},
        {{bank, "build", at("wrapped.json"), at("existing.bin")}, "", "memories[0].rhythmStep"},
        {{bank, "build", at("seven.json"), at("existing.bin")}, "", "bankVersion"},
        {{bank, "build", at("flag.json"), at("existing.bin")}, "", "memories[0].rhythmStyle"},
        {{bank, "build", at("twice.json"), at("existing.bin")}, "", "memories[0].used: is given twice"},
        {{bank, "build", at("after.json"), at("existing.bin")}, "", "text after the end"},
        // Settings that are not finite.
        {{render, "--midi", good, "--out", existing, "--set", "chorus.chorusRate=nan"},
         "",
         "chorus.chorusRate"},
        {{render, "--midi", good, "--out", existing, "--set", "chorus.chorusDelay=inf"},
         "",
         "chorus.chorusDelay"},
        {{render, "--midi", good, "--out", existing, "--set", "reverb.reverbRoom=1e999"},
         "",
         "reverb.reverbRoom"},
    };
    // Each write to this device fails for want of space, on any machine and without filling a
    // disk. The path or the words "standard output" must be in the message, so that the user knows
    // which of the two is meant.
    if (!full.empty())
    {
        // Write errors: no space left.
        const std::vector<Case> noSpace = {
            {{render, "--midi", good, "--out", full}, "", full + ": no space left on device"},
            {{render, "--midi", good, "--out", "-"}, full, "standard output: no space left on device"},
            {{render, "--midi", good, "--print-events"}, full, "standard output: no space left on device"},
            {{bank, "dump", at("good.bin")}, full, "standard output: no space left on device"},
            {{bank, "info", at("good.bin")}, full, "standard output: no space left on device"},
            {{bank, "build", at("good.json"), full}, "", full + ": no space left on device"},
            {{bank, "build", at("good.json"), "-"}, full, "standard output: no space left on device"},
        };
        cases.insert(cases.end(), noSpace.begin(), noSpace.end());
    }
    if (::geteuid() != 0)
    {
        // Permissions mean nothing to the superuser.
        ASSERT_TRUE(work.folder.getChildFile("locked").createDirectory());
        ::chmod(at("locked").c_str(), 0555);
        ::chmod(at("existing.bin").c_str(), 0444);
        // The folder may be read but not written to, so neither the output nor a temporary file
        // beside it can be made.
        cases.push_back({{render, "--midi", good, "--out", at("locked/x.wav")}, "", "permission denied"});
        // The folder around this file can be written to, so replacing the file by a rename would
        // succeed; the refusal shows that the file's own permissions are respected.
        cases.push_back({{bank, "build", at("good.json"), at("existing.bin")}, "", "permission denied"});
    }

    // Taken after the locked folder and the changed permissions, as these would otherwise count as
    // changes.
    const auto before = folderState(work.folder);
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += " " + argument;
        const std::string standardOutput = c.standardOutput.empty() ? capture("out") : c.standardOutput;
        // The capture files are emptied at each start, so the message read below belongs to this
        // run.
        Spawned tool(c.arguments, standardOutput, capture("err"),
                     toolTemporary.folder.getFullPathName().toStdString());
        // The wait must come before the files are looked at, since the tool may still be writing
        // until then.
        EXPECT_EQ(tool.wait(), 2) << line;
        const juce::String message = fileText(capture("err"));
        EXPECT_TRUE(message.endsWithChar('\n')) << line << ": " << message;
        EXPECT_EQ(message.trimEnd().indexOfChar('\n'), -1) << line << ": " << message;
        EXPECT_TRUE(message.contains(juce::String(c.mentions))) << line << ": " << message;
        // Comparing inside EXPECT_TRUE means a failure prints the command line and not the content
        // of every file in the folder.
        EXPECT_TRUE(folderState(work.folder) == before) << line;
        // A tool that replaced its output by a rename would have put a regular file in the
        // device's place.
        EXPECT_TRUE(full.empty() || isCharacterDevice(full)) << line;
        EXPECT_EQ(toolTemporary.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << line;
    }
}

// A symbolic link is followed and stays; a FIFO, a character device and
// standard output are written in place; a file keeps its permissions.
TEST_F(HostileTools, OutputsGoWhereTheirPathLeads)
{
    const std::string bank = TALVANE_BANK_TOOL, render = TALVANE_RENDER_TOOL;
    const std::string temporaryFolder = toolTemporary.folder.getFullPathName().toStdString();
    const std::string null = characterDevice(devices.folder, "null", 3);
    // What each tool writes to a plain new file.
    struct Tool
    {
        const char* name;
        std::vector<std::string> arguments; // the output path follows
    };
    // The output path comes last in both commands, so the helper below can append it.
    const Tool tools[] = {
        {"build", {bank, "build", at("good.json")}},
        {"render", {render, "--midi", at("good.mid"), "--tail", "0.5", "--out"}},
    };
    for (const Tool& tool : tools)
    {
        // Returns the exit status, with standard output given separately because the "-" case has
        // its content there.
        const auto run = [&](const std::string& out, const std::string& standardOutput)
        {
            std::vector<std::string> arguments = tool.arguments;
            arguments.push_back(out);
            Spawned spawned(arguments, standardOutput, capture("err"), temporaryFolder);
            return spawned.wait();
        };
        ASSERT_EQ(run(at("plain"), capture("out")), 0) << tool.name << ": " << fileText(capture("err"));
        const Bytes expected = readBytes(work.folder.getChildFile("plain"));
        // Without this an empty file at every place would count as a match.
        ASSERT_GT(expected.size(), 1000u);

        // A link to an existing file: the file is replaced, the link stays.
        ASSERT_EQ(run(at("link.wav"), capture("out")), 0) << tool.name << ": " << fileText(capture("err"));
        EXPECT_TRUE(work.folder.getChildFile("link.wav").isSymbolicLink()) << tool.name;
        EXPECT_EQ(readBytes(work.folder.getChildFile("existing.wav")), expected) << tool.name;

        // A link to a name not yet taken: the file is made there.
        const std::string dangling = at((std::string(tool.name) + "-dangling").c_str());
        // The names carry the tool's, so in the second round the link's target is again a name not
        // yet taken.
        ASSERT_EQ(::symlink(at((std::string(tool.name) + "-new").c_str()).c_str(), dangling.c_str()), 0);
        ASSERT_EQ(run(dangling, capture("out")), 0) << tool.name << ": " << fileText(capture("err"));
        // A tool that renamed its temporary file onto the link itself would leave a regular file
        // here.
        EXPECT_TRUE(juce::File(dangling).isSymbolicLink()) << tool.name;
        EXPECT_EQ(readBytes(work.folder.getChildFile(std::string(tool.name) + "-new")), expected)
            << tool.name;

        // A file keeps its permissions.
        work.folder.getChildFile("private").replaceWithText("old");
        ::chmod(at("private").c_str(), 0640);
        ASSERT_EQ(run(at("private"), capture("out")), 0) << tool.name << ": " << fileText(capture("err"));
        struct stat status = {};
        ASSERT_EQ(::stat(at("private").c_str(), &status), 0);
        // 0640 differs from the 0644 that a new file commonly gets, so a tool that made a new file
        // and forgot the permissions is caught. The mask takes the kind of file out of the mode.
        EXPECT_EQ(status.st_mode & 07777, 0640u) << tool.name;
        EXPECT_EQ(readBytes(work.folder.getChildFile("private")), expected) << tool.name;

        // Standard output.
        ASSERT_EQ(run("-", capture("stdout")), 0) << tool.name << ": " << fileText(capture("err"));
        EXPECT_EQ(readBytes(juce::File(capture("stdout"))), expected) << tool.name;

        // A FIFO, read while the tool writes.
        Bytes fromPipe;
        // The reader needs a thread of its own: opening a FIFO blocks until the other end is
        // opened too, so reading after the run would leave both sides waiting.
        std::thread reader(
            [&]
            {
                const int fd = ::open(at("pipe").c_str(), O_RDONLY);
                char chunk[4096];
                // read returns 0 once the tool has closed its end and the pipe is empty, which
                // ends the loop with everything collected.
                for (ssize_t got; fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0;)
                    fromPipe.insert(fromPipe.end(), chunk, chunk + got);
                if (fd >= 0)
                    ::close(fd);
            });
        // The status is kept and judged only after the join. A failed assertion returns from the
        // test, and a std::thread that has not been joined ends the whole program when it is
        // destroyed.
        const int exitStatus = run(at("pipe"), capture("out"));
        reader.join();
        ASSERT_EQ(exitStatus, 0) << tool.name << ": " << fileText(capture("err"));
        EXPECT_EQ(fromPipe, expected) << tool.name;

        // A character device.
        if (!null.empty())
        {
            ASSERT_EQ(run(null, capture("out")), 0) << tool.name << ": " << fileText(capture("err"));
            // Nothing can be read back from the null device, so only the exit status and the
            // device's survival are checked.
            EXPECT_TRUE(isCharacterDevice(null)) << tool.name;
        }

        struct stat pipe = {};
        // The FIFO has to be there still, as the next tool in the loop writes to it as well.
        EXPECT_TRUE(::lstat(at("pipe").c_str(), &pipe) == 0 && S_ISFIFO(pipe.st_mode)) << tool.name;
        EXPECT_TRUE(hiddenFiles(work.folder).empty()) << tool.name;
        EXPECT_EQ(toolTemporary.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
}

// SIGINT, SIGTERM or SIGHUP during a render: the temporary file goes, the
// file that was there stays, and the exit status is 128 + the signal.
TEST_F(HostileTools, AnInterruptedRenderLeavesNothingBehind)
{
    // A note of two hours: long enough to be interrupted while it renders.
    ASSERT_TRUE(writeMidiBytes(work.folder.getChildFile("two hours.mid"), oneNoteFile(2 * 3600 * 960)));
    // All three signals are tried on the same output file, so it has to come through each of them
    // unharmed.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        Spawned tool({TALVANE_RENDER_TOOL, "--midi", at("two hours.mid"), "--out", at("existing.wav")},
                     capture("out"), capture("err"), toolTemporary.folder.getFullPathName().toStdString());
        // Waits until the render has written a good part of its temporary file.
        bool rendering = false;
        // A limit for slow machines. The loop also ends when the tool stops by itself, and the
        // assertion after it then prints what the tool said.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!rendering && tool.running() && std::chrono::steady_clock::now() < deadline)
        {
            // More than 1 MiB in a hidden file shows that audio is being written. A signal sent at
            // the start could arrive before there was a temporary file to clear away.
            for (const std::string& name : hiddenFiles(work.folder))
                rendering = rendering || work.folder.getChildFile(name).getSize() > (1 << 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(rendering) << "no temporary file grew; " << fileText(capture("err"));
        ASSERT_EQ(::kill(tool.pid, signalNumber), 0);
        // The tool must catch the signal, clean up and exit by itself: 130 for SIGINT, 143 for
        // SIGTERM, 129 for SIGHUP. One simply ended by the signal would give 1000 and more from
        // wait.
        EXPECT_EQ(tool.wait(), 128 + signalNumber);
        EXPECT_TRUE(hiddenFiles(work.folder).empty()) << signalNumber;
        // The old text is still there, so the render goes to its temporary file and the target is
        // not touched before the end.
        EXPECT_EQ(work.folder.getChildFile("existing.wav").loadFileAsString(), "old wav");
    }
}

// An output that is one of the inputs, by the same name, a symbolic link, a
// hard link or standard output, is refused before anything is read or
// written: the input keeps its bytes and no temporary file is left.
TEST_F(HostileTools, AnOutputThatIsAnInputIsRefusedAndTheInputKept)
{
    const std::string bank = TALVANE_BANK_TOOL, render = TALVANE_RENDER_TOOL,
                      snapshot = TALVANE_SNAPSHOT_TOOL;
    // Each input gets two more names. A symbolic link can be seen from its path, but a hard link
    // is an equal name for the same file, so comparing resolved paths is not enough to find it.
    ASSERT_EQ(::symlink(at("good.mid").c_str(), at("mid-link").c_str()), 0);
    ASSERT_EQ(::link(at("good.mid").c_str(), at("mid-hard").c_str()), 0);
    ASSERT_EQ(::symlink(at("good.json").c_str(), at("json-link").c_str()), 0);
    ASSERT_EQ(::link(at("good.json").c_str(), at("json-hard").c_str()), 0);
    ASSERT_EQ(::symlink(at("good.bin").c_str(), at("bin-link").c_str()), 0);
    ASSERT_EQ(::link(at("good.bin").c_str(), at("bin-hard").c_str()), 0);
    struct Case
    {
        std::vector<std::string> arguments;
        // Always the plain name, also when the arguments use a link, so the bytes are read from
        // the real file.
        std::string input;          // the file that must keep its bytes
        bool outputOnInput = false; // standard output appends to the input
    };
    const std::string mid = at("good.mid"), json = at("good.json"), bin = at("good.bin");
    // Every option that names an input is paired with every way to write: a path, "-", and the
    // listings that go to standard output unasked, such as dump, info and --print-events. With "-"
    // the tool has no output path to compare and has to look at the open stream.
    const Case cases[] = {
        {{render, "--midi", mid, "--out", mid}, mid},
        {{render, "--midi", mid, "--out", at("mid-link")}, mid},
        {{render, "--midi", mid, "--out", at("mid-hard")}, mid},
        {{render, "--midi", at("mid-link"), "--out", at("mid-hard")}, mid},
        {{render, "--midi", mid, "--bank", bin, "--out", at("bin-hard")}, bin},
        {{render, "--midi", mid, "--out", "-"}, mid, true},
        {{render, "--midi", mid, "--print-events"}, mid, true},
        {{bank, "build", json, json}, json},
        {{bank, "build", json, at("json-link")}, json},
        {{bank, "build", at("json-link"), at("json-hard")}, json},
        {{bank, "build", json, "-"}, json, true},
        {{bank, "dump", bin}, bin, true},
        {{bank, "info", at("bin-link")}, bin, true},
        {{snapshot, "--bank", bin, "--snapshot", bin}, bin},
        {{snapshot, "--bank", bin, "--memory", "1", "--snapshot", at("bin-link")}, bin},
        {{snapshot, "--bank", at("bin-hard"), "--snapshot", "-"}, bin, true},
    };
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += " " + argument;
        // Read again for each case, right before the run, so a difference is the doing of this
        // run.
        const Bytes before = readBytes(juce::File(c.input));
        // Opened for appending where the input is on standard output, so the file is still whole
        // when the tool starts.
        Spawned tool(c.arguments, c.outputOnInput ? c.input : capture("out"), capture("err"),
                     toolTemporary.folder.getFullPathName().toStdString(), c.outputOnInput);
        EXPECT_EQ(tool.wait(), 2) << line;
        const juce::String message = fileText(capture("err"));
        EXPECT_TRUE(message.endsWithChar('\n')) << line << ": " << message;
        EXPECT_EQ(message.trimEnd().indexOfChar('\n'), -1) << line << ": " << message;
        EXPECT_TRUE(message.contains("is the same file as the input")) << line << ": " << message;
        EXPECT_EQ(readBytes(juce::File(c.input)), before) << line;
        EXPECT_TRUE(hiddenFiles(work.folder).empty()) << line;
        EXPECT_EQ(toolTemporary.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << line;
    }
    // The links were given as outputs too, and a refusal must not replace them by files.
    EXPECT_TRUE(work.folder.getChildFile("mid-link").isSymbolicLink());
    EXPECT_TRUE(work.folder.getChildFile("bin-link").isSymbolicLink());
}

// A tool started with a standard stream closed holds that stream's number
// on the null device from its first step, so no file, pipe or socket it opens
// (JUCE's message socket, a temporary file) takes it. "-" for a stream that
// was closed fails with one line and exit status 2, never writing into
// whatever took the number nor into nothing; outputs that are files are
// written as always; with standard error closed the exit status still tells.
TEST_F(HostileTools, ClosedStandardStreamsAreRefusedNotWrittenInto)
{
    const std::string bank = TALVANE_BANK_TOOL, render = TALVANE_RENDER_TOOL,
                      snapshot = TALVANE_SNAPSHOT_TOOL;
    const std::string temporaryFolder = toolTemporary.folder.getFullPathName().toStdString();
    // One bit for each descriptor, 1 << 0 to 1 << 2, as Spawned expects them in closedStreams.
    constexpr unsigned input = 1, output = 2, error = 4;
    struct Case
    {
        std::vector<std::string> arguments;
        unsigned closed;
        int exitStatus;
        const char* mentions = "";  // on standard error, when it is open and the tool fails
        const char* made = nullptr; // the file of the work folder that the tool writes
    };
    // The exit status is given in every case, since with standard error closed it is all the
    // caller gets. A tool may lack a stream it does not need: the file outputs succeed with
    // standard output closed, and the build does so with all three closed.
    const Case cases[] = {
        {{render, "--midi", at("good.mid"), "--out", "-"},
         output,
         2,
         "talvane-render: standard output is closed"},
        {{render, "--midi", at("good.mid"), "--print-events"}, output, 2, "standard output is closed"},
        // A picture far larger than a socket's buffer.
        {{snapshot, "--snapshot", "-", "--size", "3840x2160"},
         output,
         2,
         "talvane-snapshot: standard output is closed"},
        {{bank, "dump", at("good.bin")}, output, 2, "talvane-bank: standard output is closed"},
        {{bank, "info", at("good.bin")}, output, 2, "standard output is closed"},
        {{bank, "build", at("good.json"), "-"}, output, 2, "standard output is closed"},
        {{bank, "--help"}, output, 2, "standard output is closed"},
        {{bank, "build", "-", at("new.bin")}, input, 2, "talvane-bank: standard input is closed"},
        {{bank, "build", "-", at("new.bin")}, input | output | error, 2},
        // Files are written whatever is closed.
        {{render, "--midi", at("good.mid"), "--tail", "0.1", "--out", at("new.wav")},
         input | output,
         0,
         "",
         "new.wav"},
        {{snapshot, "--snapshot", at("new.png"), "--size", "900x500"}, output, 0, "", "new.png"},
        {{bank, "build", at("good.json"), at("new.bin")}, input | output | error, 0, "", "new.bin"},
        // Failures with standard error closed.
        {{render, "--midi", at("damaged.mid"), "--out", at("new.wav")}, error, 2},
        {{render, "--midi", at("good.mid"), "--out", "-"}, output | error, 2},
        {{bank, "dump", at("missing.bin")}, error, 2},
    };
    const auto before = folderState(work.folder);
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += " " + argument;
        line += " (closed: " + std::to_string(c.closed) + ")";
        Bytes expected;
        // Only cases that make a file need the comparison; failures have nothing to compare.
        if (c.made != nullptr)
        {
            // The same run with every stream open.
            Spawned reference(c.arguments, capture("out"), capture("err"), temporaryFolder);
            // Here and below the wait has a limit, because a tool that reads or writes the wrong
            // descriptor may well wait for ever.
            ASSERT_EQ(reference.waitAtMost(std::chrono::minutes(2)), 0)
                << line << ": " << fileText(capture("err"));
            expected = readBytes(work.folder.getChildFile(c.made));
            ASSERT_FALSE(expected.empty()) << line;
            // The name has to be free again, so that the second run makes the file itself and a
            // run that wrote nothing is noticed.
            ASSERT_TRUE(work.folder.getChildFile(c.made).deleteFile());
        }
        // The reference run or the case before may have left this file. It has to go, because with
        // standard error closed its absence is what is checked.
        juce::File(capture("err")).deleteFile();
        Spawned tool(c.arguments, capture("out"), capture("err"), temporaryFolder, false, c.closed);
        EXPECT_EQ(tool.waitAtMost(std::chrono::minutes(2)), c.exitStatus) << line;
        // Spawned does not create the file for a closed stream, so if it exists something else
        // wrote it.
        if ((c.closed & error) != 0)
            EXPECT_FALSE(juce::File(capture("err")).exists()) << line;
        else if (c.exitStatus != 0)
        {
            const juce::String message = fileText(capture("err"));
            EXPECT_TRUE(message.endsWithChar('\n')) << line << ": " << message;
            EXPECT_EQ(message.trimEnd().indexOfChar('\n'), -1) << line << ": " << message;
            EXPECT_TRUE(message.contains(c.mentions)) << line << ": " << message;
        }
        if (c.made != nullptr)
        {
            // The same bytes as with every stream open: neither a message nor other output has
            // slipped into the file.
            EXPECT_EQ(readBytes(work.folder.getChildFile(c.made)), expected) << line;
            work.folder.getChildFile(c.made).deleteFile();
        }
        // The file made has just been deleted, so the folder must be as it was before the first
        // case, whether the run succeeded or not.
        EXPECT_TRUE(folderState(work.folder) == before) << line;
        EXPECT_EQ(toolTemporary.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << line;
    }
}

// -h and --help print the usage on standard output and succeed, wherever
// they stand; every option the usage names is one the tool knows; standard
// output that cannot take the usage fails as any other output does.
TEST_F(HostileTools, HelpPrintsTheUsageOnStandardOutput)
{
    const std::string temporaryFolder = toolTemporary.folder.getFullPathName().toStdString();
    const std::string full = characterDevice(devices.folder, "full", 7);
    struct Case
    {
        std::vector<std::string> arguments;
        const char* usage;
    };
    // The help option stands alone in some cases and after others in the rest. "build" is given
    // without its output path and --midi without --out, so help has to win over the complaint
    // about what is missing.
    const Case cases[] = {
        {{TALVANE_RENDER_TOOL, "--help"}, "usage: talvane-render "},
        {{TALVANE_RENDER_TOOL, "--midi", at("good.mid"), "-h"}, "usage: talvane-render "},
        {{TALVANE_BANK_TOOL, "--help"}, "usage: talvane-bank "},
        {{TALVANE_BANK_TOOL, "build", at("good.json"), "-h"}, "usage: talvane-bank "},
        {{TALVANE_SNAPSHOT_TOOL, "-h"}, "usage: talvane-snapshot "},
        {{TALVANE_SNAPSHOT_TOOL, "--size", "900x500", "--help"}, "usage: talvane-snapshot "},
    };
    for (const Case& c : cases)
    {
        // The first and last argument are enough to tell the cases apart in a message.
        const std::string line = c.arguments[0] + " " + c.arguments.back();
        Spawned tool(c.arguments, capture("out"), capture("err"), temporaryFolder);
        ASSERT_EQ(tool.wait(), 0) << line << ": " << fileText(capture("err"));
        const juce::String usage = fileText(capture("out"));
        EXPECT_TRUE(usage.startsWith(c.usage)) << line << ": " << usage;
        EXPECT_TRUE(usage.contains("-h, --help")) << line << ": " << usage;
        // Help that was asked for is no error, so nothing may appear on standard error.
        EXPECT_TRUE(fileText(capture("err")).isEmpty()) << line;

        // Each option the usage names is known to the tool (it may want a value).
        juce::StringArray words;
        // The marks that surround options in the usage become spaces, one for each of the six, so
        // that "[--tail" comes out as "--tail". What is left is split at spaces and line ends.
        words.addTokens(usage.replaceCharacters("[]|,.=", "      "), " \n", "");
        words.removeDuplicates(false);
        for (const juce::String& word : words)
        {
            // Leaves values and plain words aside, and --help too, which has been run already.
            if (!word.startsWith("--") || word == "--help")
                continue;
            // The option is given alone, so the run may well fail for want of a value or of other
            // options. Only the complaint that the option is unknown counts, and the exit status
            // is not looked at.
            Spawned probe({c.arguments[0], word.toStdString()}, capture("out"), capture("err"),
                          temporaryFolder);
            // The message is complete only once the tool has ended.
            probe.wait();
            EXPECT_FALSE(fileText(capture("err")).contains("unknown option")) << line << ": " << word;
        }

        if (!full.empty())
        {
            Spawned noSpace(c.arguments, full, capture("err"), temporaryFolder);
            // Printing the usage is the whole purpose of this run, so output that cannot be
            // written is a failure with status 2, not a success.
            EXPECT_EQ(noSpace.wait(), 2) << line;
            const juce::String message = fileText(capture("err"));
            EXPECT_EQ(message.trimEnd().indexOfChar('\n'), -1) << line << ": " << message;
            EXPECT_TRUE(message.contains("standard output: no space left on device"))
                << line << ": " << message;
        }
    }
    EXPECT_TRUE(hiddenFiles(work.folder).empty());
}

// Mended: a bank built over the one a running instrument keeps took no lock,
// so a store made at the same moment undid the build (or the build the store).
TEST_F(HostileTools, ABuildOverABankAnInstrumentKeepsWaitsForItsLock)
{
    // The lock belongs to a bank by its name, the bank's own with ".lock" after it, so the two
    // paths here have to match.
    const std::string bank = at("talvane1_memories.bin");
    writeBytes(juce::File(bank), version7Bytes(emptyMemoryBank()));
    // Nothing else writes to the bank during the test, so these bytes tell whether the build has
    // gone in.
    const Bytes before = readBytes(juce::File(bank));
    // Held through a pointer, so that it can be let go in the middle of the test. It must be held
    // before the build starts, or the build could slip in first.
    auto lock = std::make_unique<platform::SettingsLock>(juce::File(at("talvane1_memories.bin.lock")));
    ASSERT_TRUE(lock->isHeld());
    Spawned build({TALVANE_BANK_TOOL, "build", at("good.json"), bank}, capture("out"), capture("err"),
                  toolTemporary.folder.getFullPathName().toStdString());
    // While the instrument holds its lock the bank stays as it is...
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // After more than half a second the build has had ample time to finish, so one that is still
    // running is waiting. The bank is compared as well, since a tool could also write first and
    // wait afterwards.
    EXPECT_TRUE(build.running());
    EXPECT_EQ(readBytes(juce::File(bank)), before);
    // ...and the build goes in once it is let go.
    lock.reset();
    // The build has to go on by itself when the lock is free, with no second start and no error
    // for having waited.
    EXPECT_EQ(build.wait(), 0) << fileText(capture("err"));
    EXPECT_NE(readBytes(juce::File(bank)), before);
    // A bank no instrument keeps (no lock file beside it) is built at once, and no lock file is made.
    EXPECT_EQ(Spawned({TALVANE_BANK_TOOL, "build", at("good.json"), at("mine.bin")}, capture("out"), capture("err"),
                      toolTemporary.folder.getFullPathName().toStdString())
                  .wait(),
              0);
    // The presence of a lock file is the sign that an instrument keeps the bank, so a tool that
    // left one beside an ordinary bank would change how the next build treats it.
    EXPECT_FALSE(juce::File(at("mine.bin.lock")).exists());
}

} // namespace talvane::testing
