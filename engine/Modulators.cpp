/*
 * Runs the two modulators and the pitch glide. A modulator gives its value at the current phase,
 * then the phase steps by rate over sample rate. The same law runs one sample at a time or over a
 * block; both ways go on from modPhase, so a sample made by one must not be made again by the
 * other. The glide holds one frequency per oscillator slot, shared by whichever keys sound on that
 * slot.
 */
#include "engine/Instrument.h"
#include "engine/Modulation.h"
#include "engine/RoundedMath.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

float modulatorRateHz(float rateKnob)
{
    // Equal turns of the knob multiply the rate by equal factors: half the range is the root of
    // 360, about 19 times.
    return std::pow(360.0f, clampUnit(rateKnob)) * 0.05f;
}

float modulatorValue(int32_t wave, double phase)
{
    switch (std::clamp(wave, 0, 2))
    {
        case 0:
            return phase < 0.5 ? 1.0f : -1.0f;
        case 1:
            return static_cast<float>(1.0 - 2.0 * phase);
        default:
            return sinRounded(static_cast<float>(phase) * 6.2831855f);
    }
}

float glideTimeSeconds(float glideTimeKnob)
{
    // 833.3333f is the single-precision ratio 0x44505555.
    return std::pow(833.3333f, clampUnit(glideTimeKnob)) * 0.003f;
}

double glideCoefficient(float glideSeconds, double sampleRate)
{
    // The glide time is a time constant: after that long, 1/e of the distance is left. 3 ms at 48
    // kHz is 144 samples, a coefficient of about 0.0069. The floor of one sample keeps a zero time
    // from dividing by zero and caps the coefficient at about 0.63.
    return 1.0 - std::exp(-1.0 / std::max(static_cast<double>(glideSeconds) * sampleRate, 1.0));
}

float Instrument::modulatorStep(int side)
{
    return advanceModulator(side, modulatorRateHz(loadRelaxed(modulatorRate[side].value)));
}

float Instrument::advanceModulator(int side, float rate)
{
    double p = modPhase[side];
    const float y = modulatorValue(loadRelaxed(modulatorWave[side]), p);
    p += static_cast<double>(rate) / sampleRate;
    if (p >= 1.0)
        p -= std::floor(p);
    // An infinite or NaN rate, or a phase below 0, restarts the cycle at 0, so modPhase stays
    // usable by the next call.
    modPhase[side] = p >= 0.0 && p < 1.0 ? p : 0.0;
    return y;
}

void Instrument::fillModulatorValues(int n)
{
    double step[numSides];
    int32_t wave[numSides];
    for (int side = 0; side < numSides; ++side)
    {
        // Read once per call: a knob or waveform changed during the block takes effect at the next
        // call.
        step[side] = static_cast<double>(modulatorRateHz(loadRelaxed(modulatorRate[side].value))) / sampleRate;
        wave[side] = std::clamp(loadRelaxed(modulatorWave[side]), 0, 2);
    }
    static_assert(numSides == 2, "the two modulators step side by side");
    double p0 = modPhase[0], p1 = modPhase[1];
    // The phase of each sample first (as advanceModulator steps it), then the
    // waveform. The two phases step in one loop: each sample's step waits for
    // the one before, so two chains side by side take the time of one.
    constexpr int stretch = 256;
    double phases[numSides][stretch];
    for (int done = 0; done < n; done += stretch)
    {
        // 600 samples go as 256, 256 and 88, with p0 and p1 carried across the stretches.
        const int count = std::min(stretch, n - done);
        for (int i = 0; i < count; ++i)
        {
            phases[0][i] = p0;
            phases[1][i] = p1;
            p0 += step[0];
            p1 += step[1];
            if (p0 >= 1.0)
                p0 -= std::floor(p0);
            if (p1 >= 1.0)
                p1 -= std::floor(p1);
            p0 = p0 >= 0.0 && p0 < 1.0 ? p0 : 0.0;
            p1 = p1 >= 0.0 && p1 < 1.0 ? p1 : 0.0;
        }
        for (int side = 0; side < numSides; ++side)
        {
            const double* const phase = phases[side];
            float* const out = modulatorValues[side] + done;
            if (wave[side] == 0)
                for (int i = 0; i < count; ++i)
                    out[i] = phase[i] < 0.5 ? 1.0f : -1.0f;
            else if (wave[side] == 1)
                for (int i = 0; i < count; ++i)
                    out[i] = static_cast<float>(1.0 - 2.0 * phase[i]);
            else
            {
                for (int i = 0; i < count; ++i)
                    out[i] = static_cast<float>(phase[i]) * 6.2831855f;
                // Works in place: sinRounded loads each group of arguments before it stores over
                // them.
                sinRounded(out, out, count, voicePath);
            }
        }
    }
    modPhase[0] = p0;
    modPhase[1] = p1;
}

float Instrument::glideStep(int side, int slot, float targetHz)
{
    if (side < 0 || side >= numSides || slot < 0 || slot >= numOscillatorSlots)
        return targetHz;
    if (loadRelaxed(glideOn[side]) == 0)
    {
        // The target is recorded even with glide off, so switching it on starts from the latest
        // pitch.
        glideFreq[slot] = targetHz;
        return targetHz;
    }
    double g = glideFreq[slot];
    if (g <= 0.0 || !std::isfinite(g))
    {
        // Nothing to glide from yet: start on the target itself.
        g = targetHz;
        glideFreq[slot] = g;
    }
    const double c =
        glideCoefficient(glideTimeSeconds(loadRelaxed(doubleVco[side].glideTime.value)), sampleRate);
    // From 100 Hz towards 200 Hz with c = 0.0069, one step gives 100.69 Hz.
    g = g + c * (static_cast<double>(targetHz) - g);
    // A target that is not a number never sticks: the next step starts afresh.
    glideFreq[slot] = std::isfinite(g) ? g : 0.0;
    return static_cast<float>(g);
}

} // namespace talvane
