#include "engine/BandLimitedWaveforms.h"
#include "engine/FilterLaws.h"
#include "engine/Instrument.h"
#include "engine/Modulation.h"
#include "engine/Oscillators.h"
#include "engine/SharedField.h"
#include "input/MidiInputDevices.h"
#include "input/MidiInputQueue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

namespace talvane
{

namespace
{
// v, or 0 when v is infinite or NaN (v - v is 0 only for finite v).
inline float finiteOrZero(float v)
{
    return v - v == 0.0f ? v : 0.0f;
}
} // namespace

void Instrument::prepareToPlay(int /*samplesPerBlockExpected*/, double rate)
{
    // A panel reset done at once on another thread finishes first.
    while (dspStateTaken.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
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
    dspStateTaken.store(false, std::memory_order_release);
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
    // While no audio runs the reset is done at once, by one thread at a time
    // (a host may write parameters from two threads, or prepare on a third).
    // A thread that finds the DSP state taken leaves its bits to the next
    // block; prepareToPlay resets everything anyway.
    if (dspStateTaken.exchange(true, std::memory_order_acquire))
        return;
    if (!audioRunning.load(std::memory_order_acquire))
        applyPendingPanelResets();
    dspStateTaken.store(false, std::memory_order_release);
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
    // The MIDI input that arrived since the last block, each message at its own sample.
    midiInputBlock.clear();
    midiInputQueue.takeInto(midiInputBlock, midiInputClockSeconds(), info.numSamples, sampleRate);
    renderBlock(*info.buffer, info.startSample, info.numSamples, midiInputBlock);
}

void Instrument::renderBlock(juce::AudioBuffer<float>& buffer, int start, int n, const juce::MidiBuffer& midi)
{
    // Decaying feedback and reverb tails would otherwise end in subnormal floats,
    // which cost many times the work of a normal one.
    const juce::ScopedNoDenormals noDenormals;

    // The oscillator mode holds still through the block.
    blockOscillatorMode = oscillatorMode();
    beginMidiPlayerBlock();
    applyPendingChannelResets();
    applyPendingPanelResets();
    applyPendingEffectRequests();

    // The block is rendered in pieces between events: each MIDI message and
    // each note of the MIDI file takes effect at its own sample, so the sound
    // is the same whatever the block size. A message placed outside the block
    // is played at its nearest end.
    auto message = midi.cbegin();
    const auto messagesEnd = midi.cend();
    const auto offsetOf = [n](const juce::MidiMessageMetadata& m)
    { return std::max(0, std::min(m.samplePosition, n - 1)); };
    int done = 0;
    do
    {
        for (; message != messagesEnd && offsetOf(*message) <= done; ++message)
        {
            const juce::MidiMessageMetadata m = *message;
            handleMidiInputMessage(*this, m.data, m.numBytes);
        }
        int piece = dispatchMidiFileEvents(n - done);
        if (message != messagesEnd)
            piece = std::min(piece, offsetOf(*message) - done);
        // All notes off (a controller, the file's end) silences at this sample.
        applyPendingChannelResets();
        assignNotes();
        if (done >= n)
            break;

        // The drum bus is kept apart so the drums bypass the effects. It has a
        // fixed capacity; a longer piece is rendered in parts, which changes
        // nothing since every stage below runs sample by sample.
        for (int part = 0; part < piece; part += rhythmBusCapacity)
            renderSamples(buffer, start + done + part, std::min(rhythmBusCapacity, piece - part));
        advanceMidiPlayerClock(piece);
        done += piece;
    } while (done < n);
    endMidiPlayerBlock();
}

void Instrument::renderSamples(juce::AudioBuffer<float>& buffer, int start, int n)
{
    const int outputChannels = buffer.getNumChannels();
    // Notes only change between blocks on this thread; a key from another thread
    // lands at no defined sample anyway, so the direct noise asks once per piece.
    const bool keyHeld = anyKeyHeld();

    if (voicePath == VoicePath::reference)
        renderChannelsPlain(n, keyHeld);
    else
        renderChannelsInLanes(n, keyHeld);

    // The drums and the channels share no state, so the drum bus follows the
    // channels' samples rather than interleaving with them.
    // The master gain follows the keyboard halves, which change between blocks.
    // A rhythm at rest stays so through the piece: a start from another
    // thread lands at the next piece, as a knob does.
    if (rhythmAtRest())
        std::fill(rhythmBus, rhythmBus + n, 0.0f);
    else
        for (int i = 0; i < n; ++i)
            rhythmBus[i] = rhythmSample();
    const float gain = masterGain();
    for (int i = 0; i < n; ++i)
        rhythmBus[i] = finiteOrZero(gain * rhythmBus[i]);
    if (outputChannels > 0)
    {
        float* const out0 = buffer.getWritePointer(0, start);
        for (int i = 0; i < n; ++i)
            out0[i] = std::clamp(finiteOrZero(gain * channelSums[i]), -0.95f, 0.95f);
    }
    for (int c = 1; c < outputChannels; ++c)
        buffer.copyFrom(c, start, buffer, 0, start, n);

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
            out[i] = std::clamp(finiteOrZero(out[i] + rhythmBus[i]), -0.95f, 0.95f);
    }
}

void Instrument::renderChannelsPlain(int n, bool keyHeld)
{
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
        channelSums[i] = sum;
    }
}

void Instrument::renderChannelsInLanes(int n, bool keyHeld)
{
    prepareLaneBlock();

    // Both modulators advance on every sample, sounding channels or not.
    fillModulatorValues(n);

    const bool directNoise = loadRelaxed(noiseRouting.noiseRouteNormal) != 0 && keyHeld;
    const float noiseGain = noiseLevelGain(loadRelaxed(noiseLevel.value));
    const lanes::LaneBlock& block = laneBlock;
    if (block.noiseInput[0] == 0 && block.noiseInput[numChannels - 1] == 0)
    {
        lanes::renderLanes(voicePath, block, laneState, modulatorValues[0], modulatorValues[1], vco4Noise[0],
                           vco4Noise[1], channelSums, n);
        if (directNoise)
            for (int i = 0; i < n; ++i)
                channelSums[i] += directNoiseSampleAt(noiseGain);
    }
    else
    {
        // The noise generator is drawn by channel 0, channel 7 and the direct
        // noise in turn, each only while it sounds: sample by sample.
        const auto poles = vco4NoisePoles(static_cast<float>(sampleRate));
        for (int i = 0; i < n; ++i)
        {
            const uint32_t sounding = lanes::soundingChannels(block, laneState);
            for (int side = 0; side < numSides; ++side)
            {
                const int channel = side == 0 ? 0 : numChannels - 1;
                vco4Noise[side][i] = block.noiseInput[channel] != 0 && ((sounding >> channel) & 1u) != 0
                                         ? vco4NoiseSampleWith(side, poles)
                                         : 0.0f;
            }
            lanes::renderLanes(voicePath, block, laneState, modulatorValues[0] + i, modulatorValues[1] + i,
                               vco4Noise[0] + i, vco4Noise[1] + i, channelSums + i, 1);
            if (directNoise)
                channelSums[i] += directNoiseSampleAt(noiseGain);
        }
    }
    keepLaneState();
}

void Instrument::prepareLaneBlock()
{
    lanes::LaneBlock& b = laneBlock;
    lanes::LaneState& st = laneState;
    const float rate = static_cast<float>(sampleRate);
    b.sampleRate = sampleRate;
    b.samplePeriod = 1.0 / sampleRate;
    b.piOverRate = 3.1415927f / rate;
    b.cutoffCeiling = 0.4f * rate;
    const float pitch = loadRelaxed(generalPitch.value);

    // The envelope's level change per sample in each segment, as adsrStep makes it.
    auto steps =
        [rate](const AdsrSettings& s, float* attack, float* decay, float* sustain, float* release, int lane)
    {
        attack[lane] = 1.0f / std::max(rate * s.attackSeconds, 1.0f);
        decay[lane] = 1.0f / std::max(rate * s.decaySeconds, 1.0f);
        sustain[lane] = s.sustainLevel;
        release[lane] = 1.0f / std::max(rate * s.releaseSeconds, 1.0f);
    };

    b.pitchFactorCount = 0;
    for (int o = 0; o < lanes::oscillatorLanes; ++o)
    {
        b.oscillatorOn[o] = 0;
        b.waveform[o] = 0;
        b.pulseHigh[o] = 0.0f;
        b.baseHz[o] = 0.0f;
        b.pitchFactorIndex[o] = -1;
        st.phase[o] = 0.0;
        st.glideHz[o] = 0.0;
    }
    auto oscillator = [&](int lane, int slot, int key, int side, float interval)
    {
        b.oscillatorOn[lane] = -1;
        b.waveform[lane] = loadRelaxed(oscillators[slot].waveform);
        b.pulseHigh[lane] = pulseHighFraction(loadRelaxed(pulseWidth[slot].value));
        float hz = oscillatorFrequencyHz(key, loadRelaxed(oscillators[slot].footage), pitch);
        if (lane >= numChannels)
            hz *= interval;
        b.baseHz[lane] = hz;
        if (loadRelaxed(oscillators[slot].pitchModOn) != 0)
        {
            // Oscillators of one side with the same depth share their factor.
            const float depth = clampUnit(loadRelaxed(pitchModDepth[slot].value));
            int u = 0;
            while (u < b.pitchFactorCount && !(b.pitchDepth[u] == depth && b.pitchSide[u] == side))
                ++u;
            if (u == b.pitchFactorCount)
            {
                b.pitchDepth[u] = depth;
                b.pitchSide[u] = side;
                ++b.pitchFactorCount;
            }
            b.pitchFactorIndex[lane] = u;
        }
        st.phase[lane] = oscPhase[slot][key];
    };

    for (int side = 0; side < numSides; ++side)
    {
        const DoubleVcoKnobs& knobs = doubleVco[side];
        const auto [wa, wb] = doubleVcoMixWeights(loadRelaxed(knobs.mix.value));
        lanes::LaneBlock::DoubleVco& vco = b.doubleVcos[side];
        vco.firstWeight = wa;
        vco.secondWeight = wb;
        vco.normal = 1.0f / std::max(wb + wa, 0.001f);
        vco.glideOn = loadRelaxed(glideOn[side]);
        vco.glideCoefficient =
            glideCoefficient(glideTimeSeconds(loadRelaxed(knobs.glideTime.value)), sampleRate);
        const ChannelLayout& layout = channelLayouts[static_cast<size_t>(lanes::doubleVcoChannel[side])];
        st.glideHz[lanes::doubleVcoChannel[side]] = glideFreq[layout.firstSlot];
        st.glideHz[lanes::secondOscillatorLane[side]] = glideFreq[layout.secondSlot];
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const ChannelSlot& slot = channelSlots[ch];
        const int note = slot.note;
        const bool playable = note >= 0 && note < numKeys && channelEnabled(ch);
        const bool left = isLeftChannel(ch);
        const int key = playable ? shiftedKey(note, left) : 0;
        b.playable[ch] = playable ? -1 : 0;
        b.key[ch] = key;
        b.gate[ch] = slot.gate;
        const bool noise = (ch == 0 && loadRelaxed(noiseRouting.noiseToLeftVco4) != 0) ||
                           (ch == numChannels - 1 && loadRelaxed(noiseRouting.noiseToRightVco4) != 0);
        b.noiseInput[ch] = noise ? -1 : 0;

        const FilterSwitches& fs = filterSwitches[ch];
        const FilterKnobs& fk = filterKnobs[ch];
        b.filterMode[ch] = std::min(loadRelaxed(filterMode[ch]), int32_t{filterLowPass});
        b.filterEnvelopeOn[ch] = loadRelaxed(fs.envelopeOn) != 0 ? -1 : 0;
        float cutoff = filterBaseCutoffHz(clampUnit(loadRelaxed(fk.cutoff.value)));
        if (loadRelaxed(fs.keyTrack) != 0 && key >= 0)
            cutoff *= keyTrackFactor(key);
        b.baseCutoffHz[ch] = cutoff;
        b.envelopeSweep[ch] = (clampUnit(loadRelaxed(fk.envelopeAmount.value)) - 0.5f) * 2.0f;
        b.modulationSweep[ch] =
            loadRelaxed(fs.modulationOn) != 0 ? clampUnit(loadRelaxed(fk.modulationDepth.value)) : 0.0f;
        b.damping[ch] = 1.0f / filterQ(clampUnit(loadRelaxed(fk.resonance.value)));
        steps(envelopeSettingsOf(filterEnvelopeSettings, fk), b.filterAttackStep, b.filterDecayStep,
              b.filterSustain, b.filterReleaseStep, ch);

        const AmpKnobs& ak = ampKnobs[ch];
        b.ampEnvelopeOn[ch] = loadRelaxed(ampSwitches[ch].envelopeOn) != 0 ? -1 : 0;
        b.ampModulationOn[ch] = loadRelaxed(ampSwitches[ch].modulationOn) != 0 ? -1 : 0;
        b.ampEnvelopeScale[ch] = clampUnit(loadRelaxed(ak.envelopeAmount.value)) * 0.85f + 0.15f;
        const float depth = clampUnit(loadRelaxed(ak.modulationDepth.value));
        b.tremoloDepth[ch] = depth;
        b.tremoloFloor[ch] = 1.0f - depth;
        b.volumeGain[ch] = ampVolumeGain(clampUnit(loadRelaxed(ak.volume.value)));
        steps(envelopeSettingsOf(ampEnvelopeSettings, ak), b.ampAttackStep, b.ampDecayStep, b.ampSustain,
              b.ampReleaseStep, ch);

        if (playable && !noise)
        {
            const ChannelLayout& layout = channelLayouts[static_cast<size_t>(ch)];
            const int side = sideOfChannel(ch);
            oscillator(ch, layout.firstSlot, key, side, 1.0f);
            if (layout.doubleVcoSide >= 0)
                oscillator(
                    lanes::secondOscillatorLane[layout.doubleVcoSide], layout.secondSlot, key, side,
                    doubleVcoIntervalFactor(loadRelaxed(doubleVco[layout.doubleVcoSide].interval.value)));
        }

        const FilterState& filter = filterStates[ch];
        st.ic1[ch] = filter.ic1;
        st.ic2[ch] = filter.ic2;
        st.filterLevel[ch] = filter.envelope.level;
        st.filterStage[ch] = filter.envelope.stage;
        st.filterLastKey[ch] = filter.envelope.lastKey;
        st.filterLastGate[ch] = filter.envelope.lastGate;
        const EnvelopeState& amp = ampStates[ch];
        st.ampLevel[ch] = amp.level;
        st.ampStage[ch] = amp.stage;
        st.ampLastKey[ch] = amp.lastKey;
        st.ampLastGate[ch] = amp.lastGate;
    }

    // The band-limiting looks at as many edges as the highest pitch the block
    // can reach needs: a pitch bend of at most a semitone up, a glide between
    // where it stands and its target.
    b.bandLimited = blockOscillatorMode == OscillatorMode::bandLimited ? -1 : 0;
    double highestHz = 0.0;
    for (int o = 0; o < lanes::oscillatorLanes; ++o)
        if (b.oscillatorOn[o] != 0)
        {
            const double bend = b.pitchFactorIndex[o] >= 0 ? 1.0595 : 1.0;
            highestHz = std::max({highestHz, static_cast<double>(b.baseHz[o]) * bend, st.glideHz[o]});
        }
    b.edgeOccurrences = bandlimit::edgeOccurrences(highestHz * b.samplePeriod);
    lanes::completeBlock(b);
}

void Instrument::keepLaneState()
{
    const lanes::LaneBlock& b = laneBlock;
    const lanes::LaneState& st = laneState;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        FilterState& filter = filterStates[ch];
        filter.ic1 = st.ic1[ch];
        filter.ic2 = st.ic2[ch];
        filter.envelope.level = st.filterLevel[ch];
        filter.envelope.stage = st.filterStage[ch];
        filter.envelope.lastKey = st.filterLastKey[ch];
        filter.envelope.lastGate = static_cast<uint8_t>(st.filterLastGate[ch]);
        EnvelopeState& amp = ampStates[ch];
        amp.level = st.ampLevel[ch];
        amp.stage = st.ampStage[ch];
        amp.lastKey = st.ampLastKey[ch];
        amp.lastGate = static_cast<uint8_t>(st.ampLastGate[ch]);

        if (b.oscillatorOn[ch] != 0)
        {
            const ChannelLayout& layout = channelLayouts[static_cast<size_t>(ch)];
            oscPhase[layout.firstSlot][b.key[ch]] = st.phase[ch];
            if (layout.doubleVcoSide >= 0)
                oscPhase[layout.secondSlot][b.key[ch]] =
                    st.phase[lanes::secondOscillatorLane[layout.doubleVcoSide]];
        }
    }
    for (int side = 0; side < numSides; ++side)
    {
        const ChannelLayout& layout = channelLayouts[static_cast<size_t>(lanes::doubleVcoChannel[side])];
        glideFreq[layout.firstSlot] = st.glideHz[lanes::doubleVcoChannel[side]];
        glideFreq[layout.secondSlot] = st.glideHz[lanes::secondOscillatorLane[side]];
    }
}

bool zeroNonFiniteSamples(juce::AudioBuffer<float>& buffer, int start, int n)
{
    bool found = false;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer(c, start);
        // A scan the compiler runs in vectors first: all exponent bits set is infinite or NaN.
        uint32_t nonFinite = 0;
        for (int i = 0; i < n; ++i)
            nonFinite |=
                static_cast<uint32_t>((std::bit_cast<uint32_t>(samples[i]) & 0x7f800000u) == 0x7f800000u);
        if (nonFinite == 0)
            continue;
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
