#pragma once
// The credits' demo recording, played without the audio thread ever locking or
// decoding. The recording is decoded once, the first time it is played, into
// a buffer at its own sample rate: the first second at once on the calling
// thread, the rest by a background thread that publishes how far it got. The
// audio thread reads only what is published, resamples it to the device rate
// with its own interpolators and owns the play position; starting and
// rewinding are requests it takes up at its next block.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace talvane
{

class DemoPlayer : private juce::Thread
{
public:
    DemoPlayer();
    ~DemoPlayer() override;

    // Message thread, while the demo is not playing. Keeps a reader over a
    // copy of these encoded bytes (any registered format); false, and no
    // recording, when no reader can be made.
    bool load(const void* data, size_t size);
    bool hasRecording() const { return reader != nullptr; }

    // The device's rate; the length and position read 0 until it is above 0.
    void prepare(double deviceSampleRate);

    // Message thread: play from the start, or stop and rewind.
    void start();
    void stop();
    // Message thread: stops and frees the decoded recording (the next start
    // decodes it again). Waits, if need be, for the audio thread to leave the
    // block it is rendering.
    void releaseRecording();
    bool holdsDecodedRecording() const { return decoded.getNumSamples() > 0; }
    bool isPlaying() const { return playing.load(std::memory_order_relaxed); }

    // In seconds of the recording.
    double lengthInSeconds() const;
    double positionInSeconds() const;

    // Audio thread: adds gain x the recording to the block's region (the region
    // is left as it is when not playing, past the end, or while the decoder has
    // not reached the position yet).
    void render(const juce::AudioSourceChannelInfo& info, float gain);

    // Tests: waits until the whole recording is decoded.
    void waitUntilDecoded();

private:
    void run() override;
    void renderPlaying(const juce::AudioSourceChannelInfo& info, float gain);
    void decodeUpTo(int64_t endFrame);
    void releaseDecoded();

    juce::AudioFormatManager formats;
    juce::MemoryBlock encoded;
    std::unique_ptr<juce::AudioFormatReader> reader;
    double recordingRate = 0.0;
    int64_t lengthFrames = 0;

    // Decoded stereo frames (mono recordings fill both); written only below
    // decodedFrames' published value by the decoder, read only below it by the
    // audio thread. Padded with silence for the interpolators' look-ahead.
    juce::AudioBuffer<float> decoded;
    int64_t decodeCursor = 0; // the decoder's own
    std::atomic<int64_t> decodedFrames{0};
    bool decodeStarted = false;

    std::atomic<double> deviceRate{0.0};
    std::atomic<bool> playing{false};
    std::atomic<bool> rendering{false}; // the audio thread is inside render()
    std::atomic<bool> rewindRequested{false};
    std::atomic<double> position{0.0}; // frames of the recording, published by the audio thread

    // The audio thread's own.
    double readPosition = 0.0;
    juce::LagrangeInterpolator interpolators[2];
    float scratch[2][512] = {};

    JUCE_DECLARE_NON_COPYABLE(DemoPlayer)
};

} // namespace talvane
