/*
 * Fills the drum voices' buffers and plays them. loadDrumSamples decodes each sample at the device
 * rate; one failure makes synthesizeDrums replace the whole set, so the two kinds never mix.
 * rhythmSample then yields one mono sample per call: it ticks the step clock, which may trigger
 * drums, and sums the sounding voices. A voice's playPosition is its next frame, or -1 when idle.
 * Buffers are replaced without a lock, so loading must not overlap rhythmSample.
 */
#include "rhythm/DrumVoices.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "resources/ResourceCatalogue.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

juce::AudioBuffer<float> resampleDrumSound(const juce::AudioBuffer<float>& source, double fileRate,
                                           double deviceRate)
{
    const int length = source.getNumSamples();
    const int newLength = std::max(1, static_cast<int>(std::ceil(length * deviceRate / fileRate)));
    juce::AudioBuffer<float> out(source.getNumChannels(), newLength);
    out.clear();
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        const float* s = source.getReadPointer(channel);
        float* d = out.getWritePointer(channel);
        for (int j = 0; j < newLength; ++j)
        {
            const double pos = j * fileRate / deviceRate;
            const int i = static_cast<int>(pos);
            int i0, i1;
            if (i < 0)
            {
                i0 = 0;
                i1 = std::min(length - 1, 1);
            }
            else
            {
                // Position 1.5 blends frames 1 and 2 by halves; position 3.5 of a 4-frame sound
                // gives i0 = i1 = 3, so the difference is zero and the last sample repeats.
                i0 = std::min(i, length - 1);
                i1 = std::clamp(i0 + 1, 0, length - 1);
            }
            d[j] = (s[i1] - s[i0]) * static_cast<float>(pos - i0) + s[i0];
        }
    }
    return out;
}

juce::AudioBuffer<float> synthesizedDrumSound(int voice, double sampleRate, juce::Random& random)
{
    // Voices 1..4 have single-precision durations, the others double.
    const double seconds[numDrums] = {0.18, 0.16f, 0.12f, 0.06f, 0.10f, 0.15, 0.055, 0.28};
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const int v = std::clamp(voice, 0, numDrums - 1);
    // The cast truncates: 0.16f lies just under 0.16, so voice 1 at 48000 Hz gets 7679 frames, not
    // 7680.
    const int n = std::max(1, static_cast<int>(seconds[v] * sampleRate));
    juce::AudioBuffer<float> sound(1, n);
    float* out = sound.getWritePointer(0);
    double phase = 0.0;
    auto noise = [&random] { return 2.0f * random.nextFloat() - 1.0f; };
    // Advances the shared phase, so it must run once per sample. t is the fraction of the sound's
    // length, not seconds: a decay of 9 ends near exp(-9), about 0.0001, whatever the duration.
    auto tone = [&](double hz, float decay, float gain, float t)
    {
        phase += hz * twoPi / sampleRate;
        return std::exp(-decay * t) * std::sin(static_cast<float>(phase)) * gain;
    };
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        switch (v)
        {
            case 0: // a sine falling from 95 Hz to 40 Hz
                // Accumulating the phase keeps the sine continuous while its frequency falls; at t
                // = 0.5 it advances at 67.5 Hz.
                phase += static_cast<double>(95.0f - 55.0f * t) * twoPi / sampleRate;
                out[i] = std::sin(static_cast<float>(phase)) * std::exp(-8.0f * t) * 0.95f;
                break;
            case 1:
                out[i] = tone(170.0, 9.0f, 0.55f, t);
                break;
            case 2:
                out[i] = tone(260.0, 9.0f, 0.5f, t);
                break;
            case 3:
                out[i] = tone(950.0, 9.0f, 0.45f, t);
                break;
            case 4:
                out[i] = tone(620.0, 9.0f, 0.45f, t);
                break;
            case 5:
            {
                phase += 1130.9733552923256 / sampleRate; // 180 Hz
                const float r = noise();
                out[i] =
                    (r * 0.75f + std::sin(static_cast<float>(phase)) * 0.25f) * std::exp(-10.0f * t) * 0.7f;
                break;
            }
            case 6:
                out[i] = noise() * std::exp(-28.0f * t) * 0.45f;
                break;
            default:
                out[i] = std::exp(-8.0f * t) * noise() * 0.32f;
                break;
        }
    }
    return sound;
}

float applyRhythmVolume(float sum, float volumeKnob)
{
    // A knob at 0.5 passes 0.25 x 0.85 = 0.2125 of the sum.
    const float v = clampUnit(volumeKnob);
    return sum * v * v * 0.85f;
}

// ---- The instrument's drum voices ---------------------------------------------------

bool Instrument::loadDrumSample(int voice, const void* data, int size)
{
    if (voice < 0 || voice >= numDrums || data == nullptr || size < 1)
        return false;
    if (!drumFormatsRegistered)
    {
        drumFormats.registerBasicFormats();
        drumFormatsRegistered = true;
    }
    // The stream reads the caller's bytes in place (false: no copy), so they must stay valid until
    // this call returns.
    std::unique_ptr<juce::AudioFormatReader> reader(drumFormats.createReaderFor(
        std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false)));
    if (reader == nullptr || reader->lengthInSamples < 1)
        return false;

    const int length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> file(static_cast<int>(reader->numChannels), length);
    reader->read(&file, 0, length, 0, true, true);

    // A missing rate on either side borrows the other; the two then compare equal and the sound is
    // kept unconverted, with no division by zero.
    const double fileRate = reader->sampleRate > 0.0 ? reader->sampleRate : sampleRate;
    const double deviceRate = sampleRate > 0.0 ? sampleRate : fileRate;
    DrumVoice& drum = drumVoices[voice];
    if (std::abs(fileRate - deviceRate) < 1.0)
        drum.sound = std::move(file);
    else
        drum.sound = resampleDrumSound(file, fileRate, deviceRate);
    // A position left from the old sound would start the new one somewhere in its middle.
    storeRelaxed(drum.playPosition, -1);
    return true;
}

void Instrument::synthesizeDrums()
{
    for (int voice = 0; voice < numDrums; ++voice)
    {
        drumVoices[voice].sound = synthesizedDrumSound(voice, sampleRate, rhythmRandom);
        storeRelaxed(drumVoices[voice].playPosition, -1);
    }
}

void Instrument::loadDrumSamples(const std::array<ResourceBytes, numDrums>& samples)
{
    bool allLoaded = true;
    for (int voice = 0; voice < numDrums; ++voice)
        allLoaded = loadDrumSample(voice, samples[static_cast<size_t>(voice)].data,
                                   samples[static_cast<size_t>(voice)].size) &&
                    allLoaded;
    usingSynthesizedDrums = !allLoaded;
    if (!allLoaded)
        synthesizeDrums();
}

std::array<ResourceBytes, numDrums> embeddedDrumSamples()
{
    // The order is the voice number, which also picks the synthesized sound and the rhythm grid's
    // row. Where no name is found the entry stays empty and loadDrumSample refuses it.
    return {firstNamedResource({"bd_wav", "bass_drum_wav"}),
            firstNamedResource({"lb_wav", "large_bongo_wav"}),
            firstNamedResource({"sb_wav", "small_bongo_wav"}),
            firstNamedResource({"clave_wav"}),
            firstNamedResource({"cbell_wav", "cencerro_wav"}),
            firstNamedResource({"sd_wav", "snare_drum_wav"}),
            firstNamedResource({"brush_wav"}),
            firstNamedResource({"cymbal_wav"})};
}

void Instrument::triggerDrum(int voice)
{
    // A voice still sounding restarts from frame 0. The index is unchecked and must be
    // 0..numDrums-1.
    storeRelaxed(drumVoices[voice].playPosition, 0);
    drumsMayPlay.store(true, std::memory_order_relaxed);
}

void Instrument::stopAllDrums()
{
    // drumsMayPlay is left alone; the next rhythmSample that finds no voice playing clears it.
    for (auto& drum : drumVoices)
        storeRelaxed(drum.playPosition, -1);
}

float Instrument::rhythmSample()
{
    rhythmClockTick();
    // Read after the tick, so the sample on which a step plays is counted too. At 5512.5 samples
    // per step, a step at sample 0 is followed by steps at 5513 and 11025: the fraction carries
    // over.
    const double countdown = loadRelaxed(stepCountdown);
    if (countdown > 0.0)
        storeRelaxed(stepCountdown, countdown - 1.0);

    // While no voice plays the bus is silent at no cost. The flag is cleared
    // before the voices are looked at and set again when one plays, so a
    // trigger from any thread is never lost.
    float sum = 0.0f;
    if (!drumsMayPlay.load(std::memory_order_relaxed))
        return applyRhythmVolume(sum, loadRelaxed(rhythmVolume.value));
    drumsMayPlay.store(false, std::memory_order_relaxed);
    bool playing = false;
    for (auto& drum : drumVoices)
    {
        const int position = loadRelaxed(drum.playPosition);
        const int length = drum.sound.getNumSamples();
        if (position < 0 || length == 0)
            continue;
        // The last frame still counted as playing, so a voice is retired one call later, and only
        // then can drumsMayPlay stay cleared.
        if (position >= length)
        {
            storeRelaxed(drum.playPosition, -1);
            continue;
        }
        const int channels = drum.sound.getNumChannels();
        float frame = 0.0f;
        for (int c = 0; c < channels; ++c)
            frame += drum.sound.getSample(c, position);
        // Averaging keeps a stereo file with equal channels as loud as a mono one; the voices
        // simply add up.
        sum += frame / static_cast<float>(channels);
        storeRelaxed(drum.playPosition, position + 1);
        playing = true;
    }
    if (playing)
        drumsMayPlay.store(true, std::memory_order_relaxed);
    return applyRhythmVolume(sum, loadRelaxed(rhythmVolume.value));
}

} // namespace talvane
