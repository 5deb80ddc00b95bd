// Oscillator pitch, waveforms and the double VCO, measured from rendered audio.
#include "EngineFixture.h"
#include "engine/Oscillators.h"

namespace talvane::testing
{

namespace
{
// The pitch law worked out independently, in double precision.
double expectedHz(int key, int footage, double generalPitch)
{
    // Indexed by footage 0 to 3, which is 32', 16', 8' and 4'; each step doubles the frequency.
    const double multipliers[] = {0.25, 0.5, 1.0, 2.0};
    // Key 93 is 440 Hz at 8', so key 69, two octaves lower, is 110 Hz. General pitch spans four
    // semitones around 0.5: at 1.0 the last factor is 2^(2/12), which takes key 60 from about
    // 65.41 Hz to 73.42 Hz.
    return 440.0 * std::pow(2.0, (key - 93) / 12.0) * multipliers[std::clamp(footage, 0, 3)] *
           std::pow(2.0, (std::clamp(generalPitch, 0.0, 1.0) - 0.5) * 4.0 / 12.0);
}
} // namespace

// Holds the raw settings, out of range ones included; expectedHz clamps them for itself, so the
// engine has to clamp the same way.
struct PitchCase
{
    int key;
    int footage;
    float generalPitch;
};

class OscillatorPitch : public EngineFixture, public ::testing::WithParamInterface<PitchCase>
{
};

TEST_P(OscillatorPitch, RenderedSawtoothHasTheFrequencyOfTheKeyFootageAndGeneralPitch)
{
    const PitchCase c = GetParam();
    // L VCO3 (slot 1) for left-half keys, R VCO3 (slot 8) for right-half keys: standard VCOs.
    const bool left = c.key < firstRightHalfKey;
    const int slot = left ? 1 : 8;
    soloChannel(left ? 1 : 6);
    instrument->oscillators[slot].waveform = waveformSawtooth;
    instrument->oscillators[slot].footage = c.footage;
    instrument->generalPitch.value = c.generalPitch;
    press(c.key);
    const auto signal = render(static_cast<int>(rate));

    const double expected = expectedHz(c.key, c.footage, c.generalPitch);
    // The audio is held to 0.02 percent, about 0.09 Hz at 440 Hz, and the directly computed
    // frequency to a twentieth of that.
    EXPECT_NEAR(measureFrequencyHz(signal, rate), expected, expected * 2e-4);
    EXPECT_NEAR(instrument->oscillatorFrequency(c.key, c.footage), expected, expected * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(KeysFootagesAndTuning, OscillatorPitch,
                         ::testing::Values(PitchCase{69, 2, 0.5f},   // 110 Hz
                                           PitchCase{93, 2, 0.5f},   // 440 Hz
                                           PitchCase{69, 3, 0.5f},   // footage 4' doubles
                                           PitchCase{69, 0, 0.5f},   // 32' quarters
                                           PitchCase{72, 1, 0.5f},   // 16'
                                           PitchCase{69, 7, 0.5f},   // clamps to 4'
                                           PitchCase{69, -4, 0.5f},  // clamps to 32'
                                           PitchCase{60, 2, 1.0f},   // +2 semitones
                                           PitchCase{60, 2, 0.0f},   // -2 semitones
                                           PitchCase{60, 2, 1.7f})); // general pitch clamps to 1

TEST(OscillatorMaths, WaveformsAtKnownPhases)
{
    struct Case
    {
        int32_t waveform;
        double phase;
        float pulseWidth;
        float expected;
    };
    // Square is high for the first half of the cycle, sawtooth falls as 1 - 2 * phase, and
    // triangle climbs from -1 to 1 at half phase and back. The pulse rows put the falling edge at
    // 0.02 for width 0 and at 0.98 for width 1. Waveform numbers outside the known ones, 4 and -1,
    // give silence.
    const Case cases[] = {
        {waveformSquare, 0.0, 0.5f, 1.0f},
        {waveformSquare, 0.5, 0.5f, -1.0f},
        {waveformSawtooth, 0.0, 0.5f, 1.0f},
        {waveformSawtooth, 0.75, 0.5f, -0.5f},
        {waveformTriangle, 0.0, 0.5f, -1.0f},
        {waveformTriangle, 0.5, 0.5f, 1.0f},
        {waveformTriangle, 0.25, 0.5f, 0.0f},
        {waveformTriangle, 0.875, 0.5f, -0.5f},
        {waveformPulse, 0.019, 0.0f, 1.0f},
        {waveformPulse, 0.021, 0.0f, -1.0f},
        {waveformPulse, 0.979, 1.0f, 1.0f},
        {waveformPulse, 0.981, 1.0f, -1.0f},
        {waveformPulse, 0.999, 1.5f, 1.0f}, // beyond 1 the pulse stays high
        {4, 0.3, 0.5f, 0.0f},
        {-1, 0.3, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(waveformValue(c.waveform, c.phase, c.pulseWidth), c.expected)
            << "waveform " << c.waveform << " phase " << c.phase;
}

TEST(OscillatorMaths, PhaseWrapsIntoUnitRange)
{
    // 12000 / 48000 adds a quarter cycle. Reaching 1 exactly must give 0, since the range is
    // closed at 0 and open at 1.
    EXPECT_DOUBLE_EQ(advancePhase(0.25, 12000.0f, 48000.0), 0.5);
    EXPECT_DOUBLE_EQ(advancePhase(0.75, 12000.0f, 48000.0), 0.0);
    // The step is longer than a cycle, so taking off 1 just once would leave 2.
    EXPECT_NEAR(advancePhase(0.5, 120000.0f, 48000.0), 0.0, 1e-12); // 0.5 + 2.5 wraps to 0
}

TEST_F(EngineFixture, PulseWidthSetsTheDutyCycle)
{
    struct Case
    {
        float pulseWidth;
        double duty;
    };
    // The duties follow 0.02 + 0.96 * width, so width 0.25 gives 0.26, and the extremes still
    // leave a narrow pulse.
    for (const Case c : {Case{0.0f, 0.02}, Case{0.25f, 0.26}, Case{0.5f, 0.5}, Case{1.0f, 0.98}})
    {
        // The framework runs SetUp once per test, so it is called again here to start every width
        // from a fresh instrument.
        SetUp();
        soloChannel(2);
        instrument->oscillators[2].waveform = waveformPulse;
        instrument->pulseWidth[2].value = c.pulseWidth;
        press(69);
        const auto signal = render(static_cast<int>(rate));
        // The share of samples above zero is the duty cycle, whatever the output level.
        const auto high = std::count_if(signal.begin(), signal.end(), [](float s) { return s > 0.0f; });
        EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(signal.size()), c.duty, 0.004)
            << "pulse width " << c.pulseWidth;
    }
}

TEST_F(EngineFixture, HalfPulseIsTheSquareWave)
{
    soloChannel(5);
    instrument->pulseWidth[7].value = 0.5f; // channel 5 plays slot 7
    press(90);
    const auto pulse = render(4096);

    // Starts again so that both renders begin from the same state; the comparison below is exact,
    // sample by sample, and would fail on any difference in phase.
    SetUp();
    soloChannel(5);
    instrument->oscillators[7].waveform = waveformSquare;
    press(90);
    EXPECT_EQ(render(4096), pulse);
}

// L VCO1 is a double VCO: mix crossfades its two oscillators with weights that add up to 1.
TEST_F(EngineFixture, DoubleVcoMixCrossfadesTheTwoOscillators)
{
    // Each call starts afresh with slot 3 as the first oscillator and slot 4 as the second, so the
    // renders line up in time and can be compared sample by sample.
    auto renderWithMix = [this](float mix, int32_t secondWaveform)
    {
        SetUp();
        soloChannel(3);
        instrument->oscillators[3].waveform = waveformSawtooth;
        instrument->oscillators[4].waveform = secondWaveform;
        instrument->doubleVco[0].mix.value = mix;
        press(60);
        return render(2048);
    };
    const auto firstOnly = renderWithMix(0.0f, 99); // the second oscillator is silent
    const auto secondOnly = renderWithMix(1.0f, waveformSawtooth);
    const auto halfWithSilentSecond = renderWithMix(0.5f, 99);

    const double firstPeak = peakLevel(firstOnly);
    // Makes sure there is sound at all; two silent renders would pass the peak comparison below.
    EXPECT_GT(firstPeak, 0.2);
    EXPECT_NEAR(peakLevel(secondOnly), firstPeak, 1e-4); // same sawtooth, now from the second oscillator
    // With the mix fully on a silent second oscillator, nothing of the first may leak through.
    EXPECT_NEAR(peakLevel(renderWithMix(1.0f, 99)), 0.0, 1e-6);
    // At mix 0.5 the output is the average of the two oscillators.
    for (size_t i = 0; i < firstOnly.size(); i += 37)
        EXPECT_NEAR(halfWithSilentSecond[i], firstOnly[i] * 0.5f, 1e-5);
}

TEST_F(EngineFixture, DoubleVcoIntervalDetunesTheSecondOscillatorBySevenSemitones)
{
    // Interval 0.5 is the middle of a range of 14 semitones: 0.75 gives (0.75 - 0.5) * 14 = 3.5.
    for (const auto& [interval, semitones] :
         {std::pair{1.0f, 7.0}, std::pair{0.0f, -7.0}, std::pair{0.75f, 3.5}})
    {
        SetUp();
        soloChannel(4); // R VCO1: slots 5 and 6
        instrument->oscillators[6].waveform = waveformSawtooth;
        // Only the second oscillator is heard, so the measured pitch is the detuned one.
        instrument->doubleVco[1].mix.value = 1.0f;
        instrument->doubleVco[1].interval.value = interval;
        press(93);
        // Key 93 sounds 440 Hz undetuned, so seven semitones up is about 659.3 Hz and seven down
        // about 293.7 Hz.
        const double expected = 440.0 * std::pow(2.0, semitones / 12.0);
        EXPECT_NEAR(measureFrequencyHz(render(static_cast<int>(rate)), rate), expected, expected * 2e-4);
    }
}

} // namespace talvane::testing
