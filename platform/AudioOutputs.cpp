/*
 * Plays sound through ALSA on Linux and BSD, and leaves the device manager as it is elsewhere. A
 * device type scans ALSA's list once into parallel lists of names and ids, and makes a device from
 * a chosen name. The device asks the PCM for its rates, sizes and channels when it is built, takes
 * its final settings in open, and in start launches a thread that waits for room, renders a
 * period, interleaves it and writes it. Stop joins that thread, which must happen before the PCM
 * is closed. The two sides talk through an atomic stop flag and an atomic underrun count; the
 * other members change only while no thread runs.
 */
#include "platform/AudioOutputs.h"
#include "platform/Platform.h"

#if JUCE_LINUX || JUCE_BSD
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>
#endif

namespace talvane::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{

// The ALSA library prints its errors to stderr unless a handler is set, and asking PCMs that do
// not exist or are busy raises many. This handler drops them; the return codes still tell what
// failed.
void silentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The rates and buffer sizes tried when a device is asked what it takes.
constexpr int ratesToTry[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// The step grows with the size: 16, 32, 48, 64, then by 32 to 512, by 64 to 1024, by 128 to 2048
// and by 256 to 4096. Every power of two from 16 to 4096 is hit, and the list ascends, which
// getDefaultBufferSize relies on.
juce::Array<int> bufferSizesToTry()
{
    juce::Array<int> sizes;
    for (int n = 16; n <= 4096; n += n < 64 ? 16 : (n < 512 ? 32 : (n < 1024 ? 64 : (n < 2048 ? 128 : 256))))
        sizes.add(n);
    return sizes;
}

// The sample formats, best first, and how a float becomes one.
struct SampleFormat
{
    snd_pcm_format_t format;
    // For one sample of one channel, so a frame takes bytes times channels.
    int bytes;
};
// Devices keep pointers to these entries, so the table must outlive them; at namespace scope it
// lasts as long as the program.
constexpr SampleFormat formatsToTry[] = {
    {SND_PCM_FORMAT_FLOAT_LE, 4}, {SND_PCM_FORMAT_S32_LE, 4}, {SND_PCM_FORMAT_S16_LE, 2}};

// A pcm opened for as long as it is asked something.
struct Pcm
{
    snd_pcm_t* handle = nullptr;
    // The negative ALSA code of a failed open, kept so that openPcm can tell a busy device from
    // other failures.
    int error = 0;
    Pcm(const juce::String& id, int mode)
    {
        // The mode is SND_PCM_NONBLOCK when only asking, so that a busy device fails at once
        // instead of making the scan wait, and 0 for playing, which makes later writes block.
        error = snd_pcm_open(&handle, id.toRawUTF8(), SND_PCM_STREAM_PLAYBACK, mode);
        if (error < 0)
            handle = nullptr;
    }
    ~Pcm()
    {
        // The handle is null after a failed open and also once openPcm has taken it over, so a PCM
        // in use is not closed here.
        if (handle != nullptr)
            snd_pcm_close(handle);
    }
    // A copy would close the same handle twice.
    Pcm(const Pcm&) = delete;
    Pcm& operator=(const Pcm&) = delete;
};

// Access, format and channels set on a fresh parameter set; the format chosen, or nullptr.
const SampleFormat* restrictParameters(snd_pcm_t* pcm, snd_pcm_hw_params_t* parameters, unsigned channels)
{
    // snd_pcm_hw_params_any resets the set to everything the PCM can do, so one set can be used
    // again for each question. Each call after it narrows what is left.
    if (snd_pcm_hw_params_any(pcm, parameters) < 0 ||
        snd_pcm_hw_params_set_access(pcm, parameters, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
        return nullptr;
    const SampleFormat* chosen = nullptr;
    for (const SampleFormat& candidate : formatsToTry)
        if (snd_pcm_hw_params_set_format(pcm, parameters, candidate.format) >= 0)
        {
            chosen = &candidate;
            break;
        }
    // The channel count is a copy, so the caller does not see the nearest count taken here;
    // openPcm reads it back from the parameter set.
    if (chosen == nullptr || snd_pcm_hw_params_set_channels_near(pcm, parameters, &channels) < 0)
        return nullptr;
    return chosen;
}

// Goes from built to open to started, and back through stop and close. The pcm, the format and the
// buffers are set before the thread starts and stay put until it has been joined, so they need no
// lock.
class AlsaOutputDevice final : public juce::AudioIODevice
{
public:
    AlsaOutputDevice(const juce::String& deviceName, const juce::String& kind, const juce::String& pcmId)
        : juce::AudioIODevice(deviceName, kind)
        , id(pcmId)
    {
        // The PCM is opened briefly and closed again here, so the lists are ready before JUCE asks
        // for them and the device is free for open.
        askWhatItTakes();
    }

    // Joins the audio thread before the members it uses go away; destroying a std::thread that is
    // still joinable would end the program.
    ~AlsaOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return channelNames; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return rates; }
    juce::Array<int> getAvailableBufferSizes() override { return sizes; }
    int getDefaultBufferSize() override
    {
        // Takes the first size of at least 256: sizes of 512 and up give 512, while a device that
        // stops at 128 gives 128. With no sizes known it is 256 itself.
        for (int size : sizes)
            if (size >= alsaDefaultBufferSize)
                return size;
        return sizes.isEmpty() ? alsaDefaultBufferSize : sizes.getLast();
    }

    // An empty string means success. A rate or size of zero or less picks the device's default,
    // and the input channels are ignored.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double sampleRate,
                      int bufferSize) override
    {
        // A second open replaces the first: the old thread is joined and the old PCM released
        // before the device is asked for again.
        close();
        lastError = openPcm(outputs, sampleRate > 0.0 ? sampleRate : defaultRate(),
                            bufferSize > 0 ? bufferSize : getDefaultBufferSize());
        if (lastError.isNotEmpty() && pcm != nullptr)
        {
            snd_pcm_close(pcm);
            pcm = nullptr;
        }
        return lastError;
    }

    void close() override
    {
        // The thread must be gone first, as it waits on and writes to the handle that is closed
        // next.
        stop();
        if (pcm != nullptr)
            snd_pcm_close(pcm);
        pcm = nullptr;
    }

    bool isOpen() override { return pcm != nullptr; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        // A second start while the thread runs is ignored, so the callback in use is not swapped
        // under it.
        if (pcm == nullptr || newCallback == nullptr || thread.joinable())
            return;
        // The whole buffer but one period is silence before the first rendered
        // period goes in, which starts the stream with the buffer full.
        const int prepared = snd_pcm_prepare(pcm);
        // With three periods of 256 frames this writes 512 frames of silence. If prepare failed,
        // the write is skipped and its code is the one reported.
        if (prepared < 0 || !writeSilence(periodFrames * (periods - 1)))
        {
            lastError =
                juce::String("the stream did not start: ") + snd_strerror(prepared < 0 ? prepared : -EIO);
            return;
        }
        // Called before the thread exists, so the callback can set itself up without a render
        // running beside it.
        newCallback->audioDeviceAboutToStart(this);
        callback = newCallback;
        // A former stop leaves the flag true, and the new thread would end at once.
        stopping.store(false);
        std::promise<juce::String> priority;
        // The promise moves into the thread's lambda, which is mutable because run fulfils it. The
        // future stays here, and its get waits until the thread has tried to raise its priority,
        // so start returns only after that.
        std::future<juce::String> priorityFound = priority.get_future();
        thread = std::thread([this, found = std::move(priority)]() mutable { run(found); });
        noteAudioThreadPriorityProblem(priorityFound.get());
    }

    // Must not be called from the audio callback, since a thread cannot join itself. Calling it
    // when nothing plays does nothing.
    void stop() override
    {
        if (!thread.joinable())
            return;
        // The thread sees the flag when its current turn ends; a wait for the device lasts at most
        // 100 ms.
        stopping.store(true);
        thread.join();
        // Throws away what is still queued instead of playing it out.
        if (pcm != nullptr)
            snd_pcm_drop(pcm);
        // Told only after the join, so no render call can come after audioDeviceStopped.
        if (callback != nullptr)
            callback->audioDeviceStopped();
        callback = nullptr;
    }

    bool isPlaying() override { return thread.joinable(); }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override
    {
        return pcm != nullptr ? periodFrames : getDefaultBufferSize();
    }
    // Before it opens, the rate it opens at when none is asked for, so that the
    // device manager asks for that.
    double getCurrentSampleRate() override { return pcm != nullptr ? currentRate : defaultRate(); }
    // Gives 16 until a format has been picked; float and S32 both give 4 * 8 = 32.
    int getCurrentBitDepth() override { return format != nullptr ? format->bytes * 8 : 16; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    // What is queued ahead of a newly rendered period: 256 * (3 - 1) = 512 frames, about 10.7 ms
    // at 48 kHz.
    int getOutputLatencyInSamples() override { return periodFrames * (periods - 1); }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return underruns.load(std::memory_order_relaxed); }

private:
    // The name ALSA opens the PCM by, as opposed to the device name shown to the user.
    const juce::String id;
    juce::Array<double> rates;
    juce::Array<int> sizes;
    juce::StringArray channelNames;
    unsigned fewestChannels = 1;

    // Non-null exactly while the device is open; this object owns it.
    snd_pcm_t* pcm = nullptr;
    const SampleFormat* format = nullptr;
    int channels = 0, periodFrames = 0, periods = 0;
    double currentRate = 0.0;
    juce::BigInteger activeOutputs;
    juce::String lastError;
    // The callback renders here, one row per channel; interleaved holds the same period in the
    // device's own format. The entries of channelPointers point into this buffer, so they must be
    // set again whenever it is resized.
    juce::AudioBuffer<float> rendered;
    std::vector<char> interleaved;
    std::vector<float*> channelPointers;
    // Ids of the threads that the last open started for PulseAudio; run hands them on to have
    // their priority raised with its own.
    std::vector<long> companions;

    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    // Counts over the life of the object; opening or starting again does not clear it.
    std::atomic<int> underruns{0};

    // Prefers 48000, then 44100, then the lowest rate found, as rates ascend: 96000 and 192000
    // give 96000. With no rates known it is 48000.
    double defaultRate() const
    {
        for (double rate : {48000.0, 44100.0})
            if (rates.contains(rate))
                return rate;
        return rates.isEmpty() ? 48000.0 : rates.getFirst();
    }

    // The rates, the sizes of period it takes in three periods, and the
    // channels; no rates or sizes when it does not open now (busy, or gone).
    void askWhatItTakes()
    {
        // Holds when the PCM cannot be opened, so the device still shows two channels.
        unsigned most = 2;
        const Pcm probe(id, SND_PCM_NONBLOCK);
        if (probe.handle != nullptr)
        {
            snd_pcm_hw_params_t* parameters = nullptr;
            snd_pcm_hw_params_alloca(&parameters);
            if (snd_pcm_hw_params_any(probe.handle, parameters) >= 0)
            {
                snd_pcm_hw_params_get_channels_min(parameters, &fewestChannels);
                snd_pcm_hw_params_get_channels_max(parameters, &most);
                // The last argument of 0 asks for exactly this rate, not one just above or below
                // it.
                for (int rate : ratesToTry)
                    if (snd_pcm_hw_params_any(probe.handle, parameters) >= 0 &&
                        snd_pcm_hw_params_test_rate(probe.handle, parameters, static_cast<unsigned>(rate),
                                                    0) == 0)
                        rates.add(rate);
            }
            // Two channels, or the nearest the PCM allows: 1 to 8 gives 2, 4 to 8 gives 4, and 1
            // to 1 gives 1.
            const unsigned stereo = juce::jlimit(fewestChannels, juce::jmax(fewestChannels, most), 2u);
            for (int size : bufferSizesToTry())
            {
                // The answer does not depend on the size, so one refusal ends the search.
                if (restrictParameters(probe.handle, parameters, stereo) == nullptr)
                    break;
                // Set again on every turn, because set_periods_near writes the count it took into
                // it.
                unsigned count = alsaPeriods;
                const double rate = defaultRate();
                // Sizes are tested at the default rate and near three periods, the way openPcm
                // asks for them; a size that fits only another rate is not listed.
                if (snd_pcm_hw_params_set_rate(probe.handle, parameters, static_cast<unsigned>(rate), 0) >=
                        0 &&
                    snd_pcm_hw_params_set_periods_near(probe.handle, parameters, &count, nullptr) >= 0 &&
                    snd_pcm_hw_params_test_period_size(probe.handle, parameters,
                                                       static_cast<snd_pcm_uframes_t>(size), 0) == 0)
                    sizes.add(size);
            }
        }
        // The channel list has 2 to 32 names: a reported maximum of 1 becomes 2, and 10000 becomes
        // 32.
        most = juce::jlimit(2u, 32u, most);
        // Keeps the lower limit from passing the upper one where openPcm clamps the channel count.
        fewestChannels = juce::jmin(fewestChannels, most);
        for (unsigned i = 0; i < most; ++i)
            channelNames.add("channel " + juce::String(i + 1));
    }

    // Returns an empty string on success, else the reason. Until the last step the handle belongs
    // to the local Pcm, so each early return closes it.
    juce::String openPcm(const juce::BigInteger& outputs, double rate, int bufferSize)
    {
        // Taken before the PCM opens, so that threads started by the open can be told from those
        // already there.
        const std::vector<ProcessThread> threadsBefore = threadsOfThisProcess();
        Pcm opened(id, 0);
        // PulseAudio's client library starts its main loop when the device
        // opens; that thread sends what is written on to the server, so it
        // carries the sound as the audio thread does.
        companions.clear();
        for (const ProcessThread& started : threadsOfThisProcess())
            if (started.name == "threaded-ml" &&
                std::none_of(threadsBefore.begin(), threadsBefore.end(),
                             [&started](const ProcessThread& old) { return old.id == started.id; }))
                companions.push_back(started.id);
        if (opened.handle == nullptr)
            return opened.error == -EBUSY
                       ? juce::String("the device is busy (another program is using it)")
                       : juce::String("could not open \"") + id + "\": " + snd_strerror(opened.error);
        snd_pcm_t* handle = opened.handle;
        // The highest wanted channel decides the count, since the channels below it are opened
        // too: bit 3 alone gives 4. An empty set has highest bit -1, which gives 0 and is raised
        // to 1 before the device's limits apply.
        channels = juce::jlimit(static_cast<int>(fewestChannels), juce::jmax(2, channelNames.size()),
                                juce::jmax(outputs.getHighestBit() + 1, 1));
        snd_pcm_hw_params_t* parameters = nullptr;
        snd_pcm_hw_params_alloca(&parameters);
        format = restrictParameters(handle, parameters, static_cast<unsigned>(channels));
        if (format == nullptr)
            return "takes no interleaved float, 32- or 16-bit samples";
        unsigned channelsTaken = 0;
        snd_pcm_hw_params_get_channels(parameters, &channelsTaken);
        channels = static_cast<int>(channelsTaken);
        unsigned rateTaken = static_cast<unsigned>(juce::roundToInt(rate));
        unsigned count = alsaPeriods;
        snd_pcm_uframes_t frames = static_cast<snd_pcm_uframes_t>(bufferSize);
        int result = 0;
        // Rate, count and size are settled in this order, each narrowing the choice for the next.
        // The variables go in as wishes and come out as what the device takes.
        if ((result = snd_pcm_hw_params_set_rate_near(handle, parameters, &rateTaken, nullptr)) < 0 ||
            (result = snd_pcm_hw_params_set_periods_near(handle, parameters, &count, nullptr)) < 0 ||
            (result = snd_pcm_hw_params_set_period_size_near(handle, parameters, &frames, nullptr)) < 0)
            return juce::String("refuses ") + juce::String(bufferSize) + "-sample periods at " +
                   juce::String(rateTaken) + " Hz: " + snd_strerror(result);
        // Only the exact size is accepted, so the caller gets the period it asked for or a message
        // naming the nearest.
        if (static_cast<int>(frames) != bufferSize)
            return "offers no " + juce::String(bufferSize) + "-sample periods (nearest " +
                   juce::String(static_cast<int>(frames)) + ")";
        if ((result = snd_pcm_hw_params(handle, parameters)) < 0)
            return juce::String("refuses its parameters: ") + snd_strerror(result);
        // Read back once the parameters are installed, as the device may have settled on another
        // count than three.
        snd_pcm_hw_params_get_periods(parameters, &count, nullptr);
        snd_pcm_uframes_t bufferFrames = 0;
        snd_pcm_hw_params_get_buffer_size(parameters, &bufferFrames);

        // Starts once the whole buffer is written; an underrun stops it, and the
        // thread counts it and starts it again.
        snd_pcm_sw_params_t* software = nullptr;
        snd_pcm_sw_params_alloca(&software);
        // With three periods of 256 the stream starts at 768 frames queued, the thread is woken at
        // 256 free, and the stream stops at 768 free, when the buffer has run empty.
        if ((result = snd_pcm_sw_params_current(handle, software)) < 0 ||
            (result = snd_pcm_sw_params_set_start_threshold(handle, software, bufferFrames)) < 0 ||
            (result = snd_pcm_sw_params_set_avail_min(handle, software, frames)) < 0 ||
            (result = snd_pcm_sw_params_set_stop_threshold(handle, software, bufferFrames)) < 0 ||
            (result = snd_pcm_sw_params(handle, software)) < 0)
            return juce::String("refuses its start and stop thresholds: ") + snd_strerror(result);

        periodFrames = static_cast<int>(frames);
        periods = static_cast<int>(count);
        currentRate = rateTaken;
        activeOutputs.clear();
        // Every opened channel counts as active, also those below the highest one that were not
        // asked for.
        activeOutputs.setRange(0, channels, true);
        rendered.setSize(channels, periodFrames);
        // One period in the device's format: 256 frames of two float channels take 2048 bytes.
        // Sized here so that the audio thread need not allocate.
        interleaved.assign(static_cast<size_t>(periodFrames * channels * format->bytes), 0);
        channelPointers.assign(static_cast<size_t>(channels), nullptr);
        for (int c = 0; c < channels; ++c)
            channelPointers[static_cast<size_t>(c)] = rendered.getWritePointer(c);
        // Takes the handle over from the local Pcm, whose destructor then finds null and leaves it
        // open.
        pcm = std::exchange(opened.handle, nullptr);
        return {};
    }

    bool writeSilence(int frames)
    {
        // Zero bytes are silence in all three formats. This overwrites the last rendered period,
        // so it must not run between interleave and its write.
        std::fill(interleaved.begin(), interleaved.end(), 0);
        while (frames > 0)
        {
            const int now = juce::jmin(frames, periodFrames);
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm, interleaved.data(), static_cast<snd_pcm_uframes_t>(now));
            if (written < 0)
                return false;
            // A write may take fewer frames than offered, so only those taken are counted off.
            frames -= static_cast<int>(written);
        }
        return true;
    }

    void interleave()
    {
        // Floats go out as they are, without clamping. The sample of frame i and channel c lands
        // at i * channels + c: frame 5, channel 1 of a stereo stream is at 11.
        if (format->format == SND_PCM_FORMAT_FLOAT_LE)
        {
            auto* out = reinterpret_cast<float*>(interleaved.data());
            for (int c = 0; c < channels; ++c)
            {
                const float* in = rendered.getReadPointer(c);
                for (int i = 0; i < periodFrames; ++i)
                    out[i * channels + c] = in[i];
            }
            return;
        }
        for (int c = 0; c < channels; ++c)
        {
            const float* in = rendered.getReadPointer(c);
            for (int i = 0; i < periodFrames; ++i)
            {
                // Clamped first, since converting a value outside the integer's range is
                // undefined. It is a double because a float would round 2147483647 up to
                // 2147483648, which does not fit. In 16 bits, 1.0 gives 32767 and -1.0 gives
                // -32767.
                const double v = juce::jlimit(-1.0, 1.0, static_cast<double>(in[i]));
                if (format->format == SND_PCM_FORMAT_S32_LE)
                    reinterpret_cast<std::int32_t*>(interleaved.data())[i * channels + c] =
                        static_cast<std::int32_t>(v * 2147483647.0);
                else
                    reinterpret_cast<std::int16_t*>(interleaved.data())[i * channels + c] =
                        static_cast<std::int16_t>(v * 32767.0);
            }
        }
    }

    // After an underrun (or a suspend): counted, prepared again, and the
    // buffer but one period refilled with silence.
    void recover(int error)
    {
        // -EPIPE is ALSA's code for an underrun; other errors are not counted.
        if (error == -EPIPE)
            underruns.fetch_add(1, std::memory_order_relaxed);
        // The silence brings back the state that start left, so the next rendered period fills the
        // buffer and sets the stream going again. The last argument of 1 keeps ALSA from printing
        // a message.
        if (snd_pcm_recover(pcm, error, 1) >= 0)
            writeSilence(periodFrames * (periods - 1));
    }

    // The audio thread: waits for a period of room, renders it and writes it.
    void run(std::promise<juce::String>& priority)
    {
        juce::Thread::setCurrentThreadName("Talvane audio");
        juce::String why;
        raiseAudioThreadPriority(why, companions);
        // Lets start go on before the first period is rendered.
        priority.set_value(why);
        while (!stopping.load(std::memory_order_relaxed))
        {
            // Returns after 100 ms even if the device makes no progress, so that the stop flag is
            // looked at.
            const int ready = snd_pcm_wait(pcm, 100);
            if (ready < 0)
            {
                recover(ready);
                continue;
            }
            const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room < 0)
            {
                recover(static_cast<int>(room));
                continue;
            }
            // Also reached after a timeout. The callback gets whole periods only, so less room
            // than that means waiting again.
            if (room < periodFrames)
                continue;
            callback->audioDeviceIOCallbackWithContext(nullptr, 0, channelPointers.data(), channels,
                                                       periodFrames, {});
            interleave();
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm, interleaved.data(), static_cast<snd_pcm_uframes_t>(periodFrames));
            // The period that failed is not written again; rendering goes on with the next one.
            if (written < 0)
                recover(static_cast<int>(written));
        }
    }
};

// The lists names and ids run in parallel: an index found in one is used in the other, so they
// must be added to and reordered together.
class AlsaOutputType final : public juce::AudioIODeviceType
{
public:
    AlsaOutputType()
        : juce::AudioIODeviceType("ALSA")
    {
        // The handler is set for the whole process, not just for this object; setting it to null
        // in the destructor brings ALSA's own back.
        snd_lib_error_set_handler(&silentAlsaErrors);
    }
    ~AlsaOutputType() override { snd_lib_error_set_handler(nullptr); }

    void scanForDevices() override
    {
        // Only the first call scans, so devices plugged in later are not seen by this object.
        if (scanned)
            return;
        scanned = true;
        names.clear();
        ids.clear();
        // The same outputs under the same names as JUCE's ALSA type lists, so
        // that a remembered choice finds its device.
        void** hints = nullptr;
        if (snd_device_name_hint(-1, "pcm", &hints) == 0)
        {
            for (char** hint = reinterpret_cast<char**>(hints); *hint != nullptr; ++hint)
            {
                const juce::String pcmId = hintText(*hint, "NAME");
                const juce::String description = hintText(*hint, "DESC");
                const juce::String direction = hintText(*hint, "IOID");
                // A PCM that serves both directions has no IOID, which reads as empty here and
                // passes. The colon matters: "default:CARD=0" is dropped while plain "default"
                // stays.
                if (pcmId.isEmpty() || pcmId.startsWith("default:") || pcmId.startsWith("sysdefault:") ||
                    pcmId.startsWith("plughw:") || pcmId == "null" || direction == "Input" ||
                    pcmId.startsWith("dsnoop"))
                    continue;
                ids.add(pcmId);
                names.add(description.isEmpty() ? pcmId : description.replace("\n", "; "));
            }
            snd_device_name_free_hint(hints);
        }
        addIfItOpens("pulse", "Pulseaudio output");
        addIfItOpens("default", "Default ALSA Output");
        // createDevice finds a device by its name, so the names must differ; equal ones are
        // numbered, the first included.
        names.appendNumbersToDuplicates(false, true);
        // The default first, the sound server's next.
        for (const char* first : {"pulse", "default"})
        {
            // Each hit moves to the front, so the one moved last, "default", ends up first. Index
            // 0 is in place already and -1 is not in the list.
            const int index = ids.indexOf(first);
            if (index > 0)
            {
                ids.move(index, 0);
                names.move(index, 0);
            }
        }
    }

    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : names;
    }
    int getDefaultDeviceIndex(bool forInput) const override
    {
        // Falls back to the first entry when there is no "default".
        return forInput ? -1 : juce::jmax(0, ids.indexOf("default"));
    }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : names.indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the device. A name that is not in the list gives null.
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        const int index = names.indexOf(outputName);
        return index < 0 ? nullptr : new AlsaOutputDevice(outputName, getTypeName(), ids[index]);
    }

private:
    juce::StringArray names, ids;
    bool scanned = false;

    static juce::String hintText(const void* hint, const char* field)
    {
        // ALSA allocates this text and the caller must free it, which is done once it has been
        // copied. A missing field gives null and so an empty string.
        char* text = snd_device_name_get_hint(hint, field);
        const juce::String result = juce::String::fromUTF8(text);
        ::free(text);
        return result;
    }

    // ALSA's list may leave these two out, so they are tried by opening them. One that is busy
    // during the scan is not added.
    void addIfItOpens(const juce::String& pcmId, const juce::String& name)
    {
        if (ids.contains(pcmId))
            return;
        const Pcm probe(pcmId, SND_PCM_NONBLOCK);
        if (probe.handle != nullptr)
        {
            ids.add(pcmId);
            names.add(name);
        }
    }
};

} // namespace
#endif

void addAudioDeviceTypes(juce::AudioDeviceManager& manager)
{
#if JUCE_LINUX || JUCE_BSD
    // ALSA is added before JACK, and the manager takes ownership of both.
    manager.addAudioDeviceType(std::make_unique<AlsaOutputType>());
    manager.addAudioDeviceType(
        std::unique_ptr<juce::AudioIODeviceType>(juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
#else
    juce::ignoreUnused(manager);
#endif
}

} // namespace talvane::platform
