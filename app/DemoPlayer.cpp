#include "app/DemoPlayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace talvane
{

namespace
{
// Silence after the recording, so the interpolators' look-ahead past the last
// frame reads zeros.
constexpr int paddingFrames = 64;
// Decoded on the thread that starts the demo, so it sounds at once.
constexpr double decodedAtStartSeconds = 1.0;
constexpr int decodeChunkFrames = 16384;
// Longer recordings are refused (the buffer would be unreasonably large).
constexpr double longestRecordingSeconds = 30.0 * 60.0;
} // namespace

DemoPlayer::DemoPlayer()
    : juce::Thread("Talvane demo decoder")
{
    formats.registerBasicFormats();
}

DemoPlayer::~DemoPlayer()
{
    stopThread(4000);
}

bool DemoPlayer::load(const void* data, size_t size)
{
    stopThread(4000);
    playing.store(false);
    rewindRequested.store(true);
    releaseDecoded();
    reader.reset();
    encoded.reset();
    recordingRate = 0.0;
    lengthFrames = 0;
    if (data == nullptr || size == 0)
        return false;

    encoded.replaceAll(data, size);
    auto stream = std::make_unique<juce::MemoryInputStream>(encoded, false);
    std::unique_ptr<juce::AudioFormatReader> made(formats.createReaderFor(std::move(stream)));
    if (made == nullptr || made->numChannels < 1 || !std::isfinite(made->sampleRate) ||
        made->sampleRate < 1000.0 || made->sampleRate > 384000.0 || made->lengthInSamples <= 0 ||
        static_cast<double>(made->lengthInSamples) > longestRecordingSeconds * made->sampleRate)
    {
        encoded.reset();
        return false;
    }
    reader = std::move(made);
    recordingRate = reader->sampleRate;
    lengthFrames = reader->lengthInSamples;
    return true;
}

void DemoPlayer::releaseDecoded()
{
    decoded.setSize(2, 0);
    decodeCursor = 0;
    decodedFrames.store(0);
    decodeStarted = false;
}

void DemoPlayer::prepare(double deviceSampleRate)
{
    deviceRate.store(std::isfinite(deviceSampleRate) && deviceSampleRate > 0.0 ? deviceSampleRate : 0.0);
}

void DemoPlayer::start()
{
    if (reader == nullptr)
        return;
    if (!decodeStarted)
    {
        decodeStarted = true;
        // Each piece is cleared as it is decoded (below), so the buffer's pages
        // are first touched on the decoder's thread rather than all here, while
        // the credits are waiting to show; the padding is silent from the start.
        decoded.setSize(2, static_cast<int>(lengthFrames) + paddingFrames);
        decoded.clear(static_cast<int>(lengthFrames), paddingFrames);
        decodeUpTo(std::min(lengthFrames, static_cast<int64_t>(recordingRate * decodedAtStartSeconds)));
        if (decodeCursor < lengthFrames)
            startThread();
    }
    rewindRequested.store(true, std::memory_order_release);
    playing.store(true, std::memory_order_release);
}

void DemoPlayer::stop()
{
    playing.store(false, std::memory_order_release);
    rewindRequested.store(true, std::memory_order_release);
}

void DemoPlayer::releaseRecording()
{
    stop();
    stopThread(4000);
    // Sequentially consistent with render's two steps: once `rendering` reads
    // false here, any later block sees `playing` false and reads nothing.
    playing.store(false);
    while (rendering.load())
        juce::Thread::yield();
    releaseDecoded();
}

double DemoPlayer::lengthInSeconds() const
{
    if (reader == nullptr || deviceRate.load(std::memory_order_relaxed) <= 0.0)
        return 0.0;
    return static_cast<double>(lengthFrames) / recordingRate;
}

double DemoPlayer::positionInSeconds() const
{
    if (reader == nullptr || deviceRate.load(std::memory_order_relaxed) <= 0.0 ||
        rewindRequested.load(std::memory_order_acquire))
        return 0.0;
    return position.load(std::memory_order_relaxed) / recordingRate;
}

// ---- Decoding ------------------------------------------------------------------------------

void DemoPlayer::decodeUpTo(int64_t endFrame)
{
    while (decodeCursor < endFrame)
    {
        const int count = static_cast<int>(std::min<int64_t>(decodeChunkFrames, endFrame - decodeCursor));
        const int at = static_cast<int>(decodeCursor);
        decoded.clear(at, count); // what a failing read leaves is silence
        reader->read(&decoded, at, count, decodeCursor, true, true);
        if (reader->numChannels == 1)
            decoded.copyFrom(1, at, decoded, 0, at, count);
        for (int channel = 0; channel < 2; ++channel)
        {
            // Nothing that is not a finite, sane sample reaches the output.
            float* samples = decoded.getWritePointer(channel, at);
            for (int i = 0; i < count; ++i)
                if (!std::isfinite(samples[i]))
                    samples[i] = 0.0f;
            juce::FloatVectorOperations::clip(samples, samples, -1.0f, 1.0f, count);
        }
        decodeCursor += count;
        // The padding is already silent: the whole buffer is readable at the end.
        decodedFrames.store(decodeCursor < lengthFrames ? decodeCursor : lengthFrames + paddingFrames,
                            std::memory_order_release);
        if (threadShouldExit())
            return;
    }
}

void DemoPlayer::run()
{
    while (!threadShouldExit() && decodeCursor < lengthFrames)
        decodeUpTo(std::min(lengthFrames, decodeCursor + decodeChunkFrames));
}

void DemoPlayer::waitUntilDecoded()
{
    while (isThreadRunning() && decodedFrames.load() < lengthFrames + paddingFrames)
        juce::Thread::sleep(1);
}

// ---- Playing -------------------------------------------------------------------------------

void DemoPlayer::render(const juce::AudioSourceChannelInfo& info, float gain)
{
    rendering.store(true);
    if (playing.load())
        renderPlaying(info, gain);
    rendering.store(false);
}

void DemoPlayer::renderPlaying(const juce::AudioSourceChannelInfo& info, float gain)
{
    if (rewindRequested.exchange(false, std::memory_order_acq_rel))
    {
        readPosition = 0.0;
        for (auto& interpolator : interpolators)
            interpolator.reset();
        position.store(0.0, std::memory_order_relaxed);
    }
    const double rate = deviceRate.load(std::memory_order_relaxed);
    if (rate <= 0.0 || info.buffer == nullptr)
        return;
    const double ratio = recordingRate / rate;
    const int64_t available = decodedFrames.load(std::memory_order_acquire);
    const int outputChannels = info.buffer->getNumChannels();

    int done = 0;
    while (done < info.numSamples)
    {
        const auto at = static_cast<int64_t>(readPosition);
        if (at >= lengthFrames)
            break;
        const int count = std::min(info.numSamples - done, static_cast<int>(std::size(scratch[0])));
        // What the interpolators may read for this piece, with their look-ahead.
        const auto needed = static_cast<int64_t>(std::ceil(count * ratio)) + 8;
        if (at + needed > available)
            break; // the decoder has not got this far yet: silence, the position waits
        int used = 0;
        for (int channel = 0; channel < 2; ++channel)
            used = interpolators[channel].process(
                ratio, decoded.getReadPointer(channel, static_cast<int>(at)), scratch[channel], count);
        for (int channel = 0; channel < outputChannels; ++channel)
            info.buffer->addFrom(channel, info.startSample + done, scratch[channel % 2], count, gain);
        readPosition += used;
        done += count;
    }
    position.store(readPosition, std::memory_order_relaxed);
}

} // namespace talvane
