// The VCF: cutoff and resonance laws, the limits, bypass, the measured
// response of the state-variable filter, and the cutoff that key tracking,
// the envelope and the modulator give, heard through a rendered channel.
#include "EngineFixture.h"
#include "ReferenceModels.h"
#include "SoloChannel.h"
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
    instrument->filterKnobs[1].decay.value = 0.2f;  // 22 ms
    instrument->filterKnobs[1].sustain.value = 0.5f;
    instrument->filterKnobs[1].envelopeAmount.value = 1.0f; // up to 5 octaves up
    setFilter(filterLowPass, 0.2f, 0.4f);

    // The same envelope and filter, written from their laws, fed the same signal.
    reference::FilterEnvelope envelope{0.0f, 0.2f, 0.5f, 0.5f, static_cast<float>(rate)};
    reference::CutoffLaw law{0.2f};
    law.envelopeOn = true;
    law.envelopeAmount = 1.0f;
    reference::StateVariableFilter svf;
    float largest = 0.0f, sweep = 0.0f;
    const auto run = [&](int key, int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            const float x = 0.5f * static_cast<float>(std::sin(0.07 * i) + std::sin(0.61 * i));
            const float y = instrument->filterChannel(1, x, key, 1, 0.0f);
            const float e = envelope.step(true);
            const float expected = svf.step(x, law.hz(e, 0.0f, rate), 0.4f, filterLowPass, rate);
            largest = std::max(largest, std::abs(y - expected));
            sweep = std::max(sweep, law.hz(e, 0.0f, rate) / law.hz(0.0f, 0.0f, rate));
        }
    };
    run(60, 2000);
    EXPECT_EQ(instrument->filterStates[1].envelope.stage, stageDecaySustain);
    EXPECT_NEAR(sweep, 32.0f, 1e-3f); // the attack reached full envelope: five octaves up
    envelope.lastGate = false;        // a new key restarts the attack from where the level is
    run(62, 1);                       // legato to another key
    EXPECT_EQ(instrument->filterStates[1].envelope.stage, stageAttack);
    EXPECT_GT(instrument->filterStates[1].envelope.level, 0.5f); // from the current level, not from 0
    run(62, 3000);
    EXPECT_LT(largest, 1e-6f);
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

class RenderedFilter : public SoloChannel
{
};

// Each case renders a channel twice, its VCF bypassed and then set as the case
// says, and compares the second take with the reference filter fed the first
// take's signal and driven by the cutoff the laws give for each sample. The
// reference without the law under test must be far off, so the comparison
// cannot pass by accident.
TEST_F(RenderedFilter, KeyTrackingEnvelopeAndModulationMoveTheCutoff)
{
    struct Case
    {
        const char* what;
        int channel;
        int key;
        int32_t mode;
        float cutoff, resonance;
        bool keyTrack;
        bool envelopeOn;
        float amount, attack, decay, sustain;
        bool modulationOn;
        float depth;
    };
    enum Law
    {
        keyTracking,
        envelopeAmount,
        modulation
    };
    struct Row
    {
        Case c;
        Law law; // the one left out of the far-off reference
    };
    // clang-format off
    const Row rows[] = {
        {{"key 36 tracked",             1, 36,  filterLowPass,  0.45f, 0.3f, true,  false, 0.5f,  0.0f, 0.0f, 0.0f, false, 0.0f}, keyTracking},
        {{"key 72 tracked",             2, 72,  filterLowPass,  0.35f, 0.6f, true,  false, 0.5f,  0.0f, 0.0f, 0.0f, false, 0.0f}, keyTracking},
        {{"key 100 tracked, high-pass", 6, 100, filterHighPass, 0.55f, 0.5f, true,  false, 0.5f,  0.0f, 0.0f, 0.0f, false, 0.0f}, keyTracking},
        {{"envelope amount 1",          1, 60,  filterLowPass,  0.25f, 0.4f, false, true,  1.0f,  0.3f, 0.4f, 0.3f, false, 0.0f}, envelopeAmount},
        {{"envelope amount 0",          0, 64,  filterLowPass,  0.8f,  0.2f, false, true,  0.0f,  0.2f, 0.3f, 0.6f, false, 0.0f}, envelopeAmount},
        {{"envelope amount 0.25",       5, 88,  filterHighPass, 0.6f,  0.5f, false, true,  0.25f, 0.1f, 0.5f, 0.2f, false, 0.0f}, envelopeAmount},
        {{"modulation depth 1",         3, 48,  filterLowPass,  0.4f,  0.5f, false, false, 0.5f,  0.0f, 0.0f, 0.0f, true,  1.0f}, modulation},
        {{"modulation depth 0.5",       4, 81,  filterHighPass, 0.5f,  0.3f, false, false, 0.5f,  0.0f, 0.0f, 0.0f, true,  0.5f}, modulation},
        {{"all three",                  7, 95,  filterLowPass,  0.3f,  0.7f, true,  true,  0.8f,  0.2f, 0.3f, 0.4f, true,  0.7f}, envelopeAmount},
    };
    // clang-format on
    const int n = static_cast<int>(0.3 * rate);
    const float modulatorRates[] = {0.7f, 0.85f}; // left 3.1 Hz, right 7.5 Hz
    const int32_t modulatorWaves[] = {2, 1};      // left sine, right sawtooth

    for (const Row& row : rows)
    {
        const Case& c = row.c;
        const auto oscillatorOnly = renderSolo(c.channel, c.key, n);
        const auto filtered = renderSolo(c.channel, c.key, n,
                                         [&](Instrument& in)
                                         {
                                             in.filterMode[c.channel] = c.mode;
                                             FilterKnobs& knobs = in.filterKnobs[c.channel];
                                             knobs.cutoff.value = c.cutoff;
                                             knobs.resonance.value = c.resonance;
                                             knobs.envelopeAmount.value = c.amount;
                                             knobs.attack.value = c.attack;
                                             knobs.decay.value = c.decay;
                                             knobs.sustain.value = c.sustain;
                                             knobs.modulationDepth.value = c.depth;
                                             FilterSwitches& switches = in.filterSwitches[c.channel];
                                             switches.keyTrack = c.keyTrack ? 1 : 0;
                                             switches.envelopeOn = c.envelopeOn ? 1 : 0;
                                             switches.modulationOn = c.modulationOn ? 1 : 0;
                                             for (int side = 0; side < numSides; ++side)
                                             {
                                                 in.modulatorRate[side].value = modulatorRates[side];
                                                 in.modulatorWave[side] = modulatorWaves[side];
                                             }
                                         });
        const auto x = channelSignal(oscillatorOnly);

        const auto model = [&](bool leaveOut)
        {
            reference::CutoffLaw law{c.cutoff, c.keyTrack,     c.key,  c.envelopeOn,
                                     c.amount, c.modulationOn, c.depth};
            if (leaveOut)
            {
                law.keyTrack = law.keyTrack && row.law != keyTracking;
                law.envelopeAmount = row.law == envelopeAmount ? 0.5f : law.envelopeAmount;
                law.modulationOn = law.modulationOn && row.law != modulation;
            }
            const int side = sideOfChannel(c.channel);
            reference::Modulator modulator{modulatorRates[side], modulatorWaves[side], rate};
            reference::FilterEnvelope envelope{c.attack, c.decay, c.sustain, 0.5f, static_cast<float>(rate)};
            reference::StateVariableFilter svf;
            std::vector<float> out(x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float m = modulator.step();
                const float e = envelope.step(true);
                out[i] = outputOf(svf.step(x[i], law.hz(e, m, rate), c.resonance, c.mode, rate));
            }
            return out;
        };

        // The output peaks near 0.27; 1e-5 leaves room only for the rounding of
        // the signal recovered from the first take.
        EXPECT_LT(largestDifference(filtered, model(false)), 1e-5f) << c.what;
        EXPECT_GT(largestDifference(filtered, model(true)), 0.01f) << c.what;
    }
}

} // namespace talvane::testing
