#pragma once
// Standard MIDI files written byte by byte, for the files JUCE's writer would
// not make (running status, system exclusive data, broken headers, malformed
// notes), and random files that look like real songs: several tracks, tempo
// and time signature changes, chords, repeated and overlapping notes of one
// key, controllers and pitch bends among the notes.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace talvane::testing
{

using MidiBytes = std::vector<uint8_t>;

inline void appendVariableLength(MidiBytes& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n > 0)
    {
        --n;
        out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

inline void appendBigEndian(MidiBytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline MidiBytes midiHeader(uint16_t type, uint16_t tracks, uint16_t division)
{
    MidiBytes out{'M', 'T', 'h', 'd'};
    appendBigEndian(out, 6, 4);
    appendBigEndian(out, type, 2);
    appendBigEndian(out, tracks, 2);
    appendBigEndian(out, division, 2);
    return out;
}

// A track chunk around the given event bytes (delta times included).
inline MidiBytes midiTrack(const MidiBytes& events, const char* type = "MTrk")
{
    MidiBytes out(type, type + 4);
    appendBigEndian(out, static_cast<uint32_t>(events.size()), 4);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

inline MidiBytes joinMidi(std::initializer_list<MidiBytes> parts)
{
    MidiBytes out;
    for (const MidiBytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline bool writeMidiBytes(const juce::File& file, const MidiBytes& bytes)
{
    return file.replaceWithData(bytes.data(), bytes.size());
}

// One event of a track at an absolute tick.
struct TimedBytes
{
    uint32_t tick;
    MidiBytes bytes; // status and data, or a whole meta or system exclusive event
};

// The track's event bytes: events in the given order (ticks must not fall),
// with running status where the status repeats and runningStatus is on, and
// an end-of-track event.
inline MidiBytes encodeTrackEvents(const std::vector<TimedBytes>& events, bool runningStatus)
{
    MidiBytes out;
    uint32_t tick = 0;
    uint8_t status = 0;
    for (const TimedBytes& event : events)
    {
        appendVariableLength(out, event.tick - tick);
        tick = event.tick;
        const uint8_t first = event.bytes.front();
        const bool omit = runningStatus && first == status && first < 0xf0;
        out.insert(out.end(), event.bytes.begin() + (omit ? 1 : 0), event.bytes.end());
        if (first < 0xf0)
            status = first;
    }
    out.insert(out.end(), {0x00, 0xff, 0x2f, 0x00});
    return out;
}

inline bool isNoteOff(const MidiBytes& bytes)
{
    return (bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes.size() > 2 && bytes[2] == 0);
}

// A random file that looks like a song. Events of one tick come in random
// order, so note-offs often follow note-ons of their tick in the file; with
// offsFirst, the note-offs of each tick come first (else the same order).
inline MidiBytes realLookingMidiFile(uint32_t seed, bool offsFirst = false)
{
    std::mt19937 random(seed);
    const auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };

    const uint16_t divisions[] = {96, 120, 192, 384, 480, 960, 1000, 0xe728, 0xe250};
    const uint16_t division = divisions[pick(std::size(divisions))];
    const bool smpte = (division & 0x8000) != 0;
    const uint32_t quarter = smpte ? 500 : division;
    const int tracks = 1 + static_cast<int>(pick(5));

    std::vector<std::vector<TimedBytes>> trackEvents(static_cast<size_t>(tracks));
    // The conductor track: tempo and time signatures, sometimes several at one tick.
    auto& conductor = trackEvents[0];
    conductor.push_back({0, {0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}});
    uint32_t tick = 0;
    for (int change = 0, changes = static_cast<int>(pick(8)); change <= changes; ++change)
    {
        const uint32_t tempo = 250000 + pick(1000000);
        conductor.push_back({tick,
                             {0xff, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16),
                              static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)}});
        if (pick(4) == 0)
            conductor.push_back({tick, {0xff, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}});
        tick += quarter * (1 + pick(16)) + (pick(3) == 0 ? pick(quarter) : 0);
    }
    if (tracks > 1 && pick(3) == 0) // a tempo event in a later track
    {
        trackEvents[1].push_back({quarter * 4, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}});
        trackEvents[1].push_back({quarter * 4, {0xff, 0x03, 0x04, 'l', 'e', 'a', 'd'}});
    }

    for (size_t t = tracks > 1 ? 1 : 0; t < trackEvents.size(); ++t)
    {
        auto& events = trackEvents[t];
        const uint8_t channel = static_cast<uint8_t>(pick(4) == 0 ? 9 : pick(4));
        const int lowestKey = 30 + static_cast<int>(pick(50));
        uint32_t at = pick(quarter);
        for (int note = 0, notes = 20 + static_cast<int>(pick(120)); note < notes; ++note)
        {
            const int chord = pick(4) == 0 ? 3 : 1;
            const uint32_t length = pick(5) == 0 ? 0 : quarter / 4 * (1 + pick(8));
            for (int c = 0; c < chord; ++c)
            {
                const auto key = static_cast<uint8_t>(lowestKey + static_cast<int>(pick(12)));
                const auto velocity = static_cast<uint8_t>(1 + pick(127));
                const uint8_t onChannel = pick(10) == 0 ? static_cast<uint8_t>((channel + 1) & 15) : channel;
                events.push_back({at, {static_cast<uint8_t>(0x90 | onChannel), key, velocity}});
                if (pick(12) == 0)
                    continue; // never released
                if (pick(2) == 0)
                    events.push_back({at + length, {static_cast<uint8_t>(0x80 | onChannel), key, 0x40}});
                else
                    events.push_back({at + length, {static_cast<uint8_t>(0x90 | onChannel), key, 0}});
            }
            if (pick(3) == 0)
                events.push_back({at,
                                  {static_cast<uint8_t>(0xb0 | channel), 64,
                                   static_cast<uint8_t>(pick(2) == 0 ? 0 : 127)}});
            if (pick(4) == 0)
                events.push_back({at + pick(quarter), {static_cast<uint8_t>(0xe0 | channel), 0, 0x40}});
            if (pick(20) == 0)
                events.push_back(
                    {at, {static_cast<uint8_t>(0xc0 | channel), static_cast<uint8_t>(pick(128))}});
            if (pick(30) == 0)
                events.push_back({at, {0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7}});
            if (pick(25) == 0) // aftertouch on a key: not a note
                events.push_back(
                    {at, {static_cast<uint8_t>(0xa0 | channel), static_cast<uint8_t>(lowestKey), 9}});
            at += pick(3) == 0 ? 0 : quarter / 4 * (1 + pick(4));
        }
    }

    MidiBytes file = midiHeader(1, static_cast<uint16_t>(tracks), division);
    for (auto& events : trackEvents)
    {
        // In tick order; events of one tick in random order.
        std::shuffle(events.begin(), events.end(), random);
        std::stable_sort(events.begin(), events.end(),
                         [](const TimedBytes& a, const TimedBytes& b) { return a.tick < b.tick; });
        if (offsFirst)
            std::stable_sort(events.begin(), events.end(),
                             [](const TimedBytes& a, const TimedBytes& b)
                             {
                                 if (a.tick != b.tick)
                                     return a.tick < b.tick;
                                 return isNoteOff(a.bytes) && !isNoteOff(b.bytes);
                             });
        const MidiBytes track = midiTrack(encodeTrackEvents(events, pick(2) == 0));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

} // namespace talvane::testing
