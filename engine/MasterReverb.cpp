#include "engine/MasterReverb.h"

namespace talvane
{

void MasterReverb::Line::setSize(int newSize)
{
    if (newSize != size)
    {
        index = 0;
        buffer.assign(static_cast<size_t>(std::max(newSize, 0)), 0.0f);
        size = newSize;
    }
    clear();
}

void MasterReverb::Line::clear()
{
    last = 0.0f;
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

MasterReverb::MasterReverb()
{
    setParameters(Parameters());
    setSampleRate(44100.0);
}

void MasterReverb::setParameters(const Parameters& newParameters)
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue(newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue(0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue(0.5f * wet * (1.0f - newParameters.width));

    const bool frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;
    if (frozen)
    {
        damping.setTargetValue(0.0f);
        feedback.setTargetValue(1.0f);
    }
    else
    {
        damping.setTargetValue(parameters.damping * 0.4f);
        feedback.setTargetValue(parameters.roomSize * 0.28f + 0.7f);
    }
}

void MasterReverb::setSampleRate(double sampleRate)
{
    static const short combTunings[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}; // at 44100 Hz
    static const short allPassTunings[] = {556, 441, 341, 225};
    const int stereoSpread = 23;
    const int intSampleRate = static_cast<int>(sampleRate);

    for (int i = 0; i < numCombs; ++i)
    {
        combs[0][i].setSize((intSampleRate * combTunings[i]) / 44100);
        combs[1][i].setSize((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][i].setSize((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[1][i].setSize((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    const double smoothTime = 0.01;
    damping.reset(sampleRate, smoothTime);
    feedback.reset(sampleRate, smoothTime);
    dryGain.reset(sampleRate, smoothTime);
    wetGain1.reset(sampleRate, smoothTime);
    wetGain2.reset(sampleRate, smoothTime);
}

void MasterReverb::reset()
{
    for (int j = 0; j < numChannels; ++j)
    {
        for (Line& comb : combs[j])
            comb.clear();
        for (Line& allPass : allPasses[j])
            allPass.clear();
    }
}

void MasterReverb::processStereo(float* const left, float* const right, const int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0, outR = 0;

        const float damp = damping.getNextValue();
        const float feedbck = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j) // the comb filters in parallel
        {
            outL += combs[0][j].comb(input, damp, feedbck);
            outR += combs[1][j].comb(input, damp, feedbck);
        }
        for (int j = 0; j < numAllPasses; ++j) // the all-pass filters in series
        {
            outL = allPasses[0][j].allPass(outL);
            outR = allPasses[1][j].allPass(outR);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void MasterReverb::processMono(float* const samples, const int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i] * gain;
        float output = 0;

        const float damp = damping.getNextValue();
        const float feedbck = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
            output += combs[0][j].comb(input, damp, feedbck);
        for (int j = 0; j < numAllPasses; ++j)
            output = allPasses[0][j].allPass(output);

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();

        samples[i] = output * wet1 + samples[i] * dry;
    }
}

} // namespace talvane
