#pragma once
// One channel of the headless instrument heard alone, and the way back from
// the instrument's output to the channel's own signals. With the VCA a plain
// gate at full volume, the output of a sounding channel is
// 0.85 (master gain) x 0.32 (VCA) x the VCF's output; with the VCF bypassed
// that is the oscillator signal itself.

#include "EngineFixture.h"
#include "engine/Oscillators.h"

#include <functional>

namespace talvane::testing
{

class SoloChannel : public EngineFixture
{
protected:
    // A fresh instrument in which only `channel` sounds, a sawtooth on every
    // oscillator of it, its VCF bypassed and its VCA a gate at full volume;
    // `configure` changes what the case needs, then `key` is pressed and n
    // samples are rendered.
    std::vector<float> renderSolo(int channel, int key, int n,
                                  const std::function<void(Instrument&)>& configure = {})
    {
        SetUp();
        soloChannel(channel);
        const ChannelLayout& layout = channelLayouts[static_cast<size_t>(channel)];
        for (const int slot : {layout.firstSlot, layout.secondSlot})
            if (slot >= 0)
                instrument->oscillators[slot].waveform = waveformSawtooth;
        if (layout.doubleVcoSide >= 0)
            instrument->doubleVco[layout.doubleVcoSide].mix.value = 0.0f; // the first oscillator alone
        instrument->filterMode[channel] = filterBypass;
        if (configure)
            configure(*instrument);
        press(key);
        return render(n);
    }

    // The signal that reaches the VCF, recovered from an output rendered with
    // the VCF bypassed (exact to a few units in the last place).
    static std::vector<float> channelSignal(const std::vector<float>& bypassedOutput)
    {
        std::vector<float> x(bypassedOutput.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = bypassedOutput[i] / 0.85f / 0.32f;
        return x;
    }

    // The instrument's output for a VCF output y and a VCA level.
    static float outputOf(float y, float level = 1.0f) { return 0.85f * (((level * y) * 1.0f) * 0.32f); }

    static float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
    {
        float largest = a.size() == b.size() ? 0.0f : INFINITY;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            largest = std::max(largest, std::abs(a[i] - b[i]));
        return largest;
    }
};

} // namespace talvane::testing
