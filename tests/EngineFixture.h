#pragma once
// A headless instrument: the real MainComponent with no window, no audio device
// and no MIDI input, its settings folder in a fresh temporary directory, driven
// block by block through getNextAudioBlock. The folder holds a bank with no
// memories, so the instrument starts with its own start-up sound rather than
// installing the factory bank and recalling M1.

#include "app/MainComponent.h"
#include "engine/SharedField.h"
#include "memories/BankFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace talvane::testing
{

inline void writeEmptyBank(const juce::File& folder)
{
    const juce::MemoryBlock bytes = encodeBank(emptyMemoryBank());
    ASSERT_TRUE(
        folder.getChildFile("talvane1_memories.bin").replaceWithData(bytes.getData(), bytes.getSize()));
}

struct TemporaryFolder
{
    juce::File folder = juce::File::createTempFile("talvane-test");
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

class EngineFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    TemporaryFolder temporary;
    std::unique_ptr<MainComponent> instrument;

    void SetUp() override
    {
        writeEmptyBank(temporary.folder);
        instrument = std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false});
        instrument->prepareToPlay(blockSize, rate);
    }

    void TearDown() override { instrument.reset(); }

    // Renders numSamples in blocks of blockSize into a stereo buffer; returns channel 0.
    std::vector<float> render(int numSamples, std::vector<float>* right = nullptr)
    {
        std::vector<float> left;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min(blockSize, numSamples - done);
            buffer.clear();
            instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
            if (right != nullptr)
                right->insert(right->end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
        }
        return left;
    }

    // Only this channel sounds: every other channel's volume is 0, both halves
    // POLYTIMBRE, and its half's priority gives it the first key.
    void soloChannel(int channel, float volume = 1.0f)
    {
        for (int c = 0; c < numChannels; ++c)
            instrument->ampKnobs[c].volume.value = c == channel ? volume : 0.0f;
        instrument->keyboardHalves[0].sameNoteAll = 0;
        instrument->keyboardHalves[1].sameNoteAll = 0;
        instrument->keyboardHalves[sideOfChannel(channel)].priority = channel < 4 ? channel : channel - 4;
    }

    void press(int key) { instrument->setKeyState(key, 1); }
    void release(int key) { instrument->setKeyState(key, 0); }
};

// Frequency from the downward zero crossings, linearly interpolated (exact on a
// falling ramp, within a sample on any other wave), over the whole signal.
inline double measureFrequencyHz(const std::vector<float>& signal, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i)
    {
        const double a = signal[i - 1], b = signal[i];
        if (a > 0.0 && b <= 0.0)
        {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}

inline float peakLevel(const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, signal.size()); ++i)
        peak = std::max(peak, std::abs(signal[i]));
    return peak;
}

} // namespace talvane::testing
