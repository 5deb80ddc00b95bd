"""What our MIDI file generators share."""


def variable_length(value):
    """A standard MIDI file's variable-length quantity."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)
