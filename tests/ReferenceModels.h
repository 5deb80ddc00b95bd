#pragma once
// Reference models of the channel's filter, its envelope, the modulators and
// the master chorus, written afresh from their laws for the tests to compare
// the instrument against, sample by sample. They share no code with the
// engine: each step is spelt out here in the precision the instrument keeps
// (single precision unless a step says double).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace talvane::testing::reference
{

// One modulator: phase 0..1 in double, advanced by rate / sample rate after
// each value; rate 0.05 Hz x 360^knob.
struct Modulator
{
    float rateKnob = 0.5f;
    int32_t wave = 0; // 0 square, 1 falling sawtooth, 2 sine; clamped
    double sampleRate = 48000.0;
    double phase = 0.0;

    float step()
    {
        const float rateHz = std::pow(360.0f, std::clamp(rateKnob, 0.0f, 1.0f)) * 0.05f;
        float y;
        switch (std::clamp(wave, 0, 2))
        {
            case 0:
                y = phase < 0.5 ? 1.0f : -1.0f;
                break;
            case 1:
                y = static_cast<float>(1.0 - 2.0 * phase);
                break;
            default:
                y = std::sin(static_cast<float>(phase) * 6.2831855f);
                break;
        }
        phase += static_cast<double>(rateHz) / sampleRate;
        if (phase >= 1.0)
            phase -= std::floor(phase);
        return y;
    }

    // The values of the next n samples.
    std::vector<float> run(size_t n)
    {
        std::vector<float> values(n);
        for (auto& value : values)
            value = step();
        return values;
    }
};

// The filter's linear ADSR with its knob laws: attack 2 ms x 2999.9998^knob,
// decay 5 ms x 1600^knob, release 5 ms x 2000^knob.
struct FilterEnvelope
{
    float attackKnob = 0.5f, decayKnob = 0.5f, sustainKnob = 0.5f, releaseKnob = 0.5f;
    float sampleRate = 48000.0f;
    float level = 0.0f;
    int stage = 0; // 0 idle, 1 attack, 2 decay/sustain, 3 release
    bool lastGate = false;

    float step(bool gate)
    {
        const float attackSeconds = std::pow(2999.9998f, attackKnob) * 0.002f;
        const float decaySeconds = std::pow(1600.0f, decayKnob) * 0.005f;
        const float releaseSeconds = std::pow(2000.0f, releaseKnob) * 0.005f;
        if (gate && !lastGate)
            stage = 1;
        else if (!gate && lastGate)
            stage = 3;
        lastGate = gate;
        if (stage == 1)
        {
            level += 1.0f / std::max(sampleRate * attackSeconds, 1.0f);
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = 2;
            }
        }
        else if (stage == 2)
        {
            if (level > sustainKnob)
                level = std::max(level - 1.0f / std::max(sampleRate * decaySeconds, 1.0f), sustainKnob);
        }
        else if (stage == 3)
        {
            level -= 1.0f / std::max(sampleRate * releaseSeconds, 1.0f);
            if (!(level > 0.0f))
            {
                level = 0.0f;
                stage = 0;
            }
        }
        else
        {
            level = 0.0f;
        }
        return std::clamp(level, 0.0f, 1.0f);
    }
};

// The cutoff of one sample: 30 Hz x 600^knob, half-rate key tracking around
// key 60, +-5 octaves of envelope at amount 0 and 1, +-4 octaves of
// modulation, then floor 20 Hz and ceiling 0.4 x the sample rate.
struct CutoffLaw
{
    float cutoffKnob = 0.5f;
    bool keyTrack = false;
    int key = 60;
    bool envelopeOn = false;
    float envelopeAmount = 0.5f;
    bool modulationOn = false;
    float modulationDepth = 0.5f;

    float hz(float envelopeLevel, float modulation, double sampleRate) const
    {
        float fc = 30.0f * std::pow(600.0f, cutoffKnob);
        if (keyTrack)
            fc *= std::pow(2.0f, static_cast<float>(key - 60) / 24.0f);
        if (envelopeOn)
            fc *= std::pow(2.0f, (envelopeAmount - 0.5f) * 2.0f * envelopeLevel * 5.0f);
        if (modulationOn)
            fc *= std::pow(2.0f, modulationDepth * modulation * 4.0f);
        if (fc < 20.0f)
            return 20.0f;
        return std::min(fc, 0.4f * static_cast<float>(sampleRate));
    }
};

// The trapezoidal (zero-delay-feedback) state-variable filter, all in single
// precision; mode 1 high-pass, 2 low-pass; the output clamped to -1..+1.
struct StateVariableFilter
{
    float ic1 = 0.0f, ic2 = 0.0f;

    float step(float x, float cutoffHz, float resonanceKnob, int mode, double sampleRate)
    {
        const float q = std::clamp(28.0f * std::pow(resonanceKnob, 2.4f) + 0.5f, 0.5f, 30.0f);
        const float k = 1.0f / q;
        const float g = std::tan(cutoffHz * 3.1415927f / static_cast<float>(sampleRate));
        const float a1 = 1.0f / ((g + k) * g + 1.0f);
        const float a2 = a1 * g;
        const float a3 = a2 * g;
        const float d = x - ic2;
        const float bp = a1 * ic1 + a2 * d;
        const float lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        const float out = mode == 1 ? x - k * bp - lp : lp;
        return std::clamp(out, -1.0f, 1.0f);
    }
};

// The master chorus: an 80 ms line per output channel (channels beyond the
// second share the second line), one LFO for all, linear interpolation,
// feedback into the line and a dry/wet mix.
struct Chorus
{
    double sampleRate = 48000.0;
    int length = 0; // L = max(8, ceil(0.08 x rate))
    std::vector<float> lines[2];
    int writeIndex = 0;
    double lfoPhase = 0.0;

    explicit Chorus(double rate)
        : sampleRate(rate)
        , length(std::max(8, static_cast<int>(std::ceil(rate * 0.08))))
    {
        lines[0].assign(static_cast<size_t>(length), 0.0f);
        lines[1].assign(static_cast<size_t>(length), 0.0f);
    }

    // Processes n samples of each channel in place with the knobs of this block.
    void process(std::vector<std::vector<float>>& channels, size_t from, size_t n, float rateKnob,
                 float depthKnob, float delayKnob, float feedbackKnob, float mixKnob)
    {
        const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        const float mix = unit(mixKnob);
        const float rateHz = unit(rateKnob) * 4.95f + 0.05f;
        const float depthMs = unit(depthKnob) * 12.0f;
        const float delayMs = unit(delayKnob) * 26.0f + 4.0f;
        const float feedback = (2.0f * unit(feedbackKnob) - 1.0f) * 0.35f;

        const double twoPi = 2.0 * 3.141592653589793;
        const double increment = static_cast<double>(rateHz) * twoPi / sampleRate;
        const float sr = static_cast<float>(sampleRate);
        const float depthSamples = depthMs * 0.001f * sr;
        const float delaySamples = delayMs * 0.001f * sr;

        for (size_t i = from; i < from + n; ++i)
        {
            const double lfo = std::sin(lfoPhase);
            lfoPhase += increment;
            if (lfoPhase >= twoPi)
                lfoPhase -= twoPi;
            double d =
                (lfo * 0.5 + 0.5) * static_cast<double>(depthSamples) + static_cast<double>(delaySamples);
            if (d < 2.0)
                d = 2.0;
            else
                d = std::min(d, static_cast<double>(length - 3));

            for (size_t c = 0; c < channels.size(); ++c)
            {
                std::vector<float>& line = lines[std::min<size_t>(c, 1)];
                const float x = channels[c][i];
                double r = writeIndex - d;
                while (r < 0.0)
                    r += length;
                const int k = static_cast<int>(std::floor(r));
                const int at = k % length;
                const double a = line[static_cast<size_t>(at)];
                const double b = line[static_cast<size_t>((at + 1) % length)];
                const double y = a + (b - a) * (r - k);
                line[static_cast<size_t>(writeIndex)] =
                    static_cast<float>(y * static_cast<double>(feedback) + static_cast<double>(x));
                channels[c][i] =
                    static_cast<float>(static_cast<double>(mix) * y + static_cast<double>(x * (1.0f - mix)));
            }
            writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
        }
    }
};

} // namespace talvane::testing::reference
