#!/usr/bin/env python3
"""Writes the demo song that the credits screen plays: an original samba in A
minor at 126 BPM, 41 bars (about 78 seconds), as a standard MIDI file, format 0.

It is played on factory memory M10 (Samba Showcase), whose rhythm section runs
from the first sample at 126 BPM (TEMPO 0.55), so bar 1 of the file falls on
bar 1 of the rhythm. The left half (keys 0..76, MONOTIMBRE) carries the bass;
the right half (keys 77..127) the chord stabs and the melody. M10 sounds a
right-half key an octave below its number and a left-half key three octaves
below; make_demo.sh sets the left half's key octave to +2, so the bass sounds
from A1 to D#3, the chords from F4 to E5 and the melody from B4 to D6 (the
notes of the melody tables, written an octave up). Everything here is integer arithmetic on fixed tables, so the file is the same
byte for byte on every run."""
import argparse
import os
import struct

from midikit import variable_length

TICKS_PER_BEAT = 480
TICKS_PER_STEP = TICKS_PER_BEAT // 4  # a sixteenth note
STEPS_PER_BAR = 16
BPM = 126
MICROSECONDS_PER_BEAT = 60_000_000 // BPM  # 476190: 126.0000 BPM to a millionth
LEFT_TOP = 76  # keys 0..76 play the left half, 77..127 the right
RIGHT_OCTAVE_SHIFT = 12  # the melody is written an octave above the note it sounds

NAMES = {"C": 0, "Db": 1, "D": 2, "Eb": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "A": 9, "Bb": 10, "B": 11}
# Chord qualities: the intervals the right hand plays (third, fifth, seventh; the bass plays the root).
QUALITIES = {"m7": (3, 7, 10), "7": (4, 7, 10), "maj7": (4, 7, 11), "m7b5": (3, 6, 10), "m": (3, 7, 12)}


def chord(symbol):
    root = symbol[:2] if symbol[:2] in NAMES else symbol[:1]
    return NAMES[root], QUALITIES[symbol[len(root):]]


# The sections, one chord a bar.
INTRO = ["Am7", "Dm7", "G7", "Cmaj7"]
VERSE = ["Am7", "Dm7", "G7", "Cmaj7", "Fmaj7", "Bm7b5", "E7", "Am7"]
BRIDGE = ["Fmaj7", "G7", "Em7", "Am7", "Dm7", "G7", "Cmaj7", "E7"]
ENDING = ["Fmaj7", "E7", "Am7", "Am7"]
FINAL = ["Am"]

# The melody per bar: (step, length in steps, the note it sounds as a MIDI note).
VERSE_TUNE = [
    [(0, 3, 76), (3, 3, 72), (6, 2, 74), (8, 6, 76), (14, 2, 79)],
    [(0, 4, 77), (4, 2, 76), (6, 2, 74), (8, 8, 72)],
    [(0, 3, 74), (3, 3, 71), (6, 2, 74), (8, 4, 77), (12, 4, 76)],
    [(0, 10, 79), (12, 4, 76)],
    [(0, 3, 81), (3, 3, 79), (6, 2, 77), (8, 6, 76), (14, 2, 77)],
    [(0, 4, 74), (4, 2, 77), (6, 2, 76), (8, 8, 74)],
    [(0, 3, 71), (3, 3, 74), (6, 2, 77), (8, 4, 76), (12, 4, 80)],
    [(0, 12, 81)],
]
BRIDGE_TUNE = [
    [(0, 2, 84), (2, 2, 84), (4, 4, 81), (8, 2, 79), (10, 2, 81), (12, 4, 84)],
    [(0, 4, 83), (4, 4, 79), (8, 8, 77)],
    [(0, 2, 79), (2, 2, 79), (4, 4, 76), (8, 2, 74), (10, 2, 76), (12, 4, 79)],
    [(0, 8, 81), (8, 8, 76)],
    [(0, 2, 77), (2, 2, 81), (4, 4, 84), (8, 4, 81), (12, 4, 77)],
    [(0, 2, 79), (2, 2, 83), (4, 4, 86), (8, 4, 83), (12, 4, 79)],
    [(0, 12, 84), (12, 4, 83)],
    [(0, 8, 80), (8, 8, 83)],
]
ENDING_TUNE = [
    [(0, 3, 81), (3, 3, 79), (6, 2, 77), (8, 8, 76)],
    [(0, 4, 74), (4, 4, 77), (8, 8, 80)],
    [(0, 16, 81)],
    [],
]
FINAL_TUNE = [[(0, 16, 81)]]

# The right hand's chord stabs (step, length in steps): a samba comping figure.
STABS = [(0, 2), (3, 2), (6, 2), (10, 2), (12, 3)]
# The bass line: (step, length in steps, interval above the root).
BASS = [(0, 3, 0), (3, 1, 0), (4, 3, 7), (8, 3, 0), (11, 1, 0), (12, 3, 7)]


def chord_keys(root, intervals):
    """The written right-half keys of a chord: each tone at its one place in 77..88."""
    keys = []
    for interval in intervals:
        pitch_class = (root + interval) % 12
        keys.append(77 + (pitch_class - 77 % 12) % 12)
    return sorted(keys)


def bass_key(root):
    """The root in 45..56 (A2 up to G#3 written; it sounds from A1 to G#2)."""
    return 45 + (root - 45 % 12) % 12


def song_notes():
    """(start tick, end tick, key) of every note."""
    # (chords, melody, held): a held section plays its chord and bass as whole bars.
    sections = [(INTRO, [[]] * len(INTRO), False), (VERSE, VERSE_TUNE, False), (BRIDGE, BRIDGE_TUNE, False),
                (VERSE, VERSE_TUNE, False), (BRIDGE, BRIDGE_TUNE, False), (ENDING, ENDING_TUNE, False),
                (FINAL, FINAL_TUNE, True)]
    notes = []
    bar_tick = 0
    bar_ticks = STEPS_PER_BAR * TICKS_PER_STEP
    for chords, tune, held in sections:
        for symbol, melody in zip(chords, tune):
            root, intervals = chord(symbol)

            def at(step, length, key, gate_percent):
                start = bar_tick + step * TICKS_PER_STEP
                notes.append((start, start + length * TICKS_PER_STEP * gate_percent // 100, key))

            if held:
                for key in chord_keys(root, intervals):
                    at(0, 16, key, 100)
                at(0, 16, bass_key(root), 100)
            else:
                for step, length in STABS:
                    for key in chord_keys(root, intervals):
                        at(step, length, key, 80)
                for step, length, interval in BASS:
                    at(step, length, bass_key(root) + interval, 85)
            for step, length, note in melody:
                at(step, length, note + RIGHT_OCTAVE_SHIFT, 92)
            bar_tick += bar_ticks
    return notes


def untangled(notes):
    """A key held twice at once sounds once: an earlier note of the same key ends
    where the next one starts (and is dropped if nothing of it is left)."""
    by_key = {}
    for start, end, key in sorted(notes):
        by_key.setdefault(key, []).append([start, end, key])
    out = []
    for key_notes in by_key.values():
        for i, note in enumerate(key_notes):
            if i + 1 < len(key_notes):
                note[1] = min(note[1], key_notes[i + 1][0])
            if note[1] > note[0]:
                out.append(tuple(note))
    return sorted(out)


def events(notes):
    """(tick, down, key), key-ups before key-downs at the same tick."""
    out = []
    for start, end, key in notes:
        out.append((start, 1, key))
        out.append((end, 0, key))
    return sorted(out)


def midi_file_bytes():
    notes = untangled(song_notes())
    assert all(0 <= key <= 127 for _, _, key in notes)
    assert any(key <= LEFT_TOP for _, _, key in notes) and any(key > LEFT_TOP for _, _, key in notes)
    track = bytearray()
    track += variable_length(0) + b"\xff\x03" + variable_length(len(b"Talvane demo")) + b"Talvane demo"
    track += variable_length(0) + b"\xff\x51\x03" + MICROSECONDS_PER_BEAT.to_bytes(3, "big")
    track += variable_length(0) + b"\xff\x58\x04\x04\x02\x18\x08"  # 4/4
    now = 0
    for tick, down, key in events(notes):
        track += variable_length(tick - now)
        now = tick
        track += bytes([0x90 if down else 0x80, key, 100 if down else 64])
    track += variable_length(0) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT) + b"MTrk" + struct.pack(">I", len(track)) + track


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "demo", "demo_song.mid"))
    args = parser.parse_args()
    data = midi_file_bytes()
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
