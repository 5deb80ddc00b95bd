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
    modPhase[side] = p >= 0.0 && p < 1.0 ? p : 0.0;
    return y;
}

void Instrument::fillModulatorValues(int side, float* values, int n)
{
    const double step =
        static_cast<double>(modulatorRateHz(loadRelaxed(modulatorRate[side].value))) / sampleRate;
    const int32_t wave = std::clamp(loadRelaxed(modulatorWave[side]), 0, 2);
    double p = modPhase[side];
    // The phase of each sample first (as advanceModulator steps it), then the waveform.
    double phases[rhythmBusCapacity];
    for (int done = 0; done < n; done += rhythmBusCapacity)
    {
        const int count = std::min(rhythmBusCapacity, n - done);
        for (int i = 0; i < count; ++i)
        {
            phases[i] = p;
            p += step;
            if (p >= 1.0)
                p -= std::floor(p);
            p = p >= 0.0 && p < 1.0 ? p : 0.0;
        }
        float* const out = values + done;
        if (wave == 0)
            for (int i = 0; i < count; ++i)
                out[i] = phases[i] < 0.5 ? 1.0f : -1.0f;
        else if (wave == 1)
            for (int i = 0; i < count; ++i)
                out[i] = static_cast<float>(1.0 - 2.0 * phases[i]);
        else
        {
            for (int i = 0; i < count; ++i)
                out[i] = static_cast<float>(phases[i]) * 6.2831855f;
            sinRounded(out, out, count, voicePath);
        }
    }
    modPhase[side] = p;
}

float Instrument::glideStep(int side, int slot, float targetHz)
{
    if (side < 0 || side >= numSides || slot < 0 || slot >= numOscillatorSlots)
        return targetHz;
    if (loadRelaxed(glideOn[side]) == 0)
    {
        glideFreq[slot] = targetHz;
        return targetHz;
    }
    double g = glideFreq[slot];
    if (g <= 0.0 || !std::isfinite(g))
    {
        g = targetHz;
        glideFreq[slot] = g;
    }
    const double c =
        glideCoefficient(glideTimeSeconds(loadRelaxed(doubleVco[side].glideTime.value)), sampleRate);
    g = g + c * (static_cast<double>(targetHz) - g);
    // A target that is not a number never sticks: the next step starts afresh.
    glideFreq[slot] = std::isfinite(g) ? g : 0.0;
    return static_cast<float>(g);
}

} // namespace talvane
