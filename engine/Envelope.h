#pragma once
// The linear ADSR machine shared by the filter and amplifier envelopes, and the
// knob laws that set their times. Each segment is a straight line that would
// cover the whole range 0..1 in the segment time; the attack starts from the
// current level, so a retrigger during the release rises from there.

#include <cstdint>

namespace talvane
{

enum EnvelopeStage : int32_t
{
    stageIdle = 0,
    stageAttack = 1,
    stageDecaySustain = 2, // in the VCA's gate mode: the gate is held
    stageRelease = 3
};

// Per-channel envelope state of a VCF or a VCA.
struct EnvelopeState
{
    float level = 0.0f; // 0..1
    int32_t stage = stageIdle;
    int32_t lastKey = -1; // key of the previous call, -1 none
    uint8_t lastGate = 0; // gate of the previous call
};

struct AdsrSettings
{
    float attackSeconds;
    float decaySeconds;
    float sustainLevel; // 0..1
    float releaseSeconds;
};

// Filter envelope: attack 2 ms..6 s, decay 5 ms..8 s, release 5 ms..10 s. Knobs clamped 0..1 by the caller.
AdsrSettings filterEnvelopeSettings(float attack, float decay, float sustain, float release);

// Amplifier envelope: attack 1 ms..5 s, decay 3 ms..8 s, release 3 ms..10 s. Knobs clamped 0..1 by the
// caller.
AdsrSettings ampEnvelopeSettings(float attack, float decay, float sustain, float release);

// Advances the envelope by one sample and returns its level clamped to 0..1.
float adsrStep(EnvelopeState& state, uint8_t gate, const AdsrSettings& settings, float sampleRate);

} // namespace talvane
