// The noise source: its three types, the level law, the routing and the order
// in which the paths draw from the one generator.
#include "EngineFixture.h"

namespace talvane::testing
{

// Reseeds the instrument's generator before each test, so a test can run its own juce::Random on
// the same seed beside it and compare samples draw for draw.
class Noise : public EngineFixture
{
protected:
    static constexpr juce::int64 seed = 4242;
    void SetUp() override
    {
        EngineFixture::SetUp();
        instrument->noiseRandom.setSeed(seed);
    }
    // The generator's next draw equals a fresh one's after `draws` draws.
    void expectDrawsSoFar(int draws)
    {
        juce::Random reference(seed);
        for (int i = 0; i < draws; ++i)
            reference.nextFloat();
        // The comparison itself takes one draw from the instrument's generator, so a second check
        // in the same test needs a reseed first.
        EXPECT_EQ(instrument->noiseRandom.nextFloat(), reference.nextFloat()) << draws << " draws expected";
    }
};

TEST_F(Noise, DirectNoiseFollowsTypeAndLevel)
{
    juce::Random reference(seed);
    instrument->noiseLevel.value = 1.0f;

    instrument->noiseType = 0; // white
    EXPECT_FLOAT_EQ(instrument->directNoiseSample(), (2.0f * reference.nextFloat() - 1.0f) * 0.22f);

    instrument->noiseType = 2; // smoothed
    // One running value serves the rest of the test, because the smoothing state carries over
    // between calls. Each draw moves it 4.5 % of the way to the new white value: from 0, a white
    // value of 1 gives 0.045 and an output of 0.0189.
    float smooth = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        smooth = ((2.0f * reference.nextFloat() - 1.0f) - smooth) * 0.045f + smooth;
        EXPECT_FLOAT_EQ(instrument->directNoiseSample(), smooth * 0.42f);
    }
    instrument->noiseType = 9; // above 2 acts as smoothed
    smooth = ((2.0f * reference.nextFloat() - 1.0f) - smooth) * 0.045f + smooth;
    EXPECT_FLOAT_EQ(instrument->directNoiseSample(), smooth * 0.42f);

    instrument->noiseType = 0;
    // At full level the power is 1 and drops out of the checks above; here 0.5 to the power 1.35
    // is about 0.392, so the peak is near 0.086.
    instrument->noiseLevel.value = 0.5f;
    EXPECT_FLOAT_EQ(instrument->directNoiseSample(),
                    (2.0f * reference.nextFloat() - 1.0f) * std::pow(0.5f, 1.35f) * 0.22f);
}

TEST_F(Noise, OffOrSilentNoiseDoesNotAdvanceTheGenerator)
{
    // Type 1 is off, and both paths must return zero without drawing.
    instrument->noiseType = 1;
    instrument->noiseLevel.value = 1.0f;
    EXPECT_EQ(instrument->directNoiseSample(), 0.0f);
    EXPECT_EQ(instrument->vco4NoiseSample(0), 0.0f);
    instrument->noiseType = 0;
    instrument->noiseLevel.value = 0.0f;
    EXPECT_EQ(instrument->directNoiseSample(), 0.0f);
    expectDrawsSoFar(0);
}

TEST_F(Noise, NormalRoutingSoundsWhileAnyKeyIsHeldEvenWithEveryChannelOff)
{
    instrument->noiseType = 0;
    instrument->noiseLevel.value = 1.0f;
    for (auto& amp : instrument->ampKnobs)
        amp.volume.value = 0.0f;
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);
    press(100);
    EXPECT_GT(peakLevel(render(blockSize)), 0.05f);
    release(100);
    render(blockSize); // the block in which the key is found up
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);
}

TEST_F(Noise, Vco4PathIsBandLimitedSaturatedNoise)
{
    instrument->noiseType = 0;
    juce::Random reference(seed);
    const float sr = 48000.0f;
    const float r = std::exp(-4084.0706f / sr), p = std::exp(-40840.707f / sr);
    float hp = 0.0f, previous = 0.0f, lp = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        const float w = 2.0f * reference.nextFloat() - 1.0f;
        // A steady input dies away by the factor r, about 0.918, per sample. This step needs the
        // input before the current one, so previous is updated only afterwards.
        hp = r * (w + hp - previous);
        previous = w;
        lp = (1.0f - p) * hp + p * lp;
        ASSERT_FLOAT_EQ(instrument->vco4NoiseSample(1), std::tanh(lp * 2.2f)) << i;
    }
}

TEST_F(Noise, RoutedNoiseReplacesTheVco4OscillatorsAndPathsDrawInChannelOrder)
{
    instrument->noiseType = 2;
    instrument->noiseLevel.value = 1.0f;
    instrument->noiseRouting.noiseToLeftVco4 = 1;
    instrument->noiseRouting.noiseToRightVco4 = 1;
    instrument->noiseRouting.noiseRouteNormal = 0;
    soloChannel(0);
    instrument->ampKnobs[7].volume.value = 1.0f;
    instrument->keyboardHalves[1].priority = 3; // R VCO4 takes the first right key
    press(60);
    press(90);
    // A one-sample block makes each active noise path draw once, so the draw count equals the
    // number of paths.
    juce::AudioBuffer<float> buffer(2, 1);
    instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 1));
    expectDrawsSoFar(2); // channel 0 then channel 7; NORMAL is off so no direct draw

    instrument->noiseRouting.noiseRouteNormal = 1;
    // The block and the check above have both used the generator, so the count restarts here; the
    // third draw is the direct one.
    instrument->noiseRandom.setSeed(seed);
    instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 1));
    expectDrawsSoFar(3);
    EXPECT_NE(buffer.getSample(0, 0), 0.0f);
}

TEST_F(Noise, RoutedToASilentChannelNoNoiseIsHeard)
{
    instrument->noiseType = 0;
    instrument->noiseLevel.value = 1.0f;
    instrument->noiseRouting.noiseToLeftVco4 = 1;
    // With NORMAL off the noise can only pass through channel 0, so that channel's volume decides
    // whether it is heard.
    instrument->noiseRouting.noiseRouteNormal = 0;
    soloChannel(0, 0.0f);
    press(60);
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);
}

} // namespace talvane::testing
