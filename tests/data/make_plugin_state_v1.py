#!/usr/bin/env python3
"""Wrote plugin_state_v1.bin once, from the plugin state's layout: "TLVS",
version 1, the live panel (the bank's header, M3 of the factory bank as the
panel's record, memory in view 2, edited), the factory bank, flags 1 (the
rhythm follows the host). The file is kept as it was written: a test reads it
to hold the format; do not write it again.

    make_plugin_state_v1.py resources/preset.bin tests/data/plugin_state_v1.bin
"""
import struct
import sys

RECORD = 5228
bank = open(sys.argv[1], "rb").read()
assert len(bank) == 8 + 10 * RECORD and bank[:4] == b"EM1T" and struct.unpack("<i", bank[4:8])[0] == 7
m3 = bank[8 + 2 * RECORD:8 + 3 * RECORD]
state = b"TLVS" + struct.pack("<i", 1) + b"EM1T" + struct.pack("<i", 7) + m3 + struct.pack("<ii", 2, 1)
state += bank + struct.pack("<i", 1)
assert len(state) == 57544
with open(sys.argv[2], "wb") as out:
    out.write(state)
