#!/usr/bin/env python3
"""Writes the short two-handed test phrase that the factory memories are
balanced on: chords in the left half, a melody and a chord in the right half,
six seconds at 120 BPM. Standard MIDI file, format 0."""
import os
import struct
import sys

from midikit import variable_length

TICKS_PER_BEAT = 480


def phrase_events():
    """(time in beats, key, down) at 120 BPM: one beat is half a second."""
    notes = []  # (start beat, length beats, key)
    for bar, chord in enumerate([(48, 55, 60, 64), (53, 57, 60, 65), (55, 59, 62, 67)]):
        for key in chord:
            notes.append((bar * 4, 3.8, key))
    for i, key in enumerate([79, 81, 83, 84, 84, 83, 81, 77]):
        notes.append((i * 1.0, 0.9, key))
    for key in (79, 83, 86):
        notes.append((8, 3.8, key))
    events = []
    for start, length, key in notes:
        events.append((start, key, 1))
        events.append((start + length, key, 0))
    events.sort(key=lambda e: (e[0], e[2], e[1]))
    return events


def write(path):
    track = bytearray()
    track += variable_length(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")  # 120 BPM
    now = 0
    for beat, key, down in phrase_events():
        tick = int(round(beat * TICKS_PER_BEAT))
        track += variable_length(tick - now)
        now = tick
        track += bytes([0x90 if down else 0x80, key, 100 if down else 64])
    track += variable_length(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "factory", "test_phrase.mid"))
