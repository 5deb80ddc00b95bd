// The block and sample frame: master gain, clamping, buffer handling, and the
// headless MainComponent's timer hand-off.
#include "EngineFixture.h"
#include "engine/Oscillators.h"

namespace talvane::testing
{

// With one square wave sounding at 0.32, the peak shows the master gain directly: 0.176 at gain
// 0.55 and 0.272 at 0.85. Channel 5 is shaped through oscillators[7], as channels and oscillators
// are numbered differently.
TEST_F(EngineFixture, MasterGainIsLowerWhenBothHalvesAreMonotimbre)
{
    struct Case
    {
        uint8_t leftSameNoteAll, rightSameNoteAll;
        float gain;
    };
    for (const Case c : {Case{1, 1, 0.55f}, Case{1, 0, 0.85f}, Case{0, 1, 0.85f}, Case{0, 0, 0.85f}})
    {
        // Each case starts from the fixture's setup again, so the key held in the previous case
        // does not carry over.
        SetUp();
        for (int channel = 0; channel < numChannels; ++channel)
            instrument->ampKnobs[channel].volume.value = channel == 5 ? 1.0f : 0.0f;
        instrument->oscillators[7].waveform = waveformSquare;
        instrument->keyboardHalves[0].sameNoteAll = c.leftSameNoteAll;
        instrument->keyboardHalves[1].sameNoteAll = c.rightSameNoteAll;
        instrument->keyboardHalves[1].priority = 1; // R VCO2 (channel 5) takes the first right key
        press(90);
        EXPECT_FLOAT_EQ(instrument->masterGain(), c.gain);
        EXPECT_NEAR(peakLevel(render(blockSize)), 0.32f * c.gain, 1e-6);
    }
}

// The unclamped sum would be 2.176. Square waves are used because they sit at full level from the
// first sample, so left[0] is already at the limit.
TEST_F(EngineFixture, OutputIsClampedAndTheSameOnEveryChannel)
{
    // Eight channels in phase at full volume sum to 8 x 0.32 x 0.85, far beyond the clamp.
    for (int channel = 0; channel < numChannels; ++channel)
        instrument->ampKnobs[channel].volume.value = 1.0f;
    for (auto& oscillator : instrument->oscillators)
        oscillator.waveform = waveformSquare;
    // One half with sameNoteAll at 0 is enough for the 0.85 gain.
    instrument->keyboardHalves[0].sameNoteAll = 0;
    for (const int key : {60, 61, 62, 63, 80, 81, 82, 83})
        press(key);
    std::vector<float> right;
    const auto left = render(blockSize, &right);
    EXPECT_FLOAT_EQ(left[0], 0.95f);
    EXPECT_FLOAT_EQ(peakLevel(left), 0.95f);
    EXPECT_EQ(left, right);
}

// A key is held so that there is a note to write, and 0.123 is a marker that neither silence nor
// clearing would leave behind.
TEST_F(EngineFixture, EmptyOrMissingBufferIsLeftUntouched)
{
    press(69);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.123f, 64);
    instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 0));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(buffer.getSample(c, i), 0.123f);

    instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(nullptr, 0, 64)); // must not crash
}

// Start 100 and length 200 cover samples 100 to 299, so 99 is the last sample that must stay
// clear. The key stays held between the two buffers, hence the absolute values: the square may be
// in either half of its cycle.
TEST_F(EngineFixture, BlockIsWrittenFromItsStartSampleOnAnyChannelCount)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSquare;
    press(60);
    for (const int channels : {1, 3})
    {
        juce::AudioBuffer<float> buffer(channels, 300);
        buffer.clear();
        instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 100, 200));
        for (int c = 0; c < channels; ++c)
        {
            EXPECT_EQ(buffer.getSample(c, 99), 0.0f);
            EXPECT_NEAR(std::abs(buffer.getSample(c, 100)), 0.32f * 0.85f, 1e-6);
            EXPECT_NEAR(std::abs(buffer.getSample(c, 299)), 0.32f * 0.85f, 1e-6);
        }
    }
}

// The comparison is exact, so nothing in the rendering may depend on where a block ends. The
// second run repeats the whole setup in order to start from the same state as the first.
TEST_F(EngineFixture, LongBlockRendersLikeShortBlocks)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    press(57);
    const auto shortBlocks = render(5000);

    SetUp();
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    press(57);
    juce::AudioBuffer<float> buffer(2, 5000);
    instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 5000));
    // Same samples: the notes were assigned before the first sample in both cases.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(buffer.getSample(0, i), shortBlocks[static_cast<size_t>(i)]) << i;
}

TEST_F(EngineFixture, PrepareToPlayTakesTheDeviceRateOr44100)
{
    instrument->prepareToPlay(256, 44100.0);
    EXPECT_EQ(instrument->sampleRate, 44100.0);
    instrument->prepareToPlay(256, 0.0);
    EXPECT_EQ(instrument->sampleRate, 44100.0);
    instrument->prepareToPlay(256, 96000.0);
    EXPECT_EQ(instrument->sampleRate, 96000.0);
}

// The key pressed before the demo is not lost: its assignment waits, and the first block after the
// flag is cleared sounds it.
TEST_F(EngineFixture, CreditsDemoFreezesTheInstrument)
{
    soloChannel(1);
    press(60);
    instrument->creditsAudioActive = true;
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);
    EXPECT_EQ(instrument->channelSlots[1].gate, 0); // no assignment pass ran
    instrument->creditsAudioActive = false;
    EXPECT_GT(peakLevel(render(blockSize)), 0.0f);
}

// The blink count goes 2, 1, 0, and the third timer call shows that it stops at 0 instead of going
// negative.
TEST_F(EngineFixture, TimerConsumesTheRepaintRequestAndCountsBlinksDown)
{
    press(60);
    EXPECT_EQ(instrument->repaintRequested.load(), 1);
    instrument->slotBlink[3] = 2;
    instrument->timerCallback();
    EXPECT_EQ(instrument->repaintRequested.load(), 0);
    EXPECT_EQ(instrument->slotBlink[3], 1);
    instrument->timerCallback();
    instrument->timerCallback();
    EXPECT_EQ(instrument->slotBlink[3], 0);
}

// Subnormal floats can be very slow to compute with, and a decaying feedback loop drifts through
// that range unless it is cut to zero.
TEST_F(EngineFixture, AChorusedNoteFadesOutToZeroWithoutSubnormalFloats)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->chorus.chorusFeedback.value = 0.0f; // -0.35: the line rings longest
    instrument->switchChorus(true);
    press(60);
    render(4800);
    release(60);
    const std::vector<float> tail = render(static_cast<int>(rate) * 6);

    auto subnormal = [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; };
    EXPECT_EQ(std::count_if(tail.begin(), tail.end(), subnormal), 0);
    // The delay line is checked as well as the output, since tiny values could keep circulating
    // there.
    const juce::AudioBuffer<float>& line = instrument->chorusState.delayLine;
    for (int c = 0; c < line.getNumChannels(); ++c)
        for (int i = 0; i < line.getNumSamples(); ++i)
            ASSERT_FALSE(subnormal(line.getSample(c, i))) << c << " " << i;
    EXPECT_EQ(peakLevel(tail, tail.size() - 4800), 0.0f); // the feedback has died away to 0
}

// The reverb is told the device rate: the same memory decays in the same time
// at every rate.
TEST_F(EngineFixture, ReverbDecayTakesTheSameTimeAtEveryDeviceRate)
{
    // Measures, at the given rate, the seconds from key release until the remaining energy has
    // fallen by 20 dB. Dry is 0 and wet is 1, so the reverb is what gets measured.
    auto decaySeconds = [this](double deviceRate)
    {
        instrument->prepareToPlay(blockSize, deviceRate);
        soloChannel(1);
        instrument->oscillators[1].waveform = waveformSawtooth;
        instrument->reverb.reverbRoom.value = 0.8f;
        instrument->reverb.reverbDamp.value = 0.3f;
        instrument->reverb.reverbWet.value = 1.0f;
        instrument->reverb.reverbDry.value = 0.0f;
        instrument->switchReverb(true);
        press(60);
        juce::AudioBuffer<float> buffer(2, blockSize);
        // Both lengths are rounded down to whole blocks, about 0.1 s of note and 4 s of tail.
        const int burst = static_cast<int>(deviceRate * 0.1) / blockSize;
        const int tail = static_cast<int>(deviceRate * 4.0) / blockSize;
        std::vector<double> energy; // per block, after the key is released
        for (int block = 0; block < burst + tail; ++block)
        {
            if (block == burst)
                release(60);
            buffer.clear();
            instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
            if (block >= burst)
            {
                double sum = 0.0;
                for (int i = 0; i < blockSize; ++i)
                {
                    const double x = buffer.getSample(0, i);
                    sum += x * x;
                }
                energy.push_back(sum);
            }
        }
        // Backward-integrated energy: the time it takes to fall by 20 dB.
        std::vector<double> remaining(energy.size() + 1, 0.0);
        // remaining[i] is the energy from block i to the end: energies 4, 2, 1 give 7, 3, 1, 0.
        // The extra last element supplies the 0 the sum starts from, and testing before
        // decrementing keeps the unsigned index from wrapping.
        for (size_t i = energy.size(); i-- > 0;)
            remaining[i] = remaining[i + 1] + energy[i];
        size_t block = 0;
        // Energy is a sum of squares, so 20 dB is a factor of 0.01. The answer is a whole number
        // of blocks.
        while (block < energy.size() && remaining[block] > remaining[0] * 0.01)
            ++block;
        // The same instrument is used for the next rate, so the reverb is switched off before it
        // is prepared again.
        instrument->switchReverb(false);
        return static_cast<double>(block * blockSize) / deviceRate;
    };
    const double at48 = decaySeconds(48000.0);
    // Guards the comparisons below: a silent reverb would measure 0 s at every rate and make them
    // pass.
    ASSERT_GT(at48, 0.3);
    EXPECT_NEAR(decaySeconds(44100.0), at48, at48 * 0.04);
    EXPECT_NEAR(decaySeconds(96000.0), at48, at48 * 0.04);
}

} // namespace talvane::testing
