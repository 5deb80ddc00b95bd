#!/usr/bin/env python3
"""Whether two recordings of the same played notes (jalv-play.sh) carry the
same sound: the strongest frequency and the level of each recording's sounding
part, and the difference of the levels in dB. Prints
"PITCH_A PITCH_B LEVEL_DIFFERENCE_DB" and exits 1 when the pitches differ by
more than 0.5 Hz or the levels by more than 0.5 dB.

    same_sound.py A.wav B.wav
"""
import sys

import numpy as np

import wavfile


def read(path):
    x, rate, floats = wavfile.first_channel(path)
    return (x if floats else x / 32768.0), rate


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
