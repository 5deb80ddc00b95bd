#!/usr/bin/env python3
"""The strongest frequency of a recording's first sounding 8000 samples (a
float or 16-bit WAV, first channel), with a Blackman window and a long FFT;
with --onsets, where each note starts instead: the first sample that is not
0 after at least 2000 samples of silence.
    measure_pitch.py FILE.wav            ->  prints "110.0"
    measure_pitch.py --onsets FILE.wav   ->  prints "16768 40768 64768"
"""
import sys

import numpy as np

import wavfile

onsets = sys.argv[1] == "--onsets"
x, rate, _ = wavfile.first_channel(sys.argv[-1])
if onsets:
    starts, silent = [], -(10 ** 9)
    for i in np.nonzero(x != 0.0)[0]:
        if i - silent >= 2000:
            starts.append(int(i))
        silent = i
    print(" ".join(str(i) for i in starts))
    sys.exit(0)
sounding = np.nonzero(np.abs(x) > 1e-4)[0]
if len(sounding) == 0 or sounding[0] + 8000 > len(x):
    sys.exit("silent")
segment = x[sounding[0]:sounding[0] + 8000] * np.blackman(8000)
spectrum = np.abs(np.fft.rfft(segment, 1 << 18))
freqs = np.fft.rfftfreq(1 << 18, 1.0 / rate)
spectrum[freqs < 20] = 0
print("%.1f" % freqs[np.argmax(spectrum)])
