// The VCF: cutoff and resonance laws, the limits, bypass, and the measured
// response of the state-variable filter.
#include "EngineFixture.h"
#include "engine/FilterLaws.h"
#include "engine/Oscillators.h"

namespace talvane::testing
{

TEST(FilterLaws, CutoffResonanceAndTheirLimits)
{
    EXPECT_NEAR(filterBaseCutoffHz(0.0f), 30.0f, 1e-4);
    EXPECT_NEAR(filterBaseCutoffHz(1.0f), 18000.0f, 0.05);
    EXPECT_NEAR(filterBaseCutoffHz(0.5f), 30.0 * std::sqrt(600.0), 1e-3);
    EXPECT_NEAR(keyTrackFactor(84), 2.0f, 1e-6); // two octaves of keys: one octave of cutoff
    EXPECT_NEAR(keyTrackFactor(12), 0.25f, 1e-6);
    EXPECT_NEAR(envelopeCutoffFactor(1.0f, 1.0f), 32.0f, 1e-4);
    EXPECT_NEAR(envelopeCutoffFactor(0.0f, 1.0f), 1.0f / 32.0f, 1e-7);
    for (const float level : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(envelopeCutoffFactor(0.5f, level), 1.0f); // 0.5 is neutral whatever the envelope does
    EXPECT_NEAR(modulationCutoffFactor(1.0f, 1.0f), 16.0f, 1e-5);
    EXPECT_NEAR(modulationCutoffFactor(0.5f, -1.0f), 0.25f, 1e-6);

    // Cutoff 0 with key tracking on key 12 is 7.5 Hz before the 20 Hz floor.
    EXPECT_EQ(limitCutoffHz(filterBaseCutoffHz(0.0f) * keyTrackFactor(12), 48000.0), 20.0f);
    EXPECT_EQ(limitCutoffHz(18000.0f, 44100.0), 17640.0f);
    EXPECT_EQ(limitCutoffHz(18000.0f, 48000.0), 18000.0f);

    EXPECT_EQ(filterQ(0.0f), 0.5f);
    EXPECT_NEAR(filterQ(1.0f), 28.5f, 1e-5);
}

class Filter : public EngineFixture
{
protected:
    // Steady-state peak of a sine at frequencyHz through channel 1's filter.
    float responseTo(double frequencyHz, float amplitude = 0.25f)
    {
        float peak = 0.0f;
        const int n = static_cast<int>(rate);
        for (int i = 0; i < n; ++i)
        {
            const float x =
                amplitude *
                static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequencyHz * i / rate));
            const float y = instrument->filterChannel(1, x, 60, 1, 0.0f);
            if (i > n / 2)
                peak = std::max(peak, std::abs(y));
        }
        return peak;
    }
    void setFilter(int32_t mode, float cutoffKnob, float resonanceKnob)
    {
        instrument->filterMode[1] = mode;
        instrument->filterKnobs[1].cutoff.value = cutoffKnob;
        instrument->filterKnobs[1].resonance.value = resonanceKnob;
    }
};

TEST_F(Filter, BypassPassesTheInputUnchangedWhateverTheKnobs)
{
    for (const int32_t mode : {0, -3})
    {
        setFilter(mode, 0.0f, 1.0f);
        for (const float x : {0.0f, 0.37f, -1.7f, 3.0f})
            EXPECT_EQ(instrument->filterChannel(1, x, 60, 1, 0.5f), x); // not even clamped
    }
}

TEST_F(Filter, ResponseAtCutoffIsTheQAndFarAwayPassesOrStops)
{
    // A cutoff knob for 1 kHz and a resonance for Q 2.
    const float cutoffKnob = static_cast<float>(std::log(1000.0 / 30.0) / std::log(600.0));
    const float resonanceKnob = static_cast<float>(std::pow(1.5 / 28.0, 1.0 / 2.4));
    ASSERT_NEAR(filterQ(resonanceKnob), 2.0f, 1e-4);

    struct Case
    {
        int32_t mode;
        double frequency;
        float gain;
        float tolerance;
    };
    const Case cases[] = {
        {filterLowPass, 1000.0, 2.0f, 0.02f}, // the peak at cutoff is Q
        {filterHighPass, 1000.0, 2.0f, 0.02f},   {filterLowPass, 50.0, 1.0f, 0.01f}, // passband
        {filterHighPass, 50.0, 0.0025f, 0.002f},                           // 12 dB per octave below cutoff
        {filterLowPass, 16000.0, 0.0f, 0.01f},   {5, 1000.0, 2.0f, 0.02f}, // modes above 2 are low-pass
    };
    for (const Case& c : cases)
    {
        SetUp();
        setFilter(c.mode, cutoffKnob, resonanceKnob);
        EXPECT_NEAR(responseTo(c.frequency) / 0.25f, c.gain, c.tolerance)
            << "mode " << c.mode << " at " << c.frequency;
    }
}

TEST_F(Filter, FullResonanceRingsButTheOutputStaysWithinOne)
{
    setFilter(filterLowPass, 0.5f, 1.0f);
    EXPECT_LE(responseTo(filterBaseCutoffHz(0.5f), 0.9f), 1.0f);
    EXPECT_GT(responseTo(filterBaseCutoffHz(0.5f), 0.9f), 0.99f);
}

TEST_F(Filter, EnvelopeSweepsTheCutoffAndANewKeyRetriggersIt)
{
    instrument->filterSwitches[1].envelopeOn = 1;
    instrument->filterKnobs[1].attack.value = 0.0f; // 2 ms
    instrument->filterKnobs[1].sustain.value = 0.5f;
    setFilter(filterLowPass, 0.2f, 0.0f);
    for (int i = 0; i < 2000; ++i)
        instrument->filterChannel(1, 0.0f, 60, 1, 0.0f);
    EXPECT_EQ(instrument->filterStates[1].envelope.stage, stageDecaySustain);
    instrument->filterChannel(1, 0.0f, 62, 1, 0.0f); // legato to another key
    EXPECT_EQ(instrument->filterStates[1].envelope.stage, stageAttack);
    EXPECT_GT(instrument->filterStates[1].envelope.level, 0.5f); // from the current level, not from 0
}

TEST_F(Filter, WithoutItsEnvelopeTheStateFollowsTheGate)
{
    setFilter(filterLowPass, 0.5f, 0.0f);
    instrument->filterChannel(1, 0.1f, 60, 1, 0.0f);
    EXPECT_EQ(instrument->filterStates[1].envelope.stage, stageDecaySustain);
    EXPECT_EQ(instrument->filterStates[1].envelope.level, 1.0f);
    instrument->filterChannel(1, 0.1f, 60, 0, 0.0f);
    EXPECT_EQ(instrument->filterStates[1].envelope.stage, stageIdle);
}

TEST_F(Filter, NonFiniteInputResetsAndGivesSilence)
{
    setFilter(filterLowPass, 0.5f, 0.3f);
    instrument->filterChannel(1, 0.5f, 60, 1, 0.0f);
    EXPECT_EQ(instrument->filterChannel(1, std::numeric_limits<float>::infinity(), 60, 1, 0.0f), 0.0f);
    EXPECT_EQ(instrument->filterStates[1].ic1, 0.0f);
    EXPECT_EQ(instrument->filterStates[1].envelope.lastKey, -1);
    EXPECT_TRUE(std::isfinite(instrument->filterChannel(1, 0.5f, 60, 1, 0.0f)));
}

} // namespace talvane::testing
