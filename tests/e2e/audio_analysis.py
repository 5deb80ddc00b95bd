"""Measurements on a recording of the instrument's output, in plain Python.

A recording is read as one mono channel (the mean of its channels) of floats
in -1..1. Nothing here depends on where in the recording the sound starts: the
recorder of a sound server's monitor is not aligned with the wall clock, so
every measurement looks for the sound first and measures inside it.
"""
import array
import math
import statistics
import struct


class Recording:
    def __init__(self, samples, rate):
        self.samples = samples
        self.rate = rate

    @property
    def seconds(self):
        return len(self.samples) / self.rate

    def part(self, start, end):
        """The samples from start to end seconds (clamped to the recording)."""
        a = max(0, int(start * self.rate))
        b = min(len(self.samples), int(end * self.rate))
        return Recording(self.samples[a:max(a, b)], self.rate)


def read_wav(path):
    """A 16-bit PCM WAV file; a data chunk whose size was never filled in runs to the end of the file."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, channels, rate, bits, pcm = 12, 0, 0, 0, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = pos + 8
        if tag == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[body:body + 16])
        elif tag == b"data":
            end = len(data) if size == 0 or body + size > len(data) else body + size
            pcm = data[body:end]
            break
        pos = body + size + (size & 1)
    if pcm is None or channels < 1 or rate < 1 or bits != 16:
        raise ValueError(f"{path}: not a 16-bit PCM WAV file")
    values = array.array("h")
    values.frombytes(pcm[:len(pcm) - len(pcm) % (2 * channels)])
    if channels == 1:
        mono = [v / 32768.0 for v in values]
    else:
        mono = [sum(values[i:i + channels]) / (32768.0 * channels) for i in range(0, len(values), channels)]
    return Recording(mono, rate)


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples)) if samples else 0.0


def peak(samples):
    return max((abs(v) for v in samples), default=0.0)


def window_levels(rec, window=0.01):
    """RMS of consecutive windows of the given length in seconds."""
    n = max(1, int(window * rec.rate))
    return [rms(rec.samples[i:i + n]) for i in range(0, len(rec.samples) - n + 1, n)]


def sounding_span(rec, threshold=0.01, window=0.01):
    """(start, end) in seconds of the stretch from the first to the last window above threshold, or None."""
    levels = window_levels(rec, window)
    loud = [i for i, level in enumerate(levels) if level > threshold]
    if not loud:
        return None
    return (loud[0] * window, (loud[-1] + 1) * window)


def rising_crossings(samples):
    """Interpolated positions where the signal, less its mean, rises through zero."""
    mean = sum(samples) / len(samples) if samples else 0.0
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1] - mean, samples[i] - mean
        if a < 0 <= b and b != a:
            crossings.append(i - 1 + a / (a - b))
    return crossings


def fundamental(rec):
    """Frequency from the periods between rising zero crossings, or 0."""
    crossings = rising_crossings(rec.samples)
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    if len(periods) < 4:
        return 0.0
    # The mean of the periods near the median: a gap in the recording does not count, and the periods of a
    # waveform whose edges fall on whole samples average out to the true one.
    middle = statistics.median(periods)
    typical = [p for p in periods if abs(p - middle) <= 0.05 * middle]
    return rec.rate / statistics.fmean(typical)


def cycle_harmonics(rec, count=12, tolerance=0.01):
    """Harmonic amplitudes 1..count measured cycle by cycle, the median of each over the whole cycles.

    A cycle runs from one rising zero crossing to the next; only cycles within `tolerance` of the median
    length count, so a gap or a jump in the recording spoils no more than the cycles it touches.
    Returns (amplitudes, cycles used, cycles refused)."""
    crossings = rising_crossings(rec.samples)
    spans = [(a, b) for a, b in zip(crossings, crossings[1:])]
    if len(spans) < 3:
        return [0.0] * count, 0, len(spans)
    middle = statistics.median(b - a for a, b in spans)
    whole = [(a, b) for a, b in spans if abs((b - a) - middle) <= tolerance * middle]
    per_harmonic = [[] for _ in range(count)]
    for a, b in whole:
        first, n = int(math.ceil(a)), int(round(b - a))
        cycle = rec.samples[first:first + n]
        if len(cycle) < n or n < 8:
            continue
        for k in range(1, count + 1):
            step = 2.0 * math.pi * k / (b - a)
            re = sum(v * math.cos(step * i) for i, v in enumerate(cycle))
            im = sum(v * math.sin(step * i) for i, v in enumerate(cycle))
            per_harmonic[k - 1].append(2.0 * math.hypot(re, im) / n)
    if not per_harmonic[0]:
        return [0.0] * count, 0, len(spans)
    used = len(per_harmonic[0])
    return [statistics.median(h) for h in per_harmonic], used, len(spans) - used


def harmonic_centroid(amplitudes):
    """Amplitude-weighted mean harmonic number."""
    total = sum(amplitudes)
    return sum((k + 1) * a for k, a in enumerate(amplitudes)) / total if total > 0 else 0.0


def onsets(rec, hop=0.002, window=0.005, rise=0.3, fall=0.1, quiet=0.02):
    """Times in seconds where the level rises above rise x the loudest level after having been below
    fall x it for at least `quiet` seconds (or since the start)."""
    n, h = max(1, int(window * rec.rate)), max(1, int(hop * rec.rate))
    levels = [rms(rec.samples[i:i + n]) for i in range(0, len(rec.samples) - n + 1, h)]
    top = max(levels, default=0.0)
    if top <= 0:
        return []
    found, quiet_hops, need = [], int(quiet / hop), int(quiet / hop)
    armed = True
    for i, level in enumerate(levels):
        if level < fall * top:
            quiet_hops += 1
            if quiet_hops >= need:
                armed = True
        else:
            quiet_hops = 0
        if armed and level > rise * top:
            found.append(i * hop)
            armed = False
    return found


def decibels(ratio):
    return 20.0 * math.log10(ratio) if ratio > 0 else float("-inf")
