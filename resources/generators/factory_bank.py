#!/usr/bin/env python3
"""The factory bank: ten memories that show the instrument off.

Each memory is written here as the changes it makes to a plain starting sound
(the instrument's own start-up state), and this script writes the whole bank as
JSON in the form `talvane-bank build` reads:

    factory_bank.py --out resources/factory/factory_bank.json
    build/bin/talvane-bank build resources/factory/factory_bank.json resources/preset.bin

The rhythm grids are taken from the style table in rhythm/RhythmPatterns.cpp,
so a memory carries the bar its style plays. Deterministic: the same source
always gives the same bytes.
"""
import argparse
import copy
import json
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

NAMES = [
    "String Ensemble", "Brass Sweep", "Organ Touch Rhythm", "Bass Split Glide Lead", "Fifths Lead",
    "Vibrato Flute", "Wind", "Short Pluck", "Tremolo Pad", "Samba Showcase",
]

SAW, SQUARE, PULSE, TRIANGLE = 2, 1, 0, 3
FT32, FT16, FT8, FT4 = 0, 1, 2, 3
BYPASS, HIGH_PASS, LOW_PASS = 0, 1, 2
LEFT_CHANNELS, RIGHT_CHANNELS = [0, 1, 2, 3], [4, 5, 6, 7]
# Oscillator slots of each channel (the double VCOs own two).
CHANNEL_SLOTS = {0: [0], 1: [1], 2: [2], 3: [3, 4], 4: [5, 6], 5: [7], 6: [8], 7: [9]}


def style_grids():
    """Parses the style table of the rhythm section's source."""
    source = open(os.path.join(ROOT, "rhythm", "RhythmPatterns.cpp")).read()
    grids = []
    for steps, rows in re.findall(r"\{(\d+), \{((?:\"[x.]+\",? ?)+)\}\}", source):
        cells = [[1 if c == "x" else 0 for c in row] + [0] * (16 - len(row)) for row in re.findall(r'"([x.]+)"', rows)]
        grids.append((int(steps), cells))
    assert len(grids) == 12, "the style table has twelve styles"
    waltz_steps, waltz = grids[0]
    waltz[5][14] = waltz[6][14] = 1  # the waltz grid's two strokes beyond its 12 steps
    return grids


def knob_for_seconds(seconds, ratio, minimum):
    """The knob position whose exponential law gives this time."""
    return round(math.log(seconds / minimum) / math.log(ratio), 4)


def amp_attack(s): return knob_for_seconds(s, 5000.0, 0.001)
def amp_decay(s): return knob_for_seconds(s, 2666.6667, 0.003)
def amp_release(s): return knob_for_seconds(s, 3333.3333, 0.003)
def filter_attack(s): return knob_for_seconds(s, 2999.9998, 0.002)
def filter_decay(s): return knob_for_seconds(s, 1600.0, 0.005)
def filter_release(s): return knob_for_seconds(s, 2000.0, 0.005)
def modulator_rate(hz): return round(math.log(hz / 0.05) / math.log(360.0), 4)
def glide_time(s): return knob_for_seconds(s, 833.3333, 0.003)
def interval(semitones): return round(0.5 + semitones / 14.0, 4)
def tempo(bpm): return round((bpm - 60.0) / 120.0, 4)


def start_up_memory():
    """The instrument's own start-up sound as a used memory."""
    return {
        "used": 1,
        "oscillators": [{"waveform": PULSE, "footage": FT8, "pitchModOn": 0} for _ in range(10)],
        "pulseWidth": [0.5] * 10,
        "pitchModDepth": [0.5] * 10,
        "filterSwitches": [{"modeCopy": 0, "keyTrack": 0, "envelopeOn": 0, "modulationOn": 0} for _ in range(8)],
        "filterKnobs": [dict(cutoff=0.5, resonance=0.5, attack=0.5, decay=0.5, sustain=0.5, release=0.5,
                             envelopeAmount=0.5, modulationDepth=0.5) for _ in range(8)],
        "filterMode": [BYPASS] * 8,
        "modulatorRate": [0.5, 0.5],
        "modulatorWave": [0, 0],
        "ampSwitches": [{"envelopeOn": 0, "modulationOn": 0} for _ in range(8)],
        "ampKnobs": [dict(attack=0.5, decay=0.5, sustain=0.5, release=0.5, volume=0.5, envelopeAmount=1.0,
                          modulationDepth=0.5) for _ in range(8)],
        "rhythmVolume": 0.5,
        "rhythmTempo": 0.5,
        "tempoLamp": 0,
        "instrumentSwitch": [0] * 8,
        "keyboardHalves": [{"priority": 0, "sameNoteAll": 1}, {"priority": 0, "sameNoteAll": 1}],
        "rhythmRunning": 0,
        "rhythmSync": 0,
        "rhythmStyle": 0,
        "rhythmPattern": [[0] * 16 for _ in range(8)],
        "patternLength": 16,
        "rhythmStep": 0,
        "sequenceStarted": 0,
        "glideOn": [0, 0],
        "doubleVco": [{"mix": 0.5, "interval": 0.5, "glideTime": 0.5} for _ in range(2)],
        "generalPitch": 0.5,
        "noiseType": 1,
        "noiseLevel": 0.5,
        "noiseRouting": {"popupOpen": 0, "noiseRouteNormal": 1, "noiseToLeftVco4": 0, "noiseToRightVco4": 0},
        "keyOctaves": {"popupOpen": 0, "keyOctave": [0, 0]},
        "chorus": {"popupOpen": 0, "chorusOn": 0, "chorusRate": 0.28, "chorusDepth": 0.45, "chorusDelay": 0.35,
                   "chorusFeedback": 0.18, "chorusMix": 0.32},
        "reverb": {"popupOpen": 0, "reverbOn": 0, "reverbRoom": 0.35, "reverbDamp": 0.45, "reverbWet": 0.18,
                   "reverbDry": 0.82, "reverbWidth": 0.75},
    }


class Memory:
    """Small verbs for setting a memory up channel by channel."""

    def __init__(self):
        self.m = start_up_memory()

    def oscillator(self, channels, waveform, footage=FT8, pitch_mod=0, depth=0.5, pulse_width=0.5):
        for ch in channels:
            for slot in CHANNEL_SLOTS[ch]:
                self.m["oscillators"][slot] = {"waveform": waveform, "footage": footage, "pitchModOn": pitch_mod}
                self.m["pitchModDepth"][slot] = depth
                self.m["pulseWidth"][slot] = pulse_width
        return self

    def slot(self, slot, waveform, footage=FT8, pitch_mod=0, depth=0.5):
        self.m["oscillators"][slot] = {"waveform": waveform, "footage": footage, "pitchModOn": pitch_mod}
        self.m["pitchModDepth"][slot] = depth
        return self

    def filter(self, channels, mode, cutoff, resonance=0.0, key_track=0, envelope=None, modulation=None):
        for ch in channels:
            self.m["filterMode"][ch] = mode
            switches = self.m["filterSwitches"][ch]
            switches.update(modeCopy=mode, keyTrack=key_track, envelopeOn=1 if envelope else 0,
                            modulationOn=1 if modulation is not None else 0)
            knobs = self.m["filterKnobs"][ch]
            knobs.update(cutoff=cutoff, resonance=resonance)
            if envelope:
                knobs.update(envelope)
            if modulation is not None:
                knobs["modulationDepth"] = modulation
        return self

    def amp(self, channels, volume, envelope=None, tremolo=None):
        for ch in channels:
            self.m["ampSwitches"][ch] = {"envelopeOn": 1 if envelope else 0, "modulationOn": 1 if tremolo is not None else 0}
            knobs = self.m["ampKnobs"][ch]
            knobs["volume"] = volume
            if envelope:
                knobs.update(envelope)
            if tremolo is not None:
                knobs["modulationDepth"] = tremolo
        return self

    def silence(self, channels):
        for ch in channels:
            self.m["ampKnobs"][ch]["volume"] = 0.0
        return self

    def halves(self, left_mono, right_mono, left_priority=0, right_priority=0):
        self.m["keyboardHalves"] = [{"priority": left_priority, "sameNoteAll": left_mono},
                                    {"priority": right_priority, "sameNoteAll": right_mono}]
        return self

    def modulators(self, rates_hz, waves):
        self.m["modulatorRate"] = [modulator_rate(hz) for hz in rates_hz]
        self.m["modulatorWave"] = list(waves)
        return self

    def double_vco(self, side, mix, semitones=0.0, glide=None):
        self.m["doubleVco"][side] = {"mix": mix, "interval": interval(semitones),
                                     "glideTime": glide_time(glide) if glide else 0.5}
        self.m["glideOn"][side] = 1 if glide else 0
        return self

    def chorus(self, rate, depth, delay, feedback, mix):
        self.m["chorus"].update(chorusOn=1, chorusRate=rate, chorusDepth=depth, chorusDelay=delay,
                                chorusFeedback=feedback, chorusMix=mix)
        return self

    def reverb(self, room, damp, wet, dry, width):
        self.m["reverb"].update(reverbOn=1, reverbRoom=room, reverbDamp=damp, reverbWet=wet, reverbDry=dry,
                                reverbWidth=width)
        return self

    def rhythm(self, style, instruments, volume, tempo, running=0, touch=0):
        steps, cells = style_grids()[style]
        self.m.update(rhythmStyle=style, rhythmPattern=copy.deepcopy(cells), patternLength=steps,
                      instrumentSwitch=[1 if i in instruments else 0 for i in range(8)], rhythmVolume=volume,
                      rhythmTempo=tempo, rhythmRunning=running, rhythmSync=touch)
        return self

    def noise(self, noise_type, level=0.5, normal=1, left_vco4=0, right_vco4=0):
        self.m["noiseType"] = noise_type
        self.m["noiseLevel"] = level
        self.m["noiseRouting"].update(noiseRouteNormal=normal, noiseToLeftVco4=left_vco4, noiseToRightVco4=right_vco4)
        return self


ALL = LEFT_CHANNELS + RIGHT_CHANNELS
BD, LB, SB, CLAVE, CENCERRO, SD, BRUSH, CYMBAL = range(8)
(WALTZ, MARCH, TANGO, BOSSA_NOVA, CHA_CHA, RHUMBA, SAMBA, BEGUINE, RHYTHM_BLUES, SLOW_ROCK, SHAKE,
 FOX_TROT) = range(12)


def factory_memories():
    memories = []

    # M1 String Ensemble: eight sawtooth voices, slow bow, chorus and hall; a
    # waltz on bass drum, brush and cymbal for START.
    m = Memory().halves(0, 0)
    m.oscillator(ALL, SAW, FT8, pitch_mod=1, depth=0.12)
    m.slot(4, SAW, FT16, 1, 0.12).slot(6, SAW, FT16, 1, 0.12)
    m.double_vco(0, 0.35, 0.08).double_vco(1, 0.35, -0.08)
    m.filter(ALL, LOW_PASS, 0.72, 0.12, key_track=1)
    m.amp(ALL, 0.54, dict(attack=amp_attack(0.25), decay=amp_decay(0.6), sustain=0.85, release=amp_release(0.7)))
    m.modulators([5.2, 4.7], [2, 2])
    m.chorus(0.22, 0.55, 0.4, 0.55, 0.5).reverb(0.62, 0.5, 0.26, 0.8, 0.9)
    m.rhythm(WALTZ, [BD, BRUSH, CYMBAL], 0.6, tempo(120))
    memories.append(m)

    # M2 Brass Sweep: bright sawtooths opened by the filter envelope; a march
    # for START.
    m = Memory().halves(0, 0)
    m.oscillator(ALL, SAW, FT8)
    m.double_vco(0, 0.5, 0.05).double_vco(1, 0.5, -0.05)
    m.filter(ALL, LOW_PASS, 0.32, 0.22, key_track=1,
             envelope=dict(attack=filter_attack(0.08), decay=filter_decay(0.6), sustain=0.45,
                           release=filter_release(0.25), envelopeAmount=0.86))
    m.amp(ALL, 0.45, dict(attack=amp_attack(0.03), decay=amp_decay(0.4), sustain=0.8, release=amp_release(0.25)))
    m.reverb(0.4, 0.5, 0.16, 0.85, 0.7)
    m.rhythm(MARCH, [BD, SD, BRUSH, CYMBAL], 0.54, tempo(120))
    memories.append(m)

    # M3 Organ Touch Rhythm: drawbar-like squares at 16', 8' and 4', gated like an
    # organ; the bossa nova waits for the first key (TOUCH).
    m = Memory().halves(0, 0)
    m.oscillator([0, 7], SQUARE, FT16).oscillator([1, 6], SQUARE, FT8).oscillator([2, 5], SQUARE, FT4)
    m.oscillator([3, 4], PULSE, FT8, pulse_width=0.3)
    m.double_vco(0, 0.5, 0.0).double_vco(1, 0.5, 0.0)
    m.slot(4, TRIANGLE, FT4).slot(6, TRIANGLE, FT4)
    m.filter(ALL, LOW_PASS, 0.8, 0.0)
    m.amp(ALL, 0.33)
    m.chorus(0.55, 0.35, 0.3, 0.5, 0.4).reverb(0.3, 0.6, 0.12, 0.88, 0.6)
    m.rhythm(BOSSA_NOVA, [BD, CLAVE, BRUSH, CYMBAL], 0.55, 0.45, touch=1)
    memories.append(m)

    # M4 Bass Split Glide Lead: MONOTIMBRE bass on the left, a gliding lead on R VCO1;
    # a rhythm and blues for START.
    m = Memory().halves(1, 1)
    m.oscillator([0], SQUARE, FT16).oscillator([1], SAW, FT16).silence([2, 3])
    m.filter([0, 1], LOW_PASS, 0.3, 0.35, envelope=dict(attack=filter_attack(0.003), decay=filter_decay(0.25),
                                                         sustain=0.2, release=filter_release(0.1), envelopeAmount=0.8))
    m.amp([0, 1], 0.62, dict(attack=amp_attack(0.002), decay=amp_decay(0.5), sustain=0.7, release=amp_release(0.08)))
    m.oscillator([4], SAW, FT8, pitch_mod=1, depth=0.3).slot(6, SQUARE, FT8, 1, 0.3)
    m.double_vco(1, 0.3, 0.1, glide=0.12).silence([5, 6, 7])
    m.filter([4], LOW_PASS, 0.62, 0.3, key_track=1)
    m.amp([4], 0.68, dict(attack=amp_attack(0.01), decay=amp_decay(0.3), sustain=0.9, release=amp_release(0.2)))
    m.modulators([1.0, 5.5], [0, 2])
    m.reverb(0.45, 0.45, 0.2, 0.82, 0.8)
    m.rhythm(RHYTHM_BLUES, [BD, SD, BRUSH, CYMBAL], 0.66, tempo(108))
    memories.append(m)

    # M5 Fifths Lead: each double VCO plays a fifth, sawtooth over square; a
    # shake for START.
    m = Memory().halves(1, 1)
    m.silence([0, 1, 2, 5, 6, 7])
    m.oscillator([3, 4], SAW, FT8).slot(4, SQUARE, FT8).slot(6, SQUARE, FT8)
    m.double_vco(0, 0.45, 7.0).double_vco(1, 0.45, 7.0)
    m.filter([3, 4], LOW_PASS, 0.45, 0.4, key_track=1,
             envelope=dict(attack=filter_attack(0.01), decay=filter_decay(0.7), sustain=0.4,
                           release=filter_release(0.2), envelopeAmount=0.75))
    m.amp([3, 4], 1.0, dict(attack=amp_attack(0.005), decay=amp_decay(0.5), sustain=0.85, release=amp_release(0.2)))
    m.chorus(0.3, 0.3, 0.3, 0.5, 0.25).reverb(0.5, 0.5, 0.2, 0.8, 0.8)
    m.rhythm(SHAKE, [BD, LB, SD, BRUSH, CYMBAL], 0.6, tempo(126))
    memories.append(m)

    # M6 Vibrato Flute: soft triangles with a delayed-feel vibrato and a breath of
    # noise; a light cha-cha (no snare, no cymbal) for START.
    m = Memory().halves(0, 0)
    m.oscillator(ALL, TRIANGLE, FT4, pitch_mod=1, depth=0.28)
    m.double_vco(0, 0.0).double_vco(1, 0.0)
    m.filter(ALL, LOW_PASS, 0.62, 0.15, key_track=1)
    m.amp(ALL, 0.5, dict(attack=amp_attack(0.08), decay=amp_decay(0.3), sustain=0.9, release=amp_release(0.18)))
    m.modulators([5.0, 5.3], [2, 2])
    m.noise(2, 0.22)
    m.reverb(0.55, 0.4, 0.24, 0.8, 0.8)
    m.rhythm(CHA_CHA, [BD, LB, CLAVE, CENCERRO, BRUSH], 0.48, tempo(114))
    memories.append(m)

    # M7 Wind: noise replaces L VCO4 and R VCO4 and blows through a resonant,
    # slowly swept filter that follows the keys; a slow rock, brushed, with no
    # cymbal over the noise, for START.
    m = Memory().halves(1, 1, left_priority=0, right_priority=3)
    m.silence([1, 2, 3, 4, 5, 6])
    m.noise(0, 0.5, normal=0, left_vco4=1, right_vco4=1)
    m.filter([0, 7], LOW_PASS, 0.35, 0.78, key_track=1, modulation=0.3)
    m.amp([0, 7], 1.0, dict(attack=amp_attack(0.6), decay=amp_decay(1.0), sustain=0.9, release=amp_release(1.2)))
    m.modulators([0.25, 0.19], [2, 2])
    m.reverb(0.75, 0.3, 0.3, 0.75, 1.0)
    m.rhythm(SLOW_ROCK, [BD, SD, BRUSH], 0.62, tempo(78))
    memories.append(m)

    # M8 Short Pluck: narrow pulses snapped shut by the filter; a dry tango for
    # START.
    m = Memory().halves(0, 0)
    m.oscillator(ALL, PULSE, FT8, pulse_width=0.3)
    m.double_vco(0, 0.5, 0.1).double_vco(1, 0.5, -0.1)
    m.filter(ALL, LOW_PASS, 0.22, 0.25, key_track=1,
             envelope=dict(attack=filter_attack(0.002), decay=filter_decay(0.18), sustain=0.0,
                           release=filter_release(0.15), envelopeAmount=0.86))
    m.amp(ALL, 0.4, dict(attack=amp_attack(0.001), decay=amp_decay(0.45), sustain=0.0, release=amp_release(0.3)))
    m.reverb(0.5, 0.4, 0.22, 0.85, 0.8)
    m.rhythm(TANGO, [BD, SD, BRUSH], 0.5, tempo(114))
    memories.append(m)

    # M9 Tremolo Pad: squares and triangles swelling under a sine tremolo; a
    # beguine on bongos, clave and brush for START.
    m = Memory().halves(0, 0)
    m.oscillator([0, 2, 5, 7], SQUARE, FT8).oscillator([1, 6], TRIANGLE, FT16).oscillator([3, 4], TRIANGLE, FT8)
    m.slot(4, SQUARE, FT4).slot(6, SQUARE, FT4)
    m.filter(ALL, LOW_PASS, 0.55, 0.1)
    m.amp(ALL, 0.58, dict(attack=amp_attack(0.4), decay=amp_decay(1.0), sustain=0.85, release=amp_release(0.9)),
          tremolo=0.6)
    m.modulators([4.0, 4.0], [2, 2])
    m.chorus(0.35, 0.5, 0.4, 0.55, 0.4).reverb(0.65, 0.5, 0.25, 0.8, 0.9)
    m.rhythm(BEGUINE, [BD, LB, SB, CLAVE, BRUSH], 0.45, tempo(102))
    memories.append(m)

    # M10 Samba Showcase: the rhythm section plays at once; a plucked bass on the
    # left and bell-like triangles on the right ride on it.
    m = Memory().halves(1, 0)
    m.oscillator([0], SAW, FT16).oscillator([1], SQUARE, FT16).silence([2, 3])
    m.filter([0, 1], LOW_PASS, 0.28, 0.3, envelope=dict(attack=filter_attack(0.002), decay=filter_decay(0.2),
                                                         sustain=0.1, release=filter_release(0.1), envelopeAmount=0.8))
    m.amp([0, 1], 0.52, dict(attack=amp_attack(0.002), decay=amp_decay(0.35), sustain=0.4, release=amp_release(0.1)))
    m.oscillator(RIGHT_CHANNELS, TRIANGLE, FT4).slot(6, SQUARE, FT4, 0)
    m.double_vco(1, 0.25, 7.0)
    m.filter(RIGHT_CHANNELS, LOW_PASS, 0.7, 0.1)
    m.amp(RIGHT_CHANNELS, 0.42, dict(attack=amp_attack(0.002), decay=amp_decay(0.8), sustain=0.2, release=amp_release(0.5)))
    m.reverb(0.4, 0.5, 0.16, 0.85, 0.8)
    m.rhythm(SAMBA, [BD, LB, SB, CENCERRO, SD, CYMBAL], 0.62, 0.55, running=1)
    memories.append(m)

    assert len(memories) == 10
    return [m.m for m in memories]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "factory", "factory_bank.json"))
    args = parser.parse_args()
    bank = {"bankVersion": 7, "memories": factory_memories()}
    text = json.dumps(bank, indent=1, sort_keys=False)
    with open(args.out, "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
