#pragma once
// The drum sounds: decoding, conversion to the device rate, and the synthesized
// set that replaces all eight when any sample is missing.

#include "resources/ResourceCatalogue.h"
#include "rhythm/RhythmPatterns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace talvane
{

// Linear-interpolation conversion of every channel from fileRate to deviceRate;
// the new length is ceil(L x deviceRate / fileRate), at least 1, and past the
// last frame the last sample repeats.
juce::AudioBuffer<float> resampleDrumSound(const juce::AudioBuffer<float>& source, double fileRate,
                                           double deviceRate);

// The synthesized sound of a voice 0..7 at sampleRate: one channel. Noise
// voices (snare, brush, cymbal) draw from the generator once per sample.
juce::AudioBuffer<float> synthesizedDrumSound(int voice, double sampleRate, juce::Random& random);

// The eight embedded samples, each by its name or its second name.
std::array<ResourceBytes, numDrums> embeddedDrumSamples();

// The drum bus at the rhythm volume: sum x v x v x 0.85, v clamped to 0..1.
float applyRhythmVolume(float sum, float volumeKnob);

} // namespace talvane
