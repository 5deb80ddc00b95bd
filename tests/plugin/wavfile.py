"""The first channel of a WAV file as jack_capture writes it (32-bit floats
or 16-bit integers), for the plugin checks' measuring scripts."""
import struct
import sys

import numpy as np


def first_channel(path):
    """(samples, rate, floats): the first channel in the file's own units
    (floats as they are, integers unscaled)."""
    data = open(path, "rb").read()
    pos, fmt, samples = 12, None, b""
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None:
        sys.exit("no fmt chunk in " + path)
    tag, channels, rate = fmt[0], fmt[1], fmt[2]
    x = np.frombuffer(samples, dtype="<f4" if tag == 3 else "<i2").astype(float)
    return x[: len(x) // channels * channels].reshape(-1, channels)[:, 0], rate, tag == 3
