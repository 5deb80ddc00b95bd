// The band-limited oscillator mode: the residuals it adds at steps and
// corners, the waveforms at and away from their edges, and what reaches the
// output: the naive waveforms' harmonics, far less of what folds back, the
// same phases, and the naive mode untouched.
#include "EngineFixture.h"
#include "engine/BandLimitedWaveforms.h"
#include "engine/Oscillators.h"

#include <complex>

namespace talvane::testing
{

using bandlimit::bandLimitedWaveformValue;

TEST(BandLimitedWaveforms, ResidualsFollowTheIntegralsOfTheKernel)
{
    for (double s = 0.0; s <= 8.5; s += 0.03125)
    {
        EXPECT_NEAR(bandlimit::residual(bandlimit::stepResidualKind, s), bandlimit::exactStepResidual(s),
                    1e-5)
            << "s " << s;
        EXPECT_NEAR(bandlimit::residual(bandlimit::cornerResidualKind, s), bandlimit::exactCornerResidual(s),
                    1e-5)
            << "s " << s;
    }
    // Half the step at the edge; nothing from the reach on, nor for a distance that is not a number.
    EXPECT_NEAR(bandlimit::residual(bandlimit::stepResidualKind, 0.0), 0.5, 1e-12);
    for (const double s :
         {8.0, 9.5, 1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        for (const int32_t kind : {bandlimit::stepResidualKind, bandlimit::cornerResidualKind})
            EXPECT_EQ(bandlimit::residual(kind, s), 0.0) << "s " << s;
}

TEST(BandLimitedWaveforms, ValuesAtAndAroundTheEdges)
{
    const double step = 55.0 / 48000.0; // 873 samples a cycle: the reach is 0.0092 of it
    struct Case
    {
        const char* what;
        int32_t waveform;
        float pulseWidth;
        double phase;
        float expected;
    };
    const Case cases[] = {
        {"sawtooth just after its step: the middle of it", waveformSawtooth, 0.5f, 0.0, 0.0f},
        {"square at its falling edge", waveformSquare, 0.5f, 0.5, 0.0f},
        {"square at its rising edge", waveformSquare, 0.5f, 0.0, 0.0f},
        {"2 % pulse at its falling edge", waveformPulse, 0.0f, pulseHighFraction(0.0f), 0.0f},
        {"98 % pulse at its falling edge", waveformPulse, 1.0f, pulseHighFraction(1.0f), 0.0f},
        {"pulse beyond full width: high throughout", waveformPulse, 1.5f, 0.0, 1.0f},
        {"pulse beyond full width, late in the cycle", waveformPulse, 1.5f, 0.999, 1.0f},
        {"pulse beyond full width, mid-cycle", waveformPulse, 1.5f, 0.5, 1.0f},
        {"pulse below zero width: low throughout", waveformPulse, -1.0f, 0.0, -1.0f},
        {"pulse below zero width, late in the cycle", waveformPulse, -1.0f, 0.999, -1.0f},
        {"an unknown waveform is silent", 4, 0.5f, 0.3, 0.0f},
        {"a negative waveform is silent", -1, 0.5f, 0.3, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(bandLimitedWaveformValue(c.waveform, c.phase, step, c.pulseWidth), c.expected, 1e-6)
            << c.what;

    // Beyond the reach of every edge the waveform is the naive one, bit for bit.
    for (const int32_t waveform : {waveformPulse, waveformSquare, waveformSawtooth, waveformTriangle})
        for (const double phase : {0.1, 0.2, 0.4, 0.6, 0.8, 0.9})
            EXPECT_EQ(bandLimitedWaveformValue(waveform, phase, step, 0.7f),
                      waveformValue(waveform, phase, 0.7f))
                << "waveform " << waveform << " phase " << phase;

    // A pulse of width 0.5 is the square wave, as in the naive mode.
    for (const double pitchStep : {step, 2793.8 / 48000.0})
        for (double phase = 0.0; phase < 1.0; phase += 0.0037)
            EXPECT_EQ(bandLimitedWaveformValue(waveformPulse, phase, pitchStep, 0.5f),
                      bandLimitedWaveformValue(waveformSquare, phase, pitchStep, 0.5f));
}

// The kernel is symmetric, so the waveforms keep their naive phase: the
// triangle stays even about its lowest corner and the sawtooth odd about its
// step, the corner rounded and the step smoothed in place, not delayed.
TEST(BandLimitedWaveforms, WaveformsKeepTheirSymmetryAboutTheirEdges)
{
    for (const double step : {440.0 / 48000.0, 2793.8 / 48000.0, 9000.0 / 48000.0})
        for (double phase = 0.001; phase < 0.5; phase += 0.0071)
        {
            EXPECT_NEAR(bandLimitedWaveformValue(waveformTriangle, phase, step, 0.5f),
                        bandLimitedWaveformValue(waveformTriangle, 1.0 - phase, step, 0.5f), 1e-6);
            EXPECT_NEAR(bandLimitedWaveformValue(waveformSawtooth, phase, step, 0.5f),
                        -bandLimitedWaveformValue(waveformSawtooth, 1.0 - phase, step, 0.5f), 1e-6);
        }
    // The lowest corner is rounded upwards, the highest downwards.
    const double step = 2793.8 / 48000.0;
    EXPECT_GT(bandLimitedWaveformValue(waveformTriangle, 0.0, step, 0.5f), -1.0f);
    EXPECT_LT(bandLimitedWaveformValue(waveformTriangle, 0.5, step, 0.5f), 1.0f);
}

namespace
{
// The windowed spectrum of a signal at any frequency: power of the
// Blackman-windowed signal's Fourier sum at hz.
double powerAt(const std::vector<float>& x, double hz, double rate)
{
    const size_t n = x.size();
    const std::complex<double> turn = std::polar(1.0, -2.0 * 3.14159265358979323846 * hz / rate);
    std::complex<double> rotor = 1.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n - 1);
        const double window = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
        sum += rotor * (static_cast<double>(x[i]) * window);
        rotor *= turn;
    }
    return std::norm(sum);
}

double decibels(double ratio)
{
    return 10.0 * std::log10(ratio + 1e-300);
}

struct Sound
{
    const char* what;
    int channel;
    int slot;
    int32_t waveform;
    float pulseWidth;
    float mix; // for the double VCOs
};

class BandLimitedOscillators : public EngineFixture
{
protected:
    // Half a second of one oscillator alone, from 0.05 s after the key went
    // down: VCF bypassed, VCA in gate mode, no modulation, chorus or reverb.
    std::vector<float> play(const Sound& s, int key, OscillatorMode mode, VoicePath path = fastestVoicePath())
    {
        SetUp();
        instrument->voicePath = path;
        instrument->setOscillatorMode(mode);
        soloChannel(s.channel);
        instrument->switchChorus(false);
        instrument->switchReverb(false);
        instrument->generalPitch.value = 0.5f;
        instrument->keyOctaves.keyOctave[0] = instrument->keyOctaves.keyOctave[1] = 0;
        instrument->glideOn[0] = instrument->glideOn[1] = 0;
        instrument->filterMode[s.channel] = 0;
        instrument->ampSwitches[s.channel].envelopeOn = 0;
        instrument->ampSwitches[s.channel].modulationOn = 0;
        for (int slot = 0; slot < numOscillatorSlots; ++slot)
        {
            instrument->oscillators[slot].waveform = s.waveform;
            instrument->oscillators[slot].footage = 2;
            instrument->oscillators[slot].pitchModOn = 0;
            instrument->pulseWidth[slot].value = s.pulseWidth;
        }
        for (auto& vco : instrument->doubleVco)
        {
            vco.mix.value = s.mix;
            vco.interval.value = 0.5f;
        }
        press(key);
        render(2400);
        return render(24000);
    }
};

const Sound standardVcoSounds[] = {
    {"sawtooth", 5, 7, waveformSawtooth, 0.5f, 0.0f},
    {"square", 5, 7, waveformSquare, 0.5f, 0.0f},
    {"pulse of width 0.25", 5, 7, waveformPulse, 0.25f, 0.0f},
    {"triangle", 5, 7, waveformTriangle, 0.5f, 0.0f},
};
} // namespace

// The band-limiting keeps the sound: harmonics 1 to 5 (those within 25 dB of
// the fundamental) within 0.5 dB of the naive mode's.
TEST_F(BandLimitedOscillators, KeepTheNaiveWaveformsFirstHarmonics)
{
    for (const Sound& s : standardVcoSounds)
        for (const int key : {105, 125})
        {
            SCOPED_TRACE(std::string(s.what) + ", key " + std::to_string(key));
            const double f0 = oscillatorFrequencyHz(key, 2, 0.5f);
            const auto naive = play(s, key, OscillatorMode::naive);
            const auto limited = play(s, key, OscillatorMode::bandLimited);
            const double fundamental = powerAt(naive, f0, rate);
            for (int m = 1; m <= 5; ++m)
            {
                const double n = powerAt(naive, m * f0, rate), b = powerAt(limited, m * f0, rate);
                if (decibels(n / fundamental) > -25.0)
                {
                    EXPECT_NEAR(decibels(b / n), 0.0, 0.5) << "harmonic " << m;
                }
            }
        }
}

// What folds back from above half the rate, at the highest key measured
// (2794 Hz): at most -60 dB below 10 kHz and -40 dB in all, against the
// harmonics; the naive waveforms are far above that, so the measure sees it.
TEST_F(BandLimitedOscillators, FoldBackFarLessAtAHighPitch)
{
    std::vector<Sound> sounds(std::begin(standardVcoSounds), std::end(standardVcoSounds));
    sounds.push_back({"double VCO's first oscillator, sawtooth", 4, 5, waveformSawtooth, 0.5f, 0.0f});
    sounds.push_back({"double VCO's second oscillator, sawtooth", 4, 6, waveformSawtooth, 0.5f, 1.0f});
    sounds.push_back({"double VCO's second oscillator, pulse", 4, 6, waveformPulse, 0.25f, 1.0f});
    const int key = 125;
    for (const Sound& s : sounds)
    {
        SCOPED_TRACE(s.what);
        const double f0 = oscillatorFrequencyHz(key, 2, 0.5f);
        for (const OscillatorMode mode : {OscillatorMode::naive, OscillatorMode::bandLimited})
        {
            const auto x = play(s, key, mode);
            double harmonics = 0.0, folded = 0.0, foldedLow = 0.0;
            for (int m = 1; m * f0 < rate / 2; ++m)
                harmonics += powerAt(x, m * f0, rate);
            for (int m = static_cast<int>(rate / 2 / f0) + 1; m <= 60; ++m)
            {
                const double hz = std::abs(m * f0 - std::round(m * f0 / rate) * rate);
                const double p = powerAt(x, hz, rate);
                folded += p;
                if (hz < 10000.0)
                    foldedLow += p;
            }
            if (mode == OscillatorMode::naive)
            {
                EXPECT_GT(decibels(folded / harmonics), s.waveform == waveformTriangle ? -45.0 : -25.0);
            }
            else
            {
                EXPECT_LT(decibels(foldedLow / harmonics), -60.0);
                EXPECT_LT(decibels(folded / harmonics), -40.0);
            }
        }
    }
}

// The mode changes the waveform drawn, never the phases: switched back to
// naive, the instrument plays the very samples of one that stayed naive, and
// the naive mode is the default.
TEST_F(BandLimitedOscillators, LeaveTheNaiveModeAsItWas)
{
    EXPECT_EQ(instrument->oscillatorMode(), OscillatorMode::naive);
    const auto playSwitching = [this](bool switching)
    {
        SetUp();
        instrument->switchChorus(false);
        instrument->switchReverb(false);
        for (int slot = 0; slot < numOscillatorSlots; ++slot)
            instrument->oscillators[slot].waveform = slot % 4;
        for (int channel = 0; channel < numChannels; ++channel)
            instrument->filterMode[channel] = 0; // the filters would carry the other mode's sound on
        for (const int key : {48, 55, 60, 93, 100})
            press(key);
        if (switching)
            instrument->setOscillatorMode(OscillatorMode::bandLimited);
        auto out = render(4 * blockSize);
        instrument->setOscillatorMode(OscillatorMode::naive);
        const auto after = render(4 * blockSize);
        out.insert(out.end(), after.begin(), after.end());
        return out;
    };
    const auto naive = playSwitching(false);
    const auto switched = playSwitching(true);
    ASSERT_EQ(naive.size(), switched.size());
    const size_t half = naive.size() / 2;
    EXPECT_FALSE(std::equal(naive.begin(), naive.begin() + half, switched.begin())); // the mode was heard
    EXPECT_TRUE(std::equal(naive.begin() + half, naive.end(), switched.begin() + half));
}

// A key pressed again starts its waveform at phase 0 in both modes; in the
// band-limited mode the sawtooth starts in the middle of its step.
TEST_F(BandLimitedOscillators, RestartFromPhaseZeroWhenAKeyIsPressedAgain)
{
    for (const OscillatorMode mode : {OscillatorMode::naive, OscillatorMode::bandLimited})
    {
        SetUp();
        instrument->setOscillatorMode(mode);
        soloChannel(1);
        instrument->filterMode[1] = 0;
        instrument->ampSwitches[1].envelopeOn = 0;
        instrument->oscillators[1].waveform = waveformSawtooth;
        press(60);
        const auto first = render(300);
        release(60);
        render(blockSize);
        press(60);
        const auto again = render(300);
        EXPECT_EQ(first, again);
        if (mode == OscillatorMode::naive)
        {
            EXPECT_GT(first[0], 0.1f);
        }
        else
        {
            EXPECT_NEAR(first[0], 0.0f, 1e-6f);
        }
    }
}

// The pulse width at and beyond its ends, through the plain chain and the
// lanes: the same samples within 1e-5, and beyond the ends a constant level,
// as the naive pulse.
TEST_F(BandLimitedOscillators, DrawPulsesOfEveryWidthAlikeInThePlainChainAndTheLanes)
{
    struct Case
    {
        float pulseWidth;
        int constantSign; // +1 or -1 for a constant level, 0 for a pulse
    };
    for (const Case c : {Case{1.5f, 1}, Case{1.0f, 0}, Case{0.0f, 0}, Case{-0.5f, -1}})
    {
        std::vector<float> outputs[2];
        for (const VoicePath path : {VoicePath::reference, fastestVoicePath()})
        {
            const Sound pulse{"pulse", 5, 7, waveformPulse, c.pulseWidth, 0.0f};
            outputs[path != VoicePath::reference] = play(pulse, 117, OscillatorMode::bandLimited, path);
        }
        SCOPED_TRACE("pulse width " + std::to_string(c.pulseWidth));
        float largest = 0.0f;
        for (size_t i = 0; i < outputs[0].size(); ++i)
            largest = std::max(largest, std::abs(outputs[0][i] - outputs[1][i]));
        EXPECT_LT(largest, 1e-5f);
        const auto [low, high] = std::minmax_element(outputs[0].begin(), outputs[0].end());
        if (c.constantSign != 0)
        {
            EXPECT_LT(*high - *low, 1e-6f);
            EXPECT_GT(*low * static_cast<float>(c.constantSign), 0.1f);
        }
        else
        {
            EXPECT_GT(*high - *low, 0.1f);
        }
    }
}

// The VCO4 noise is already band-limited noise: both modes play the same samples.
TEST_F(BandLimitedOscillators, LeaveTheVco4NoiseAsItIs)
{
    std::vector<float> outputs[2];
    for (const OscillatorMode mode : {OscillatorMode::naive, OscillatorMode::bandLimited})
    {
        SetUp();
        instrument->setOscillatorMode(mode);
        instrument->noiseRandom.setSeed(99);
        soloChannel(0);
        instrument->noiseType = 0;
        instrument->noiseRouting.noiseRouteNormal = 0;
        instrument->noiseRouting.noiseToLeftVco4 = 1;
        press(50);
        outputs[mode == OscillatorMode::bandLimited] = render(4096);
    }
    EXPECT_GT(peakLevel(outputs[0]), 0.01f);
    EXPECT_EQ(outputs[0], outputs[1]);
}

} // namespace talvane::testing
