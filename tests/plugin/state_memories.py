#!/usr/bin/env python3
"""Which bank's memories an LV2 state of the plugin holds: decodes the state
string of STATE_TTL (JUCE's base64 form of the 57544-byte state) and prints
the number (1, 2, ...) of the BANK file whose ten memories it carries, or 0.

    state_memories.py STATE_TTL BANK...
"""
import re
import sys

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
STATE_SIZE, PANEL_END, BANK_SIZE = 57544, 8 + 5244, 52288


def decode(text):
    """JUCE's MemoryBlock::fromBase64Encoding: the size, a dot, then six bits
    a character from the lowest bit up."""
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= TABLE.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


ttl = open(sys.argv[1]).read()
found = re.search(r'StateString> "([0-9]+\.[^"]*)"', ttl)
if found is None:
    sys.exit("state_memories.py: no state string in " + sys.argv[1])
state = decode(found.group(1))
if len(state) != STATE_SIZE or state[:4] != b"TLVS":
    sys.exit("state_memories.py: not a state of the plugin")
memories = state[PANEL_END:PANEL_END + BANK_SIZE]
match = 0
for number, path in enumerate(sys.argv[2:], start=1):
    if open(path, "rb").read() == memories:
        match = number
print(match)
