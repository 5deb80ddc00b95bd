#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

void Instrument::prepareToPlay(int /*samplesPerBlockExpected*/, double rate)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;

    for (auto& slotPhases : oscPhase)
        for (auto& phase : slotPhases)
            phase = 0.0;
    for (auto& frequency : glideFreq)
        frequency = 0.0;
    for (auto& phase : modPhase)
        phase = 0.0;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        resetFilterState(channel);
        resetAmpState(channel);
    }
    pendingChannelResets.store(0, std::memory_order_relaxed);

    // No audio runs while the device prepares: the effects are reset here directly.
    chorusClearRequested.store(false);
    reverbResetRequested.store(false);
    reverbParametersChanged.store(false);
    updateChorusParameters();
    prepareChorus();
    // The reverb's delay lengths and damping follow the device rate, so a
    // memory decays in the same time at every rate.
    masterReverb.setSampleRate(sampleRate);
    masterReverb.reset();
    applyReverbParameters();

    prepareRhythm();
    audioRunning.store(true, std::memory_order_release);
}

void Instrument::releaseResources()
{
    audioRunning.store(false, std::memory_order_release);
}

void Instrument::requestOscillatorPhaseReset(int slot)
{
    if (slot >= 0 && slot < numOscillatorSlots)
        postPanelReset(1u << slot);
}

void Instrument::requestAllFilterStatesReset()
{
    postPanelReset(allFiltersReset);
}

void Instrument::requestAllAmpStatesReset()
{
    postPanelReset(allAmpsReset);
}

void Instrument::postPanelReset(uint32_t bits)
{
    pendingPanelResets.fetch_or(bits, std::memory_order_relaxed);
    if (!audioRunning.load(std::memory_order_acquire))
        applyPendingPanelResets();
}

void Instrument::applyPendingPanelResets()
{
    const uint32_t bits = pendingPanelResets.exchange(0, std::memory_order_relaxed);
    if (bits == 0)
        return;
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        if ((bits & (1u << slot)) != 0)
            std::fill(std::begin(oscPhase[slot]), std::end(oscPhase[slot]), 0.0);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if ((bits & allFiltersReset) != 0)
            resetFilterState(channel);
        if ((bits & allAmpsReset) != 0)
            resetAmpState(channel);
    }
}

float Instrument::masterGain() const
{
    const bool bothMonotimbre =
        loadRelaxed(keyboardHalves[0].sameNoteAll) != 0 && loadRelaxed(keyboardHalves[1].sameNoteAll) != 0;
    return bothMonotimbre ? 0.55f : 0.85f;
}

void Instrument::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr)
        return;

    // Decaying feedback and reverb tails would otherwise end in subnormal floats,
    // which cost many times the work of a normal one.
    const juce::ScopedNoDenormals noDenormals;

    juce::AudioBuffer<float>& buffer = *info.buffer;
    const int start = info.startSample;
    const int n = info.numSamples;

    advanceMidiPlayer(n);
    applyPendingChannelResets();
    applyPendingPanelResets();
    applyPendingEffectRequests();
    assignNotes();

    // The drum bus is kept apart so the drums bypass the effects. It has a fixed
    // capacity; a longer block is rendered in pieces, which changes nothing
    // since every stage below runs sample by sample.
    for (int done = 0; done < n; done += rhythmBusCapacity)
        renderSamples(buffer, start + done, std::min(rhythmBusCapacity, n - done));
}

void Instrument::renderSamples(juce::AudioBuffer<float>& buffer, int start, int n)
{
    const int outputChannels = buffer.getNumChannels();
    // Notes only change between blocks on this thread; a key from another thread
    // lands at no defined sample anyway, so the direct noise asks once per piece.
    const bool keyHeld = anyKeyHeld();

    for (int i = 0; i < n; ++i)
    {
        const float modL = modulatorStep(0);
        const float modR = modulatorStep(1);

        float sum = 0.0f;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const ChannelSlot& slot = channelSlots[channel];
            const int note = slot.note;
            const uint8_t gate = slot.gate;
            const EnvelopeState& amp = ampStates[channel];
            if (note >= 0 && (gate != 0 || amp.level > 0.0001f || amp.stage != stageIdle))
                sum += renderChannel(channel, note, gate, modL, modR);
        }

        if (loadRelaxed(noiseRouting.noiseRouteNormal) != 0 && keyHeld)
            sum += directNoiseSample();

        const float rhythm = rhythmSample();
        const float gain = masterGain();

        const float drums = gain * rhythm;
        rhythmBus[i] = std::isfinite(drums) ? drums : 0.0f;

        float synth = gain * sum;
        synth = std::isfinite(synth) ? std::clamp(synth, -0.95f, 0.95f) : 0.0f;

        for (int c = 0; c < outputChannels; ++c)
            buffer.setSample(c, start + i, synth);
    }

    // An effect whose output is not finite has gone wrong inside: it starts
    // again from silence and the bad samples become 0.
    if (loadRelaxed(chorus.chorusOn) != 0 && n > 0 && outputChannels > 0)
    {
        processChorus(buffer, start, n);
        if (zeroNonFiniteSamples(buffer, start, n))
            prepareChorus();
    }

    if (loadRelaxed(reverb.reverbOn) != 0 && n > 0)
    {
        applyReverbParameters();
        if (outputChannels >= 2)
            masterReverb.processStereo(buffer.getWritePointer(0, start), buffer.getWritePointer(1, start), n);
        else if (outputChannels == 1)
            masterReverb.processMono(buffer.getWritePointer(0, start), n);
        if (zeroNonFiniteSamples(buffer, start, n))
            masterReverb.reset();
    }

    for (int c = 0; c < outputChannels; ++c)
    {
        float* out = buffer.getWritePointer(c, start);
        for (int i = 0; i < n; ++i)
        {
            const float v = out[i] + rhythmBus[i];
            out[i] = std::isfinite(v) ? std::clamp(v, -0.95f, 0.95f) : 0.0f;
        }
    }
}

bool zeroNonFiniteSamples(juce::AudioBuffer<float>& buffer, int start, int n)
{
    bool found = false;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer(c, start);
        for (int i = 0; i < n; ++i)
        {
            if (!std::isfinite(samples[i]))
            {
                samples[i] = 0.0f;
                found = true;
            }
        }
    }
    return found;
}

} // namespace talvane
