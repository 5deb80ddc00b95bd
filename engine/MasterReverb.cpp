#include "engine/MasterReverb.h"

#include <algorithm>
#include <cstring>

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

    shortestLine = combs[0][0].size;
    for (int j = 0; j < numChannels; ++j)
    {
        for (const Line& comb : combs[j])
            shortestLine = std::min(shortestLine, comb.size);
        for (const Line& allPass : allPasses[j])
            shortestLine = std::min(shortestLine, allPass.size);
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
    const int stretch = std::min(stretchLength, shortestLine);
    if (stretch < 4)
    {
        processStereoSampleBySample(left, right, numSamples);
        return;
    }
    for (int done = 0; done < numSamples; done += stretch)
        processStereoStretch(left + done, right + done, std::min(stretch, numSamples - done));
}

namespace
{
typedef float Lanes __attribute__((vector_size(16)));
typedef float AlignedLanes __attribute__((vector_size(16), aligned(16), may_alias));

inline Lanes undenormalised(Lanes x) noexcept
{
#if JUCE_INTEL
    x += 0.1f;
    x -= 0.1f;
#endif
    return x;
}

// Rows a, b, c, d become columns.
inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
{
    const Lanes ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5),
                ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5),
                cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

inline Lanes loadLanes(const float* p) noexcept
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLanes(float* p, Lanes v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}
} // namespace

// One stretch of n samples, n at most the length of the shortest delay line.
void MasterReverb::processStereoStretch(float* const left, float* const right, const int n) noexcept
{
    // Each sample's comb inputs in all four lanes, ready for the vectors.
    for (int i = 0; i < n; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        const float damp = damping.getNextValue();
        const float feedbck = feedback.getNextValue();
        for (int lane = 0; lane < 4; ++lane)
        {
            combInputs[i][0][lane] = input;
            combInputs[i][1][lane] = 1.0f - damp;
            combInputs[i][2][lane] = damp;
            combInputs[i][3][lane] = feedbck;
        }
    }
    for (int i = 0; i < n; ++i)
        dryGains[i] = dryGain.getNextValue();
    for (int i = 0; i < n; ++i)
        wetGains1[i] = wetGain1.getNextValue();
    for (int i = 0; i < n; ++i)
        wetGains2[i] = wetGain2.getNextValue();

    // The combs' outputs of the stretch, read before any is written: in place
    // where the stretch does not wrap around the end of the line, else copied.
    auto segments = [n](Line& line, auto&& copy)
    {
        const int first = std::min(n, line.size - line.index);
        copy(line.buffer.data() + line.index, 0, first);
        copy(line.buffer.data(), first, n - first);
    };
    float* combRows[combLanes];
    for (int lane = 0; lane < combLanes; ++lane)
    {
        Line& line = combs[lane / numCombs][lane % numCombs];
        if (line.index + n <= line.size)
        {
            combRows[lane] = line.buffer.data() + line.index;
            continue;
        }
        combRows[lane] = combSamples[lane];
        segments(line, [this, lane](float* from, int at, int count)
                 { std::memcpy(combSamples[lane] + at, from, sizeof(float) * static_cast<size_t>(count)); });
    }

    // The comb sums in filter order, before the rows are overwritten with what the combs store.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* const* const comb = combRows + ch * numCombs;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            Lanes sum = 0.0f + loadLanes(comb[0] + i);
            for (int j = 1; j < numCombs; ++j)
                sum += loadLanes(comb[j] + i);
            storeLanes(sums[ch] + i, sum);
        }
        for (; i < n; ++i)
        {
            float sum = 0.0f + comb[0][i];
            for (int j = 1; j < numCombs; ++j)
                sum += comb[j][i];
            sums[ch][i] = sum;
        }
    }

    // The comb filters, four side by side; four samples at a time are turned into lanes.
    for (int group = 0; group < combLanes; group += 4)
    {
        float* const rows[4] = {combRows[group], combRows[group + 1], combRows[group + 2],
                                combRows[group + 3]};
        Line* const lines[4] = {&combs[group / numCombs][group % numCombs],
                                &combs[(group + 1) / numCombs][(group + 1) % numCombs],
                                &combs[(group + 2) / numCombs][(group + 2) % numCombs],
                                &combs[(group + 3) / numCombs][(group + 3) % numCombs]};
        Lanes last = {lines[0]->last, lines[1]->last, lines[2]->last, lines[3]->last};
        auto step = [&](Lanes output, int i)
        {
            const AlignedLanes* const in = reinterpret_cast<const AlignedLanes*>(combInputs[i]);
            last = undenormalised((output * in[1]) + (last * in[2]));
            return undenormalised(in[0] + (last * in[3]));
        };
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            Lanes s0 = loadLanes(rows[0] + i), s1 = loadLanes(rows[1] + i), s2 = loadLanes(rows[2] + i),
                  s3 = loadLanes(rows[3] + i);
            transpose(s0, s1, s2, s3);
            s0 = step(s0, i);
            s1 = step(s1, i + 1);
            s2 = step(s2, i + 2);
            s3 = step(s3, i + 3);
            transpose(s0, s1, s2, s3);
            storeLanes(rows[0] + i, s0);
            storeLanes(rows[1] + i, s1);
            storeLanes(rows[2] + i, s2);
            storeLanes(rows[3] + i, s3);
        }
        for (; i < n; ++i)
        {
            const Lanes stored = step(Lanes{rows[0][i], rows[1][i], rows[2][i], rows[3][i]}, i);
            for (int r = 0; r < 4; ++r)
                rows[r][i] = stored[r];
        }
        for (int r = 0; r < 4; ++r)
            lines[r]->last = last[r];
    }
    for (int lane = 0; lane < combLanes; ++lane)
    {
        Line& line = combs[lane / numCombs][lane % numCombs];
        if (combRows[lane] == combSamples[lane])
            segments(
                line, [this, lane](float* to, int from, int count)
                { std::memcpy(to, combSamples[lane] + from, sizeof(float) * static_cast<size_t>(count)); });
        line.index += n;
        if (line.index >= line.size)
            line.index -= line.size;
    }

    // The all-pass filters in series.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (Line& allPass : allPasses[ch])
        {
            float* const out = sums[ch];
            segments(allPass,
                     [out](float* line, int from, int count)
                     {
                         int i = 0;
                         for (; i + 4 <= count; i += 4)
                         {
                             const Lanes bufferedValue = loadLanes(line + i);
                             const Lanes in = loadLanes(out + from + i);
                             storeLanes(line + i, undenormalised(in + (bufferedValue * 0.5f)));
                             storeLanes(out + from + i, bufferedValue - in);
                         }
                         for (; i < count; ++i)
                         {
                             const float bufferedValue = line[i];
                             float temp = out[from + i] + (bufferedValue * 0.5f);
                             undenormalise(temp);
                             line[i] = temp;
                             out[from + i] = bufferedValue - out[from + i];
                         }
                     });
            allPass.index += n;
            if (allPass.index >= allPass.size)
                allPass.index -= allPass.size;
        }
    }

    const float* const outL = sums[0];
    const float* const outR = sums[1];
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Lanes dry = loadLanes(dryGains + i), wet1 = loadLanes(wetGains1 + i),
                    wet2 = loadLanes(wetGains2 + i);
        const Lanes l = loadLanes(outL + i), r = loadLanes(outR + i);
        storeLanes(left + i, l * wet1 + r * wet2 + loadLanes(left + i) * dry);
        storeLanes(right + i, r * wet1 + l * wet2 + loadLanes(right + i) * dry);
    }
    for (; i < n; ++i)
    {
        const float dry = dryGains[i], wet1 = wetGains1[i], wet2 = wetGains2[i];
        left[i] = outL[i] * wet1 + outR[i] * wet2 + left[i] * dry;
        right[i] = outR[i] * wet1 + outL[i] * wet2 + right[i] * dry;
    }
}

void MasterReverb::processStereoSampleBySample(float* const left, float* const right,
                                               const int numSamples) noexcept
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
