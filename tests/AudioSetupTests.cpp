// The audio output choice: the command-line options, the remembered settings
// file, and opening the chosen device (on a stand-in device type, so no sound
// card is needed), falling back to the default output when it is not there.
#include "app/AudioSetup.h"

#include <gtest/gtest.h>

namespace talvane::testing
{
namespace
{

// Turns a braced list of C strings into the argument array the parser takes, one entry for each
// word. An empty list gives an empty array, which stands for a start without options.
juce::StringArray words(std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (const char* item : items)
        result.add(item);
    return result;
}

TEST(AudioCommandLine, OptionsAreReadAndCheckedForRange)
{
    // Each option and its value are separate words, so "system out" arrives as one value with its
    // space and needs no quoting.
    const AudioCommandLine all =
        parseAudioCommandLine(words({"--audio-type", "JACK", "--audio-device", "system out", "--sample-rate",
                                     "96000", "--buffer", "128"}));
    EXPECT_TRUE(all.error.isEmpty()) << all.error;
    EXPECT_EQ(*all.type, "JACK");
    EXPECT_EQ(*all.device, "system out");
    // An exact comparison is sound here: 96000 is a whole number, which a double holds without
    // rounding.
    EXPECT_EQ(*all.sampleRate, 96000.0);
    EXPECT_EQ(*all.bufferSize, 128);
    EXPECT_TRUE(all.changesChoice());
    EXPECT_FALSE(all.listDevices);

    const AudioCommandLine none = parseAudioCommandLine({});
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_FALSE(none.changesChoice());
    EXPECT_TRUE(parseAudioCommandLine(words({"--list-audio-devices"})).listDevices);
    EXPECT_TRUE(parseAudioCommandLine(words({"--audio-default"})).forget);

    struct Refused
    {
        std::initializer_list<const char*> arguments;
        const char* why;
    };
    // The numeric rows sit just outside the limits (7999 and 384001, 15) or are not plain numbers.
    // "nan" compares false with both limits, so a check written as "below or above" would let it
    // through; "44.1k" starts like a number and must still fail as a whole; 99999999999 does not
    // fit a 32-bit int. The later rows cover a missing value, an unknown option, --audio-default
    // combined with another option, and an option repeated with a different value, which is an
    // error and not a case of the last one winning.
    for (const Refused& c : {
             Refused{{"--sample-rate", "7999"}, "8000 to 384000"},
             Refused{{"--sample-rate", "384001"}, "8000 to 384000"},
             Refused{{"--sample-rate", "44.1k"}, "8000 to 384000"},
             Refused{{"--sample-rate", "nan"}, "8000 to 384000"},
             Refused{{"--buffer", "15"}, "16 to 16384"},
             Refused{{"--buffer", "-256"}, "16 to 16384"},
             Refused{{"--buffer", "99999999999"}, "16 to 16384"},
             Refused{{"--audio-device", ""}, "a name"},
             Refused{{"--audio-device", "two\nlines"}, "a name"},
             Refused{{"--audio-type"}, "needs a value"},
             Refused{{"--volume", "11"}, "unknown option"},
             Refused{{"--audio-default", "--buffer", "256"}, "takes no other"},
             Refused{{"--buffer", "256", "--buffer", "512"}, "--buffer: given twice"},
             Refused{{"--audio-type", "ALSA", "--audio-type", "JACK"}, "--audio-type: given twice"},
         })
    {
        const AudioCommandLine result = parseAudioCommandLine(words(c.arguments));
        EXPECT_TRUE(result.error.contains(c.why)) << result.error;
        // The message has to stay on one line even for the name "two\nlines", so the refused text
        // cannot be quoted in it unchanged.
        EXPECT_FALSE(result.error.containsChar('\n'));
    }
}

TEST(AudioCommandLine, NamesHaveALengthLimit)
{
    // One character repeated longestAudioName times is exactly at the limit and must be accepted;
    // one more "d" is refused. The message checked below spells the limit out as 256, so a change
    // of the constant needs a change of that text too.
    const juce::String longest = juce::String::repeatedString("d", longestAudioName);
    EXPECT_EQ(*parseAudioCommandLine(juce::StringArray{"--audio-device", longest}).device, longest);
    const AudioCommandLine tooLong =
        parseAudioCommandLine(juce::StringArray{"--audio-device", longest + "d"});
    EXPECT_TRUE(tooLong.error.contains("at most 256 characters")) << tooLong.error;
    // Nor is a longer one taken from the settings file.
    EXPECT_TRUE(parseAudioSetupText("device=" + longest + "d\n").device.isEmpty());
    EXPECT_TRUE(parseAudioCommandLine(juce::StringArray{"-h"}).help);
    EXPECT_TRUE(parseAudioCommandLine(juce::StringArray{"--help"}).help);
}

TEST(AudioCommandLine, GivenOptionsChangeTheRememberedChoice)
{
    const AudioSetupChoice remembered{"ALSA", "hw:1", 48000.0, 256};
    // Each call starts again from the same remembered choice, so the expectations below do not
    // build on one another and can be reordered.
    const auto merged = [&](std::initializer_list<const char*> arguments)
    { return mergeAudioChoice(remembered, parseAudioCommandLine(words(arguments))); };

    EXPECT_EQ(merged({}), remembered);
    EXPECT_EQ(merged({"--buffer", "512"}), (AudioSetupChoice{"ALSA", "hw:1", 48000.0, 512}));
    // A new type drops the device of the old one, unless one is given with it.
    EXPECT_EQ(merged({"--audio-type", "JACK"}), (AudioSetupChoice{"JACK", "", 48000.0, 256}));
    EXPECT_EQ(merged({"--audio-type", "JACK", "--audio-device", "out"}),
              (AudioSetupChoice{"JACK", "out", 48000.0, 256}));
    // Naming the type that is already remembered is no change of type, so "hw:1" survives, unlike
    // with JACK above.
    EXPECT_EQ(merged({"--audio-type", "ALSA"}), remembered);
    EXPECT_TRUE(merged({"--audio-default"}).isDefault());
}

TEST(AudioSetupFile, RoundTripsAndIgnoresWhatItDoesNotKnow)
{
    // The device name holds an equals sign of its own. The line can only be read back if it is
    // split at the first "=", with the rest kept whole, spaces included.
    const AudioSetupChoice choice{"ALSA", "Built-in Audio = Analog Stereo", 44100.0, 1024};
    EXPECT_EQ(parseAudioSetupText(formatAudioSetupText(choice)), choice);
    EXPECT_TRUE(formatAudioSetupText({}).isEmpty());

    // A line that cannot be used is passed over and reading goes on: "buffer=abc" does not keep
    // the later "buffer=64" from counting, and "sample-rate=1e9" leaves the rate at 0, which means
    // none chosen. The lines end in \r\n, so a carriage return left on the value would turn "JACK"
    // into another name and fail the comparison.
    const AudioSetupChoice read =
        parseAudioSetupText("# a comment\r\ntype=JACK\r\nsample-rate=1e9\r\nbuffer=abc\r\n"
                            "device=\r\ncolour=red\r\nno equals sign\r\nbuffer=64\r\n");
    EXPECT_EQ(read, (AudioSetupChoice{"JACK", "", 0.0, 64}));
}

TEST(AudioSetupFile, IsReplacedWholeAndRemovedForTheDefault)
{
    // Used only for an unused path in the temporary directory: the path becomes a folder here, not
    // a file. The first load therefore finds no folder, and the first save has to create it.
    juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    const juce::File file = folder.getChildFile(audioSetupFileName);
    EXPECT_TRUE(loadAudioSetupChoice(folder).isDefault()) << "no folder yet";

    const AudioSetupChoice first{"ALSA", "hw:0", 48000.0, 256};
    ASSERT_TRUE(saveAudioSetupChoice(folder, first));
    EXPECT_EQ(loadAudioSetupChoice(folder), first);
    // The empty and zero fields matter: if saving merged into the old file, "hw:0", 48000 and 256
    // from the first choice would still be there on loading.
    const AudioSetupChoice second{"JACK", "", 0.0, 0};
    ASSERT_TRUE(saveAudioSetupChoice(folder, second));
    EXPECT_EQ(loadAudioSetupChoice(folder), second);
    // No temporary file may stay behind in the folder after the two saves.
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "*.tmp*").isEmpty());

    // A default choice has nothing to write, so saving it succeeds by removing the file.
    ASSERT_TRUE(saveAudioSetupChoice(folder, {}));
    EXPECT_FALSE(file.exists());

    // Something that is not a few lines of text is not read.
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("type=JACK\n", 1000)));
    // Every one of the 1000 lines is valid by itself, so only the size of the file, 10000
    // characters, can be the reason it is not read.
    EXPECT_TRUE(loadAudioSetupChoice(folder).isDefault());
    EXPECT_FALSE(saveAudioSetupChoice(juce::File(), first));
    // The folder is removed with its contents here, as the temporary file object deletes a plain
    // file or an empty folder at most.
    folder.deleteRecursively();
}

// ---- Opening the chosen device ------------------------------------------------------------

// A device type with named silent devices that open at the rates and buffer
// sizes they list; a size they offer but cannot run ("picky" below 256, "stiff"
// below 512, "broken" at all) fails the open, as a sound server's underrun at
// the start does.
class StandInDevice : public juce::AudioIODevice
{
public:
    // The limit is fixed by the name at construction. 1 << 20 is 1048576, far above the largest
    // size offered (512), so "broken" refuses each of them.
    StandInDevice(const juce::String& deviceName, const juce::String& kind)
        : juce::AudioIODevice(deviceName, kind)
        , smallestThatRuns(deviceName == "picky"    ? 256
                           : deviceName == "stiff"  ? 512
                           : deviceName == "broken" ? 1 << 20
                                                    : 0)
    {
    }
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {128, 256, 512}; }
    int getDefaultBufferSize() override { return 256; }
    // Returns an empty string on success, as JUCE expects, and otherwise the error text that the
    // tests look for in the complaint. The check uses the size asked for and comes before any
    // member is set, so a refused open leaves the state as it was. A rate or size that is not
    // listed is replaced, not refused: 96000 becomes 44100 and 100 becomes 256.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double rate,
                      int buffer) override
    {
        if (buffer < smallestThatRuns)
            return "Broken pipe";
        sampleRate = getAvailableSampleRates().contains(rate) ? rate : 44100.0;
        bufferSize = getAvailableBufferSizes().contains(buffer) ? buffer : 256;
        active = outputs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Only notes that it plays. The callback is never called, so no audio is rendered and no
    // thread runs.
    void start(juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    const int smallestThatRuns;
    bool opened = false, playing = false;
    double sampleRate = 44100.0;
    int bufferSize = 256;
    juce::BigInteger active;
};

class StandInType : public juce::AudioIODeviceType
{
public:
    StandInType(const juce::String& name, juce::StringArray deviceNames)
        : juce::AudioIODeviceType(name)
        , names(std::move(deviceNames))
    {
    }
    // Nothing to scan: the names are given at construction and do not change.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : names;
    }
    // The first name is the default, so the order of the names in SetUp decides that "desk" and
    // "studio" are the defaults.
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : names.indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the new device. An unknown name gives a null pointer, which is how the
    // manager learns that there is no such device.
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override
    {
        return names.contains(output) ? new StandInDevice(output, getTypeName()) : nullptr;
    }

private:
    juce::StringArray names;
};

class AudioDeviceChoice : public ::testing::Test
{
protected:
    juce::AudioDeviceManager manager;

    void SetUp() override
    {
        manager.addAudioDeviceType(std::make_unique<StandInType>(
            "First", juce::StringArray{"desk", "card", "picky", "stiff", "broken"}));
        manager.addAudioDeviceType(std::make_unique<StandInType>("Second", juce::StringArray{"studio"}));
        manager.setCurrentAudioDeviceType("First", true);
        ASSERT_TRUE(manager.initialise(0, 2, nullptr, true).isEmpty());
        ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    }

    // Puts the shared manager back to a known state between the rows of a table. It changes the
    // device, rate and size but not the type, so a row that leaves "Second" selected has to come
    // last: there is no "desk" in that type.
    void backToDefault()
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = "desk";
        setup.sampleRate = 44100.0;
        setup.bufferSize = 256;
        ASSERT_TRUE(manager.setAudioDeviceSetup(setup, true).isEmpty());
    }

    // Gives the open device as one text, such as "First/desk@44100/256", so that a table can state
    // as much of it as matters: "First/card@" leaves rate and size open. The casts are needed
    // because JUCE's getters are not const.
    juce::String current() const
    {
        const auto* device = manager.getCurrentAudioDevice();
        return device == nullptr
                   ? juce::String("none")
                   : manager.getCurrentAudioDeviceType() + "/" + device->getName() + "@" +
                         juce::String(juce::roundToInt(
                             const_cast<juce::AudioIODevice*>(device)->getCurrentSampleRate())) +
                         "/" +
                         juce::String(
                             const_cast<juce::AudioIODevice*>(device)->getCurrentBufferSizeSamples());
    }
};

TEST_F(AudioDeviceChoice, TheChosenOutputOpensOrTheDefaultStays)
{
    const juce::String start = current();
    EXPECT_TRUE(start.startsWith("First/desk@"));
    struct Case
    {
        AudioSetupChoice choice;
        const char* opens;     // the device afterwards
        const char* complaint; // in the one line, or "" when it plays as asked
    };
    // An empty type means the current one, which is how "card" alone is found. "desk" exists, but
    // only in "First", so asking for it in "Second" is refused and the output stays where it was.
    for (const Case& c : {
             Case{{"First", "card", 0.0, 512}, "First/card@", ""},
             Case{{"", "card", 44100.0, 0}, "First/card@44100", ""},
             Case{{"JACK", "", 0.0, 0}, "First/desk@", "no audio type \"JACK\" (there are: First, Second)"},
             Case{{"Second", "desk", 0.0, 0}, "First/desk@", "no Second output device \"desk\""},
             Case{{"First", "card", 96000.0, 0}, "First/card@44100", "nearest to 96000 Hz"},
             // Last: a change of type makes the device manager wait a moment.
             Case{{"second", "", 48000.0, 128}, "Second/studio@48000/128", ""}, // the type's name in any case
         })
    {
        backToDefault();
        const juce::String why = applyAudioSetupChoice(manager, c.choice).why;
        EXPECT_TRUE(current().startsWith(c.opens)) << current() << " for " << formatAudioSetupText(c.choice);
        if (juce::String(c.complaint).isEmpty())
            EXPECT_TRUE(why.isEmpty()) << why;
        else
            EXPECT_TRUE(why.contains(c.complaint)) << why;
        EXPECT_FALSE(why.containsChar('\n'));
    }
    // Choosing nothing is neither a complaint nor a refused size.
    EXPECT_EQ(applyAudioSetupChoice(manager, {}), AudioSetupResult{});
}

TEST(AudioBufferFallback, LargerSizesAreTriedSmallestFirst)
{
    // Deliberately unsorted and with 256 twice: the result must be sorted, free of duplicates and
    // strictly larger than the size asked for. For 128 that leaves 256 and 512.
    const juce::Array<int> offered{512, 128, 256, 64, 256};
    EXPECT_EQ(largerBufferSizes(128, offered), (juce::Array<int>{256, 512}));
    EXPECT_EQ(largerBufferSizes(100, offered), (juce::Array<int>{128, 256, 512}));
    EXPECT_EQ(largerBufferSizes(16, offered), (juce::Array<int>{64, 128, 256, 512}));
    EXPECT_TRUE(largerBufferSizes(512, offered).isEmpty());
    EXPECT_TRUE(largerBufferSizes(128, {}).isEmpty());
}

TEST(AudioBufferFallback, ARefusedSizeIsNotRemembered)
{
    const AudioSetupChoice asked{"ALSA", "default", 48000.0, 64};
    EXPECT_EQ(choiceToRemember(asked, {}), asked);
    // A complaint alone changes nothing: the 48000 Hz asked for is still remembered although the
    // device plays at 44100. Only the flag, the second member, drops the buffer size.
    EXPECT_EQ(choiceToRemember(asked, {"plays at 44100 Hz", false}), asked);
    // Only the size goes back to 0, the device's own; type, device and rate are kept.
    EXPECT_EQ(choiceToRemember(asked, {"did not open with 64-sample buffers", true}),
              (AudioSetupChoice{"ALSA", "default", 48000.0, 0}));
    // Nor is it kept from an earlier start.
    EXPECT_FALSE(formatAudioSetupText(choiceToRemember(asked, {"", true})).contains("buffer="));
}

TEST_F(AudioDeviceChoice, ASizeThatDoesNotOpenGivesWayToTheNextLargerThatDoes)
{
    struct Case
    {
        AudioSetupChoice choice;
        const char* opens;     // the device afterwards
        const char* complaint; // in the one line, or "" when it plays as asked
        bool refused;          // the chosen size is not to be remembered
    };
    // "picky" at 128 fails in open() and runs at the next size, 256. "stiff" at 128 fails there
    // and at 256 too, so 512 plays. With 0 the device's own 256 fails on "stiff" and 512 plays,
    // but as no size was chosen there is nothing to complain of or to forget. On "broken" 128, 256
    // and 512 all fail; the fault is then not the chosen size, so the flag stays false and the
    // size may be remembered.
    for (const Case& c : {
             Case{{"", "picky", 0.0, 128},
                  "First/picky@44100/256",
                  "did not open with 128-sample buffers (Broken pipe); it plays with 256",
                  true},
             Case{{"", "stiff", 0.0, 128},
                  "First/stiff@44100/512",
                  "did not open with 128-sample buffers (Broken pipe); it plays with 512",
                  true},
             Case{{"", "picky", 0.0, 256}, "First/picky@44100/256", "", false},
             Case{{"", "picky", 0.0, 512}, "First/picky@44100/512", "", false},
             // A size the device does not offer: the next larger it offers.
             Case{{"", "card", 0.0, 100},
                  "First/card@44100/128",
                  "100-sample buffers (not offered); it plays with 128",
                  true},
             // The device's own size needs no word when a larger one plays.
             Case{{"", "stiff", 0.0, 0}, "First/stiff@44100/512", "", false},
             // The rate is kept through the fallback.
             Case{{"", "picky", 48000.0, 128}, "First/picky@48000/256", "it plays with 256", true},
             // No size runs: the default output plays.
             Case{{"", "broken", 0.0, 128},
                  "First/desk@",
                  "did not open: Broken pipe; the default output plays",
                  false},
         })
    {
        backToDefault();
        const AudioSetupResult result = applyAudioSetupChoice(manager, c.choice);
        EXPECT_TRUE(current().startsWith(c.opens)) << current() << " for " << formatAudioSetupText(c.choice);
        if (juce::String(c.complaint).isEmpty())
            EXPECT_TRUE(result.why.isEmpty()) << result.why;
        else
            EXPECT_TRUE(result.why.contains(c.complaint)) << result.why;
        EXPECT_FALSE(result.why.containsChar('\n'));
        EXPECT_EQ(result.bufferRefused, c.refused) << formatAudioSetupText(c.choice);
    }
}

TEST_F(AudioDeviceChoice, TheListNamesEveryTypeAndMarksTheDefault)
{
    const juce::String offers =
        "    sample rates: 44100, 48000 Hz\n    buffer sizes: 128, 256, 512 (default 256)\n";
    EXPECT_EQ(describeAudioDevices(manager), "First\n  desk  (default)\n" + offers + "  card\n" + offers +
                                                 "  picky\n" + offers + "  stiff\n" + offers + "  broken\n" +
                                                 offers + "Second\n  studio  (default)\n" + offers);
}

} // namespace
} // namespace talvane::testing
