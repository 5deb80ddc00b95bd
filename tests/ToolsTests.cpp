// The bank's JSON form and the two command-line tools, run as programs.
#include "BankTestSupport.h"
#include "engine/Oscillators.h"
#include "input/MidiFilePlayer.h"
#include "memories/MemoryFields.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace talvane::testing
{

namespace
{
struct RunResult
{
    int exitCode = -1;
    juce::String output; // standard output or standard error, as asked for
};

RunResult run(const char* program, const juce::StringArray& arguments, bool standardError)
{
    juce::StringArray command{juce::String(program)};
    command.addArray(arguments);
    juce::ChildProcess process;
    RunResult result;
    if (!process.start(command,
                       standardError ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    result.exitCode = static_cast<int>(process.getExitCode());
    return result;
}

RunResult bankTool(const juce::StringArray& arguments, bool standardError = false)
{
    return run(TALVANE_BANK_TOOL, arguments, standardError);
}

RunResult renderTool(const juce::StringArray& arguments, bool standardError = false)
{
    return run(TALVANE_RENDER_TOOL, arguments, standardError);
}

// A bank whose bytes no writer of ours would make: spare bytes set, floats
// that are not finite or negative zero, extreme integers.
MemoryBank unusualBank()
{
    MemoryBank bank = distinctBank();
    bank[1].padding0[1] = 0x7f;
    bank[1].oscillators[9].spare[0] = 0xff;
    bank[2].chorus.spare[1] = 3;
    bank[3].pulseWidth[0].value = std::numeric_limits<float>::quiet_NaN();
    bank[3].pulseWidth[1].value = -std::numeric_limits<float>::infinity();
    bank[3].pulseWidth[2].value = -0.0f;
    bank[3].pulseWidth[3].value = std::numeric_limits<float>::denorm_min();
    bank[3].pulseWidth[4].value = 0.1f;
    bank[3].pulseWidth[5].value = 16777217.0f;
    bank[3].pulseWidth[6].value = std::numeric_limits<float>::max();
    bank[3].rhythmStep = std::numeric_limits<int32_t>::min();
    bank[3].patternLength = std::numeric_limits<int32_t>::max();
    bank[3].used = 0xfe;
    uint32_t payloadNaN = 0x7fa00001;
    std::memcpy(&bank[3].pitchModDepth[0].value, &payloadNaN, 4);
    return bank;
}
} // namespace

TEST(BankJson, DumpThenBuildGivesBackTheSameBytes)
{
    for (const MemoryBank& bank : {distinctBank(), unusualBank(), emptyMemoryBank()})
    {
        MemoryBank rebuilt = emptyMemoryBank();
        rebuilt[0].used = 9;
        const juce::Result r = bankFromJson(bankToJson(bank, 7), rebuilt);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ(std::memcmp(bank.data(), rebuilt.data(), sizeof bank), 0);
    }
}

TEST(BankJson, LeftOutFieldsTakeTheEmptyMemoryValues)
{
    MemoryBank bank = distinctBank();
    const juce::String json =
        R"({"memories": [{"used": 1, "oscillators": [{"waveform": 3}, {}, {}, {}, {}, {}, {}, {}, {}, {}],
        "ampKnobs": [{}, {"volume": 0.25}, {}, {}, {}, {}, {}, {}], "rhythmSync": true,
        "layout": {"generalPitch": [1, 2, 3, 4]}}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})";
    const juce::Result r = bankFromJson(json, bank);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    MemorySlot expected = emptyMemorySlot();
    expected.used = 1;
    expected.oscillators[0].waveform = 3;
    expected.ampKnobs[1].volume.value = 0.25f;
    expected.rhythmSync = 1;
    expected.generalPitch.bounds = {1, 2, 3, 4};
    EXPECT_TRUE(sameBytes(bank[0], expected));
    for (size_t i = 1; i < bank.size(); ++i)
        EXPECT_TRUE(sameBytes(bank[i], emptyMemorySlot()));
}

TEST(BankJson, MalformedFieldsAreNamedAndChangeNothing)
{
    const juce::String nine = "{}, {}, {}, {}, {}, {}, {}, {}, {}";
    struct Case
    {
        juce::String json;
        const char* mentions;
    };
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
    };
    for (const Case& c : cases)
    {
        MemoryBank bank = distinctBank();
        const juce::Result r = bankFromJson(c.json, bank);
        EXPECT_TRUE(r.failed()) << c.json;
        EXPECT_TRUE(r.getErrorMessage().contains(c.mentions)) << r.getErrorMessage();
        EXPECT_EQ(std::memcmp(bank.data(), distinctBank().data(), sizeof bank), 0) << c.json;
    }
}

TEST(BankJson, SettingOneFieldByName)
{
    struct Case
    {
        const char* name;
        const char* value;
        bool accepted;
    };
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
    };
    for (const Case& c : cases)
    {
        MemorySlot record = emptyMemorySlot();
        const juce::Result r = setMemoryField(record, c.name, c.value);
        EXPECT_EQ(r.wasOk(), c.accepted) << c.name << "=" << c.value << ": " << r.getErrorMessage();
        if (!c.accepted)
        {
            EXPECT_TRUE(sameBytes(record, emptyMemorySlot())) << c.name;
        }
    }
    MemorySlot record = emptyMemorySlot();
    ASSERT_TRUE(setMemoryField(record, "ampKnobs[3].volume", "0.8").wasOk());
    ASSERT_TRUE(setMemoryField(record, "keyOctaves.keyOctave[1]", "-2").wasOk());
    ASSERT_TRUE(setMemoryField(record, "rhythmPattern[2][5]", "1").wasOk());
    EXPECT_EQ(record.ampKnobs[3].volume.value, 0.8f);
    EXPECT_EQ(record.keyOctaves.keyOctave[1], -2);
    EXPECT_EQ(record.rhythmPattern[2][5], 1);
}

class Tools : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    juce::File file(const char* name) const { return temporary.folder.getChildFile(name); }
    juce::String path(const char* name) const { return file(name).getFullPathName(); }

    // Fails with exit status 2, exactly one line on standard error.
    static void expectOneLineFailure(const RunResult& result, const juce::String& what)
    {
        EXPECT_EQ(result.exitCode, 2) << what;
        const juce::String text = result.output;
        EXPECT_TRUE(text.endsWithChar('\n')) << what << ": " << text;
        EXPECT_EQ(text.trimEnd().indexOfChar('\n'), -1) << what << ": " << text;
        EXPECT_TRUE(text.isNotEmpty()) << what;
    }
};

TEST_F(Tools, BankDumpAndBuildRoundTripThroughFiles)
{
    writeBytes(file("in.bin"), version7Bytes(unusualBank()));
    const RunResult dumped = bankTool({"dump", path("in.bin")});
    ASSERT_EQ(dumped.exitCode, 0);
    ASSERT_TRUE(file("bank.json").replaceWithText(dumped.output));
    ASSERT_EQ(bankTool({"build", path("bank.json"), path("out.bin")}).exitCode, 0);
    EXPECT_EQ(readBytes(file("out.bin")), version7Bytes(unusualBank()));
}

TEST_F(Tools, BankDumpConvertsOlderVersionsAsTheInstrumentLoadsThem)
{
    for (const OldLayout& layout : oldLayouts)
    {
        writeBytes(file("old.bin"), oldBankBytes(layout, distinctBank()));
        MemoryBank loaded = emptyMemoryBank();
        ASSERT_EQ(readBankFile(file("old.bin"), loaded).status, BankStatus::ok);
        const RunResult dumped = bankTool({"dump", path("old.bin")});
        ASSERT_EQ(dumped.exitCode, 0) << layout.version;
        EXPECT_EQ(dumped.output, bankToJson(loaded, layout.version)) << layout.version;
    }
}

TEST_F(Tools, BankInfoNamesVersionSizeAndUsedMemories)
{
    writeBytes(file("old.bin"), oldBankBytes(oldLayouts[2], distinctBank()));
    const RunResult info = bankTool({"info", path("old.bin")});
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.output.contains("version: 4")) << info.output;
    EXPECT_TRUE(info.output.contains("size: 47168 bytes")) << info.output;
    EXPECT_TRUE(info.output.contains("used: M1 M2 M3 M4 M6 M7 M8 M9 M10 (9 of 10)")) << info.output;
}

TEST_F(Tools, BankToolFailuresExplainThemselvesAndWriteNothing)
{
    writeBytes(file("good.bin"), version7Bytes(distinctBank()));
    Bytes wrongMagic = version7Bytes(distinctBank());
    wrongMagic[0] = 'X';
    writeBytes(file("magic.bin"), wrongMagic);
    Bytes newer = version7Bytes(distinctBank());
    newer[4] = 8;
    writeBytes(file("newer.bin"), newer);
    file("bad.json")
        .replaceWithText("{\"memories\": [{\"used\": \"yes\"}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}");
    file("broken.json").replaceWithText("{\"memories\": [");
    writeBytes(file("existing.bin"), Bytes{1, 2, 3});

    struct Case
    {
        juce::StringArray arguments;
        const char* mentions;
    };
    const Case cases[] = {
        {{"dump", path("missing.bin")}, "no such file"},
        {{"dump", path("magic.bin")}, "EM1T"},
        {{"info", path("newer.bin")}, "version 8"},
        {{"info", temporary.folder.getFullPathName()}, "folder"},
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
        expectOneLineFailure(result, c.arguments.joinIntoString(" "));
        EXPECT_TRUE(result.output.contains(c.mentions)) << result.output;
    }
    EXPECT_FALSE(file("new.bin").exists());
    EXPECT_EQ(readBytes(file("existing.bin")), (Bytes{1, 2, 3}));
    EXPECT_EQ(temporary.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 6);
}

class Render : public Tools
{
protected:
    juce::File oneNote(int key)
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(1, key, 0.8f), 0.0);
        track.addEvent(juce::MidiMessage::noteOff(1, key), 960.0); // half a second
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(960);
        midi.addTrack(track);
        const juce::File f = file("one.mid");
        f.deleteFile();
        juce::FileOutputStream stream(f);
        midi.writeTo(stream);
        return f;
    }

    static std::vector<float> readLeft(const juce::File& wav, double& rate, int& bits, int& channels)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::FileInputStream(wav), true));
        if (reader == nullptr)
            return {};
        rate = reader->sampleRate;
        bits = static_cast<int>(reader->bitsPerSample);
        channels = static_cast<int>(reader->numChannels);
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
        EXPECT_TRUE(result.output.contains("real time")) << result.output;

        double rate = 0.0;
        int bits = 0, channels = 0;
        const std::vector<float> left = readLeft(file("note.wav"), rate, bits, channels);
        EXPECT_EQ(rate, 48000.0);
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(channels, 2);
        // Half a second of note and half a second of tail, in 512-sample blocks.
        EXPECT_NEAR(static_cast<double>(left.size()), 48000.0, 1024.0);

        const double expected = oscillatorFrequencyHz(c.key, c.footage, c.generalPitch);
        const std::vector<float> note(left.begin() + 1024, left.begin() + 20000);
        EXPECT_NEAR(measureFrequencyHz(note, rate), expected, expected * 1e-3) << c.sets.joinIntoString(" ");
        EXPECT_GT(peakLevel(note), 0.1f);
        EXPECT_LT(peakLevel(left, 30000), 1e-6f); // the file's end silences the instrument
    }
}

TEST_F(Render, RateBitsAndAMemoryOfABankFile)
{
    MemoryBank bank = emptyMemoryBank();
    bank[2] = distinctRecord(1);
    for (auto& amp : bank[2].ampKnobs)
        amp.volume.value = 0.0f; // every channel off and the rhythm stopped: a silent memory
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
    EXPECT_LT(peakLevel(left), 1e-6f);
}

TEST_F(Render, PrintEventsListsWhatThePlayerDispatches)
{
    const RunResult result = renderTool({"--midi", oneNote(64).getFullPathName(), "--print-events"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "0.000000 64 1\n0.500000 64 0\n");
    EXPECT_EQ(temporary.folder.findChildFiles(juce::File::findFiles, false).size(), 1); // nothing rendered
}

TEST_F(Render, FailuresExplainThemselvesAndWriteNothing)
{
    const juce::String midi = oneNote(60).getFullPathName();
    writeBytes(file("bank.bin"), version7Bytes(emptyMemoryBank()));
    file("text.mid").replaceWithText("hello");
    struct Case
    {
        juce::StringArray arguments;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--midi", path("missing.mid"), "--out", path("x.wav")}, "no such file"},
        {{"--midi", path("text.mid"), "--out", path("x.wav")}, "MIDI"},
        {{"--midi", midi, "--out", path("x.wav"), "--bank", path("bank.bin"), "--memory", "2"}, "empty"},
        {{"--midi", midi, "--out", path("x.wav"), "--memory", "11"}, "1 to 10"},
        {{"--midi", midi, "--out", path("x.wav"), "--set", "colour=3"}, "unknown field"},
        {{"--midi", midi, "--out", path("x.wav"), "--set", "oscillators[0].waveform=0.5"}, "integer"},
        {{"--midi", midi, "--out", path("x.wav"), "--set", "ampKnobs[0].volume=loud"}, "number"},
        {{"--midi", midi, "--out", path("x.wav"), "--bits", "20"}, "--bits"},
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
    EXPECT_EQ(temporary.folder.findChildFiles(juce::File::findFiles, false).size(), 3);
}

} // namespace talvane::testing
