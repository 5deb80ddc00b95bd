// Values that are not numbers, or far out of range, in a memory: the output
// stays finite and inside +-0.95, nothing poisons the state for later sounds,
// and a bank file carrying them plays as empty-memory values without being
// rewritten.
#include "EngineFixture.h"
#include "engine/Oscillators.h"
#include "memories/MemoryFields.h"

#include <cstring>
#include <limits>

namespace talvane::testing
{

namespace
{

// The halves split between 76 and 77: four keys fill the left channels and two go to the right
// half.
const int heldKeys[] = {48, 52, 55, 60, 79, 84};

void pressAll(Instrument& instrument)
{
    for (const int key : heldKeys)
        instrument.setKeyState(key, 1);
}

// Returns both sides in one vector, block by block: n left samples, then n right ones. With the
// default block, index 600 is right sample 88 of the first block. The last block may be shorter,
// as 2400 samples are four blocks of 512 and one of 352.
std::vector<float> renderStereo(Instrument& instrument, int samples, int block = 512)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    for (int done = 0; done < samples; done += block)
    {
        const int n = std::min(block, samples - done);
        buffer.clear();
        instrument.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + n);
    }
    return out;
}

// The start index counts entries of the mixed vector, not samples per side, and must be below its
// size, or the division has no valid count.
double rms(const std::vector<float>& signal, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < signal.size(); ++i)
    {
        const double x = signal[i];
        sum += x * x;
    }
    return std::sqrt(sum / static_cast<double>(signal.size() - from));
}

// Everything that can sound at once: every channel on its filter and
// amplifier envelopes with modulation, both glides, noise on every path,
// chorus, reverb and the rhythm with all eight instruments.
MemorySlot everythingOn(Instrument& instrument)
{
    // These settings go to the live instrument, which keeps them after the call; the returned
    // record is a capture of that state.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        instrument.ampKnobs[channel].volume.value = 0.7f;
        instrument.filterMode[channel] = filterLowPass;
        instrument.filterSwitches[channel].envelopeOn = 1;
        instrument.filterSwitches[channel].modulationOn = 1;
        instrument.filterSwitches[channel].keyTrack = 1;
        instrument.ampSwitches[channel].envelopeOn = 1;
        instrument.ampSwitches[channel].modulationOn = 1;
    }
    for (auto& oscillator : instrument.oscillators)
    {
        oscillator.waveform = waveformSawtooth;
        oscillator.pitchModOn = 1;
    }
    instrument.glideOn[0] = instrument.glideOn[1] = 1;
    // Without the shared note each key takes its own channel, so the held keys sound on several
    // channels at once.
    instrument.keyboardHalves[0].sameNoteAll = instrument.keyboardHalves[1].sameNoteAll = 0;
    instrument.noiseType = 0;
    instrument.noiseRouting.noiseRouteNormal = 1;
    instrument.noiseRouting.noiseToLeftVco4 = instrument.noiseRouting.noiseToRightVco4 = 1;
    instrument.modulatorWave[1] = 2;
    instrument.chorus.chorusOn = 1;
    instrument.reverb.reverbOn = 1;
    for (auto& drum : instrument.instrumentSwitch)
        drum = 1;
    MemorySlot record;
    instrument.captureMemory(record);
    // Set after the capture, so that it cannot overwrite these two.
    record.used = 1;
    record.rhythmRunning = 1;
    return record;
}

} // namespace

TEST_F(EngineFixture, NonFiniteOrHugeValuesInAnyFloatFieldNeverReachTheOutputOrLaterSounds)
{
    // The sound a fresh instrument makes with factory memory M1.
    ASSERT_TRUE(instrument->restoreFactoryBank());
    // Copied before everythingOn changes the panel, so the reference sound stays the factory one.
    const MemorySlot good = instrument->memorySlots[0];
    const MemorySlot base = everythingOn(*instrument);

    // Renders 48000 values, 24000 a side, and measures from value 12000 on, which leaves out
    // roughly the first 6000 samples of each side and with them the onset of the notes.
    auto playGood = [](Instrument& target, const MemorySlot& memory)
    {
        target.applyMemory(memory);
        pressAll(target);
        return rms(renderStereo(target, 24000), 12000);
    };
    // The reference level comes from a second instrument that never receives a bad value.
    TemporaryFolder freshFolder;
    writeEmptyBank(freshFolder.folder);
    MainComponent fresh(MainComponent::Options{freshFolder.folder, false});
    fresh.prepareToPlay(blockSize, rate);
    const double freshLevel = playGood(fresh, good);
    // Guards the comparison below: against a silent reference, a relative tolerance would prove
    // nothing.
    ASSERT_GT(freshLevel, 0.01);

    // The last two are finite, so a check for finite numbers alone would let them through;
    // squaring one already overflows a float.
    const float badValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    int fields = 0;
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
    {
        if (leaf.kind != FieldKind::float32)
            continue;
        ++fields;
        for (const float bad : badValues)
        {
            // Starts from the good record each time, so just one field is bad and a failure names
            // its cause.
            MemorySlot record = base;
            // A leaf gives the field's place only as a byte offset, so the four bytes are copied
            // in rather than assigned.
            std::memcpy(reinterpret_cast<uint8_t*>(&record) + leaf.offset, &bad, sizeof bad);
            instrument->applyMemory(record);
            pressAll(*instrument);
            const std::vector<float> out = renderStereo(*instrument, 2400);
            // Both tests are needed: a NaN compares false with 0.95 and would pass the range test
            // alone.
            const auto wrong = std::find_if(out.begin(), out.end(),
                                            [](float s) { return !std::isfinite(s) || std::abs(s) > 0.95f; });
            ASSERT_EQ(wrong, out.end())
                << leaf.path << " = " << bad << ": sample " << (wrong - out.begin()) << " is " << *wrong;
        }
        // The same instrument plays on after all five bad values, so anything left in its filters,
        // envelopes or delays shows here. A NaN level fails too, and a fresh level of 0.1 allows
        // 0.08 to 0.12.
        const double level = playGood(*instrument, good);
        EXPECT_NEAR(level, freshLevel, freshLevel * 0.2) << "M1 after " << leaf.path;
    }
    EXPECT_GT(fields, 150); // every knob of the panel
}

// A knob that is not a number plays exactly as the knob at its low end.
TEST(NonFiniteKnobs, PlayAsTheKnobAtZero)
{
    const char* knobs[] = {"chorus.chorusRate",     "chorus.chorusDelay",    "chorus.chorusMix",
                           "chorus.chorusFeedback", "reverb.reverbDry",      "reverb.reverbRoom",
                           "modulatorRate[0]",      "filterKnobs[2].cutoff", "filterKnobs[2].resonance",
                           "filterKnobs[2].attack", "ampKnobs[5].release",   "doubleVco[0].glideTime",
                           "doubleVco[1].interval", "pitchModDepth[1]",      "generalPitch",
                           "rhythmTempo",           "rhythmVolume"};
    // Builds a new instrument for each call, so both runs start from the same state and can be
    // compared sample for sample.
    auto play = [](const char* knob, float value)
    {
        TemporaryFolder folder;
        writeEmptyBank(folder.folder);
        MainComponent instrument(MainComponent::Options{folder.folder, false});
        instrument.prepareToPlay(512, 48000.0);
        MemorySlot record = everythingOn(instrument);
        record.noiseType = 1; // no noise: two instruments play alike
        record.noiseRouting.noiseToLeftVco4 = record.noiseRouting.noiseToRightVco4 = 0;
        const auto leaf = std::find_if(memoryFieldLeaves().begin(), memoryFieldLeaves().end(),
                                       [knob](const MemoryFieldLeaf& l) { return l.path == knob; });
        EXPECT_NE(leaf, memoryFieldLeaves().end()) << knob;
        // Written after everythingOn, so the value under test replaces the one captured there.
        std::memcpy(reinterpret_cast<uint8_t*>(&record) + leaf->offset, &value, sizeof value);
        instrument.applyMemory(record);
        pressAll(instrument);
        return renderStereo(instrument, 9600);
    };
    for (const char* knob : knobs)
        EXPECT_EQ(play(knob, std::numeric_limits<float>::quiet_NaN()), play(knob, 0.0f)) << knob;
}

TEST(NonFiniteBank, FieldsThatAreNotNumbersLoadAsEmptyMemoryValuesAndTheFileStaysAsItIs)
{
    TemporaryFolder temporary;
    MemoryBank bank = emptyMemoryBank();
    bank[0].used = 1;
    // One field for each kind of non-finite value, which makes the expected count of replacements
    // three.
    bank[0].chorus.chorusRate.value = std::numeric_limits<float>::quiet_NaN();
    bank[0].modulatorRate[1].value = std::numeric_limits<float>::infinity();
    bank[0].rhythmTempo.value = -std::numeric_limits<float>::infinity();
    bank[0].filterKnobs[3].cutoff.value = 0.25f; // a good value stays
    const juce::MemoryBlock bytes = encodeBank(bank);
    const juce::File file = temporary.folder.getChildFile("talvane1_memories.bin");
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));

    MemoryBank loaded = emptyMemoryBank();
    const BankReadResult result = readBankFile(file, loaded);
    // Bad fields do not make the file invalid: it still reads as ok, and the count reports the
    // repair.
    ASSERT_EQ(result.status, BankStatus::ok);
    EXPECT_EQ(result.nonFiniteFieldsReplaced, 3);
    const MemorySlot empty = emptyMemorySlot();
    EXPECT_EQ(loaded[0].chorus.chorusRate.value, empty.chorus.chorusRate.value);
    EXPECT_EQ(loaded[0].modulatorRate[1].value, empty.modulatorRate[1].value);
    EXPECT_EQ(loaded[0].rhythmTempo.value, empty.rhythmTempo.value);
    EXPECT_EQ(loaded[0].filterKnobs[3].cutoff.value, 0.25f);

    // The instrument starts on it and leaves the file alone until it saves.
    {
        // The bytes are compared while the instrument is still alive, after it has loaded the
        // repaired values, which shows that starting up does not write them back.
        MainComponent instrument(MainComponent::Options{temporary.folder, false});
        EXPECT_EQ(instrument.memorySlots[0].chorus.chorusRate.value, empty.chorus.chorusRate.value);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE(file.loadFileAsData(onDisk));
        EXPECT_EQ(onDisk, bytes);
    }
}

} // namespace talvane::testing
