#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvane
{

// The derived chorus values are read by the audio thread and written by any
// thread that changes a chorus knob: each is one relaxed atomic float, and
// every writer maps the same knobs, which processChorus maps again each block.
void Instrument::updateChorusParameters()
{
    const ChorusLaw law =
        chorusLaw(loadRelaxed(chorus.chorusRate.value), loadRelaxed(chorus.chorusDepth.value),
                  loadRelaxed(chorus.chorusDelay.value), loadRelaxed(chorus.chorusFeedback.value),
                  loadRelaxed(chorus.chorusMix.value));
    storeRelaxed(chorusState.mix, law.mix);
    storeRelaxed(chorusState.rateHz, law.rateHz);
    storeRelaxed(chorusState.depthMs, law.depthMs);
    storeRelaxed(chorusState.delayMs, law.delayMs);
    storeRelaxed(chorusState.feedback, law.feedback);
}

void Instrument::prepareChorus()
{
    const int length = std::max(8, static_cast<int>(std::ceil(sampleRate * 0.08)));
    juce::AudioBuffer<float>& line = chorusState.delayLine;
    if (line.getNumChannels() != 2 || line.getNumSamples() != length)
        line.setSize(2, length);
    line.clear();
    chorusState.lfoPhase = 0.0;
    chorusState.writeIndex = 0;
    chorusState.linesAgree = true;
}

void Instrument::processChorus(juce::AudioBuffer<float>& buffer, int start, int n)
{
    juce::AudioBuffer<float>& line = chorusState.delayLine;
    const int length = line.getNumSamples();
    if (sampleRate <= 0.0 || n <= 0 || buffer.getNumChannels() == 0 || line.getNumChannels() == 0 ||
        length < 5)
        return;

    updateChorusParameters();
    if (!(chorusState.lfoPhase >= 0.0 && chorusState.lfoPhase < 2.0 * juce::MathConstants<double>::pi))
        chorusState.lfoPhase = 0.0;
    const float rate = loadRelaxed(chorusState.rateHz);
    const float mix = loadRelaxed(chorusState.mix);
    const float feedback = loadRelaxed(chorusState.feedback);
    const float sr = static_cast<float>(sampleRate);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double increment = static_cast<double>(rate) * twoPi / sampleRate;
    const float depthSamples = loadRelaxed(chorusState.depthMs) * 0.001f * sr;
    const float delaySamples = loadRelaxed(chorusState.delayMs) * 0.001f * sr;

    // The LFO sin(phase) turns by the increment each sample: a rotation of
    // (sin, cos), started afresh from the phase at each block so its error
    // (about 1e-16 a step) never builds up.
    double lfoSin = std::sin(chorusState.lfoPhase), lfoCos = std::cos(chorusState.lfoPhase);
    const double turnSin = std::sin(increment), turnCos = std::cos(increment);

    const int channels = buffer.getNumChannels();
    float* const* const outs = buffer.getArrayOfWritePointers();
    float* const lines[2] = {line.getWritePointer(0),
                             line.getWritePointer(std::min(1, line.getNumChannels() - 1))};
    // The synth writes one signal to every channel. While both delay lines
    // hold the same samples as well, every channel comes out the same: the
    // first is worked out, its line's writes go to both lines, and it is copied.
    bool agree = chorusState.linesAgree && channels >= 2;
    for (int c = 1; c < channels && agree; ++c)
        agree = std::memcmp(outs[c] + start, outs[0] + start, sizeof(float) * static_cast<size_t>(n)) == 0;
    const int worked = agree ? 1 : channels;

    int write = chorusState.writeIndex;
    double phase = chorusState.lfoPhase;
    for (int i = 0; i < n; ++i)
    {
        const double lfo = lfoSin;
        const double nextSin = lfoSin * turnCos + lfoCos * turnSin;
        lfoCos = lfoCos * turnCos - lfoSin * turnSin;
        lfoSin = nextSin;
        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;

        double d = (lfo * 0.5 + 0.5) * static_cast<double>(depthSamples) + static_cast<double>(delaySamples);
        // Written so that a delay that is not a number reads at the shortest
        // delay: the read position is always inside the line.
        d = d >= 2.0 ? (d <= static_cast<double>(length - 3) ? d : static_cast<double>(length - 3)) : 2.0;

        double r = write - d;
        while (r < 0.0)
            r += length;
        // 2 <= d <= length - 3 puts r in 0 .. length - 1: k needs no wrapping, k + 1 at most one.
        const int k = static_cast<int>(r);
        const int k1 = k + 1 == length ? 0 : k + 1;
        const double fraction = r - k;
        for (int c = 0; c < worked; ++c)
        {
            float* const delay = lines[std::min(c, 1)];
            float* const out = outs[c] + start;
            const float x = out[i];
            const double a = delay[k];
            const double b = delay[k1];
            const double y = a + (b - a) * fraction;
            const float stored =
                static_cast<float>(y * static_cast<double>(feedback) + static_cast<double>(x));
            delay[write] = stored;
            if (agree)
                lines[1][write] = stored;
            out[i] = static_cast<float>(static_cast<double>(mix) * y + static_cast<double>(x * (1.0f - mix)));
        }
        write = write + 1 == length ? 0 : write + 1;
    }
    chorusState.writeIndex = write;
    chorusState.lfoPhase = phase;
    for (int c = worked; c < channels; ++c)
        std::memcpy(outs[c] + start, outs[0] + start, sizeof(float) * static_cast<size_t>(n));
    chorusState.linesAgree = agree;
}

void Instrument::updateReverbParameters()
{
    reverbParametersChanged.store(true, std::memory_order_release);
}

void Instrument::applyReverbParameters()
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = clampUnit(loadRelaxed(reverb.reverbRoom.value));
    parameters.damping = clampUnit(loadRelaxed(reverb.reverbDamp.value));
    parameters.wetLevel = clampUnit(loadRelaxed(reverb.reverbWet.value));
    parameters.dryLevel = clampUnit(loadRelaxed(reverb.reverbDry.value));
    parameters.width = clampUnit(loadRelaxed(reverb.reverbWidth.value));
    parameters.freezeMode = 0.0f;
    masterReverb.setParameters(parameters);
}

void Instrument::switchChorus(bool on)
{
    storeRelaxed(chorus.chorusOn, on ? 1 : 0);
    if (!on)
        chorusClearRequested.store(true, std::memory_order_release);
    updateChorusParameters();
}

void Instrument::switchReverb(bool on)
{
    storeRelaxed(reverb.reverbOn, on ? 1 : 0);
    if (!on)
        reverbResetRequested.store(true, std::memory_order_release);
    updateReverbParameters();
}

void Instrument::applyPendingEffectRequests()
{
    if (chorusClearRequested.exchange(false, std::memory_order_acquire))
        prepareChorus();

    if (reverbResetRequested.exchange(false, std::memory_order_acquire))
        masterReverb.reset();
    if (reverbParametersChanged.exchange(false, std::memory_order_acquire))
        applyReverbParameters();
}

} // namespace talvane
