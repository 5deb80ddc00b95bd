#!/usr/bin/env python3
"""Two user banks that give two plugin instances different memories and a
different first sound, for the Ardour checks:

  A: the factory bank, M1 all sawtooth at 4' (key 69 sounds 220 Hz);
  B: the factory bank with M2..M10 in reverse order, M1 all square at 16'
     (key 69 sounds 55 Hz).

Both have the chorus, the reverb and the pitch modulation of M1 off, so a
recording's pitch reads cleanly. Writes OUT/a.bin and OUT/b.bin.

    two_banks.py TALVANE_BANK FACTORY_BANK OUT_DIR
"""
import copy
import json
import os
import subprocess
import sys

tool, factory, out = sys.argv[1:4]
bank = json.loads(subprocess.run([tool, "dump", factory], check=True, capture_output=True, text=True).stdout)


def first_sound(memory, waveform, footage):
    for oscillator in memory["oscillators"]:
        oscillator.update(waveform=waveform, footage=footage, pitchModOn=0)
    memory["chorus"]["chorusOn"] = 0
    memory["reverb"]["reverbOn"] = 0
    memory["noiseLevel"] = 0.0


a = copy.deepcopy(bank)
first_sound(a["memories"][0], 2, 3)
b = copy.deepcopy(bank)
b["memories"][1:] = list(reversed(b["memories"][1:]))
first_sound(b["memories"][0], 1, 1)
os.makedirs(out, exist_ok=True)
for name, content in (("a", a), ("b", b)):
    subprocess.run([tool, "build", "-", os.path.join(out, name + ".bin")], input=json.dumps(content), text=True,
                   check=True)
