#!/usr/bin/env python3
"""Damaged plugin states, as a project or a preset file may hold them, made
from a good one: each an LV2 state folder that jalv loads with -l, and the
same damage done to the states an Ardour session keeps.

    damaged_states.py folders GOOD_STATE_TTL OUT_DIR
        one folder OUT_DIR/<name>/ per damage; prints the names
    damaged_states.py session SESSION_DIR
        every plugin state of the session given the byte count -1 (the
        damage that made JUCE's decoder throw through the host)

The damages: byte counts of 0, -1, 2^31-1, 2^32-1 and 99999999999 before
the characters, the text cut short, characters added, characters outside
the alphabet, an empty text, and the text of another plugin's state."""
import glob
import os
import re
import sys

from percussive_state import write_state_folder

STATE = re.compile(r'(<urn:norvik:talvane:StateString> ")([^"]*)(")')


def damages(good):
    body = good[good.index("."):]
    return {
        "count-0": "0" + body,
        "count-minus-1": "-1" + body,
        "count-2-31": "2147483647" + body,
        "count-2-32": "4294967295" + body,
        "count-11-digits": "99999999999" + body,
        "truncated": good[: len(good) // 2],
        "oversized": good + "ABCD" * 1000,
        "not-base64": good[:100] + "=/%" + good[103:],
        "empty": "",
        "foreign": "12.ABCDEFGHIJKLMNOP",
    }


def main(argv):
    if argv[1] == "folders":
        good = STATE.search(open(argv[2]).read()).group(2)
        for name, text in damages(good).items():
            write_state_folder(os.path.join(argv[3], name), text)
            print(name)
    elif argv[1] == "session":
        changed = 0
        for path in glob.glob(os.path.join(argv[2], "plugins", "*", "state*", "state.ttl")):
            text = open(path).read()
            damaged = STATE.sub(lambda m: m.group(1) + "-1" + m.group(2)[m.group(2).index("."):] + m.group(3), text)
            if damaged != text:
                open(path, "w").write(damaged)
                changed += 1
        print(changed)
        return 0 if changed > 0 else 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
