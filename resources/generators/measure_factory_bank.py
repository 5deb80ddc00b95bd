#!/usr/bin/env python3
"""Renders every memory of a bank with talvane-render and prints its peak and
loudness, so the factory sounds can be kept balanced: none clips, none is
near-silent, all lie within 6 dB of each other, with the rhythm as the memory
has it and with START pressed, and START sounds its drums in every memory.

    measure_factory_bank.py BUILD_BIN_DIR BANK [PHRASE.mid]

Three renderings a memory:
  phrase   the test phrase, the rhythm as the memory recalls it
  + START  the test phrase with the rhythm started (rhythmRunning=1)
  drums    four seconds of the rhythm started with no key played
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

from factory_bank import NAMES

SPREAD_DB = 6.0
DRUM_SECONDS = 4.0


def levels(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    peak = max(abs(s) for s in samples) / 32768.0
    # Loudness: RMS over the 50 ms windows that are not silent, in dBFS.
    window = 2400 * channels
    powers = []
    for start in range(0, len(samples) - window, window):
        chunk = samples[start:start + window]
        power = sum(s * s for s in chunk) / len(chunk) / (32768.0 ** 2)
        if power > 1e-7:
            powers.append(power)
    loudness = 10 * math.log10(sum(powers) / len(powers)) if powers else -120.0
    return peak, loudness


def write_empty_midi(path):
    """A standard MIDI file with no notes: the rendering is its tail alone."""
    track = b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def main():
    bin_dir, bank = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    phrase = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "factory", "test_phrase.mid")
    render = os.path.join(bin_dir, "talvane-render")
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "no-notes.mid")
        write_empty_midi(empty)

        def measure(memory, name, midi, tail, extra):
            out = os.path.join(tmp, "m%d-%s.wav" % (memory, name))
            subprocess.run([render, "--midi", midi, "--out", out, "--bank", bank, "--memory", str(memory),
                            "--bits", "16", "--tail", str(tail)] + extra,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return levels(out)

        for memory in range(1, 11):
            started = ["--set", "rhythmRunning=1"]
            results.append((memory, measure(memory, "phrase", phrase, 1.5, []),
                            measure(memory, "start", phrase, 1.5, started),
                            measure(memory, "drums", empty, DRUM_SECONDS, started)))

    def spread(column):
        return max(r[column][1] for r in results) - min(r[column][1] for r in results)

    print("%-26s %-28s %-28s %s" % ("", "phrase", "phrase + START", "drums alone (START)"))
    for memory, *columns in results:
        print("M%-2d %-22s " % (memory, NAMES[memory - 1]) + "  ".join(
            "peak %5.3f loudness %6.1f dBFS" % (peak, loudness) for peak, loudness in columns))
    print("loudness spread %.1f dB as stored, %.1f dB with START" % (spread(1), spread(2)))
    peaks_ok = all(p < 0.94 for r in results for p, _ in r[1:])
    heard = all(r[1][1] > -40 and r[2][1] > -40 and r[3][1] > -40 for r in results)
    ok = spread(1) <= SPREAD_DB and spread(2) <= SPREAD_DB and peaks_ok and heard
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
