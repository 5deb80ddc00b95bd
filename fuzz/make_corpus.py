#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:

  bank-loader  the factory bank (version 7), the same memories laid out as
               banks of versions 6, 5, 4, 3 and 2, a longer version-7 file and
               a few files the loader refuses (cut short, wrong magic, version 8)
  bank-json    the factory bank's JSON form, compact, and small banks that use
               the layout, spare and float-bits forms
  midi-file    the demo song and the test phrase, and small files shaped like
               real ones: format 0 and 1, tempo and time signature changes,
               running status, velocity-0 note offs, system exclusive data,
               controllers and pitch bends, SMPTE timing, a RIFF wrapper
  plugin-state a plugin state made from the factory bank, as bytes and as the
               LV2 wrapper's text, and texts a host must never be hurt by:
               byte counts of 0, -1, 2^31-1, 2^32-1 and 99999999999, a count
               unlike its characters, characters outside the alphabet

Everything comes from the project's own files and from this script."""
import json
import os
import shutil
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
sys.path.insert(0, os.path.join(root, "resources", "generators"))
from midikit import variable_length  # noqa: E402

MAGIC = 0x54314D45
RECORD = 5228
# version: record size, payload, last byte laid out as today, chorus, reverb, version-4 noise block
OLD_LAYOUTS = {
    6: (4832, 48320, 4527, 4528, 4680, None),
    5: (4680, 46800, 4527, None, 4528, None),
    4: (4716, 47160, 4443, None, 4564, 4444),
    3: (4596, 46000, 4443, None, 4444, None),
    2: (4596, 46000, 4443, None, 4444, None),
}
CHORUS, REVERB, BLOCK = 4924, 5076, 152


def bank_file(version, payload, magic=MAGIC):
    return struct.pack("<ii", magic, version) + payload


def old_bank(version, records):
    size, payload_size, shared, chorus, reverb, noise = OLD_LAYOUTS[version]
    payload = bytearray()
    for i, record in enumerate(records):
        old = bytearray(size)
        old[: shared + 1] = record[: shared + 1]
        if chorus is not None:
            old[chorus : chorus + BLOCK] = record[CHORUS : CHORUS + BLOCK]
        old[reverb : reverb + BLOCK] = record[REVERB : REVERB + BLOCK]
        if noise is not None:
            # The old noise block: the routing flags of the record of today
            # (NOISE VCO4 L and R) as flags A, and B set in every other memory.
            old[noise + 2] = record[4446]
            old[noise + 3] = record[4447]
            old[noise + 4] = i % 2
            old[noise + 5] = (i + 1) % 3 == 0
        payload += old
    payload += b"\x33" * (payload_size - len(payload))
    return bank_file(version, bytes(payload))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bank_corpus(out):
    with open(os.path.join(root, "resources", "preset.bin"), "rb") as f:
        factory = f.read()
    assert len(factory) == 8 + 10 * RECORD
    records = [factory[8 + i * RECORD : 8 + (i + 1) * RECORD] for i in range(10)]
    write(out, "factory-v7.bin", factory)
    for version in OLD_LAYOUTS:
        write(out, "factory-v%d.bin" % version, old_bank(version, records))
    write(out, "longer-v7.bin", factory + b"trailing bytes are ignored")
    write(out, "short-v3.bin", old_bank(3, records)[: 8 + 45960])
    write(out, "short-v7.bin", factory[:-1])
    write(out, "header-only.bin", factory[:8])
    write(out, "swapped-magic.bin", struct.pack(">i", MAGIC) + factory[4:])
    write(out, "version-8.bin", bank_file(8, factory[8:]))


def json_corpus(out):
    with open(os.path.join(root, "resources", "factory", "factory_bank.json")) as f:
        factory = json.load(f)
    write(out, "factory-compact.json", json.dumps(factory, separators=(",", ":")).encode())
    one = {
        "used": 1,
        "oscillators": [{"waveform": 1, "footage": 3, "pitchModOn": True}] + [{}] * 9,
        "filterKnobs": [{"cutoff": 0.25, "resonance": 1e-3}] + [{}] * 7,
        "generalPitch": "0x7fc00000",
        "chorus": {"chorusOn": 1, "chorusRate": 0.5},
        "keyOctaves": {"keyOctave": [-3, 3]},
        "rhythmPattern": [[1, 0] * 8] + [[0] * 16] * 7,
        "layout": {"filterKnobs": [{"cutoff": [10, 20, 30, 40]}] + [{}] * 7},
        "spare": {"padding0": [1, 2, 3], "chorus.spare": [0, 255]},
    }
    write(out, "fields.json", json.dumps({"bankVersion": 4, "memories": [one] + [{}] * 9}, indent=1).encode())
    write(out, "empty-memories.json", b'{"memories":[{},{},{},{},{},{},{},{},{},{}]}\n')
    write(out, "escapes.json",
          '\ufeff{"bankVersion": 7, "memories": [{"used": 0, "reverb": {"reverbOn": false}}, {}, {}, {}, {}, {},'
          ' {}, {}, {}, {}], "\\u00e9t\\ud83c\\udfb9": null}'.encode("utf-8"))


def smf(tracks, fmt=1, division=480):
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division & 0xFFFF)
    for track in tracks:
        out += b"MTrk" + struct.pack(">I", len(track)) + track
    return out


def track(events, running_status=False):
    """events: (tick, bytes), put in tick order (ties keep theirs); ends with the end-of-track event."""
    events = sorted(events, key=lambda e: e[0])
    out = bytearray()
    now = 0
    last_status = None
    for tick, message in events:
        out += variable_length(tick - now)
        now = tick
        status = message[0]
        if running_status and status < 0xF0 and status == last_status:
            out += message[1:]
        else:
            out += message
        last_status = status if status < 0xF0 else None
    out += variable_length(0) + b"\xff\x2f\x00"
    return bytes(out)


def tempo(bpm):
    return b"\xff\x51\x03" + int(round(60_000_000 / bpm)).to_bytes(3, "big")


def notes(channel, keys, start, step, length, velocity=100, zero_off=False):
    events = []
    for i, key in enumerate(keys):
        on = start + i * step
        events.append((on, bytes([0x90 | channel, key, velocity])))
        off = bytes([0x90 | channel, key, 0]) if zero_off else bytes([0x80 | channel, key, 64])
        events.append((on + length, off))
    return sorted(events, key=lambda e: e[0])


def midi_corpus(out):
    shutil.copyfile(os.path.join(root, "resources", "demo", "demo_song.mid"), os.path.join(out, "demo_song.mid"))
    shutil.copyfile(os.path.join(root, "resources", "factory", "test_phrase.mid"),
                    os.path.join(out, "test_phrase.mid"))

    melody = [72, 74, 76, 77, 79, 77, 76, 74]
    write(out, "format0-running-status.mid",
          smf([track([(0, tempo(100))] + notes(0, melody, 0, 240, 200, zero_off=True), running_status=True)], fmt=0))

    conductor = track([(0, b"\xff\x03\x05Tempo"), (0, tempo(90)), (0, b"\xff\x58\x04\x04\x02\x18\x08"),
                       (1920, tempo(140)), (3840, b"\xff\x58\x04\x03\x02\x18\x08"), (3840, tempo(70))])
    bass = track([(0, b"\xc1\x21"), (0, b"\xb1\x07\x64")] + notes(1, [36, 36, 43, 41, 36], 0, 960, 900))
    chords = sorted(notes(2, [60, 64, 67], 0, 0, 1900) + notes(2, [62, 65, 69], 1920, 0, 1900)
                    + [(960, b"\xe2\x00\x50"), (1000, b"\xb2\x01\x20")], key=lambda e: e[0])
    lead = track([(0, b"\xf0\x05\x7e\x7f\x09\x01\xf7")] + notes(3, melody + [84], 480, 240, 240)
                 + [(2400, bytes([0x93, 84, 90])), (2400, bytes([0x83, 84, 0]))])
    write(out, "format1-tempo-map.mid", smf([conductor, bass, track(chords), lead]))

    write(out, "smpte-25fps.mid", smf([track(notes(0, [48, 52, 55], 0, 40, 80))], fmt=0, division=(-25 << 8) | 40))
    inner = smf([track(notes(9, [36, 38, 42, 46], 0, 120, 60))], fmt=0, division=96)
    write(out, "riff-wrapped.rmi", b"RIFF" + struct.pack("<I", len(inner) + 12) + b"RMIDdata"
          + struct.pack("<I", len(inner)) + inner)
    write(out, "no-notes.mid", smf([track([(0, tempo(120)), (480, b"\xb0\x40\x7f")])], fmt=0))
    foreign = b"XFIH" + struct.pack(">I", 4) + b"\x00\x01\x02\x03"
    write(out, "foreign-chunk.mid",
          smf([track(notes(0, [60], 0, 0, 480))], fmt=1)[:14].replace(b"\x00\x01\x01\xe0", b"\x00\x02\x01\xe0")
          + foreign + smf([track(notes(0, [60], 0, 0, 480))])[14:])


def state_text(state):
    """JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits a
    character taken from the lowest bit up."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(state, "little")
    chars = (len(state) * 8 + 5) // 6
    return (str(len(state)) + "." + "".join(table[(value >> (6 * i)) & 63] for i in range(chars))).encode()


def plugin_corpus(out):
    with open(os.path.join(root, "resources", "preset.bin"), "rb") as f:
        factory = f.read()
    panel = factory[:8] + factory[8:8 + RECORD] + struct.pack("<ii", 0, 0)
    state = b"TLVS" + struct.pack("<i", 1) + panel + factory + struct.pack("<i", 2)
    assert len(state) == 57544
    text = state_text(state)
    write(out, "factory-state.bin", state)
    write(out, "factory-state.txt", text + b"\0")
    body = text[text.index(b"."):]
    for name, count in (("zero", b"0"), ("minus-one", b"-1"), ("two-to-31", b"2147483647"),
                        ("two-to-32", b"4294967295"), ("eleven-digits", b"99999999999"), ("one-more", b"57545")):
        write(out, "count-%s.txt" % name, count + body + b"\0")
    write(out, "short-text.txt", text[:1000] + b"\0")
    write(out, "not-the-alphabet.txt", text[:60] + b"=/" + text[62:] + b"\0")
    write(out, "newer-version.txt", state_text(state[:4] + struct.pack("<i", 2) + state[8:]) + b"\0")
    write(out, "small.txt", state_text(b"TLVS") + b"\0")


def main():
    out = os.path.join(here, "corpus")
    for name, make in (("bank-loader", bank_corpus), ("bank-json", json_corpus), ("midi-file", midi_corpus),
                       ("plugin-state", plugin_corpus)):
        folder = os.path.join(out, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        make(folder)


if __name__ == "__main__":
    main()
