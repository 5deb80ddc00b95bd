#pragma once
// MIDI input messages on their way from the input thread to the audio thread,
// each with the time it arrived. The audio thread places every message in the
// block it renders at its own sample, one block after it arrived, so the
// spacing of what was played survives whatever the block size.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace talvane
{

// The sample of an n-sample block (rendered at `now`) where a message that
// arrived at `arrival` is played: one block after its arrival, so a message
// of just now lands on the last sample and one a block old on the first.
// Older messages land on the first sample; times in seconds.
int midiInputSampleOffset(double arrival, double now, int n, double sampleRate);

// The clock of arrivals and blocks, in seconds (the clock JUCE stamps its
// MIDI input with).
double midiInputClockSeconds();

class MidiInputQueue
{
public:
    static constexpr int capacity = 1024;

    // Input thread: a message of up to 3 bytes (longer ones are not kept);
    // false when the queue is full.
    bool push(const uint8_t* data, int size, double arrivalSeconds);
    // Audio thread: every queued message added to block (which the caller
    // cleared) at its sample of an n-sample block rendered at `now`.
    void takeInto(juce::MidiBuffer& block, double now, int n, double sampleRate);
    // Audio thread, or while no audio runs: forgets what is queued.
    void discard();

private:
    struct Entry
    {
        double arrival = 0.0;
        uint8_t bytes[3] = {};
        uint8_t size = 0;
    };
    juce::AbstractFifo fifo{capacity};
    std::array<Entry, capacity> entries{};
};

} // namespace talvane
