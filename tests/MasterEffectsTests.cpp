// Master chorus and reverb: derived values, the delay line, the dry paths and
// the clears asked for by the message thread.
#include "EngineFixture.h"
#include "engine/Oscillators.h"

namespace talvane::testing
{

TEST_F(EngineFixture, ChorusDerivedValuesAndDelayLineSize)
{
    instrument->updateChorusParameters();
    const auto& state = instrument->chorusState;
    EXPECT_NEAR(state.rateHz, 1.436f, 1e-5);
    EXPECT_NEAR(state.depthMs, 5.4f, 1e-5);
    EXPECT_NEAR(state.delayMs, 13.1f, 1e-5);
    EXPECT_NEAR(state.feedback, -0.224f, 1e-6);
    EXPECT_NEAR(state.mix, 0.32f, 1e-7);

    instrument->chorus.chorusFeedback.value = 0.5f;
    instrument->chorus.chorusRate.value = 1.0f;
    instrument->chorus.chorusDelay.value = 1.0f;
    instrument->updateChorusParameters();
    EXPECT_EQ(state.feedback, 0.0f);
    EXPECT_NEAR(state.rateHz, 5.0f, 1e-6);
    EXPECT_NEAR(state.delayMs, 30.0f, 1e-5);

    EXPECT_EQ(state.delayLine.getNumChannels(), 2);
    EXPECT_EQ(state.delayLine.getNumSamples(), 3840); // 80 ms at 48 kHz
    instrument->prepareToPlay(blockSize, 44100.0);
    EXPECT_EQ(instrument->chorusState.delayLine.getNumSamples(), 3528);
}

class Chorus : public EngineFixture
{
protected:
    // An impulse through the chorus alone, fully wet, no depth, no feedback.
    std::vector<float> impulseResponse(float delayKnob, float depthKnob)
    {
        instrument->chorus.chorusMix.value = 1.0f;
        instrument->chorus.chorusFeedback.value = 0.5f;
        instrument->chorus.chorusDelay.value = delayKnob;
        instrument->chorus.chorusDepth.value = depthKnob;
        juce::AudioBuffer<float> buffer(1, 4096);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        instrument->processChorus(buffer, 0, 4096);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + 4096};
    }
};

TEST_F(Chorus, DelayKnobSetsTheDelayInSamples)
{
    const auto shortest = impulseResponse(0.0f, 0.0f); // 4 ms
    EXPECT_NEAR(shortest[192], 1.0f, 1e-3);
    EXPECT_EQ(shortest[0], 0.0f); // fully wet: no dry impulse

    SetUp();
    const auto longest = impulseResponse(1.0f, 1.0f); // 30 ms + up to 12 ms of sweep
    const auto first =
        std::find_if(longest.begin(), longest.end(), [](float s) { return std::abs(s) > 1e-6f; });
    const auto at = std::distance(longest.begin(), first);
    EXPECT_GE(at, 1440);     // never below the base delay
    EXPECT_LE(at, 2016 + 1); // never beyond 42 ms, well inside the 80 ms line
}

TEST_F(EngineFixture, ChorusAtMixZeroAndBothEffectsOffLeaveTheSignalDry)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    press(60);
    const auto dry = render(8192);

    SetUp();
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->chorus.chorusOn = 1;
    instrument->chorus.chorusMix.value = 0.0f;
    press(60);
    EXPECT_EQ(render(8192), dry);

    SetUp();
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->chorus.chorusOn = 1; // the default mix makes it audible
    press(60);
    EXPECT_NE(render(8192), dry);
}

TEST_F(EngineFixture, SwitchingAnEffectOffClearsItsMemoryAtTheNextBlock)
{
    soloChannel(1);
    instrument->switchChorus(true);
    instrument->chorus.chorusMix.value = 1.0f;
    press(60);
    render(4096);
    release(60);
    render(blockSize);
    EXPECT_GT(peakLevel(render(blockSize)), 0.0f); // the delay line still sounds after the key

    instrument->switchChorus(false);
    instrument->switchChorus(true);
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f); // cleared before this block
}

TEST_F(EngineFixture, ReverbRunsOnTheFirstTwoChannelsOnly)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->switchReverb(true);
    instrument->reverb.reverbWet.value = 1.0f;
    press(60);
    juce::AudioBuffer<float> buffer(3, blockSize);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
    }
    bool reverberated = false;
    for (int i = 0; i < blockSize; ++i)
    {
        reverberated = reverberated || std::abs(buffer.getSample(0, i) - buffer.getSample(2, i)) > 1e-3f;
        ASSERT_LE(std::abs(buffer.getSample(2, i)), 0.95f);
    }
    EXPECT_TRUE(reverberated);

    // A mono device gets the mono reverb.
    juce::AudioBuffer<float> mono(1, blockSize);
    mono.clear();
    instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&mono, 0, blockSize));
    EXPECT_GT(peakLevel({mono.getReadPointer(0), mono.getReadPointer(0) + blockSize}), 0.0f);
}

} // namespace talvane::testing
