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
            storeRelaxed(phase, 0.0);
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
    masterReverb.reset();
    applyReverbParameters();

    prepareRhythm();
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

    juce::AudioBuffer<float>& buffer = *info.buffer;
    const int start = info.startSample;
    const int n = info.numSamples;

    advanceMidiPlayer(n);
    applyPendingChannelResets();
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

    if (loadRelaxed(chorus.chorusOn) != 0 && n > 0 && outputChannels > 0)
        processChorus(buffer, start, n);

    if (loadRelaxed(reverb.reverbOn) != 0 && n > 0)
    {
        applyReverbParameters();
        if (outputChannels >= 2)
            masterReverb.processStereo(buffer.getWritePointer(0, start), buffer.getWritePointer(1, start), n);
        else if (outputChannels == 1)
            masterReverb.processMono(buffer.getWritePointer(0, start), n);
    }

    for (int c = 0; c < outputChannels; ++c)
    {
        float* out = buffer.getWritePointer(c, start);
        for (int i = 0; i < n; ++i)
            out[i] = std::clamp(out[i] + rhythmBus[i], -0.95f, 0.95f);
    }
}

} // namespace talvane
