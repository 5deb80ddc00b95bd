/*
 * Makes noise one sample at a time by two routes: a direct one scaled by a level, and a
 * band-passed one with a filter per side. Both draw from noiseRandom and share noiseSmooth, so the
 * order and number of calls decide what each route gets.
 */
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

namespace
{
// noiseType: 0 white, 1 off, 2 smoothed; negative values act as 0, above 2 as 2.
int32_t effectiveNoiseType(int32_t type)
{
    return std::clamp(type, 0, 2);
}
} // namespace

float Instrument::directNoiseSample()
{
    return directNoiseSampleAt(noiseLevelGain(loadRelaxed(noiseLevel.value)));
}

float Instrument::directNoiseSampleAt(float level)
{
    const int32_t type = effectiveNoiseType(loadRelaxed(noiseType));
    if (type == 1)
        return 0.0f;
    if (level <= 0.0001f)
        return 0.0f; // the generator does not advance
    const float w = 2.0f * noiseRandom.nextFloat() - 1.0f;
    if (type == 0)
        return w * level * 0.22f;
    // One-pole low-pass: each sample goes 4.5 % of the way to w, so from 0 a w of 1 gives 0.045.
    noiseSmooth = (w - noiseSmooth) * 0.045f + noiseSmooth;
    return noiseSmooth * level * 0.42f;
}

float Instrument::vco4NoiseSample(int side)
{
    return vco4NoiseSampleWith(side, vco4NoisePoles(static_cast<float>(sampleRate)));
}

std::pair<float, float> vco4NoisePoles(float sampleRate)
{
    // About 0.918 and 0.427 at 48 kHz. They depend on the rate alone, so one pair serves many
    // samples.
    return {std::exp(-4084.0706f / sampleRate), std::exp(-40840.707f / sampleRate)};
}

float Instrument::vco4NoiseSampleWith(int side, std::pair<float, float> poles)
{
    const int32_t type = loadRelaxed(noiseType);
    if (type == 1)
        return 0.0f;
    float w = 2.0f * noiseRandom.nextFloat() - 1.0f;
    if (type != 0)
    {
        noiseSmooth = (w - noiseSmooth) * 0.045f + noiseSmooth;
        w = noiseSmooth * 1.65f;
    }
    NoiseBandPass& filter = vco4NoiseFilters[side == 0 ? 0 : 1];
    // One-pole high-pass at 650 Hz, then one-pole low-pass at 6500 Hz (2 pi f in single precision).
    const auto [r, p] = poles;
    // Needs the input of the sample before, so previousInput is replaced only after this line.
    filter.highPass = r * (w + filter.highPass - filter.previousInput);
    filter.previousInput = w;
    filter.lowPass = (1.0f - p) * filter.highPass + p * filter.lowPass;
    return std::tanh(filter.lowPass * 2.2f);
}

} // namespace talvane
