// The MIDI input: what incoming messages do, and the device choice with its
// persistence file, over a list of fake devices.
#include "SettingsFileKinds.h"
#include "EngineFixture.h"
#include "input/MidiInputDevices.h"
#include "input/MidiInputQueue.h"

#include <cmath>
#include <limits>

#include <filesystem>
#include <set>

namespace talvane::testing
{

using juce::MidiMessage;

TEST_F(EngineFixture, IncomingMidiMessagesPlayAndReleaseKeys)
{
    struct Case
    {
        const char* what;
        MidiMessage message;
        std::vector<int> heldBefore;
        std::vector<int> heldAfter;
    };
    // The channel plays no part: notes on channels 1, 10 and 16 reach the same keys, and all sound
    // off on channel 3 releases whatever is held. A note on with velocity 0 counts as a release.
    // The sustain pedal and the messages from the modulation wheel down leave the held keys as
    // they are.
    const Case cases[] = {
        {"note on", MidiMessage::noteOn(1, 60, 0.5f), {}, {60}},
        {"note on, channel 10", MidiMessage::noteOn(10, 61, 1.0f), {}, {61}},
        {"note on, velocity 0", MidiMessage::noteOn(1, 60, juce::uint8(0)), {60, 62}, {62}},
        {"note off", MidiMessage::noteOff(16, 62, 0.9f), {60, 62}, {60}},
        {"note off of a key not held", MidiMessage::noteOff(1, 70), {60}, {60}},
        {"sustain pedal", MidiMessage::controllerEvent(1, 64, 127), {60}, {60}},
        {"all sound off", MidiMessage::controllerEvent(3, 120, 0), {60, 90}, {}},
        {"all notes off", MidiMessage::controllerEvent(1, 123, 0), {60, 90}, {}},
        {"modulation wheel", MidiMessage::controllerEvent(1, 1, 64), {60}, {60}},
        {"pitch bend", MidiMessage::pitchWheel(1, 0), {60}, {60}},
        {"program change", MidiMessage::programChange(1, 3), {60}, {60}},
        {"channel pressure", MidiMessage::channelPressureChange(1, 100), {60}, {60}},
        {"clock", MidiMessage::midiClock(), {60}, {60}},
    };
    for (const Case& c : cases)
    {
        instrument->allNotesOff();
        for (const int key : c.heldBefore)
            press(key);
        instrument->handleIncomingMidiMessage(nullptr, c.message);
        render(1); // the audio thread takes the message
        std::set<int> held;
        for (int key = 0; key < numKeys; ++key)
            if (instrument->keysHeld[key] != 0)
                held.insert(key);
        EXPECT_EQ(held, std::set<int>(c.heldAfter.begin(), c.heldAfter.end())) << c.what;
    }
}

TEST_F(EngineFixture, ARepeatedNoteOnKeepsItsFirstPressStamp)
{
    instrument->handleIncomingMidiMessage(nullptr, MidiMessage::noteOn(1, 60, 0.5f));
    render(1);
    const int32_t stamp = instrument->keyOrder[60];
    // Without this a press that went unnoticed would pass the last check, with 0 equal to 0.
    ASSERT_NE(stamp, 0);
    instrument->handleIncomingMidiMessage(nullptr, MidiMessage::noteOn(2, 60, 0.5f));
    render(1);
    EXPECT_EQ(instrument->keyOrder[60], stamp);
}

TEST(MidiInputTiming, AMessagePlaysOneBlockAfterItArrived)
{
    // A 480-sample block at 48 kHz rendered at t = 100 s covers what arrived in the 10 ms before.
    struct Case
    {
        double arrival;
        int offset;
    };
    const double now = 100.0;
    // The offset is the block length less the message's age in samples: 2.5 ms are 120 samples,
    // and 480 - 120 = 360. A message arriving at now would come to 480 and is held at the last
    // sample, 479, as is one from the future. One older than the block, or whose time is not a
    // number, goes to 0.
    for (const Case c : {Case{now, 479}, Case{now - 0.010, 0}, Case{now - 0.005, 240}, Case{now - 0.0025, 360},
                         Case{now - 1.0, 0}, Case{now + 1.0, 479}, Case{std::nan(""), 0},
                         Case{-std::numeric_limits<double>::infinity(), 0}})
        EXPECT_EQ(midiInputSampleOffset(c.arrival, now, 480, 48000.0), c.offset) << c.arrival;
    // An empty block has no last sample; the answer is 0 and not -1.
    EXPECT_EQ(midiInputSampleOffset(now, now, 0, 48000.0), 0);
}

TEST(MidiInputTiming, TheQueueHandsEachMessageOverAtItsSample)
{
    MidiInputQueue queue;
    const uint8_t on[3] = {0x90, 60, 100}, off[3] = {0x80, 60, 0}, sysex[4] = {0xf0, 1, 2, 0xf7};
    ASSERT_TRUE(queue.push(on, 3, 99.995));
    ASSERT_TRUE(queue.push(off, 3, 99.9975));
    ASSERT_TRUE(queue.push(sysex, 4, 99.999)); // not one the instrument plays: dropped
    juce::MidiBuffer block;
    queue.takeInto(block, 100.0, 480, 48000.0);
    std::vector<std::pair<int, int>> got;
    for (const auto m : block)
        got.emplace_back(m.samplePosition, m.data[0]);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{240, 0x90}, {360, 0x80}}));

    block.clear();
    // One block later nothing is left: taking a message removes it, so it can't play twice.
    queue.takeInto(block, 100.01, 480, 48000.0);
    EXPECT_TRUE(block.isEmpty());

    // Full: the input thread is told, and what was queued is kept.
    int pushed = 0;
    while (queue.push(on, 3, 100.0))
        ++pushed;
    // The queue takes one message less than its capacity before push returns false.
    EXPECT_EQ(pushed, MidiInputQueue::capacity - 1);
    // The block length doesn't limit how many messages come out: a 64-sample block receives all of
    // them, though they share one arrival time.
    queue.takeInto(block, 100.0, 64, 48000.0);
    EXPECT_EQ(block.getNumEvents(), MidiInputQueue::capacity - 1);
}

TEST_F(EngineFixture, MidiInputWhileNoAudioRunsPlaysAtOnce)
{
    // With the audio stopped no block would come to take the message, so the key has to change
    // within the call itself; there is no render here.
    instrument->releaseResources();
    instrument->handleIncomingMidiMessage(nullptr, MidiMessage::noteOn(1, 64, 0.5f));
    EXPECT_NE(instrument->keysHeld[64], 0);
}

// Devices that a test lists; an identifier in failing cannot be opened.
class FakeMidiInputs : public MidiInputSystem
{
public:
    std::vector<MidiInputDeviceInfo> devices;
    std::set<juce::String> failing;
    // One log for all ports, so the order between closing one device and opening the next can be
    // read from it.
    std::vector<juce::String> log; // "open X", "start X", "stop X"

    std::vector<MidiInputDeviceInfo> availableDevices() override { return devices; }

    std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier) override
    {
        log.push_back("open " + identifier);
        if (failing.count(identifier) != 0)
            return nullptr;
        // The port writes to this object's log, so it must not outlive it.
        return std::make_unique<Port>(*this, identifier);
    }

    // Appends and numbers from 0 again; a second call without clearing devices would list the same
    // identifiers twice.
    void addDevices(int count)
    {
        for (int i = 0; i < count; ++i)
            devices.push_back({"Keyboard " + juce::String(i), "usb-" + juce::String(i)});
    }

private:
    struct Port : MidiInputPort
    {
        Port(FakeMidiInputs& owner, juce::String id)
            : system(owner)
            , identifier(std::move(id))
        {
        }
        void start() override { system.log.push_back("start " + identifier); }
        void stop() override { system.log.push_back("stop " + identifier); }
        FakeMidiInputs& system;
        juce::String identifier;
    };
};

// instrument is declared last so that it is destroyed first: stopping its port still writes to
// inputs, and the folder is still there.
class MidiInputDevices : public ::testing::Test
{
protected:
    TemporaryFolder temporary;
    FakeMidiInputs inputs;
    std::unique_ptr<MainComponent> instrument;

    juce::File choiceFile() const { return temporary.folder.getChildFile("talvane1_midi_input.txt"); }

    // Each call stands for a fresh program start on the same folder and devices; set up both
    // beforehand, as the remembered device is opened right here. The returned reference dies with
    // instrument. Tests that start again reset it first, because the assignment would otherwise
    // destroy the old instance after the new one is built.
    MidiInputConnection& start()
    {
        instrument =
            std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false, &inputs});
        return instrument->midiInputConnection();
    }
};

TEST_F(MidiInputDevices, TheRememberedDeviceOpensAtStartEvenWithALineBreakAfterIt)
{
    inputs.addDevices(3);
    choiceFile().replaceWithText("usb-2\r\n");
    MidiInputConnection& midi = start();
    EXPECT_EQ(midi.connectedIdentifier, "usb-2");
    EXPECT_EQ(midi.connectedName, "Keyboard 2");
    EXPECT_TRUE(midi.isConnected());
    EXPECT_EQ(inputs.log, (std::vector<juce::String>{"open usb-2", "start usb-2"}));
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-2\r\n"); // not rewritten
}

TEST_F(MidiInputDevices, WithoutAListedChoiceTheFirstDeviceOpensAndIsRemembered)
{
    struct Case
    {
        const char* what;
        const char* fileText; // nullptr: no file
    };
    // Blanks and line breaks count as no choice, and the text must equal an identifier exactly:
    // neither the display name nor "USB-1" finds usb-1.
    for (const Case c : {Case{"no file", nullptr}, Case{"an empty file", "  \n"},
                         Case{"a device's display name", "Keyboard 1"}, Case{"an unplugged device", "usb-9"},
                         Case{"another case", "USB-1"}})
    {
        inputs.devices.clear();
        inputs.addDevices(2);
        choiceFile().deleteFile();
        if (c.fileText != nullptr)
            choiceFile().replaceWithText(c.fileText);
        MidiInputConnection& midi = start();
        EXPECT_EQ(midi.connectedIdentifier, "usb-0") << c.what;
        EXPECT_EQ(choiceFile().loadFileAsString(), "usb-0") << c.what;
        instrument.reset();
    }
}

TEST_F(MidiInputDevices, AChoiceFileOfAnyOtherKindIsIgnoredAndLeftAlone)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs and links";
#else
    inputs.addDevices(2);
    for (const SettingsFileKindCase& c : settingsFileKinds())
    {
        // remove_all clears whatever kind the last round left, a directory with its contents
        // included, and removes a link rather than its target.
        std::filesystem::remove_all(choiceFile().getFullPathName().toStdString());
        ASSERT_TRUE(makeSettingsFileKind(choiceFile(), c.kind)) << c.name;
        MidiInputConnection& midi = start();
        EXPECT_EQ(midi.connectedIdentifier, "usb-0") << c.name;
        instrument.reset();
        // A regular file is replaced by the new choice. With the other kinds the device opens all
        // the same, but what lies at the path must stay as it was made.
        if (c.regular)
            EXPECT_EQ(choiceFile().loadFileAsString(), "usb-0") << c.name;
        else
            EXPECT_TRUE(settingsFileKindIsIntact(choiceFile(), c.kind)) << c.name;
    }
#endif
}

TEST_F(MidiInputDevices, NoDevicesMeansNoMidiAndNoFile)
{
    MidiInputConnection& midi = start();
    EXPECT_EQ(midi.connectedName, "NO MIDI");
    EXPECT_TRUE(midi.connectedIdentifier.isEmpty());
    EXPECT_FALSE(midi.isConnected());
    EXPECT_FALSE(choiceFile().exists());
    EXPECT_TRUE(inputs.log.empty());
}

TEST_F(MidiInputDevices, ADeviceThatWillNotOpenShowsNoMidiAndKeepsTheChoice)
{
    inputs.addDevices(2);
    inputs.failing.insert("usb-1");
    choiceFile().replaceWithText("usb-1");
    MidiInputConnection& midi = start();
    EXPECT_EQ(midi.connectedName, "NO MIDI");
    EXPECT_FALSE(midi.isConnected());
    // A remembered device that is listed but fails isn't replaced by the first one, as an unlisted
    // choice would be.
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-1");

    // Connecting another one remembers it; a failing one afterwards changes nothing on file.
    EXPECT_TRUE(midi.openMidiDevice("usb-0", true));
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-0");
    // The failed attempt also costs the working connection to usb-0, while the file keeps the last
    // device that did open.
    EXPECT_FALSE(midi.openMidiDevice("usb-1", true));
    EXPECT_EQ(midi.connectedName, "NO MIDI");
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-0");
}

TEST_F(MidiInputDevices, OpeningSilencesAndClosesTheOldDeviceFirst)
{
    inputs.addDevices(2);
    MidiInputConnection& midi = start();
    instrument->setKeyState(60, 1);
    inputs.log.clear();
    EXPECT_TRUE(midi.openMidiDevice("usb-1", false));
    // The old device is closed and can no longer send the note off for key 60, so without the
    // silencing the key would stay held.
    EXPECT_EQ(instrument->keysHeld[60], 0);
    EXPECT_EQ(inputs.log, (std::vector<juce::String>{"stop usb-0", "open usb-1", "start usb-1"}));
    EXPECT_EQ(choiceFile().loadFileAsString(), "usb-0"); // save = false

    inputs.log.clear();
    instrument.reset();
    EXPECT_EQ(inputs.log, (std::vector<juce::String>{"stop usb-1"}));
}

TEST_F(MidiInputDevices, TheIdentifierIsWrittenAsItIsWithWindowsLineBreaks)
{
    // With no choice on file the first listed device is opened and remembered, so the one with the
    // line break has to stand first.
    inputs.devices = {{"Odd", "port\nB"}, {"Other", "x"}};
    MidiInputConnection& midi = start();
    ASSERT_TRUE(midi.isConnected());
    EXPECT_EQ(choiceFile().loadFileAsString(), "port\r\nB");
}

TEST_F(MidiInputDevices, RefreshKeepsTheListPositionsValid)
{
    inputs.addDevices(7);
    MidiInputConnection& midi = start();
    midi.firstVisibleRow = 6;
    midi.selectedRow = 6;
    midi.refreshDevices();
    // Seven devices allow positions 0 to 7 - 5 = 2, so 6 is pulled back to 2, while 6 as a
    // selection is the last valid row.
    EXPECT_EQ(midi.firstVisibleRow, 2);
    EXPECT_EQ(midi.selectedRow, 6);

    inputs.devices.resize(3);
    midi.refreshDevices();
    EXPECT_EQ(midi.firstVisibleRow, 0);
    // A selection beyond the end is dropped, not moved to the last row; the furthest scroll
    // position, 3 - 5 = -2, is raised to 0.
    EXPECT_EQ(midi.selectedRow, -1);
    EXPECT_EQ(midi.devices().size(), 3u);
}

} // namespace talvane::testing
