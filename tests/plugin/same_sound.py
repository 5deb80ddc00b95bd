#!/usr/bin/env python3
"""Whether two recordings of the same played notes (jalv-play.sh) carry the
same sound: the strongest frequency and the level of each recording's sounding
part, and the difference of the levels in dB. Prints
"PITCH_A PITCH_B LEVEL_DIFFERENCE_DB" and exits 1 when the pitches differ by
more than 0.5 Hz or the levels by more than 0.5 dB.

    same_sound.py A.wav B.wav
"""
import struct
import sys

import numpy as np


def read(path):
    data = open(path, "rb").read()
    pos, fmt, samples = 12, None, b""
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None:
        sys.exit("same_sound.py: no fmt chunk in " + path)
    x = np.frombuffer(samples, dtype="<f4" if fmt[0] == 3 else "<i2").astype(float)
    if fmt[0] != 3:
        x /= 32768.0
    return x[: len(x) // fmt[1] * fmt[1]].reshape(-1, fmt[1])[:, 0], fmt[2]


def measure(path):
    x, rate = read(path)
    sounding = np.nonzero(np.abs(x) > 1e-4)[0]
    if len(sounding) == 0:
        return 0.0, -200.0
    x = x[sounding[0]:]
    # Two whole note cycles (0.5 s each) from the first sound, so both
    # recordings are measured over the same stretch of their notes.
    x = x[: min(len(x), rate)]
    n = 1 << 18
    spectrum = np.abs(np.fft.rfft(x * np.blackman(len(x)), n))
    pitch = np.argmax(spectrum[1:]) + 1
    level = 10 * np.log10(np.mean(x * x) + 1e-30)
    return pitch * rate / n, level


(pa, la), (pb, lb) = measure(sys.argv[1]), measure(sys.argv[2])
print(f"{pa:.1f} {pb:.1f} {la - lb:+.2f}")
sys.exit(0 if abs(pa - pb) <= 0.5 and abs(la - lb) <= 0.5 else 1)
