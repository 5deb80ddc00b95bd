// The two modulators, their routing to pitch, and the double-VCO glide.
#include "EngineFixture.h"
#include "engine/Modulation.h"
#include "engine/Oscillators.h"

namespace talvane::testing
{

TEST(ModulatorLaws, RatesAndShapes)
{
    EXPECT_NEAR(modulatorRateHz(0.0f), 0.05f, 1e-7); // a 20 s period
    EXPECT_NEAR(modulatorRateHz(0.5f), 0.05 * std::sqrt(360.0), 1e-5);
    EXPECT_NEAR(modulatorRateHz(1.0f), 18.0f, 1e-4);
    EXPECT_EQ(modulatorRateHz(2.0f), modulatorRateHz(1.0f));

    struct Case
    {
        int32_t wave;
        double phase;
        float value;
    };
    for (const Case c : {Case{0, 0.25, 1.0f}, Case{0, 0.75, -1.0f}, Case{1, 0.0, 1.0f}, Case{1, 0.5, 0.0f},
                         Case{1, 0.75, -0.5f}, Case{2, 0.25, 1.0f}, Case{2, 0.75, -1.0f}, Case{7, 0.25, 1.0f},
                         Case{-2, 0.75, -1.0f}})
        EXPECT_NEAR(modulatorValue(c.wave, c.phase), c.value, 1e-6) << c.wave << " " << c.phase;

    EXPECT_NEAR(glideTimeSeconds(0.0f), 0.003f, 1e-8);
    EXPECT_NEAR(glideTimeSeconds(1.0f), 2.5f, 1e-5);
}

TEST_F(EngineFixture, ModulatorsRunContinuouslyAtTheirRate)
{
    instrument->modulatorRate[1].value = 1.0f; // 18 Hz square
    int flips = 0;
    float previous = instrument->modulatorStep(1);
    for (int i = 1; i < static_cast<int>(rate); ++i)
    {
        const float value = instrument->modulatorStep(1);
        flips += value != previous;
        previous = value;
    }
    EXPECT_NEAR(flips, 36, 1);
}

TEST_F(EngineFixture, SquareModulatorBendsPitchOneSemitoneEachWay)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->oscillators[1].pitchModOn = 1;
    instrument->pitchModDepth[1].value = 1.0f;
    instrument->modulatorRate[0].value = 0.0f; // 20 s: the first half stays at +1
    press(69);
    const auto up = render(24000);
    EXPECT_NEAR(measureFrequencyHz(up, rate), 110.0 * std::pow(2.0, 1.0 / 12.0), 0.05);

    instrument->modPhase[0] = 0.5; // the other half of the square
    const auto down = render(24000);
    EXPECT_NEAR(measureFrequencyHz(down, rate), 110.0 * std::pow(2.0, -1.0 / 12.0), 0.05);

    instrument->oscillators[1].pitchModOn = 0; // the switch is per oscillator
    EXPECT_NEAR(measureFrequencyHz(render(24000), rate), 110.0, 0.05);
}

TEST_F(EngineFixture, GlideCoversSixtyThreePercentInTheGlideTime)
{
    soloChannel(3); // L VCO1, slots 3 and 4
    instrument->doubleVco[0].mix.value = 0.0f;
    instrument->glideOn[0] = 1;
    instrument->doubleVco[0].glideTime.value = 1.0f; // 2.5 s
    press(57);                                       // 55 Hz: the first step jumps straight to it
    render(blockSize);
    EXPECT_NEAR(instrument->glideFreq[3], 55.0, 1e-3);

    release(57);
    press(69); // 110 Hz, an octave up
    render(static_cast<int>(2.5 * rate));
    EXPECT_NEAR(instrument->glideFreq[3], 55.0 + (110.0 - 55.0) * (1.0 - std::exp(-1.0)), 0.05);

    instrument->glideOn[0] = 0; // glide off follows the target at once
    render(blockSize);
    EXPECT_NEAR(instrument->glideFreq[3], 110.0, 1e-3);
}

TEST_F(EngineFixture, StandardVcosChangePitchAtOnceEvenWithGlideOn)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->glideOn[0] = 1;
    instrument->doubleVco[0].glideTime.value = 1.0f;
    press(57);
    render(blockSize);
    release(57);
    press(69);
    EXPECT_NEAR(measureFrequencyHz(render(4800), rate), 110.0, 0.2);
    EXPECT_EQ(instrument->glideStep(2, 3, 440.0f), 440.0f); // no such side
}

} // namespace talvane::testing
