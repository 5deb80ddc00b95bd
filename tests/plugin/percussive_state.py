#!/usr/bin/env python3
"""An LV2 state folder (manifest.ttl, state.ttl) that jalv loads with -l: the
plugin's state with M1 of the factory bank made percussive (no attack, full
sustain, no release, chorus and reverb off) as the live panel, so each note
starts and ends on the sample it is played and the onsets of a recording can
be read from it.

    percussive_state.py TALVANE_BANK FACTORY_BANK OUT_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile


def percussive_bank(tool, factory, path):
    """Writes to path the factory bank with M1 made percussive, through talvane-bank (tool)."""
    bank = json.loads(subprocess.run([tool, "dump", factory], check=True, capture_output=True, text=True).stdout)
    m1 = bank["memories"][0]
    for amp in m1["ampKnobs"]:
        amp.update(attack=0.0, decay=0.0, sustain=1.0, release=0.0)
    m1["chorus"]["chorusOn"] = 0
    m1["reverb"]["reverbOn"] = 0
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "bank.json"), "w") as f:
            json.dump(bank, f)
        subprocess.run([tool, "build", os.path.join(work, "bank.json"), path], check=True)


def main(argv):
    tool, factory, out = argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        percussive_bank(tool, factory, os.path.join(work, "bank.bin"))
        memories = open(os.path.join(work, "bank.bin"), "rb").read()
    RECORD = 5228
    assert len(memories) == 8 + 10 * RECORD
    record = memories[8:8 + RECORD]
    state = b"TLVS" + struct.pack("<i", 1) + memories[:8] + record + struct.pack("<ii", 0, 1) + memories + struct.pack("<i", 0)
    assert len(state) == 57544

    # JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits a
    # character taken from the lowest bit up.
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(state, "little")
    chars = (len(state) * 8 + 5) // 6
    encoded = str(len(state)) + "." + "".join(table[(value >> (6 * i)) & 63] for i in range(chars))

    write_state_folder(out, encoded)


def write_state_folder(out, encoded):
    """An LV2 state folder (manifest.ttl, state.ttl) holding encoded as the
    plugin's state string, as jalv and preset browsers read one."""
    os.makedirs(out, exist_ok=True)
    prefixes = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
"""
    with open(os.path.join(out, "manifest.ttl"), "w") as f:
        f.write(prefixes + "\n<state.ttl>\n\tlv2:appliesTo <urn:norvik:talvane> ;\n\ta pset:Preset ;\n\trdfs:seeAlso <state.ttl> .\n")
    with open(os.path.join(out, "state.ttl"), "w") as f:
        f.write(prefixes + "\n<>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:norvik:talvane> ;\n\tstate:state [\n"
                "\t\t<urn:norvik:talvane:StateString> \"" + encoded + "\"\n\t] .\n")


if __name__ == "__main__":
    main(sys.argv)
