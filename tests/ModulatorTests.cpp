// The two modulators, their routing to pitch, cutoff and level of the
// channels of their own half, and the double-VCO glide.
#include "EngineFixture.h"
#include "ReferenceModels.h"
#include "SoloChannel.h"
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

class ModulatorRouting : public SoloChannel
{
protected:
    // The two modulators differ in rate and wave, so a channel that followed
    // the other half's modulator would be heard.
    static constexpr float rateKnobs[numSides] = {0.8f, 0.55f}; // left 5.6 Hz, right 1.3 Hz
    static constexpr int32_t waves[numSides] = {0, 2};          // left square, right sine

    static void setModulators(Instrument& in)
    {
        for (int side = 0; side < numSides; ++side)
        {
            in.modulatorRate[side].value = rateKnobs[side];
            in.modulatorWave[side] = waves[side];
        }
    }

    // The values the given side's modulator takes over the first n samples.
    std::vector<float> modulatorValues(int side, size_t n) const
    {
        reference::Modulator modulator{rateKnobs[side], waves[side], rate};
        return modulator.run(n);
    }

    static int keyFor(int channel) { return channel < 4 ? 57 : 89; } // 55 Hz and 349 Hz
};

// Every channel, the right half's above all, has its pitch bent by its own
// half's modulator: between two downward zero crossings of the rendered
// sawtooth, the phase that modulator's bend gives for each sample adds up to
// exactly one cycle; the other modulator's bend would be far off.
TEST_F(ModulatorRouting, PitchFollowsTheModulatorOfTheChannelsHalf)
{
    const int n = static_cast<int>(1.2 * rate);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const int key = keyFor(channel);
        const auto out = renderSolo(channel, key, n,
                                    [channel](Instrument& in)
                                    {
                                        setModulators(in);
                                        const ChannelLayout& layout =
                                            channelLayouts[static_cast<size_t>(channel)];
                                        for (const int slot : {layout.firstSlot, layout.secondSlot})
                                            if (slot >= 0)
                                            {
                                                in.oscillators[slot].pitchModOn = 1;
                                                in.pitchModDepth[slot].value = 1.0f;
                                            }
                                    });
        const int side = sideOfChannel(channel);
        const double base = 440.0 * std::pow(2.0, (key - 93) / 12.0);

        // The phase in cycles at each sample, and between samples on a straight line.
        const auto phaseOf = [&](int modulatorSide)
        {
            const auto m = modulatorValues(modulatorSide, out.size());
            std::vector<double> phase(out.size() + 1, 0.0);
            for (size_t i = 0; i < out.size(); ++i)
                phase[i + 1] = phase[i] + base * std::pow(2.0, static_cast<double>(m[i]) / 12.0) / rate;
            return phase;
        };
        const auto ownPhase = phaseOf(side), otherPhase = phaseOf(1 - side);
        const auto at = [](const std::vector<double>& phase, double t)
        {
            const auto i = static_cast<size_t>(t);
            return phase[i] + (phase[i + 1] - phase[i]) * (t - static_cast<double>(i));
        };

        // Downward zero crossings of the falling ramp, interpolated (exact on a ramp).
        std::vector<double> crossings;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i - 1] > 0.0f && out[i] <= 0.0f)
                crossings.push_back(static_cast<double>(i - 1) +
                                    static_cast<double>(out[i - 1] / (out[i - 1] - out[i])));
        ASSERT_GT(crossings.size(), 50u) << channel;

        double largestError = 0.0, largestOtherError = 0.0;
        for (size_t j = 1; j < crossings.size(); ++j)
        {
            const double a = crossings[j - 1], b = crossings[j];
            largestError = std::max(largestError, std::abs(at(ownPhase, b) - at(ownPhase, a) - 1.0));
            largestOtherError =
                std::max(largestOtherError, std::abs(at(otherPhase, b) - at(otherPhase, a) - 1.0));
        }
        EXPECT_LT(largestError, 1e-4) << "channel " << channel;
        EXPECT_GT(largestOtherError, 0.03) << "channel " << channel; // a semitone is 5.9 %
    }
}

// The VCF cutoff and the VCA level of every channel move with its own half's
// modulator, sample by sample as the reference laws say.
TEST_F(ModulatorRouting, CutoffAndLevelFollowTheModulatorOfTheChannelsHalf)
{
    const int n = static_cast<int>(0.8 * rate);
    for (const bool cutoff : {true, false})
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const int key = keyFor(channel);
            const auto x = channelSignal(renderSolo(channel, key, n, setModulators));
            const auto out = renderSolo(channel, key, n,
                                        [&](Instrument& in)
                                        {
                                            setModulators(in);
                                            if (cutoff)
                                            {
                                                in.filterMode[channel] = filterLowPass;
                                                in.filterKnobs[channel].cutoff.value = 0.45f; // 530 Hz
                                                in.filterKnobs[channel].resonance.value = 0.5f;
                                                in.filterKnobs[channel].modulationDepth.value = 0.8f;
                                                in.filterSwitches[channel].modulationOn = 1;
                                            }
                                            else
                                            {
                                                in.ampKnobs[channel].modulationDepth.value = 0.9f;
                                                in.ampSwitches[channel].modulationOn = 1;
                                            }
                                        });

            const auto model = [&](int side)
            {
                const auto m = modulatorValues(side, x.size());
                std::vector<float> expected(x.size());
                reference::CutoffLaw law{0.45f};
                law.modulationOn = true;
                law.modulationDepth = 0.8f;
                reference::StateVariableFilter svf;
                for (size_t i = 0; i < x.size(); ++i)
                {
                    if (cutoff)
                        expected[i] =
                            outputOf(svf.step(x[i], law.hz(0.0f, m[i], rate), 0.5f, filterLowPass, rate));
                    else
                        expected[i] = outputOf(x[i], (m[i] * 0.5f + 0.5f) * 0.9f + (1.0f - 0.9f));
                }
                return expected;
            };
            const int side = sideOfChannel(channel);
            const char* what = cutoff ? "cutoff" : "level";
            EXPECT_LT(largestDifference(out, model(side)), 1e-5f) << what << " of channel " << channel;
            EXPECT_GT(largestDifference(out, model(1 - side)), 0.01f) << what << " of channel " << channel;
        }
}

} // namespace talvane::testing
