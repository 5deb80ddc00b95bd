#!/usr/bin/env python3
"""Synthesizes the eight drum sounds of the rhythm section.

The voices are built the way an analogue rhythm unit of the early 1980s makes
them: ringing resonators (bridged-T style, a two-pole resonance struck by a
short trigger pulse) with pitch and level envelopes for the drums, bongos and
clave; detuned square-wave clusters for the cowbell and cymbal; band-passed
noise for the snare, brush and cymbal.

Everything is computed with the four basic floating-point operations only (our
own sine, exponential and noise generator), so the files come out byte for
byte the same on any machine.  Output: 16-bit PCM, mono, 48000 Hz.

    drums.py [--out DIR]
"""

import argparse
import os
import struct

RATE = 48000
PEAK = 0.8912509381337456  # -1 dBFS
FADE_IN = 24               # 0.5 ms
FADE_OUT = 240             # 5 ms

# Lengths in sample frames.
LENGTHS = {
    "bd": 5282,
    "lb": 11543,
    "sb": 10532,
    "clave": 2058,
    "cbell": 7217,
    "sd": 8723,
    "brush": 2764,
    "cymbal": 91368,
}

PI = 3.141592653589793
LN2 = 0.6931471805599453


# ---------------------------------------------------------------------------
# Portable maths: only +, -, *, / and exact helpers.

def floor(x):
    i = int(x)
    return i - 1 if x < i else i


def sin_cycles(x):
    """sin(2 pi x) for x in cycles."""
    x = x - floor(x)                  # 0 .. 1
    if x >= 0.5:
        x -= 1.0                      # -0.5 .. 0.5
    if x > 0.25:
        x = 0.5 - x
    elif x < -0.25:
        x = -0.5 - x                  # -0.25 .. 0.25
    t = x * 2.0 * PI                  # -pi/2 .. pi/2
    t2 = t * t
    # Taylor series to t^15: error far below one 16-bit step
    return t * (1.0 + t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040 + t2 * (
        1.0 / 362880 + t2 * (-1.0 / 39916800 + t2 * (1.0 / 6227020800 + t2 * (-1.0 / 1307674368000))))))))


def cos_cycles(x):
    return sin_cycles(x + 0.25)


def exp(x):
    if x < -700.0:
        return 0.0
    k = floor(x / LN2 + 0.5)
    r = x - k * LN2                   # |r| <= ln2 / 2
    s = 1.0
    term = 1.0
    for n in range(1, 16):
        term = term * r / n
        s += term
    # 2^k, exactly
    if k >= 0:
        return s * float(1 << k)
    return s / float(1 << -k)


def soft_clip(x):
    if x > 3.0:
        return 1.0
    if x < -3.0:
        return -1.0
    x2 = x * x
    return x * (27.0 + x2) / (27.0 + 9.0 * x2)


class Noise:
    """32-bit xorshift noise, white, -1 .. 1."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 0x9E3779B9

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return (s / 2147483648.0) - 1.0


class Biquad:
    """Second-order filter (RBJ cookbook forms)."""

    def __init__(self, kind, freq, q):
        w = freq / RATE
        cw, sw = cos_cycles(w), sin_cycles(w)
        alpha = sw / (2.0 * q)
        if kind == "bandpass":
            b0, b1, b2 = alpha, 0.0, -alpha
        elif kind == "highpass":
            b0, b1, b2 = (1 + cw) / 2, -(1 + cw), (1 + cw) / 2
        elif kind == "lowpass":
            b0, b1, b2 = (1 - cw) / 2, 1 - cw, (1 - cw) / 2
        else:
            raise ValueError(kind)
        a0, a1, a2 = 1 + alpha, -2 * cw, 1 - alpha
        self.b0, self.b1, self.b2 = b0 / a0, b1 / a0, b2 / a0
        self.a1, self.a2 = a1 / a0, a2 / a0
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def __call__(self, x):
        y = self.b0 * x + self.b1 * self.x1 + self.b2 * self.x2 - self.a1 * self.y1 - self.a2 * self.y2
        self.x2, self.x1 = self.x1, x
        self.y2, self.y1 = self.y1, y
        return y


class Resonator:
    """Two-pole resonance with its own frequency and ring time: the heart of a
    bridged-T drum circuit.  Struck by the trigger, it rings down."""

    def __init__(self, freq, decay_s):
        self.y1 = self.y2 = 0.0
        self.r = exp(-1.0 / (decay_s * RATE))
        self.set_freq(freq)

    def set_freq(self, freq):
        self.c1 = 2.0 * self.r * cos_cycles(freq / RATE)
        self.c2 = -self.r * self.r
        # keep the ring level independent of the tuning
        self.g = sin_cycles(freq / RATE)

    def __call__(self, x):
        y = self.c1 * self.y1 + self.c2 * self.y2 + self.g * x
        self.y2, self.y1 = self.y1, y
        return y


def trigger(n, width):
    """The trigger pulse of the rhythm unit's step: a raised-cosine bump."""
    if n >= width:
        return 0.0
    return 0.5 - 0.5 * cos_cycles(n / width)


def strike(n, width):
    """A trigger pulse of unit area: a resonator struck by it rings at about
    unit level."""
    return trigger(n, width) * 2.0 / width


def blep_square(phase, inc):
    """Square wave with its steps smoothed (polyBLEP)."""
    v = 1.0 if phase < 0.5 else -1.0

    def blep(t):
        if t < inc:
            t = t / inc
            return t + t - t * t - 1.0
        if t > 1.0 - inc:
            t = (t - 1.0) / inc
            return t * t + t + t + 1.0
        return 0.0

    v += blep(phase)
    p2 = phase + 0.5
    if p2 >= 1.0:
        p2 -= 1.0
    v -= blep(p2)
    return v


# ---------------------------------------------------------------------------
# The voices

def bass_drum(n):
    res = Resonator(62.0, 0.030)
    click = Biquad("bandpass", 1400.0, 0.9)
    out = []
    for i in range(n):
        t = i / RATE
        # the pitch drops as the circuit's charge drains
        f = 52.0 + 70.0 * exp(-t / 0.011)
        res.set_freq(f)
        x = strike(i, 72)
        y = res(x)
        y += click(trigger(i, 16)) * 0.3
        out.append(soft_clip(y * 1.6))
    return out


def bongo(n, freq, decay, bend, seed):
    res = Resonator(freq, decay)
    res2 = Resonator(freq * 1.58, decay * 0.35)
    out = []
    for i in range(n):
        t = i / RATE
        f = freq * (1.0 + bend * exp(-t / 0.006))
        res.set_freq(f)
        x = strike(i, 30)
        out.append(res(x) + 0.28 * res2(x))
    return out


def clave(n):
    res = Resonator(2450.0, 0.0105)
    out = []
    for i in range(n):
        x = strike(i, 8)
        out.append(soft_clip(res(x) * 1.5))
    return out


def cowbell(n):
    # two detuned square waves, band-passed, a quick fall then a ringing tail
    f1, f2 = 540.0, 800.0
    p1 = p2 = 0.0
    bp = Biquad("bandpass", 850.0, 1.6)
    bp2 = Biquad("bandpass", 2600.0, 2.5)
    out = []
    for i in range(n):
        t = i / RATE
        s = blep_square(p1, f1 / RATE) + 0.85 * blep_square(p2, f2 / RATE)
        p1 += f1 / RATE
        p2 += f2 / RATE
        if p1 >= 1.0:
            p1 -= 1.0
        if p2 >= 1.0:
            p2 -= 1.0
        env = 0.75 * exp(-t / 0.012) + 0.25 * exp(-t / 0.06)
        y = bp(s) + 0.25 * bp2(s)
        out.append(y * env)
    return out


def snare(n):
    tone1 = Resonator(185.0, 0.028)
    tone2 = Resonator(330.0, 0.018)
    noise = Noise(0x5D2E11)
    hp = Biquad("highpass", 1300.0, 0.7)
    bp = Biquad("bandpass", 4200.0, 0.8)
    out = []
    for i in range(n):
        t = i / RATE
        x = strike(i, 24)
        body = tone1(x) + 0.6 * tone2(x)
        w = noise.next()
        snap = bp(hp(w)) * (0.9 * exp(-t / 0.045) + 0.1 * exp(-t / 0.01))
        out.append(body * 0.55 + snap * 3.2)
    return out


def brush(n):
    noise = Noise(0xB7A551)
    hp = Biquad("highpass", 2500.0, 0.6)
    bp = Biquad("bandpass", 6000.0, 0.9)
    out = []
    for i in range(n):
        t = i / RATE
        attack = 1.0 - exp(-t / 0.0025)
        env = attack * exp(-t / 0.016)
        out.append(bp(hp(noise.next())) * env)
    return out


def cymbal(n):
    # six detuned squares: the metallic cluster
    freqs = [205.3, 304.4, 369.6, 522.7, 540.0, 800.0]
    phases = [0.0] * len(freqs)
    noise = Noise(0xC0FFEE)
    bp1 = Biquad("bandpass", 7400.0, 1.2)
    bp2 = Biquad("bandpass", 3400.0, 1.4)
    hp = Biquad("highpass", 5200.0, 0.7)
    hp2 = Biquad("highpass", 2000.0, 0.7)
    out = []
    for i in range(n):
        t = i / RATE
        s = 0.0
        for k, f in enumerate(freqs):
            inc = f / RATE
            s += blep_square(phases[k], inc)
            phases[k] += inc
            if phases[k] >= 1.0:
                phases[k] -= 1.0
        metal = bp1(s) + 0.35 * bp2(s)
        hiss = hp(noise.next())
        env_long = exp(-t / 0.34)
        env_short = exp(-t / 0.06)
        y = metal * (0.55 * env_short + 0.45 * env_long) + hiss * (0.35 * env_short + 0.3 * env_long)
        out.append(hp2(y))
    return out


VOICES = {
    "bd": bass_drum,
    "lb": lambda n: bongo(n, 195.0, 0.055, 0.12, 1),
    "sb": lambda n: bongo(n, 290.0, 0.042, 0.10, 2),
    "clave": clave,
    "cbell": cowbell,
    "sd": snare,
    "brush": brush,
    "cymbal": cymbal,
}


# ---------------------------------------------------------------------------

def finish(samples):
    """DC removed, faded in and out, peak at -1 dBFS, to 16-bit."""
    # DC blocker (about 8 Hz)
    r = 1.0 - 2.0 * PI * 8.0 / RATE
    prev_x = prev_y = 0.0
    out = []
    for x in samples:
        y = x - prev_x + r * prev_y
        prev_x, prev_y = x, y
        out.append(y)
    n = len(out)
    for i in range(min(FADE_IN, n)):
        out[i] *= 0.5 - 0.5 * cos_cycles(i / (2.0 * FADE_IN))
    for i in range(min(FADE_OUT, n)):
        k = n - 1 - i
        out[k] *= 0.5 - 0.5 * cos_cycles(i / (2.0 * FADE_OUT))
    peak = 0.0
    for v in out:
        a = v if v >= 0 else -v
        if a > peak:
            peak = a
    g = PEAK / peak if peak > 0 else 0.0
    pcm = []
    for v in out:
        q = floor(v * g * 32767.0 + 0.5)
        pcm.append(max(-32768, min(32767, q)))
    pcm[0] = 0
    pcm[-1] = 0
    return pcm


def wav_bytes(pcm):
    data = struct.pack("<%dh" % len(pcm), *pcm)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                         1, 1, RATE, RATE * 2, 2, 16, b"data", len(data))
    return header + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(here)))
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for name, fn in VOICES.items():
        pcm = finish(fn(LENGTHS[name]))
        assert len(pcm) == LENGTHS[name]
        with open(os.path.join(a.out, name + ".wav"), "wb") as f:
            f.write(wav_bytes(pcm))
        print("  %-11s %6d frames" % (name + ".wav", len(pcm)))


if __name__ == "__main__":
    main()
