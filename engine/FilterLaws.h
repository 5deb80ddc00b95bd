#pragma once
// VCF laws: cutoff and resonance mappings and one step of the trapezoidal
// state-variable filter, all in single precision.

namespace talvane
{

// Cutoff knob 0..1 -> 30 Hz .. 18 kHz.
float filterBaseCutoffHz(float cutoffKnob);

// Key tracking at half rate, neutral at key 60.
float keyTrackFactor(int key);

// Bipolar envelope sweep: +-5 octaves at full envelope, neutral at amount 0.5.
float envelopeCutoffFactor(float envelopeAmount, float envelopeLevel);

// Modulator sweep: +-4 octaves at full depth.
float modulationCutoffFactor(float depth, float modulation);

// Floor 20 Hz, ceiling 0.4 x the sample rate.
float limitCutoffHz(float cutoffHz, double sampleRate);

// Resonance knob 0..1 -> Q 0.5 .. 28.5 (kept within 0.5 .. 30).
float filterQ(float resonanceKnob);

struct SvfOutputs
{
    float bandPass;
    float lowPass;
};

// One sample of the zero-delay-feedback state-variable filter; updates ic1 and ic2.
SvfOutputs svfStep(float x, float g, float k, float& ic1, float& ic2);

} // namespace talvane
