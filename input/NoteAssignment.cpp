#include "input/NoteAssignment.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"

#include <algorithm>
#include <utility>

namespace talvane
{

std::array<int, 4> priorityChannelOrder(int side, int32_t priority)
{
    const int p = std::clamp(priority, 0, 3);
    const int firstVco = side == 0 ? 4 - p : p + 1;
    std::array<int, 4> channels{};
    for (int i = 0; i < 4; ++i)
    {
        const int vco = (firstVco - 1 + i) % 4 + 1;
        channels[static_cast<size_t>(i)] = side == 0 ? 4 - vco : 3 + vco;
    }
    return channels;
}

bool Instrument::anyKeyHeld() const
{
    for (const uint8_t& held : keysHeld)
        if (loadRelaxed(held) != 0)
            return true;
    return false;
}

void Instrument::zeroKeyPhases(int key)
{
    // The renderer reads the phases of the key moved by its half's key octave.
    const int shifted = shiftedKey(key, key < firstRightHalfKey);
    for (auto& slotPhases : oscPhase)
        slotPhases[shifted] = 0.0;
}

bool Instrument::writeKeyState(int key, uint8_t down)
{
    const uint8_t held = loadRelaxed(keysHeld[key]);
    if (down != 0 && held == 0)
    {
        syncStartRhythm();
        // The new stamp marks the press; the assignment pass restarts the
        // key's waveform and its channel's envelopes when it sees the stamp.
        storeRelaxed(keyOrder[key], keyOrderCounter.fetch_add(1, std::memory_order_relaxed));
        storeRelaxed(keysHeld[key], down);
        return true;
    }
    if (down == 0 && held != 0)
    {
        storeRelaxed(keyOrder[key], 0);
        storeRelaxed(keysHeld[key], 0);
        return true;
    }
    // A repeated key-down gets no new stamp; a key-up on a free key changes nothing.
    storeRelaxed(keysHeld[key], down);
    return held != down;
}

void Instrument::setKeyState(int key, uint8_t down)
{
    if (key < 0 || key >= numKeys)
        return;
    if (writeKeyState(key, down))
        repaintRequested.exchange(1);
}

void Instrument::allNotesOff()
{
    for (int key = 0; key < numKeys; ++key)
    {
        storeRelaxed(keysHeld[key], 0);
        storeRelaxed(keyOrder[key], 0);
    }
    // Gates drop, every key loses its channel and every VCF and VCA goes idle
    // (no release tails) at the start of the audio thread's next block, so the
    // channel state and the key-to-channel map have one writer.
    pendingChannelResets.fetch_or(allChannelsMask | unplaceAllKeys, std::memory_order_relaxed);
    repaintRequested.exchange(1);
}

void Instrument::requestChannelReset(int channel)
{
    if (channel < 0 || channel >= numChannels)
        return;
    pendingChannelResets.fetch_or(1u << channel, std::memory_order_relaxed);
    if (!audioRunning.load(std::memory_order_acquire))
        applyPendingChannelResets();
}

void Instrument::applyPendingChannelResets()
{
    const uint32_t channels = pendingChannelResets.exchange(0, std::memory_order_relaxed);
    if (channels == 0)
        return;
    if ((channels & unplaceAllKeys) != 0)
        for (int32_t& channel : keyChannel)
            storeRelaxed(channel, keyUnplaced);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if ((channels & (1u << channel)) == 0)
            continue;
        storeRelaxed(channelSlots[channel].gate, 0);
        resetFilterState(channel);
        resetAmpState(channel);
    }
}

void Instrument::assignNotes()
{
    std::fill(std::begin(newPress), std::end(newPress), false);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        storeRelaxed(channelSlots[channel].gate, 0);
        if (!channelEnabled(channel))
        {
            resetFilterState(channel);
            resetAmpState(channel);
        }
    }

    // Fixed-capacity lists of (key, press stamp), one per half.
    std::pair<int, int32_t> halves[numSides][numKeys];
    int counts[numSides] = {0, 0};
    for (int key = 0; key < numKeys; ++key)
    {
        if (loadRelaxed(keysHeld[key]) == 0)
        {
            storeRelaxed(keyChannel[key], keyUnplaced);
            continue;
        }
        const int32_t stamp = loadRelaxed(keyOrder[key]);
        // A stamp this pass has not seen is a new press, even when the key was
        // released and pressed again since the last pass (within one block, or
        // on one tick of a MIDI file): it starts afresh, as any new key does.
        // (Stamp 0 is a release that landed while this pass read the key.)
        if (stamp != 0 && stamp != assignedStamp[key])
        {
            assignedStamp[key] = stamp;
            zeroKeyPhases(key);
            storeRelaxed(keyChannel[key], keyUnplaced);
            newPress[key] = true;
        }
        const int side = key < firstRightHalfKey ? 0 : 1;
        halves[side][counts[side]++] = {key, stamp};
    }

    for (int side = 0; side < numSides; ++side)
    {
        // Oldest press first; insertion sort keeps equal stamps in key order and never allocates.
        auto* list = halves[side];
        for (int i = 1; i < counts[side]; ++i)
        {
            const auto entry = list[i];
            int j = i - 1;
            while (j >= 0 && list[j].second > entry.second)
            {
                list[j + 1] = list[j];
                --j;
            }
            list[j + 1] = entry;
        }
        assignHalf(side, list, counts[side]);
    }
}

void Instrument::assignHalf(int side, const std::pair<int, int32_t>* keys, int count)
{
    if (count == 0)
        return;

    const KeyboardHalf& half = keyboardHalves[side];
    const std::array<int, 4> order = priorityChannelOrder(side, loadRelaxed(half.priority));

    auto sound = [this](int channel, int key)
    {
        storeRelaxed(channelSlots[channel].note, key);
        storeRelaxed(channelSlots[channel].gate, 1);
        // A new press restarts the channel's envelopes from their current
        // levels, as a new key does, even when it is the key the channel had.
        if (newPress[key])
        {
            filterStates[channel].envelope.lastKey = -1;
            ampStates[channel].lastKey = -1;
        }
    };

    if (loadRelaxed(half.sameNoteAll) != 0)
    {
        int lowest = keys[0].first;
        for (int i = 1; i < count; ++i)
            lowest = std::min(lowest, keys[i].first);
        for (int channel : order)
            if (channelEnabled(channel))
                sound(channel, lowest);
        return;
    }

    bool taken[numChannels] = {};
    // Keys that already have a channel keep it: no voice stealing.
    for (int i = 0; i < count; ++i)
    {
        const int key = keys[i].first;
        const int32_t channel = loadRelaxed(keyChannel[key]);
        if (channel < 0 || channel >= numChannels)
            continue;
        taken[channel] = true;
        if (channelEnabled(channel))
            sound(channel, key);
    }
    // New keys take the first free channel in priority order, switched on or not.
    for (int i = 0; i < count; ++i)
    {
        const int key = keys[i].first;
        if (loadRelaxed(keyChannel[key]) != keyUnplaced)
            continue;
        int32_t placed = keyDropped;
        for (int channel : order)
        {
            if (!taken[channel])
            {
                taken[channel] = true;
                sound(channel, key);
                placed = channel;
                break;
            }
        }
        storeRelaxed(keyChannel[key], placed);
    }
}

} // namespace talvane
