/*
 * Carries short MIDI messages between two threads through a fixed ring, without locks or
 * allocation on the writing side. push fills an entry and takeInto later turns its arrival time
 * into a sample offset; the scope objects from the fifo hand entries over only when they are
 * destroyed, after the copying is done.
 */
#include "input/MidiInputQueue.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

int midiInputSampleOffset(double arrival, double now, int n, double sampleRate)
{
    if (n <= 0)
        return 0;
    const double age = (now - arrival) * sampleRate;
    if (!std::isfinite(age))
        return 0;
    // With n = 512, a message 100 samples old lands on 412, one of age 0 is clamped from 512 to
    // 511, and one 600 old from -88 to 0.
    const double position = static_cast<double>(n) - age;
    return static_cast<int>(std::clamp(std::round(position), 0.0, static_cast<double>(n - 1)));
}

double midiInputClockSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

bool MidiInputQueue::push(const uint8_t* data, int size, double arrivalSeconds)
{
    if (data == nullptr || size <= 0 || size > 3)
        return true; // not a message the instrument plays: nothing to keep
    const auto scope = fifo.write(1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    Entry& entry = entries[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    entry.arrival = arrivalSeconds;
    entry.size = static_cast<uint8_t>(size);
    std::copy(data, data + size, entry.bytes);
    return true;
}

void MidiInputQueue::takeInto(juce::MidiBuffer& block, double now, int n, double sampleRate)
{
    const auto scope = fifo.read(fifo.getNumReady());
    auto add = [&](int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            const Entry& entry = entries[static_cast<size_t>(i)];
            block.addEvent(entry.bytes, entry.size, midiInputSampleOffset(entry.arrival, now, n, sampleRate));
        }
    };
    add(scope.startIndex1, scope.blockSize1);
    add(scope.startIndex2, scope.blockSize2);
}

void MidiInputQueue::discard()
{
    // The returned scope is a temporary, destroyed at once, which marks everything ready as read.
    fifo.read(fifo.getNumReady());
}

} // namespace talvane
