#pragma once
// Modulator and glide laws.

#include <cstdint>

namespace talvane
{

// Modulator rate: 0.05 Hz at 0, about 0.95 Hz at 0.5, 18 Hz at 1 (knob clamped).
float modulatorRateHz(float rateKnob);

// Modulator waveform at phase 0..1: 0 square, 1 falling sawtooth, 2 sine (clamped to 0..2).
// The sine is sin(p x 6.2831855) with p in single precision, correctly
// rounded (sinRounded, as the block fill computes it).
float modulatorValue(int32_t wave, double phase);

// Glide time: 3 ms at 0 .. 2.5 s at 1 (knob clamped).
float glideTimeSeconds(float glideTimeKnob);

// One-pole lag coefficient per sample for a glide time.
double glideCoefficient(float glideSeconds, double sampleRate);

} // namespace talvane
