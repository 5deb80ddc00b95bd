/*
 * Turns knob positions into segment times and runs a gate-driven envelope one sample at a time.
 * The caller keeps the state between calls; a change of gate picks the stage, which then moves the
 * level by a fixed slope.
 */
#include "engine/Envelope.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

// Equal knob travel multiplies a time equally: attack 0 gives 2 ms, 0.5 about 110 ms, 1 about 6 s.
AdsrSettings filterEnvelopeSettings(float attack, float decay, float sustain, float release)
{
    // 2999.9998f is the single-precision ratio 0x453B7FFF.
    return {std::pow(2999.9998f, attack) * 0.002f, std::pow(1600.0f, decay) * 0.005f, sustain,
            std::pow(2000.0f, release) * 0.005f};
}

AdsrSettings ampEnvelopeSettings(float attack, float decay, float sustain, float release)
{
    // The ratios are the single-precision values 0x4526AAAB and 0x45505555.
    return {std::pow(5000.0f, attack) * 0.001f, std::pow(2666.6667f, decay) * 0.003f, sustain,
            std::pow(3333.3333f, release) * 0.003f};
}

float adsrStep(EnvelopeState& state, uint8_t gate, const AdsrSettings& settings, float sampleRate)
{
    if (gate != 0 && state.lastGate == 0)
        state.stage = stageAttack;
    else if (gate == 0 && state.lastGate != 0)
        state.stage = stageRelease;
    // Stored only after both comparisons, which need the previous call's gate.
    state.lastGate = gate;

    switch (state.stage)
    {
        case stageIdle:
            state.level = 0.0f;
            break;
        case stageAttack:
            // The floor of one sample avoids dividing by zero and caps the step at the full range.
            state.level += 1.0f / std::max(sampleRate * settings.attackSeconds, 1.0f);
            if (state.level >= 1.0f)
            {
                state.level = 1.0f;
                state.stage = stageDecaySustain;
            }
            break;
        case stageDecaySustain:
            // A sustain raised above the level leaves it where it is; a lowered one is approached
            // at the decay slope.
            if (state.level > settings.sustainLevel)
                state.level =
                    std::max(state.level - 1.0f / std::max(sampleRate * settings.decaySeconds, 1.0f),
                             settings.sustainLevel);
            break;
        case stageRelease:
            state.level -= 1.0f / std::max(sampleRate * settings.releaseSeconds, 1.0f);
            // Negated so that a NaN level also ends in idle.
            if (!(state.level > 0.0f))
            {
                state.level = 0.0f;
                state.stage = stageIdle;
            }
            break;
        default:
            state.level = 0.0f;
            state.stage = stageIdle;
            break;
    }
    return std::clamp(state.level, 0.0f, 1.0f);
}

} // namespace talvane
