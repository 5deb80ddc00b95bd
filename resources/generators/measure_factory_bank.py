#!/usr/bin/env python3
"""Renders every memory of a bank over the test phrase with talvane-render and
prints its peak and loudness, so the factory sounds can be kept balanced:
none clips, none is near-silent, all lie within 6 dB of each other.

    measure_factory_bank.py BUILD_BIN_DIR BANK [PHRASE.mid]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

from factory_bank import NAMES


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


def main():
    bin_dir, bank = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    phrase = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "factory", "test_phrase.mid")
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        for memory in range(1, 11):
            out = os.path.join(tmp, "m%d.wav" % memory)
            subprocess.run([os.path.join(bin_dir, "talvane-render"), "--midi", phrase, "--out", out, "--bank", bank,
                            "--memory", str(memory), "--bits", "16", "--tail", "1.5"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            peak, loudness = levels(out)
            results.append((memory, peak, loudness))
    spread = max(r[2] for r in results) - min(r[2] for r in results)
    for memory, peak, loudness in results:
        print("M%-2d %-22s peak %6.3f (%6.1f dBFS)  loudness %6.1f dBFS" %
              (memory, NAMES[memory - 1], peak, 20 * math.log10(max(peak, 1e-9)), loudness))
    print("loudness spread %.1f dB" % spread)
    ok = spread <= 6.0 and all(p < 0.94 for _, p, _ in results) and all(l > -40 for _, _, l in results)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
