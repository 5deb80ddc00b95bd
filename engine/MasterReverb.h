#pragma once
// The master reverb: JUCE's reverb (juce::Reverb, eight parallel comb filters
// and four series all-pass filters per channel, the gains ramped over 10 ms),
// step for step and bit for bit, with one change in how it runs: its delay
// lines wrap their position with a comparison instead of an integer division,
// which cost more than the rest of the reverb together.
//
// In stereo it runs in stretches of samples: every delay line is at least as
// long as a stretch, so within one all its reads come from before the stretch.
// The sixteen comb filters then step side by side in vector lanes (the same
// operations per filter, in the same order), and the all-pass filters and the
// output mix run as loops over the stretch. The lanes are four wide (SSE2, every
// x86-64) or, where the processor has AVX2, eight wide; both give the same bits.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace talvane
{

class MasterReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    MasterReverb();

    const Parameters& getParameters() const noexcept { return parameters; }
    void setParameters(const Parameters& newParameters);
    // Sizes the delay lines for the rate (allocates: never on the audio thread while it runs).
    void setSampleRate(double sampleRate);
    void reset();
    void processStereo(float* left, float* right, int numSamples) noexcept;
    void processMono(float* samples, int numSamples) noexcept;

    // Whether this processor runs the eight-wide lanes, and the choice of
    // lanes (the widest available by default; asking for eight where they are
    // not available keeps four).
    static bool wideLanesAvailable() noexcept;
    void useWideLanes(bool wide) noexcept;
    bool usesWideLanes() const noexcept { return wideLanes; }

private:
    static constexpr int numCombs = 8, numAllPasses = 4, numChannels = 2;

    struct Line
    {
        std::vector<float> buffer;
        int size = 0;
        int index = 0;
        float last = 0.0f; // comb filters only

        void setSize(int newSize);
        void clear();
        float comb(float input, float damp, float feedbackLevel) noexcept
        {
            const float output = buffer[static_cast<size_t>(index)];
            last = (output * (1.0f - damp)) + (last * damp);
            undenormalise(last);
            float temp = input + (last * feedbackLevel);
            undenormalise(temp);
            buffer[static_cast<size_t>(index)] = temp;
            if (++index == size)
                index = 0;
            return output;
        }
        float allPass(float input) noexcept
        {
            const float bufferedValue = buffer[static_cast<size_t>(index)];
            float temp = input + (bufferedValue * 0.5f);
            undenormalise(temp);
            buffer[static_cast<size_t>(index)] = temp;
            if (++index == size)
                index = 0;
            return bufferedValue - input;
        }
    };

    // JUCE's JUCE_UNDENORMALISE on x86.
    static void undenormalise(float& x) noexcept
    {
#if JUCE_INTEL
        x += 0.1f;
        x -= 0.1f;
#else
        juce::ignoreUnused(x);
#endif
    }

    void processStereoSampleBySample(float* left, float* right, int numSamples) noexcept;
    struct Stretches; // the stretch loop, built once per width of lanes

    static constexpr int stretchLength = 128;
    static constexpr int maxLanes = 8;
    static constexpr int combLanes = numChannels * numCombs; // left combs, then right combs

    Parameters parameters;
    float gain = 0.015f;
    Line combs[numChannels][numCombs];
    Line allPasses[numChannels][numAllPasses];
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    int shortestLine = 0;
    bool wideLanes = false;

    // Scratch of one stretch.
    alignas(32) float combSamples[combLanes][stretchLength];
    alignas(32) float combInputs[stretchLength];
    alignas(32) float dampings[stretchLength], feedbacks[stretchLength];
    alignas(32) float dryGains[stretchLength], wetGains1[stretchLength], wetGains2[stretchLength];
    alignas(32) float sums[numChannels][stretchLength];
};

} // namespace talvane
