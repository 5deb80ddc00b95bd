// The VCA: gate mode, the linear ADSR and its timings, tremolo, volume law and
// release tails that keep a channel rendered.
#include "EngineFixture.h"
#include "engine/Envelope.h"
#include "engine/Oscillators.h"

namespace talvane::testing
{

namespace
{
// Samples the attack takes to reach full level from 0, worked out in double precision.
int attackSamples(double attackSeconds, double sampleRate)
{
    return static_cast<int>(std::ceil(sampleRate * attackSeconds));
}
} // namespace

TEST(EnvelopeLaws, KnobEndsGiveTheRangeOfEachTime)
{
    struct Case
    {
        AdsrSettings settings;
        double attack, decay, release;
    };
    const Case cases[] = {
        {ampEnvelopeSettings(0, 0, 0.5f, 0), 0.001, 0.003, 0.003},
        {ampEnvelopeSettings(1, 1, 0.5f, 1), 5.0, 8.0, 10.0},
        {ampEnvelopeSettings(0.5f, 0.5f, 0.5f, 0.5f), 0.001 * std::sqrt(5000.0),
         0.003 * std::sqrt(8000.0 / 3.0), 0.003 * std::sqrt(10000.0 / 3.0)},
        {filterEnvelopeSettings(0, 0, 0.5f, 0), 0.002, 0.005, 0.005},
        {filterEnvelopeSettings(1, 1, 0.5f, 1), 6.0, 8.0, 10.0},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.settings.attackSeconds, c.attack, c.attack * 1e-5);
        EXPECT_NEAR(c.settings.decaySeconds, c.decay, c.decay * 1e-5);
        EXPECT_NEAR(c.settings.releaseSeconds, c.release, c.release * 1e-5);
    }
}

TEST(EnvelopeLaws, StagesFollowTheGateAndRetriggerFromTheCurrentLevel)
{
    const AdsrSettings settings{0.01f, 0.01f, 0.5f, 0.01f}; // 100 samples a segment at 10 kHz
    EnvelopeState state;
    float level = 0.0f;
    for (int i = 0; i < 99; ++i)
        level = adsrStep(state, 1, settings, 10000.0f);
    EXPECT_EQ(state.stage, stageAttack);
    for (int i = 0; i < 2; ++i) // 1/100 steps in single precision reach 1 on the 101st
        level = adsrStep(state, 1, settings, 10000.0f);
    EXPECT_EQ(state.stage, stageDecaySustain);
    EXPECT_FLOAT_EQ(level, 1.0f);
    for (int i = 0; i < 200; ++i)
        level = adsrStep(state, 1, settings, 10000.0f);
    EXPECT_FLOAT_EQ(level, 0.5f); // decay stops at the sustain level
    for (int i = 0; i < 25; ++i)
        level = adsrStep(state, 0, settings, 10000.0f);
    EXPECT_EQ(state.stage, stageRelease);
    EXPECT_NEAR(level, 0.25f, 1e-4);
    level = adsrStep(state, 1, settings, 10000.0f); // retrigger rises from 0.25, not from 0
    EXPECT_EQ(state.stage, stageAttack);
    EXPECT_NEAR(level, 0.26f, 1e-4);
    for (int i = 0; i < 200; ++i)
        level = adsrStep(state, 0, settings, 10000.0f);
    EXPECT_EQ(state.stage, stageIdle);
    EXPECT_EQ(level, 0.0f);

    // A sustain raised above the level during the decay leaves the level where it is.
    EnvelopeState rising{0.4f, stageDecaySustain, 60, 1};
    EXPECT_FLOAT_EQ(adsrStep(rising, 1, {0.01f, 0.01f, 0.9f, 0.01f}, 10000.0f), 0.4f);
}

class Amplifier : public EngineFixture
{
protected:
    // L VCO3 alone, square wave at full volume: the VCA output is +-0.32 x level.
    void SetUp() override
    {
        EngineFixture::SetUp();
        soloChannel(1);
        instrument->oscillators[1].waveform = waveformSquare;
    }
    AmpKnobs& knobs() { return instrument->ampKnobs[1]; }
    AmpSwitches& switches() { return instrument->ampSwitches[1]; }
};

TEST_F(Amplifier, GateModeStartsAndStopsAtOnce)
{
    press(60);
    const auto held = render(blockSize);
    EXPECT_NEAR(peakLevel(held, 0, 1), 0.32f * 0.85f, 1e-6); // full level from the first sample
    release(60);
    const auto after = render(blockSize);
    EXPECT_EQ(peakLevel(after), 0.0f);
    EXPECT_EQ(instrument->ampStage(1), stageIdle);
}

TEST_F(Amplifier, VolumeLawAndEnvelopeAmountScaleTheLevel)
{
    struct Case
    {
        float volume;
        uint8_t envelopeOn;
        float envelopeAmount;
        double expectedPeak;
    };
    const Case cases[] = {
        {1.0f, 0, 1.0f, 0.32 * 0.85},
        {0.5f, 0, 1.0f, std::pow(0.5, 1.6) * 0.32 * 0.85}, // the default volume: about 0.1056 before the gain
        {1.0f, 1, 0.0f, 0.15 * 0.32 * 0.85},               // amount 0 still lets 15 % through
        {1.0f, 1, 1.0f, 0.32 * 0.85},
        {1.7f, 0, 1.0f, 0.32 * 0.85}, // clamped to 1
    };
    for (const Case& c : cases)
    {
        SetUp();
        knobs().volume.value = c.volume;
        knobs().attack.value = 0.0f;
        knobs().sustain.value = 1.0f;
        knobs().envelopeAmount.value = c.envelopeAmount;
        switches().envelopeOn = c.envelopeOn;
        press(60);
        EXPECT_NEAR(peakLevel(render(4096), 2048), c.expectedPeak, 1e-5) << "volume " << c.volume;
    }
}

TEST_F(Amplifier, EnvelopeStagesTakeTheirKnobTimes)
{
    switches().envelopeOn = 1;
    for (const float attack : {0.0f, 0.3f, 0.5f})
    {
        SetUp();
        switches().envelopeOn = 1;
        knobs().attack.value = attack;
        knobs().sustain.value = 1.0f;
        press(60);
        const int expected = attackSamples(0.001 * std::pow(5000.0, attack), rate);
        render(expected - 2);
        EXPECT_EQ(instrument->ampStage(1), stageAttack) << "attack " << attack;
        render(4);
        EXPECT_EQ(instrument->ampStage(1), stageDecaySustain) << "attack " << attack;
    }

    // Decay from 1 to sustain 0.5 takes half the decay time.
    SetUp();
    switches().envelopeOn = 1;
    knobs().attack.value = 0.0f;
    knobs().decay.value = 0.5f;
    knobs().sustain.value = 0.5f;
    press(60);
    const double decaySeconds = 0.003 * std::sqrt(8000.0 / 3.0);
    render(48 + static_cast<int>(rate * decaySeconds * 0.5) - 20);
    EXPECT_GT(instrument->ampLevel(1), 0.5f);
    render(40);
    EXPECT_FLOAT_EQ(instrument->ampLevel(1), 0.5f);
}

TEST_F(Amplifier, ReleaseTailKeepsTheChannelRenderedUntilItEnds)
{
    switches().envelopeOn = 1;
    knobs().attack.value = 0.0f;
    knobs().sustain.value = 1.0f;
    knobs().release.value = 0.5f; // 0.1732 s from full level
    press(60);
    render(blockSize * 4);
    release(60);
    const double releaseSeconds = 0.003 * std::sqrt(10000.0 / 3.0);
    const int tail = static_cast<int>(rate * releaseSeconds);
    const auto during = render(tail - 200);
    EXPECT_EQ(instrument->ampStage(1), stageRelease);
    EXPECT_GT(peakLevel(during, during.size() - 200), 0.0f); // still sounding near the end
    // Linear: halfway through, the level is about half.
    EXPECT_NEAR(peakLevel(during, static_cast<size_t>(tail / 2) - 100, static_cast<size_t>(tail / 2) + 100),
                0.5 * 0.32 * 0.85, 0.01);
    const auto after = render(blockSize * 2);
    EXPECT_EQ(instrument->ampStage(1), stageIdle);
    EXPECT_EQ(peakLevel(after, 400), 0.0f);
}

TEST_F(Amplifier, VolumeZeroDuringATailSwitchesTheChannelOffAtOnce)
{
    switches().envelopeOn = 1;
    knobs().attack.value = 0.0f;
    knobs().release.value = 1.0f; // a 10 s tail
    press(60);
    render(blockSize);
    release(60);
    render(blockSize);
    EXPECT_EQ(instrument->ampStage(1), stageRelease);
    knobs().volume.value = 0.0f;
    const auto after = render(blockSize);
    EXPECT_EQ(peakLevel(after), 0.0f);
    EXPECT_EQ(instrument->ampStage(1), stageIdle);
    EXPECT_FALSE(instrument->channelEnabled(1));
}

TEST_F(Amplifier, TremoloDepthSetsTheTrough)
{
    // With the modulator at rest (0) the tremolo factor is 0.5 x depth + (1 - depth).
    switches().modulationOn = 1;
    for (const float depth : {0.0f, 0.5f, 1.0f})
    {
        knobs().modulationDepth.value = depth;
        const float out = instrument->ampChannel(1, 1.0f, 60, 1, 0.0f);
        EXPECT_NEAR(out, 0.32f * (1.0f - 0.5f * depth), 1e-6) << "depth " << depth;
        EXPECT_NEAR(instrument->ampChannel(1, 1.0f, 60, 1, -1.0f), 0.32f * (1.0f - depth), 1e-6);
        EXPECT_NEAR(instrument->ampChannel(1, 1.0f, 60, 1, 1.0f), 0.32f, 1e-6);
    }
}

TEST_F(Amplifier, NonFiniteInputResetsTheChannelAndGivesSilence)
{
    EXPECT_EQ(instrument->ampChannel(1, std::numeric_limits<float>::quiet_NaN(), 60, 1, 0.0f), 0.0f);
    EXPECT_EQ(instrument->ampStage(1), stageIdle);
    EXPECT_EQ(instrument->ampStates[1].lastKey, -1);
}

} // namespace talvane::testing
