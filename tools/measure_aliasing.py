#!/usr/bin/python3
"""How much of an oscillator's sound lies outside its harmonics.

Renders one held key through talvane-render for each waveform, pitch and
oscillator mode: one standard VCO (R VCO2, oscillator slot 7, footage 8')
heard alone, VCF bypassed, VCA in gate mode, no modulation, noise, chorus,
reverb or rhythm, at 48 kHz. Over a stretch of the held note (1.4 s unless
told) it takes a Blackman-windowed spectrum, measures the fundamental from
its peak, marks every harmonic below half the rate (a few bins either side,
where the window's main lobe and near side lobes fall) and prints the energy
outside them relative to the energy in them: over the whole band and below
10 kHz, in dB. The levels of harmonics 1 to 5 in the band-limited mode are
given against the naive mode's, in dB ("-" for a harmonic the waveform lacks).

    tools/measure_aliasing.py [--render build/bin/talvane-render] [--seconds 1.4]
                              [--waveforms sawtooth,square,pulse25,triangle]
                              [--keys 93,105,117,125]

Needs numpy (Debian's python3-numpy).
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "generators"))
from midikit import variable_length  # noqa: E402

RATE = 48000
START = 0.1  # seconds of the note skipped before the stretch measured
SLOT = 7  # R VCO2's oscillator
CHANNEL = 5
WAVEFORMS = {  # name: (waveform, pulse width)
    "sawtooth": (2, 0.5),
    "square": (1, 0.5),
    "pulse25": (0, 0.25),  # the pulse width knob at 0.25: high 26 % of the cycle
    "triangle": (3, 0.5),
}
MODES = ("naive", "band-limited")
HARMONIC_HALF_WIDTH = 20  # bins marked either side of a harmonic (14 Hz over 1.4 s)
BAND_EDGE_HZ = 10000.0


def fail(message):
    print(f"measure_aliasing.py: {message}", file=sys.stderr)
    sys.exit(2)


def write_midi(path, key, seconds):
    """One key held for `seconds`: format 0, 480 ticks a quarter at 120 bpm (960 ticks a second)."""
    ticks = int(round(seconds * 960))
    track = (variable_length(0) + bytes([0x90, key, 100]) + variable_length(ticks) + bytes([0x80, key, 0])
             + variable_length(0) + bytes([0xFF, 0x2F, 0x00]))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def read_wav(path):
    """The first channel of a WAV file of 32-bit floats or 16/24-bit integers."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        fail(f"{path}: no format or no data")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        x = np.frombuffer(samples, dtype="<f4").astype(np.float64)
    elif tag == 1 and bits == 16:
        x = np.frombuffer(samples, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 24:
        b = np.frombuffer(samples, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
    else:
        fail(f"{path}: WAV format {tag} with {bits} bits is not read here")
    return x[::channels], rate


def render(renderer, folder, key, waveform, width, mode, seconds):
    midi = os.path.join(folder, f"key{key}.mid")
    write_midi(midi, key, seconds)
    out = os.path.join(folder, "out.wav")
    sets = ["keyboardHalves[1].sameNoteAll=1", "keyOctaves.keyOctave[1]=0", "generalPitch=0.5",
            "noiseType=1", "chorus.chorusOn=0", "reverb.reverbOn=0", "rhythmRunning=0", "rhythmSync=0",
            f"oscillators[{SLOT}].waveform={waveform}", f"oscillators[{SLOT}].footage=2",
            f"oscillators[{SLOT}].pitchModOn=0", f"pulseWidth[{SLOT}]={width}",
            f"filterMode[{CHANNEL}]=0", f"ampSwitches[{CHANNEL}].envelopeOn=0",
            f"ampSwitches[{CHANNEL}].modulationOn=0"]
    sets += [f"ampKnobs[{c}].volume={1.0 if c == CHANNEL else 0.0}" for c in range(8)]
    command = [renderer, "--midi", midi, "--out", out, "--rate", str(RATE), "--tail", "0",
               "--oscillators", mode]
    for s in sets:
        command += ["--set", s]
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        fail(f"talvane-render failed: {done.stderr.strip()}")
    x, rate = read_wav(out)
    if rate != RATE:
        fail(f"the render came at {rate} Hz")
    return x


def analyse(x, expected_hz, seconds):
    """(all non-harmonic dB, below 10 kHz dB, fundamental Hz, levels of harmonics 1..5 in dB full scale)."""
    first = int(START * RATE)
    n = int(seconds * RATE)
    stretch = x[first:first + n]
    if len(stretch) < n:
        fail("the render is shorter than the stretch measured")
    power = np.abs(np.fft.rfft(stretch * np.blackman(n))) ** 2
    hz = np.arange(len(power)) * RATE / n
    # The fundamental: the strongest bin within 3 % of the expected pitch,
    # refined by a parabola through the logarithms of it and its neighbours.
    lo, hi = int(expected_hz * 0.97 * n / RATE), int(expected_hz * 1.03 * n / RATE) + 1
    k = lo + int(np.argmax(power[lo:hi]))
    a, b, c = np.log(power[k - 1:k + 2])
    f0 = (k + 0.5 * (a - c) / (a - 2 * b + c)) * RATE / n
    harmonic = np.zeros(len(power), dtype=bool)
    m = 1
    while m * f0 < RATE / 2:
        centre = int(round(m * f0 * n / RATE))
        harmonic[max(0, centre - HARMONIC_HALF_WIDTH):centre + HARMONIC_HALF_WIDTH + 1] = True
        m += 1
    rest = ~harmonic
    rest[:HARMONIC_HALF_WIDTH + 1] = False  # DC and what the window spreads around it
    total = power[harmonic].sum()
    levels = []
    for m in range(1, 6):
        centre = int(round(m * f0 * n / RATE))
        band = power[max(0, centre - HARMONIC_HALF_WIDTH):centre + HARMONIC_HALF_WIDTH + 1]
        levels.append(10 * np.log10(band.sum() / (n * np.mean(np.blackman(n))) ** 2 * 2 + 1e-300))
    db = lambda e: 10 * np.log10(e / total + 1e-300)
    return db(power[rest].sum()), db(power[rest & (hz < BAND_EDGE_HZ)].sum()), f0, levels


def main():
    parser = argparse.ArgumentParser(description="Measures the aliasing of the oscillators.")
    parser.add_argument("--render", default="build/bin/talvane-render")
    parser.add_argument("--seconds", type=float, default=1.4)
    parser.add_argument("--waveforms", default="sawtooth,square,pulse25,triangle")
    parser.add_argument("--keys", default="93,105,117,125")
    args = parser.parse_args()
    if not os.access(args.render, os.X_OK):
        fail(f"{args.render}: no such program; build talvane-render or give --render")
    try:
        keys = [int(k) for k in args.keys.split(",")]
    except ValueError:
        fail(f"--keys: expects keys separated by commas, found \"{args.keys}\"")
    if any(k < 77 or k > 127 for k in keys):
        fail("--keys: the keys of the right half, 77 to 127, are measured")
    waveforms = args.waveforms.split(",")
    for w in waveforms:
        if w not in WAVEFORMS:
            fail(f"--waveforms: unknown waveform \"{w}\" (sawtooth, square, pulse25, triangle)")
    if not 0.1 <= args.seconds <= 30:
        fail("--seconds: expects 0.1 to 30")

    print(f"{'waveform':9} {'key':>3} {'f0 Hz':>8} | {'naive: all':>10} {'<10 kHz':>8} | "
          f"{'band-limited: all':>17} {'<10 kHz':>8} | harmonics 1-5, band-limited - naive (dB)")
    with tempfile.TemporaryDirectory() as folder:
        for name in waveforms:
            waveform, width = WAVEFORMS[name]
            for key in keys:
                expected = 440.0 * 2 ** ((key - 93) / 12)
                results = {}
                for mode in MODES:
                    x = render(args.render, folder, key, waveform, width, mode, START + args.seconds + 0.05)
                    results[mode] = analyse(x, expected, args.seconds)
                (na, nb, f0, nl), (ba, bb, _, bl) = results["naive"], results["band-limited"]
                # Harmonics the waveform lacks (the square's even ones) are left out.
                deviations = " ".join(f"{b - a:+5.2f}" if a > nl[0] - 60 else "   - " for a, b in zip(nl, bl))
                print(f"{name:9} {key:3d} {f0:8.1f} | {na:10.1f} {nb:8.1f} | {ba:17.1f} {bb:8.1f} | {deviations}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
