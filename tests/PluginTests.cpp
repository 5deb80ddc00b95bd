// The plugin's processor and editor, as a host drives them: host MIDI at its
// own sample whatever the block size, state saved and restored exactly and
// refused whole when it is not ours, panel changes reported to the host in
// gestures, and the user's files read only when the instance is first
// prepared.

#include "AllocationCounter.h"
#include "Vst3StateCases.h"
#include "memories/BankFile.h"
#include "plugin/PluginParameters.h"
#include "plugin/PluginState.h"
#include "plugin/TalvaneEditor.h"
#include "plugin/TalvaneProcessor.h"
#include "plugin/Vst3StateCheck.h"
#include "rhythm/RhythmPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace talvane::plugin
{
namespace
{

// Each instance owns one folder in the system's temporary directory and removes it, contents
// included, when it leaves scope. Declare it before any processor that is given the folder, so
// that the processor is destroyed first.
struct TemporaryFolder
{
    // This only picks a name that is not in use yet; the folder exists once the constructor body
    // has run.
    juce::File folder = juce::File::createTempFile("talvane-plugin-test");
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

// The sample counts from the start of the whole render, not of a block, so the same list can be
// played through different block sizes. render() turns it into an offset within a block.
struct Event
{
    int64_t sample;
    juce::MidiMessage message;
};

// Equality is exact, sample by sample, with no tolerance. Two renders match only if the same
// arithmetic ran in both, and a NaN in either one makes them differ.
struct Stereo
{
    std::vector<float> left, right;
    bool operator==(const Stereo& other) const { return left == other.left && right == other.right; }
};

// Builds an instance the way a host would before playback. The block size is what the host
// announces in advance; render() may still send longer blocks.
std::unique_ptr<TalvaneProcessor> preparedProcessor(const juce::File& folder = {}, double rate = 48000.0,
                                                    int block = 512)
{
    auto processor = std::make_unique<TalvaneProcessor>(folder);
    processor->prepareToPlay(rate, block);
    // The same noise in every instance, so renders can be compared.
    processor->instrument().noiseRandom.setSeed(0x54414c56);
    // Both generators are seeded after prepareToPlay, so nothing drawn while preparing can shift
    // their sequences.
    processor->instrument().rhythmRandom.setSeed(0x414e4531);
    return processor;
}

// Renders `total` samples in blocks of the sizes given (cycled), each event
// placed in the block that holds its sample.
Stereo render(TalvaneProcessor& processor, int total, const std::vector<int>& blocks, const std::vector<Event>& events)
{
    // The block sizes must be positive and the list must not be empty: `done` advances by the size
    // taken, so a list of zeros would loop forever.
    Stereo out;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int done = 0;
    for (size_t b = 0; done < total; ++b)
    {
        // The last block is cut short so that exactly `total` samples come out. For 36000 samples
        // in blocks of 4096, eight full blocks give 32768 and a ninth gives 3232.
        const int n = std::min(blocks[b % blocks.size()], total - done);
        // The last flag keeps the memory already allocated, so samples of the previous block may
        // still lie in the buffer. The processor has to write its output over them; adding to them
        // would make renders with different block sizes disagree.
        buffer.setSize(2, n, false, false, true);
        // The buffer is reused, so the last block's events have to go before this block's are
        // added.
        midi.clear();
        // The test is half open: an event on a block's first sample belongs to that block, not the
        // one before. With sizes 17, 300, 5 the second block starts at 17, so the event at 100
        // lands there at offset 83. Events at or after `total` are not sent.
        for (const Event& e : events)
            if (e.sample >= done && e.sample < done + n)
                midi.addEvent(e.message, static_cast<int>(e.sample - done));
        processor.processBlock(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
        done += n;
    }
    return out;
}

// The notes on keys 76 and 45 get no note-off of their own; controller 123, all notes off, ends
// them at 20011. None of the positions is a multiple of 256, so in the blocks of 256, 512 and 4096
// each event falls inside a block and not on its edge.
const std::vector<Event>& phrase()
{
    static const std::vector<Event> events = {
        {100, juce::MidiMessage::noteOn(1, 69, 0.8f)},   {1037, juce::MidiMessage::noteOn(1, 76, 0.8f)},
        {9001, juce::MidiMessage::noteOff(1, 69)},       {12345, juce::MidiMessage::noteOn(1, 45, 0.5f)},
        {20011, juce::MidiMessage::controllerEvent(1, 123, 0)}, {20500, juce::MidiMessage::noteOn(1, 81, 0.9f)},
        {30000, juce::MidiMessage::noteOff(1, 81)},
    };
    return events;
}

// A plain sum of squares, not divided by the length, so a threshold compared with it depends on
// how many samples were rendered. It adds up in double to keep small terms in long renders.
double energy(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return sum;
}

// The index serves three places alike: the host's parameter list, setParameterValue() on the
// instrument, and the index a listener receives. The tests rely on these sharing one order. An
// unknown id is reported as a failure that names it.
int parameterIndex(const juce::String& id)
{
    const int index = findParameter(id);
    EXPECT_GE(index, 0) << id;
    return index;
}

// ---- Sound ------------------------------------------------------------------------------------

TEST(PluginProcessor, HostMidiPlaysAtItsOwnSampleWhateverTheBlocks)
{
    // At 48000 Hz this is 0.75 seconds, which leaves 6000 samples after the phrase's last event
    // for the release to be compared too.
    const int total = 36000;
    auto reference = preparedProcessor();
    const Stereo expected = render(*reference, total, {256}, phrase());
    // Two silent renders would also be equal, so the reference must be shown to sound before any
    // comparison means something.
    ASSERT_GT(energy(expected.left), 1.0);
    // A block of one sample, odd sizes, and blocks longer than the prepared 512.
    const std::vector<std::vector<int>> blockings = {{1}, {17, 300, 5}, {512}, {4096}, {6000, 1, 64}};
    for (const auto& blocks : blockings)
    {
        // A fresh instance for each blocking, because voices, noise and effects carry on from one
        // render to the next.
        auto processor = preparedProcessor();
        EXPECT_TRUE(render(*processor, total, blocks, phrase()) == expected) << "first block " << blocks.front();
    }
}

// The host's audio thread: no block allocates, whatever it carries (notes,
// all notes off, host automation of switches and knobs, the host's transport
// with "Rhythm sync", a block longer than prepared, a block of one sample).
TEST(PluginProcessor, NoBlockAllocates)
{
    {
        // If the counter missed allocations, the zero expected at the end would prove nothing. The
        // 280 characters built here need heap storage, and the scope closes this count before the
        // real ones begin.
        const testing::CountAllocations counter; // it sees an allocation
        const juce::String text = juce::String::repeatedString("talvane", 40);
        EXPECT_GE(counter.count(), 1);
    }
    struct PlayHead : juce::AudioPlayHead
    {
        PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    } head;
    // The position lies 1.5 quarter notes into the bar, so the synced rhythm has to start in
    // mid-bar rather than on its first step.
    head.info.setBpm(128.0);
    head.info.setPpqPositionOfLastBarStart(4.0);
    head.info.setPpqPosition(5.5);
    head.info.setIsPlaying(true);
    auto processor = preparedProcessor({}, 48000.0, 512);
    processor->setPlayHead(&head);
    // The two parameters after those of pluginParameters() are reached by position: its size gives
    // "Rhythm sync", and one more gives the oscillator switch. Both are set before counting
    // starts.
    processor->panelParameter(static_cast<int>(pluginParameters().size()))->setValue(1.0f); // Rhythm sync
    processor->panelParameter(static_cast<int>(pluginParameters().size()) + 1)->setValue(1.0f); // band-limited
    juce::AudioProcessorParameter& cutoff = *processor->getParameters()[parameterIndex("filterKnobs_4_cutoff")];
    juce::AudioProcessorParameter& reverb = *processor->getParameters()[parameterIndex("reverb_reverbOn")];
    juce::AudioProcessorParameter& waveform = *processor->getParameters()[parameterIndex("oscillators_7_waveform")];

    // 4096 is eight times the announced 512, and the single sample is the shortest block there can
    // be. The later 512s come after blocks of other lengths.
    const std::vector<int> blocks = {512, 1, 4096, 300, 512, 64, 512};
    // All MIDI and audio buffers are filled before the first count, so their own allocations stay
    // out of it.
    std::vector<juce::MidiBuffer> midi(blocks.size());
    std::vector<juce::AudioBuffer<float>> buffers;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        buffers.emplace_back(2, blocks[b]);
        // Longer blocks start one note on their first sample and one half way. No note-offs are
        // added, so notes pile up until the messages in blocks 4 and 5.
        if (blocks[b] > 1)
        {
            midi[b].addEvent(juce::MidiMessage::noteOn(1, 60 + static_cast<int>(b), 0.8f), 0);
            midi[b].addEvent(juce::MidiMessage::noteOn(1, 81 + static_cast<int>(b), 0.8f), blocks[b] / 2);
        }
    }
    // Sample 200 lies between this block's two notes at 0 and 256, so the second starts after all
    // notes have been released. Block 5 does the same with all sound off at 10, between its notes
    // at 0 and 32.
    midi[4].addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 200);
    midi[5].addEvent(juce::MidiMessage::allSoundOff(1), 10);

    int64_t allocations = 0;
    // Later rounds repeat the blocks on an instance that has already played, so both the first
    // pass through a path and a repeated one are counted.
    for (int round = 0; round < 3; ++round)
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            // The counter lives for one pass of the loop, so it covers the parameter changes as
            // well as the block itself.
            const testing::CountAllocations counter;
            cutoff.setValue(static_cast<float>(b) / 8.0f);
            reverb.setValue(static_cast<float>(b % 2));
            waveform.setValue(static_cast<float>(b % 4) / 3.0f);
            // The position moves a quarter of a quarter note per block, whatever the block's
            // length. At 128 BPM that is 5625 samples, more than the longest block here, so the
            // transport seems to jump each time and the rhythm has to be placed again.
            head.info.setPpqPosition(5.5 + static_cast<double>(round * 7 + static_cast<int>(b)) * 0.25);
            processor->processBlock(buffers[b], midi[b]);
            allocations += counter.count();
        }
    EXPECT_EQ(allocations, 0);
    // The buffers still hold the last round's output. A processor that did nothing would also
    // allocate nothing, so some sound is required.
    float peak = 0.0f;
    for (const auto& buffer : buffers)
        peak = std::max(peak, buffer.getMagnitude(0, buffer.getNumSamples()));
    EXPECT_GT(peak, 0.0f);
}

TEST(PluginProcessor, PlaysAtEveryRateItMayBeGiven)
{
    for (double rate : {8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0})
    {
        auto processor = preparedProcessor({}, rate, 1024);
        // 0.4 seconds at any rate: 3200 samples at 8000 Hz, 153600 at 384000 Hz. The note is
        // released half way, so both the held note and its release are covered.
        const int total = static_cast<int>(rate * 0.4);
        const Stereo out = render(*processor, total, {1024},
                                  {{10, juce::MidiMessage::noteOn(1, 60, 0.8f)},
                                   {total / 2, juce::MidiMessage::noteOff(1, 60)}});
        EXPECT_GT(energy(out.left), 0.01) << rate;
        // ASSERT leaves the test at the first bad sample, where EXPECT could print thousands of
        // failures.
        for (float x : out.left)
            ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 1.0f) << rate;
    }
}

TEST(PluginProcessor, TakesOnlyStereoOutWithoutInput)
{
    // Not prepared on purpose: a host may ask about layouts before it prepares the instance.
    TalvaneProcessor processor;
    juce::AudioProcessor::BusesLayout stereo, mono, withInput;
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    // It starts as a copy of the accepted layout, so the input bus alone can be the reason for the
    // refusal.
    withInput = stereo;
    withInput.inputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.checkBusesLayoutSupported(stereo));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(mono));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(withInput));
    EXPECT_EQ(processor.getLatencySamples(), 0);
}

// ---- State ------------------------------------------------------------------------------------

TEST(PluginState, RestoringASavedStatePlaysTheSameSamples)
{
    TemporaryFolder userBank; // nothing there: the factory bank
    auto saved = preparedProcessor(userBank.folder);
    // A sound of its own: host parameters, then a memory stored and another recalled.
    saved->getParameters()[parameterIndex("filterKnobs_0_cutoff")]->setValueNotifyingHost(0.31f);
    saved->getParameters()[parameterIndex("oscillators_0_waveform")]->setValueNotifyingHost(1.0f);
    saved->getParameters()[parameterIndex("reverb_reverbOn")]->setValueNotifyingHost(1.0f);
    // The slot is written directly rather than through storeMemory(), which would also write to
    // the user's bank file. This way the change can reach the other instance through the state
    // alone.
    saved->instrument().memorySlots[4] = saved->instrument().memorySlots[1];
    saved->instrument().memorySlots[4].used = 1;
    juce::MemoryBlock state;
    saved->getStateInformation(state);

    TemporaryFolder otherMachine; // another bank there
    // An empty bank here means the second instance starts from different memories. The stream is a
    // temporary, so it is flushed and closed at the end of this statement, before the processor
    // reads the file.
    writeBank(*otherMachine.folder.getChildFile("talvane1_memories.bin").createOutputStream(), emptyMemoryBank());
    auto restored = preparedProcessor(otherMachine.folder);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_TRUE(restored->lastStateTaken());

    // Neither instance has played yet, so both start from the same point. At this length the
    // phrase's note-off at 30000 falls just outside and is not sent.
    EXPECT_TRUE(render(*restored, 30000, {480}, phrase()) == render(*saved, 30000, {480}, phrase()));
    // Saved again after playing, the bytes must still match, so neither restoring nor rendering
    // may alter what is stored.
    juce::MemoryBlock again;
    restored->getStateInformation(again);
    EXPECT_EQ(again, state);
}

TEST(PluginState, RefusesWhatIsNotItsOwnAndKeepsItsSound)
{
    auto processor = preparedProcessor();
    // A value of its own makes the state differ from a new instance's, so a refusal that reset the
    // sound to its defaults would show in the comparison.
    processor->getParameters()[parameterIndex("ampKnobs_3_volume")]->setValueNotifyingHost(0.2f);
    juce::MemoryBlock good;
    processor->getStateInformation(good);
    // The offsets edited below count on this size, so the test stops here if it is wrong.
    ASSERT_EQ(good.getSize(), pluginStateSize);

    // Each edit works on a copy, so `good` stays the reference for the cases that follow.
    const auto changed = [&](auto edit)
    {
        juce::MemoryBlock bytes(good);
        edit(bytes);
        return bytes;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // The panel's part starts at 8 and is 5244 bytes long, so the bank's starts at 5252 and the
    // edit at 5256 falls inside its first bytes. The flags sit four bytes from the end; 6 sets bit
    // 1, which is known, and bit 2, which is not.
    const std::vector<Case> cases = {
        {"empty", juce::MemoryBlock()},
        {"short", juce::MemoryBlock(good.getData(), good.getSize() - 1)},
        {"longer", changed([](juce::MemoryBlock& b) { b.append("x", 1); })},
        {"foreign", changed([](juce::MemoryBlock& b) { b[0] = 'X'; })},
        {"newer", changed([](juce::MemoryBlock& b) { b[4] = 2; })},
        {"damaged panel", changed([](juce::MemoryBlock& b) { b[8] = 0; })},
        {"damaged bank", changed([](juce::MemoryBlock& b) { b[8 + 5244 + 4] = 9; })},
        {"unknown flags", changed([](juce::MemoryBlock& b) { b[pluginStateSize - 4] = 6; })},
    };
    for (const Case& c : cases)
    {
        processor->setStateInformation(c.bytes.getData(), static_cast<int>(c.bytes.getSize()));
        EXPECT_FALSE(processor->lastStateTaken()) << c.name;
        juce::MemoryBlock now;
        // Comparing the whole saved state shows that nothing was applied before the refusal. The
        // processor is shared by the cases, so a trace left by one would fail the next as well.
        processor->getStateInformation(now);
        EXPECT_EQ(now, good) << c.name;
    }
}

TEST(PluginState, TheLv2TextIsCheckedBeforeAnythingIsMadeForIt)
{
    auto processor = preparedProcessor();
    juce::MemoryBlock good;
    processor->getStateInformation(good);
    const juce::String text = good.toBase64Encoding();
    const std::string written = text.toStdString();
    // The text is a byte count, a dot, and the characters. This keeps the dot and what follows, so
    // the cases below can put another count in front.
    const std::string body = written.substr(written.find('.'));

    // JUCE's own text for the state reads back as the state, with or without its NUL.
    for (const size_t size : {written.size(), written.size() + 1})
    {
        const std::optional<juce::MemoryBlock> read = decodeStateText(text.toRawUTF8(), size);
        ASSERT_TRUE(read.has_value()) << size;
        EXPECT_EQ(*read, good);
    }
    // Four bytes are far too few for a plugin state, yet they must decode: this function judges
    // the text and its count, and the state itself is checked later by decodePluginState().
    juce::MemoryBlock small;
    small.append("TLVS", 4);
    const juce::String smallText = small.toBase64Encoding();
    EXPECT_EQ(decodeStateText(smallText.toRawUTF8(), smallText.getNumBytesAsUTF8()), small);

    // JUCE's alphabet for this encoding has no equals sign. The length stays right, so the
    // character itself must cause the refusal.
    std::string wrongCharacter = written;
    wrongCharacter[written.size() / 2] = '=';
    // The count is one byte over the limit, and the case below adds about as many characters as it
    // calls for, so the limit and not a short text is what refuses it.
    const std::string huge = std::to_string(largestStateBytes + 1) + ".";
    // Six bits go into a character, so 57544 bytes need 76726 characters, rounded up. A count of
    // 57545 would need 76727 and one of 57543 would need 76724, so both disagree with the same
    // body. The largest counts would turn negative or wrap in 32 bits if they were converted
    // before being checked.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"empty", ""},
        {"no count", body},
        {"count 0", "0" + body},
        {"count -1", "-1" + body},
        {"count 2^31-1", "2147483647" + body},
        {"count 2^32-1", "4294967295" + body},
        {"count 99999999999", "99999999999" + body},
        {"count with a sign", "+57544" + body},
        {"count one more", "57545" + body},
        {"count one less", "57543" + body},
        {"count above the largest state", huge + std::string((largestStateBytes + 1) * 8 / 6 + 1, 'A')},
        {"truncated", written.substr(0, written.size() - 1)},
        {"longer", written + "A"},
        {"not base64", wrongCharacter},
        {"no dot", "57544"},
    };
    for (const auto& [name, bad] : refused)
        EXPECT_FALSE(decodeStateText(bad.data(), bad.size()).has_value()) << name;
}

TEST(PluginState, TheStoredVersionOneStateStillReads)
{
    // Written once by this version of the plugin: a live panel holding M3 of
    // the factory bank as edited, the factory bank, the rhythm following the host.
    const juce::File file = juce::File(TALVANE_TEST_DATA_DIR).getChildFile("plugin_state_v1.bin");
    // The stored bytes fix the format: a change of layout that the encoder and decoder made
    // together would pass a round trip but fail here.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    ASSERT_EQ(bytes.getSize(), pluginStateSize);
    const std::optional<PluginState> state = decodePluginState(bytes.getData(), bytes.getSize());
    ASSERT_TRUE(state.has_value());
    // Memories count from zero, so 2 is M3.
    EXPECT_EQ(state->panel.currentMemory, 2);
    EXPECT_TRUE(state->panel.edited);
    EXPECT_TRUE(state->rhythmFollowsHost);
    EXPECT_FALSE(state->bandLimitedOscillators);
    // The panel's record lies at 16, the memories at 8 + 5244 + 8.
    const auto* raw = static_cast<const uint8_t*>(bytes.getData());
    // The record is compared as raw memory, so MemorySlot must keep the exact layout of the stored
    // bytes. Reordering or resizing its fields breaks states already saved.
    EXPECT_EQ(std::memcmp(&state->panel.record, raw + 16, sizeof(MemorySlot)), 0);
    EXPECT_EQ(std::memcmp(state->memories.data(), raw + 8 + 5244 + 8, sizeof(MemoryBank)), 0);
    EXPECT_EQ(state->memories[0].used, 1);
    // Decoding and encoding must give back each byte, so nothing stored may be dropped or
    // normalised on the way.
    EXPECT_EQ(encodePluginState(*state), bytes);

    auto processor = preparedProcessor();
    processor->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    EXPECT_TRUE(processor->lastStateTaken());
    EXPECT_TRUE(processor->rhythmFollowsHost());
    EXPECT_EQ(processor->instrument().currentMemory, 2);
}

// ---- The VST3 state ---------------------------------------------------------------------------

// A state as JUCE's VST3 wrapper saves it: ours, then its private data, the
// tree written by JUCE's own ValueTree.
vst3cases::Bytes savedAsTheVst3WrapperSavesIt(const juce::MemoryBlock& ours)
{
    // The tree goes through JUCE's own writer, so these bytes do not depend on the test's idea of
    // the format.
    juce::ValueTree privateData("JUCEPrivateData");
    privateData.setProperty("Bypass", false, nullptr);
    juce::MemoryOutputStream tree;
    privateData.writeToStream(tree);
    const auto* oursBytes = static_cast<const uint8_t*>(ours.getData());
    const auto* treeBytes = static_cast<const uint8_t*>(tree.getData());
    return vst3cases::withPrivateTree(vst3cases::Bytes(oursBytes, oursBytes + ours.getSize()),
                                      vst3cases::Bytes(treeBytes, treeBytes + tree.getDataSize()));
}

TEST(PluginVst3State, EveryStateAHostMayHandBackGetsItsVerdict)
{
    auto processor = preparedProcessor();
    juce::MemoryBlock ours;
    processor->getStateInformation(ours);
    const vst3cases::Bytes saved = savedAsTheVst3WrapperSavesIt(ours);
    // The cases below are derived from this state, so they mean nothing unless it is well formed
    // first.
    ASSERT_TRUE(vst3cases::endsWithPrivateData(saved));
    // The 29 bytes are the type name with its NUL (16), the property count (2), the property's
    // name with its NUL (7), its value (3) and the child count (1). withPrivateTree() adds the
    // other 31 around them.
    EXPECT_EQ(saved.size(), pluginStateSize + 60); // the Bypass tree is 29 bytes

    // Verdicts are compared as their descriptions, so a failure prints words instead of enum
    // numbers.
    for (const vst3cases::StateCase& c : vst3cases::stateCases(saved))
        EXPECT_STREQ(describe(checkVst3State(c.bytes.data(), c.bytes.size())), describe(c.verdict)) << c.name;
}

TEST(PluginVst3State, NothingPastTheLimitIsRead)
{
    // The checker is handed the limit and one byte more at most; a null
    // pointer or a size past the limit is refused before any byte is read.
    EXPECT_EQ(checkVst3State(nullptr, 57604), Vst3StateVerdict::empty);
    // Only one byte stands behind the pointer while the size claims far more, so the verdict has
    // to come from the size alone. SIZE_MAX also catches a check that adds to the size and wraps
    // round.
    const uint8_t one = 0;
    EXPECT_EQ(checkVst3State(&one, vst3StateLimit + 1), Vst3StateVerdict::tooLarge);
    EXPECT_EQ(checkVst3State(&one, SIZE_MAX), Vst3StateVerdict::tooLarge);
}

// ---- Parameters and the host ----------------------------------------------------------------------

struct HostRecord : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    // Begins and ends share one list, so a test can check how the gestures of several controls
    // nest.
    std::vector<std::pair<int, bool>> gestures; // index, begin
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestures.emplace_back(index, true);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gestures.emplace_back(index, false);
    }
};

TEST(PluginParametersInHost, PanelChangesReachTheHostInGesturesAndHostChangesAreNotEchoed)
{
    auto processor = preparedProcessor();
    HostRecord host;
    processor->addListener(&host);
    const int cutoff = parameterIndex("filterKnobs_2_cutoff");
    const int reverbOn = parameterIndex("reverb_reverbOn");

    // The host moves a knob: the live panel follows, nothing comes back.
    processor->getParameters()[cutoff]->setValue(0.125f);
    // Setting a parameter with setValue() stands for the host: unlike setValueNotifyingHost(), it
    // does not call the listeners. 0.125 is exact in binary, so plain equality holds.
    EXPECT_EQ(loadRelaxed(processor->instrument().filterKnobs[2].cutoff.value), 0.125f);
    processor->reportPanelChanges(false);
    EXPECT_TRUE(host.changes.empty());

    // A drag on the panel: one gesture open while the press lasts.
    setParameterValue(processor->instrument(), cutoff, 0.5f);
    // True says the press is still held, so the gesture opened here stays open. The second report
    // adds a change to it without another begin, and pressEnded() closes it.
    processor->reportPanelChanges(true);
    setParameterValue(processor->instrument(), cutoff, 0.6f);
    processor->reportPanelChanges(true);
    processor->pressEnded();
    const std::vector<std::pair<int, bool>> oneGesture = {{cutoff, true}, {cutoff, false}};
    EXPECT_EQ(host.gestures, oneGesture);
    ASSERT_EQ(host.changes.size(), 2u);
    EXPECT_FLOAT_EQ(host.changes.back().second, 0.6f);

    // A recall: every changed control in one gesture.
    host.changes.clear();
    host.gestures.clear();
    Instrument& instrument = processor->instrument();
    MemorySlot record;
    // Starting from the panel as it stands means the record differs in just the two controls
    // changed below, which is why exactly two changes are expected.
    instrument.captureMemory(record);
    record.used = 1;
    record.filterKnobs[2].cutoff.value = 0.9f;
    record.reverb.reverbOn = record.reverb.reverbOn != 0 ? 0 : 1;
    instrument.memorySlots[7] = record;
    instrument.recallMemory(7);
    // With no press held, the report has to open and close its gestures by itself.
    processor->reportPanelChanges(false);
    ASSERT_EQ(host.changes.size(), 2u);
    // Both gestures begin before either ends, so the host can treat the recall as one step.
    const std::vector<std::pair<int, bool>> together = {{cutoff, true}, {reverbOn, true}, {cutoff, false}, {reverbOn, false}};
    EXPECT_EQ(host.gestures, together);
    // The listener was declared after the processor and is destroyed before it, so it must be
    // removed while it still exists.
    processor->removeListener(&host);
}

TEST(PluginParametersInHost, TwoInstancesKeepTheirOwnSettings)
{
    // Both instances are alive at once, so a setting kept in shared storage would show the second
    // value in the first.
    auto first = preparedProcessor(), second = preparedProcessor();
    const int volume = parameterIndex("ampKnobs_0_volume");
    first->getParameters()[volume]->setValue(0.1f);
    second->getParameters()[volume]->setValue(0.9f);
    EXPECT_FLOAT_EQ(first->getParameters()[volume]->getValue(), 0.1f);
    EXPECT_FLOAT_EQ(second->getParameters()[volume]->getValue(), 0.9f);
    EXPECT_EQ(first->getParameters().size(), static_cast<int>(pluginParameters().size()) + 2);
}

TEST(PluginParametersInHost, HostAutomationMarksTheMemoryInViewEdited)
{
    auto processor = preparedProcessor();
    Instrument& instrument = processor->instrument();
    const int cutoff = parameterIndex("filterKnobs_2_cutoff");
    // A recall is the starting point because it leaves the memory in view unedited.
    instrument.recallMemory(0);
    ASSERT_EQ(instrument.currentMemory, 0);
    ASSERT_FALSE(instrument.currentMemoryEdited);

    // The value the memory already holds changes nothing.
    juce::AudioProcessorParameter& knob = *processor->getParameters()[cutoff];
    knob.setValue(knob.getValue());
    processor->noteHostEdits();
    EXPECT_FALSE(instrument.currentMemoryEdited);

    // Picks a value at least 0.4 away from the present one, so the change is real whatever the
    // memory holds.
    knob.setValue(knob.getValue() > 0.5f ? 0.1f : 0.9f);
    EXPECT_FALSE(instrument.currentMemoryEdited); // the host's thread only raised a flag
    // The edited mark is set in this separate step, so the parameter call itself leaves the
    // instrument's memory status alone.
    processor->noteHostEdits();
    EXPECT_TRUE(instrument.currentMemoryEdited);
}

TEST(PluginParametersInHost, OscillatorsIsTheSwitchOfThePanelAndTravelsWithTheState)
{
    auto processor = preparedProcessor();
    Instrument& instrument = processor->instrument();
    juce::AudioProcessorParameter* oscillators = processor->panelParameter(static_cast<int>(pluginParameters().size()) + 1);
    ASSERT_NE(oscillators, nullptr);
    EXPECT_EQ(oscillators->getName(32), "Oscillators");
    EXPECT_FALSE(oscillators->isAutomatable());
    EXPECT_EQ(oscillators->getValue(), 0.0f);
    EXPECT_EQ(oscillators->getText(1.0f, 32), "Band-limited");
    // The label is written with a capital, so this also shows that the text is matched without
    // regard to case.
    EXPECT_EQ(oscillators->getValueForText("band-limited"), 1.0f);

    // The host switches it: the instrument follows, nothing comes back.
    HostRecord host;
    processor->addListener(&host);
    // setValue() again stands for the host, so the report that follows must find nothing new to
    // send.
    oscillators->setValue(1.0f);
    EXPECT_EQ(instrument.oscillatorMode(), OscillatorMode::bandLimited);
    processor->reportPanelChanges(false);
    EXPECT_TRUE(host.changes.empty());

    // The panel's switch: the host hears it.
    instrument.setOscillatorMode(OscillatorMode::naive);
    processor->reportPanelChanges(false);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].second, 0.0f);
    processor->removeListener(&host);

    // The state keeps it in bit 1 of its flags; a state without it plays naive.
    instrument.setOscillatorMode(OscillatorMode::bandLimited);
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    EXPECT_EQ(state[pluginStateSize - 4], 2);
    auto restored = preparedProcessor();
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restored->instrument().oscillatorMode(), OscillatorMode::bandLimited);
    // Clearing the flags and restoring into the same instance, now band-limited, shows that a
    // missing bit switches back to naive rather than leaving the mode as it was.
    state[pluginStateSize - 4] = 0;
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restored->instrument().oscillatorMode(), OscillatorMode::naive);
}

// ---- The rhythm and the host's transport ----------------------------------------------------------------

struct FakePlayHead : juce::AudioPlayHead
{
    // A test changes this between blocks; getPosition() hands out a copy, so each call sees the
    // values set last.
    PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

TEST(PluginRhythmSync, TheRhythmFollowsTheHostsTempoTransportAndBar)
{
    struct Case
    {
        double bpm, quarterNotesIntoBar;
        // The knob covers 60 to 180 BPM, so its value is (tempo - 60) / 120: 120 BPM gives 0.5 and
        // 100 BPM gives 1/3.
        float tempoKnob; // TEMPO at the folded tempo
        int nextStep;
        double countdownSteps; // until it plays, in steps
    };
    // A quarter note holds four steps, so 0.625 of one is 2.5 steps: step 3 comes next, half a
    // step away. Tempos outside the knob's range are halved or doubled until they fit. 240 becomes
    // 120, so one host beat covers two steps; 400 is halved twice to 100.
    const std::vector<Case> cases = {
        {120.0, 0.0, 0.5f, 0, 0.0},          // on the bar: step 1 at once
        {120.0, 1.0, 0.5f, 4, 0.0},          // on the second beat
        {120.0, 0.625, 0.5f, 3, 0.5},        // half way between steps 3 and 4
        {240.0, 1.0, 0.5f, 2, 0.0},          // folded to 120: a host beat is two steps
        {50.0, 0.0, 1.0f / 3.0f, 0, 0.0},    // folded to 100
        {400.0, 0.0, (100.0f - 60.0f) / 120.0f, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        auto processor = preparedProcessor();
        FakePlayHead head;
        processor->setPlayHead(&head);
        Instrument& instrument = processor->instrument();
        // The bar does not start at zero, so the position has to be measured from the bar's start
        // and not from the song's.
        const double ppqBar = 8.0;
        head.info.setBpm(c.bpm);
        head.info.setPpqPositionOfLastBarStart(ppqBar);
        head.info.setPpqPosition(ppqBar + c.quarterNotesIntoBar);
        head.info.setIsPlaying(true);

        // Off: the rhythm runs on its own.
        render(*processor, 64, {64}, {});
        EXPECT_EQ(loadRelaxed(instrument.rhythmRunning), 0);

        processor->panelParameter(static_cast<int>(pluginParameters().size()))->setValueNotifyingHost(1.0f);
        ASSERT_TRUE(processor->rhythmFollowsHost());
        // One sample is enough to place the rhythm and moves its clock by just one, which keeps
        // the expected countdown simple.
        juce::AudioBuffer<float> buffer(2, 1);
        juce::MidiBuffer midi;
        // Placed as the host starts, before the clock's first sample.
        processor->processBlock(buffer, midi);
        EXPECT_EQ(loadRelaxed(instrument.rhythmRunning), 1) << c.bpm;
        EXPECT_NEAR(loadRelaxed(instrument.rhythmTempo.value), c.tempoKnob, 1e-6) << c.bpm;
        const double step = rhythmSamplesPerStep(loadRelaxed(instrument.rhythmTempo.value), 48000.0);
        // A step due at once plays within this sample, so the instrument already points at the
        // following one, and 15 wraps to 0. A step still ahead stays the next.
        const int32_t expectedStep = c.countdownSteps > 0.0 ? c.nextStep : (c.nextStep + 1) % 16;
        EXPECT_EQ(loadRelaxed(instrument.rhythmStep), expectedStep) << c.bpm << " " << c.quarterNotesIntoBar;
        // The one sample rendered has been taken off. At 120 BPM a step lasts 6000 samples, so the
        // half-way case expects 2999 and a step that has just played expects 5999.
        const double expectedCountdown = c.countdownSteps > 0.0 ? c.countdownSteps * step - 1.0 : step - 1.0;
        EXPECT_NEAR(loadRelaxed(instrument.stepCountdown), expectedCountdown, 1e-6) << c.bpm;

        head.info.setIsPlaying(false);
        processor->processBlock(buffer, midi);
        EXPECT_EQ(loadRelaxed(instrument.rhythmRunning), 0) << c.bpm;
        // The play head goes out of scope before the processor does, so the processor must let go
        // of it first.
        processor->setPlayHead(nullptr);
    }
}

// ---- The user's files ----------------------------------------------------------------------------

TEST(PluginFiles, NothingIsCreatedAndTheUserBankIsOnlyRead)
{
    TemporaryFolder home;
    const juce::File absent = home.folder.getChildFile("Talvane1VST");
    {
        TalvaneProcessor processor(absent);
        // Declared after the processor, so the editor is destroyed first, as it must be.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), TalvaneEditor::openingWidth);
        processor.prepareToPlay(48000.0, 256);
    }
    // Checked after both are gone, so a file written while closing would be noticed too.
    EXPECT_FALSE(absent.exists());

    // A bank there: its M1 plays, and the file is left as it was.
    absent.createDirectory();
    MemoryBank bank = emptyMemoryBank();
    bank[0].used = 1;
    bank[0].ampKnobs[0].volume.value = 0.375f;
    const juce::File bankFile = absent.getChildFile("talvane1_memories.bin");
    ASSERT_TRUE(bankFile.replaceWithData(encodeBank(bank).getData(), static_cast<size_t>(bankFileSize)));
    // An old time makes any rewrite visible; with the present time, a write within the clock's
    // resolution could pass unseen.
    bankFile.setLastModificationTime(juce::Time(2020, 1, 1, 0, 0));
    // Read back from the file rather than taken from the value set, because the file system may
    // round it.
    const juce::Time written = bankFile.getLastModificationTime();
    {
        auto processor = preparedProcessor(absent);
        EXPECT_EQ(loadRelaxed(processor->instrument().ampKnobs[0].volume.value), 0.375f);
        EXPECT_EQ(processor->instrument().currentMemory, 0);
    }
    EXPECT_EQ(bankFile.getLastModificationTime(), written);
    // Exactly one entry, the bank itself, so no temporary or backup file may be left beside it.
    EXPECT_EQ(absent.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
}

TEST(PluginFiles, AStoreWritesItsMemoryIntoTheUserBankAndKeepsTheProjectsOwn)
{
    TemporaryFolder settings;
    MemoryBank onDisk = emptyMemoryBank();
    // Slot 5 gets one value on disk and another in the instance below. A store that wrote out the
    // instance's whole bank would replace 0.55 with 0.125.
    onDisk[5].used = 1;
    onDisk[5].ampKnobs[1].volume.value = 0.55f;
    const juce::File bankFile = settings.folder.getChildFile("talvane1_memories.bin");
    ASSERT_TRUE(bankFile.replaceWithData(encodeBank(onDisk).getData(), static_cast<size_t>(bankFileSize)));

    auto processor = preparedProcessor(settings.folder);
    Instrument& instrument = processor->instrument();
    MemorySlot projects = emptyMemorySlot();
    projects.used = 1;
    projects.ampKnobs[1].volume.value = 0.125f;
    instrument.memorySlots[5] = projects; // from the project's state
    storeRelaxed(instrument.ampKnobs[2].volume.value, 0.875f);
    // The file is read straight after this call, so the store must have reached the disk by the
    // time it returns.
    instrument.storeMemory(3);

    MemoryBank after = emptyMemoryBank();
    ASSERT_EQ(readBankFile(bankFile, after).status, BankStatus::ok);
    EXPECT_EQ(after[3].ampKnobs[2].volume.value, 0.875f);
    EXPECT_EQ(after[5].ampKnobs[1].volume.value, 0.55f); // another store on disk kept
    EXPECT_EQ(instrument.memorySlots[5].ampKnobs[1].volume.value, 0.125f); // the project's kept
}

// ---- The editor ---------------------------------------------------------------------------------------

TEST(PluginEditor, FindsTheManualInItsBundle)
{
    // These folders need not exist: the answer is worked out from the path alone. In a VST3 bundle
    // the binary lies in a platform folder under Contents, with Resources next to that folder; in
    // an LV2 bundle the documents lie next to the binary.
    const juce::File root("/opt/plugins");
    EXPECT_EQ(pluginDocumentsFolder(root.getChildFile("Talvane.vst3/Contents/x86_64-linux/Talvane.so")),
              root.getChildFile("Talvane.vst3/Contents/Resources/Documents"));
    EXPECT_EQ(pluginDocumentsFolder(root.getChildFile("Talvane.lv2/libTalvane.so")),
              root.getChildFile("Talvane.lv2/Documents"));
}

} // namespace
} // namespace talvane::plugin
