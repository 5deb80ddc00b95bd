// Master chorus and reverb: derived values, the delay line, the chorus against
// its reference, the reverb against JUCE's own at the device rate, the dry
// paths and the clears asked for by the message thread.
#include "EngineFixture.h"
#include "ReferenceModels.h"
#include "engine/Oscillators.h"

#include <bit>

namespace talvane::testing
{

TEST_F(EngineFixture, ChorusDerivedValuesAndDelayLineSize)
{
    instrument->updateChorusParameters();
    const auto& state = instrument->chorusState;
    EXPECT_NEAR(state.rateHz, 1.436f, 1e-5);
    EXPECT_NEAR(state.depthMs, 5.4f, 1e-5);
    EXPECT_NEAR(state.delayMs, 13.1f, 1e-5);
    EXPECT_NEAR(state.feedback, -0.224f, 1e-6);
    EXPECT_NEAR(state.mix, 0.32f, 1e-7);

    instrument->chorus.chorusFeedback.value = 0.5f;
    instrument->chorus.chorusRate.value = 1.0f;
    instrument->chorus.chorusDelay.value = 1.0f;
    instrument->updateChorusParameters();
    EXPECT_EQ(state.feedback, 0.0f);
    EXPECT_NEAR(state.rateHz, 5.0f, 1e-6);
    EXPECT_NEAR(state.delayMs, 30.0f, 1e-5);

    EXPECT_EQ(state.delayLine.getNumChannels(), 2);
    EXPECT_EQ(state.delayLine.getNumSamples(), 3840); // 80 ms at 48 kHz
    instrument->prepareToPlay(blockSize, 44100.0);
    EXPECT_EQ(instrument->chorusState.delayLine.getNumSamples(), 3528);
}

class Chorus : public EngineFixture
{
protected:
    // An impulse through the chorus alone, fully wet, no depth, no feedback.
    std::vector<float> impulseResponse(float delayKnob, float depthKnob)
    {
        instrument->chorus.chorusMix.value = 1.0f;
        instrument->chorus.chorusFeedback.value = 0.5f;
        instrument->chorus.chorusDelay.value = delayKnob;
        instrument->chorus.chorusDepth.value = depthKnob;
        juce::AudioBuffer<float> buffer(1, 4096);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        instrument->processChorus(buffer, 0, 4096);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + 4096};
    }
};

TEST_F(Chorus, DelayKnobSetsTheDelayInSamples)
{
    const auto shortest = impulseResponse(0.0f, 0.0f); // 4 ms
    EXPECT_NEAR(shortest[192], 1.0f, 1e-3);
    EXPECT_EQ(shortest[0], 0.0f); // fully wet: no dry impulse

    SetUp();
    const auto longest = impulseResponse(1.0f, 1.0f); // 30 ms + up to 12 ms of sweep
    const auto first =
        std::find_if(longest.begin(), longest.end(), [](float s) { return std::abs(s) > 1e-6f; });
    const auto at = std::distance(longest.begin(), first);
    EXPECT_GE(at, 1440);     // never below the base delay
    EXPECT_LE(at, 2016 + 1); // never beyond 42 ms, well inside the 80 ms line
}

// The chorus against the reference chorus written from its description, over
// a table of knob sets (FDBK 0 and 1 among them), one to three channels,
// several device rates and blocks of uneven sizes; a knob set may change
// halfway, between two blocks.
namespace
{
// The five chorus knobs, as a test sets them on the panel.
struct ChorusKnobs
{
    float rate, depth, delay, feedback, mix;

    void setOn(ChorusBlock& panel) const
    {
        panel.chorusRate.value = rate;
        panel.chorusDepth.value = depth;
        panel.chorusDelay.value = delay;
        panel.chorusFeedback.value = feedback;
        panel.chorusMix.value = mix;
    }
};
} // namespace

TEST_F(EngineFixture, ChorusMatchesTheReferenceChorusSampleBySample)
{
    using Knobs = ChorusKnobs;
    struct Case
    {
        Knobs knobs;
        Knobs later; // from the middle of the signal on
        int channels;
        double rate;
    };
    const Knobs defaults{0.28f, 0.45f, 0.35f, 0.18f, 0.32f};
    // clang-format off
    const Case cases[] = {
        {defaults,                          defaults,                          2, 48000.0},
        {{0.5f, 0.5f, 0.5f, 0.0f, 0.5f},    {0.5f, 0.5f, 0.5f, 0.0f, 0.5f},    2, 48000.0}, // FDBK 0: -0.35
        {{0.9f, 1.0f, 1.0f, 1.0f, 1.0f},    {0.9f, 1.0f, 1.0f, 1.0f, 1.0f},    2, 48000.0}, // FDBK 1: +0.35, fully wet
        {{1.0f, 1.0f, 0.0f, 0.0f, 0.7f},    {1.0f, 1.0f, 0.0f, 0.0f, 0.7f},    1, 44100.0},
        {{0.0f, 0.0f, 0.0f, 0.5f, 1.0f},    {0.0f, 0.0f, 0.0f, 0.5f, 1.0f},    3, 44100.0}, // no LFO sweep, no feedback
        {{0.3f, 0.8f, 0.2f, 1.0f, 0.4f},    {0.3f, 0.8f, 0.2f, 1.0f, 0.4f},    3, 96000.0},
        {{0.6f, 0.2f, 0.7f, 0.75f, 0.0f},   {0.6f, 0.2f, 0.7f, 0.75f, 0.0f},   2, 48000.0}, // dry, the line still runs
        {{-1.0f, 2.0f, 1.5f, -0.5f, 3.0f},  {-1.0f, 2.0f, 1.5f, -0.5f, 3.0f},  2, 48000.0}, // knobs clamped
        {defaults,                          {1.0f, 0.9f, 0.1f, 0.0f, 0.9f},    2, 48000.0},
        {{0.2f, 0.6f, 0.9f, 1.0f, 0.5f},    {0.7f, 0.1f, 0.3f, 0.0f, 0.25f},   1, 96000.0},
        {{1.0f, 1.0f, 0.0f, 0.3f, 0.8f},    {1.0f, 1.0f, 0.0f, 0.3f, 0.8f},    2, 400.0},   // the 2-sample floor
    };
    // clang-format on
    const int blockSizes[] = {512, 1, 37, 2048, 300, 5, 1024};

    for (const Case& c : cases)
    {
        SetUp();
        instrument->prepareToPlay(blockSize, c.rate);
        const auto total = static_cast<size_t>(std::max(0.5 * c.rate, 4000.0));
        const auto channels = static_cast<size_t>(c.channels);

        // A different signal on each channel: two sines and a little noise, then
        // a pause in which the line's echoes are heard alone.
        std::vector<std::vector<float>> input(channels, std::vector<float>(total));
        uint32_t seed = 12345;
        for (size_t ch = 0; ch < channels; ++ch)
            for (size_t i = 0; i < total; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
                const double t = static_cast<double>(i) / c.rate;
                const double tone = 0.4 * std::sin(juce::MathConstants<double>::twoPi *
                                                   (220.0 + 97.0 * static_cast<double>(ch)) * t) +
                                    0.2 * std::sin(juce::MathConstants<double>::twoPi * 1870.0 * t) +
                                    0.1 * noise;
                input[ch][i] = i < total * 3 / 4 ? static_cast<float>(tone) : 0.0f;
            }

        reference::Chorus model(c.rate);
        auto expected = input;
        juce::AudioBuffer<float> buffer(c.channels, 2048);
        std::vector<std::vector<float>> output(channels);
        size_t done = 0;
        for (size_t block = 0; done < total; ++block)
        {
            const size_t n =
                std::min(static_cast<size_t>(blockSizes[block % std::size(blockSizes)]), total - done);
            const Knobs& knobs = done < total / 2 ? c.knobs : c.later;
            knobs.setOn(instrument->chorus);

            // The block sits at an offset in the buffer, as the callback's pieces do.
            const int start = static_cast<int>(block % 3);
            const int count = static_cast<int>(std::min(n, static_cast<size_t>(2048 - start)));
            buffer.clear();
            for (size_t ch = 0; ch < channels; ++ch)
                buffer.copyFrom(static_cast<int>(ch), start, input[ch].data() + done, count);
            instrument->processChorus(buffer, start, count);
            for (size_t ch = 0; ch < channels; ++ch)
                output[ch].insert(output[ch].end(), buffer.getReadPointer(static_cast<int>(ch), start),
                                  buffer.getReadPointer(static_cast<int>(ch), start) + count);
            model.process(expected, done, static_cast<size_t>(count), knobs.rate, knobs.depth, knobs.delay,
                          knobs.feedback, knobs.mix);
            done += static_cast<size_t>(count);
        }

        for (size_t ch = 0; ch < channels; ++ch)
        {
            float largest = 0.0f, effect = 0.0f;
            for (size_t i = 0; i < total; ++i)
            {
                largest = std::max(largest, std::abs(output[ch][i] - expected[ch][i]));
                effect = std::max(effect, std::abs(expected[ch][i] - input[ch][i]));
            }
            EXPECT_LT(largest, 1e-6f)
                << "knobs " << c.knobs.rate << " " << c.knobs.depth << " " << c.knobs.delay << " "
                << c.knobs.feedback << " " << c.knobs.mix << ", channel " << ch << " at " << c.rate;
            if (c.knobs.mix > 0.0f)
            {
                EXPECT_GT(effect, 0.05f); // the comparison is not between two dry signals
            }
        }
    }
}

// The chorus works out its read positions in SSE2 vectors or, where the
// processor has them, in AVX2 ones, as the voice lanes do: the same bits
// either way, over one to three channels (alike or not), several rates, knob
// sets and blocks of uneven sizes at offsets.
TEST_F(EngineFixture, ChorusGivesTheSameBitsWithEitherVectors)
{
    struct Case
    {
        float rate, depth, delay, feedback, mix;
        int channels;
        bool alike;
        double sampleRate;
    };
    // clang-format off
    const Case cases[] = {
        {0.28f, 0.45f, 0.35f, 0.18f, 0.32f, 2, true,  48000.0},
        {1.0f,  1.0f,  0.0f,  0.0f,  0.7f,  2, false, 44100.0},
        {0.6f,  0.9f,  1.0f,  1.0f,  1.0f,  1, false, 96000.0},
        {0.3f,  0.8f,  0.2f,  0.9f,  0.4f,  3, true,  48000.0},
        {1.0f,  1.0f,  0.0f,  0.3f,  0.8f,  2, false, 400.0}, // a 32-sample line
    };
    // clang-format on
    const int blockSizes[] = {512, 1, 37, 300, 5, 129};

    for (const Case& c : cases)
    {
        std::vector<std::vector<float>> outputs[2];
        const VoicePath paths[2] = {VoicePath::sse2, fastestVoicePath()};
        for (int p = 0; p < 2; ++p)
        {
            SetUp();
            instrument->voicePath = paths[p];
            instrument->prepareToPlay(blockSize, c.sampleRate);
            ChorusKnobs{c.rate, c.depth, c.delay, c.feedback, c.mix}.setOn(instrument->chorus);
            juce::AudioBuffer<float> buffer(c.channels, 600);
            juce::Random random(7);
            auto& output = outputs[p];
            output.resize(static_cast<size_t>(c.channels));
            for (int block = 0; block < 40; ++block)
            {
                const int start = block % 3;
                const int count = blockSizes[block % static_cast<int>(std::size(blockSizes))];
                buffer.clear();
                for (int i = 0; i < count; ++i)
                {
                    const float x = random.nextFloat() - 0.5f;
                    for (int ch = 0; ch < c.channels; ++ch)
                        buffer.setSample(ch, start + i, c.alike ? x : x * static_cast<float>(ch + 1) * 0.3f);
                }
                instrument->processChorus(buffer, start, count);
                for (int ch = 0; ch < c.channels; ++ch)
                    output[static_cast<size_t>(ch)].insert(output[static_cast<size_t>(ch)].end(),
                                                           buffer.getReadPointer(ch, start),
                                                           buffer.getReadPointer(ch, start) + count);
            }
        }
        for (size_t ch = 0; ch < outputs[0].size(); ++ch)
            for (size_t i = 0; i < outputs[0][ch].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(outputs[0][ch][i]),
                          std::bit_cast<uint32_t>(outputs[1][ch][i]))
                    << "channel " << ch << ", sample " << i << " at " << c.sampleRate;
    }
}

TEST_F(EngineFixture, ChorusAtMixZeroAndBothEffectsOffLeaveTheSignalDry)
{
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    press(60);
    const auto dry = render(8192);

    SetUp();
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->chorus.chorusOn = 1;
    instrument->chorus.chorusMix.value = 0.0f;
    press(60);
    EXPECT_EQ(render(8192), dry);

    SetUp();
    soloChannel(1);
    instrument->oscillators[1].waveform = waveformSawtooth;
    instrument->chorus.chorusOn = 1; // the default mix makes it audible
    press(60);
    EXPECT_NE(render(8192), dry);
}

TEST_F(EngineFixture, SwitchingAnEffectOffClearsItsMemoryAtTheNextBlock)
{
    soloChannel(1);
    instrument->switchChorus(true);
    instrument->chorus.chorusMix.value = 1.0f;
    press(60);
    render(4096);
    release(60);
    render(blockSize);
    EXPECT_GT(peakLevel(render(blockSize)), 0.0f); // the delay line still sounds after the key

    instrument->switchChorus(false);
    instrument->switchChorus(true);
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f); // cleared before this block
}

// The reverb is JUCE's, told the device rate: a mono device gets the mono
// reverb, a stereo one the stereo reverb, and channels beyond the second are
// left dry. Each take is compared with a juce::Reverb of the same parameters
// and rate fed the dry take. The first blocks are silent so that both
// reverbs have settled on their parameters before any sound reaches them.
TEST_F(EngineFixture, ReverbIsJucesReverbAtTheDeviceRateOnTheFirstTwoChannels)
{
    struct Case
    {
        int channels;
        double rate;
    };
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.7f;
    parameters.damping = 0.3f;
    parameters.wetLevel = 0.9f;
    parameters.dryLevel = 0.4f;
    parameters.width = 0.6f;
    parameters.freezeMode = 0.0f;
    const int silentBlocks = 3, blocks = 40;

    for (const Case c : {Case{1, 48000.0}, Case{2, 48000.0}, Case{3, 48000.0}, Case{1, 44100.0},
                         Case{2, 96000.0}, Case{3, 96000.0}})
    {
        const auto take = [&](bool reverbOn)
        {
            SetUp();
            instrument->prepareToPlay(blockSize, c.rate);
            soloChannel(1, 0.6f);
            instrument->oscillators[1].waveform = waveformSawtooth;
            if (reverbOn)
            {
                instrument->reverb.reverbRoom.value = parameters.roomSize;
                instrument->reverb.reverbDamp.value = parameters.damping;
                instrument->reverb.reverbWet.value = parameters.wetLevel;
                instrument->reverb.reverbDry.value = parameters.dryLevel;
                instrument->reverb.reverbWidth.value = parameters.width;
                instrument->switchReverb(true);
            }
            juce::AudioBuffer<float> buffer(c.channels, blockSize);
            std::vector<std::vector<float>> out(static_cast<size_t>(c.channels));
            for (int block = 0; block < blocks; ++block)
            {
                if (block == silentBlocks)
                    press(60);
                if (block == blocks - 12)
                    release(60); // and the tail
                buffer.clear();
                instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
                for (int ch = 0; ch < c.channels; ++ch)
                    out[static_cast<size_t>(ch)].insert(out[static_cast<size_t>(ch)].end(),
                                                        buffer.getReadPointer(ch),
                                                        buffer.getReadPointer(ch) + blockSize);
            }
            return out;
        };
        const auto dry = take(false);
        const auto wet = take(true);

        juce::Reverb independent;
        independent.setParameters(parameters);
        independent.setSampleRate(c.rate);
        independent.reset();
        auto expected = dry;
        if (c.channels == 1)
            independent.processMono(expected[0].data(), static_cast<int>(expected[0].size()));
        else
            independent.processStereo(expected[0].data(), expected[1].data(),
                                      static_cast<int>(expected[0].size()));
        for (auto& channel : expected)
            for (float& sample : channel)
                sample = std::clamp(sample, -0.95f, 0.95f);

        const std::string what = std::to_string(c.channels) + " channels at " + std::to_string(c.rate);
        ASSERT_GT(peakLevel(dry[0]), 0.05f) << what;
        for (size_t ch = 0; ch < expected.size(); ++ch)
        {
            float largest = 0.0f, fromDry = 0.0f;
            for (size_t i = 0; i < expected[ch].size(); ++i)
            {
                largest = std::max(largest, std::abs(wet[ch][i] - expected[ch][i]));
                fromDry = std::max(fromDry, std::abs(wet[ch][i] - dry[ch][i]));
            }
            if (ch < 2)
            {
                EXPECT_LT(largest, 1e-6f) << what << ", channel " << ch;
                EXPECT_GT(fromDry, 0.05f) << what << ", channel " << ch; // reverberated
            }
            else
            {
                EXPECT_EQ(wet[ch], dry[ch]) << what << ", channel " << ch; // beyond the second: dry
            }
        }
    }
}

} // namespace talvane::testing

namespace talvane::testing
{

// The master reverb is JUCE's reverb run without integer divisions: fed the
// same noise, with its parameters changed on the way (ramps included), it
// gives the same bits as juce::Reverb, in stereo and in mono, at any rate
// (at 8 kHz its shortest delay line is shorter than a stretch of samples),
// in four lanes and, where the processor has them, in eight.
TEST(MasterReverb, GivesTheSameBitsAsJucesReverb)
{
    const bool wide = MasterReverb::wideLanesAvailable();
    EXPECT_EQ(MasterReverb().usesWideLanes(), wide); // the widest lanes by default
    for (const bool wideLanes : {false, wide})
        for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0})
        {
            for (const bool stereo : {true, false})
            {
                MasterReverb ours;
                ours.useWideLanes(wideLanes);
                ASSERT_EQ(ours.usesWideLanes(), wideLanes);
                juce::Reverb theirs;
                juce::Random random(static_cast<juce::int64>(rate) + (stereo ? 1 : 0));
                ours.setSampleRate(rate);
                theirs.setSampleRate(rate);
                std::vector<float> l1(700), r1(700), l2(700), r2(700);
                for (int block = 0; block < 60; ++block)
                {
                    if (block % 7 == 0)
                    {
                        juce::Reverb::Parameters p;
                        p.roomSize = random.nextFloat();
                        p.damping = random.nextFloat();
                        p.wetLevel = random.nextFloat();
                        p.dryLevel = random.nextFloat();
                        p.width = random.nextFloat();
                        p.freezeMode = block == 28 ? 1.0f : 0.0f;
                        ours.setParameters(p);
                        theirs.setParameters(p);
                    }
                    if (block == 45)
                    {
                        ours.reset();
                        theirs.reset();
                    }
                    for (size_t i = 0; i < l1.size(); ++i)
                    {
                        l1[i] = l2[i] = random.nextFloat() * 2.0f - 1.0f;
                        r1[i] = r2[i] = block % 3 == 0 ? 0.0f : random.nextFloat() - 0.5f;
                    }
                    const int n = static_cast<int>(l1.size());
                    if (stereo)
                    {
                        ours.processStereo(l1.data(), r1.data(), n);
                        theirs.processStereo(l2.data(), r2.data(), n);
                    }
                    else
                    {
                        ours.processMono(l1.data(), n);
                        theirs.processMono(l2.data(), n);
                    }
                    for (size_t i = 0; i < l1.size(); ++i)
                    {
                        ASSERT_EQ(std::bit_cast<uint32_t>(l1[i]), std::bit_cast<uint32_t>(l2[i]))
                            << rate << (stereo ? " stereo" : " mono") << (wideLanes ? ", eight" : ", four")
                            << " lanes, block " << block << ", sample " << i;
                        ASSERT_EQ(std::bit_cast<uint32_t>(r1[i]), std::bit_cast<uint32_t>(r2[i]));
                    }
                }
                EXPECT_EQ(ours.getParameters().roomSize, theirs.getParameters().roomSize);
            }
        }
}

} // namespace talvane::testing
