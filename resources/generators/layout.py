"""Where the panel code puts every control, as fractions of its section.

One table for the whole front panel.  The artwork generator places its
legends, slider slots and pot scales from it, and the preview draws the
controls from it exactly the way the panel code does, so a change here moves
both the picture and the check of the picture.

All sizes are in panel pixels of the standard 1600 x 850 window.
"""

# Section sizes at 1600 x 850 (column width 137, rows 120 / 200 / 160,
# bottom strip bands 95 and 99).
SECTION_SIZES = {
    "vco_standard": (137, 120),
    "vco_double": (282, 120),
    "vcf": (137, 200),
    "vca": (137, 160),
    "modulator": (282, 200),
    "rith_section": (282, 160),
    "rhythm_section": (572, 95),
    "priority_left": (282, 95),
    "priority_right": (282, 95),
    "general_pitch": (137, 99),
    "power": (137, 99),
}

LAMP = 14  # every lamp is drawn 14 x 14 from the top-left of its square

OSC_LAMP_Y = [0.16, 0.295, 0.43, 0.565]
MODE_LAMP_Y = [0.08, 0.16, 0.24]

# A size given as (minimum, fraction, 'w' or 'h'): max(minimum, rnd(fraction * side)).
# Kinds:
#   lamps     column of lamps, top-left corners at (x, y_k)
#   lampsq    lamps in squares of side `side`, squares centred at (x_k, y)
#   vslider   vertical slider, centre x, centre y from y0 (value 0) to y1 (value 1)
#   hslider   horizontal slider, centre y, centre x from x0 (value 0) to x1 (value 1)
#   pot       pot square of side rnd(size * sw), centred at `at`
#   rocker    rocker square of side `side`, centred or with its top-left at `at`
CONTROLS = {
    "vco_standard": {
        "waveform": dict(kind="lamps", x=0.45, ys=OSC_LAMP_Y, colour="green"),
        "footage": dict(kind="lamps", x=0.81, ys=OSC_LAMP_Y, colour="green"),
        "pitch_mod_switch": dict(kind="rocker", at=(0.135, 0.775), centred=False,
                                 side=(10, 0.18, "w"), scale=0.6),
        "pulse_width": dict(kind="vslider", x=0.1, y0=0.585, y1=0.175,
                            thumb=((6, 0.15, "w"), (8, 0.15, "h"))),
        "pitch_mod_depth": dict(kind="hslider", y=0.865, x0=0.55, x1=0.85,
                                thumb=((8, 0.14, "w"), (6, 0.18, "h"))),
    },
    "vco_double": {
        # half 0 (first oscillator)
        "waveform_1": dict(kind="lamps", x=0.195, ys=OSC_LAMP_Y, colour="green"),
        "footage_1": dict(kind="lamps", x=0.34, ys=OSC_LAMP_Y, colour="green"),
        "pitch_mod_switch_1": dict(kind="rocker", at=(0.035, 0.775), centred=False,
                                   side=(10, 0.09, "w"), scale=0.6),
        "pulse_width_1": dict(kind="vslider", x=0.07, y0=0.585, y1=0.175,
                              thumb=((6, 0.08, "w"), (8, 0.15, "h"))),
        "pitch_mod_depth_1": dict(kind="hslider", y=0.865, x0=0.25, x1=0.4,
                                  thumb=((8, 0.065, "w"), (6, 0.18, "h"))),
        # half 1 (second oscillator)
        "waveform_2": dict(kind="lamps", x=0.725, ys=OSC_LAMP_Y, colour="green"),
        "footage_2": dict(kind="lamps", x=0.87, ys=OSC_LAMP_Y, colour="green"),
        "pitch_mod_switch_2": dict(kind="rocker", at=(0.55, 0.775), centred=False,
                                   side=(10, 0.09, "w"), scale=0.6),
        "pulse_width_2": dict(kind="vslider", x=0.59, y0=0.585, y1=0.175,
                              thumb=((6, 0.08, "w"), (8, 0.15, "h"))),
        "pitch_mod_depth_2": dict(kind="hslider", y=0.865, x0=0.77, x1=0.94,
                                  thumb=((8, 0.065, "w"), (6, 0.18, "h"))),
        # shared by the side
        "mix": dict(kind="pot", at=(0.485, 0.225), size=0.06),
        "interval": dict(kind="pot", at=(0.96, 0.37), size=0.06),
        "glide_time": dict(kind="pot", at=(0.485, 0.545), size=0.06),
        "glide_switch": dict(kind="rocker", at=(0.44, 0.65), centred=False,
                             side=(10, 0.095, "w"), scale=0.58),
    },
    "vcf": {
        "mode": dict(kind="lamps", x=0.81, ys=MODE_LAMP_Y, colour="blue"),
        "key_track": dict(kind="rocker", at=(0.85, 0.525), centred=True,
                          side=(10, 0.17, "w"), scale=0.6),
        "envelope_switch": dict(kind="rocker", at=(0.21, 0.75), centred=True,
                                side=(10, 0.18, "w"), scale=0.6),
        "modulation_switch": dict(kind="rocker", at=(0.21, 0.865), centred=True,
                                  side=(10, 0.18, "w"), scale=0.6),
        "cutoff": dict(kind="vslider", x=0.11, y0=0.26, y1=0.13,
                       thumb=((6, 0.15, "w"), (8, 0.09, "h"))),
        "resonance": dict(kind="vslider", x=0.45, y0=0.26, y1=0.13,
                          thumb=((6, 0.15, "w"), (8, 0.09, "h"))),
        "attack": dict(kind="vslider", x=0.11, y0=0.6, y1=0.455,
                       thumb=((6, 0.12, "w"), (8, 0.09, "h"))),
        "decay": dict(kind="vslider", x=0.25, y0=0.6, y1=0.455,
                      thumb=((6, 0.12, "w"), (8, 0.09, "h"))),
        "sustain": dict(kind="vslider", x=0.395, y0=0.6, y1=0.455,
                        thumb=((6, 0.12, "w"), (8, 0.09, "h"))),
        "release": dict(kind="vslider", x=0.54, y0=0.6, y1=0.455,
                        thumb=((6, 0.12, "w"), (8, 0.09, "h"))),
        "envelope_amount": dict(kind="hslider", y=0.75, x0=0.575, x1=0.845,
                                thumb=((8, 0.12, "w"), (6, 0.085, "h"))),
        "modulation_depth": dict(kind="hslider", y=0.86, x0=0.575, x1=0.845,
                                 thumb=((8, 0.12, "w"), (6, 0.085, "h"))),
    },
    "vca": {
        "envelope_switch": dict(kind="rocker", at=(0.185, 0.67), centred=True,
                                side=(10, 0.18, "w"), scale=0.6),
        "modulation_switch": dict(kind="rocker", at=(0.185, 0.855), centred=True,
                                  side=(10, 0.18, "w"), scale=0.6),
        "attack": dict(kind="vslider", x=0.14, y0=0.45, y1=0.17,
                       thumb=((6, 0.12, "w"), (8, 0.105, "h"))),
        "decay": dict(kind="vslider", x=0.28, y0=0.45, y1=0.17,
                      thumb=((6, 0.12, "w"), (8, 0.105, "h"))),
        "sustain": dict(kind="vslider", x=0.42, y0=0.45, y1=0.17,
                        thumb=((6, 0.12, "w"), (8, 0.105, "h"))),
        "release": dict(kind="vslider", x=0.56, y0=0.45, y1=0.17,
                        thumb=((6, 0.12, "w"), (8, 0.105, "h"))),
        "volume": dict(kind="vslider", x=0.84, y0=0.45, y1=0.17,
                       thumb=((6, 0.11, "w"), (8, 0.105, "h"))),
        "envelope_amount": dict(kind="hslider", y=0.69, x0=0.52, x1=0.84,
                                thumb=((8, 0.12, "w"), (6, 0.095, "h"))),
        "modulation_depth": dict(kind="hslider", y=0.87, x0=0.52, x1=0.84,
                                 thumb=((8, 0.12, "w"), (6, 0.095, "h"))),
    },
    "modulator": {
        "rate_left": dict(kind="vslider", x=0.23, y0=0.275, y1=0.11,
                          thumb=((6, 0.08, "w"), (8, 0.07, "h"))),
        "rate_right": dict(kind="vslider", x=0.785, y0=0.275, y1=0.11,
                           thumb=((6, 0.08, "w"), (8, 0.07, "h"))),
        "wave_left": dict(kind="lamps", x=0.38, ys=MODE_LAMP_Y, colour="red"),
        "wave_right": dict(kind="lamps", x=0.595, ys=MODE_LAMP_Y, colour="red"),
    },
    "rith_section": {
        "rhythm_volume": dict(kind="vslider", x=0.1, y0=0.42, y1=0.155,
                              thumb=((6, 0.09, "w"), (8, 0.09, "h"))),
        "tempo": dict(kind="vslider", x=0.87, y0=0.42, y1=0.155,
                      thumb=((6, 0.09, "w"), (8, 0.09, "h"))),
        "down_beat": dict(kind="lampsq", xs=[0.5], y=0.5, side=(12, 0.04, "w"), colour="red"),
        "instrument_on": dict(kind="lampsq", xs=[i / 7 * 0.776 + 0.104 for i in range(8)],
                              y=0.717, side=(12, 0.04, "w"), colour="red"),
        "instrument_off": dict(kind="lampsq", xs=[i / 7 * 0.776 + 0.104 for i in range(8)],
                               y=0.88, side=(12, 0.04, "w"), colour="red"),
    },
    "rhythm_section": {
        "start": dict(kind="lampsq", xs=[0.06], y=0.75, side=(12, 0.25, "h"), colour="red"),
        "stop": dict(kind="lampsq", xs=[0.11], y=0.75, side=(12, 0.25, "h"), colour="red"),
        "styles": dict(kind="lampsq", xs=[k / 11 * 0.581 + 0.217 for k in range(12)],
                       y=0.75, side=(12, 0.25, "h"), colour="red"),
        "touch_on": dict(kind="lampsq", xs=[0.909], y=0.75, side=(12, 0.25, "h"), colour="red"),
        "touch_off": dict(kind="lampsq", xs=[0.96], y=0.75, side=(12, 0.25, "h"), colour="red"),
    },
    "priority_left": {
        "priority": dict(kind="lampsq", xs=[0.29, 0.49, 0.715, 0.925], y=0.75,
                         side=(12, 0.28, "h"), colour="red"),
        "timbre_switch": dict(kind="rocker", at=(0.135, 0.7), centred=True,
                              side=(12, 0.26, "h"), scale=0.6),
    },
    "priority_right": {
        "priority": dict(kind="lampsq", xs=[0.113, 0.317, 0.543, 0.745], y=0.75,
                         side=(12, 0.28, "h"), colour="red"),
        "timbre_switch": dict(kind="rocker", at=(0.865, 0.7), centred=True,
                              side=(12, 0.26, "h"), scale=0.6),
    },
    "general_pitch": {
        "general_pitch": dict(kind="pot", at=(0.32, 0.14), size=0.14),
        "noise_type": dict(kind="rocker", at=(0.305, 0.59), centred=True,
                           side=(18, 0.19, "w"), scale=0.6),
        "noise_level": dict(kind="vslider", x=0.8, y0=0.705, y1=0.39,
                            thumb=((8, 0.17, "w"), (8, 0.075, "h"))),
    },
    "power": {},
}

# The VCO order printed above each priority lamp (the VCO that takes the
# first key, then the ones that follow), lamp 0 first, left to right.
PRIORITY_ORDERS = {
    "priority_left": ["4 1 2 3", "3 4 1 2", "2 3 4 1", "1 2 3 4"],
    "priority_right": ["1 2 3 4", "2 3 4 1", "3 4 1 2", "4 1 2 3"],
}

RHYTHM_STYLES = ["WALTZ", "MARCH", "TANGO", "BOSSA NOVA", "CHA-CHA", "RHUMBA",
                 "SAMBA", "BEGUINE", "RHYTHM BLUES", "SLOW ROCK", "SHAKE", "FOX TROT"]
RHYTHM_INSTRUMENTS = ["BASS DRUM", "LARGE BONGO", "SMALL BONGO", "CLAVE",
                      "CENCERRO", "SNARE DRUM", "BRUSH", "CYMBAL"]


def rnd(x):
    """Nearest integer, halves to even (the panel's rounding)."""
    return int(round(x))


def half(n):
    """Integer half, truncating towards zero."""
    return int(n / 2)


def side_of(size, sw, sh):
    minimum, fraction, axis = size
    return max(minimum, rnd(fraction * (sw if axis == "w" else sh)))


class Placer:
    """Places controls in a section rectangle the way the panel code does."""

    def __init__(self, name, sx=0, sy=0, sw=None, sh=None):
        self.name = name
        dw, dh = SECTION_SIZES[name]
        self.sx, self.sy = sx, sy
        self.sw = dw if sw is None else sw
        self.sh = dh if sh is None else sh
        self.c = CONTROLS[name]

    def pt(self, fx, fy):
        return rnd(self.sx + fx * self.sw), rnd(self.sy + fy * self.sh)

    def lamps(self, key):
        """Lamp rectangles (x, y, 14, 14) of a lamp column or a lamp row."""
        c = self.c[key]
        out = []
        if c["kind"] == "lamps":
            for y in c["ys"]:
                px, py = self.pt(c["x"], y)
                out.append((px, py, LAMP, LAMP))
        else:
            s = side_of(c["side"], self.sw, self.sh)
            for x in c["xs"]:
                px, py = self.pt(x, c["y"])
                out.append((px - half(s), py - half(s), LAMP, LAMP))
        return out

    def lamp_squares(self, key):
        c = self.c[key]
        s = side_of(c["side"], self.sw, self.sh)
        out = []
        for x in c["xs"]:
            px, py = self.pt(x, c["y"])
            out.append((px - half(s), py - half(s), s, s))
        return out

    def thumb(self, key, value):
        """Thumb rectangle of a slider at a value."""
        c = self.c[key]
        tw = side_of(c["thumb"][0], self.sw, self.sh)
        th = side_of(c["thumb"][1], self.sw, self.sh)
        v = min(max(value, 0.0), 1.0)
        if c["kind"] == "vslider":
            fy = c["y0"] - (c["y0"] - c["y1"]) * v
            px, py = self.pt(c["x"], fy)
        else:
            fx = c["x0"] + (c["x1"] - c["x0"]) * v
            px, py = self.pt(fx, c["y"])
        return (px - half(tw), py - half(th), tw, th)

    def pot(self, key):
        c = self.c[key]
        s = rnd(c["size"] * self.sw)
        px, py = self.pt(*c["at"])
        return (px - half(s), py - half(s), s, s)

    def rocker_square(self, key):
        c = self.c[key]
        s = side_of(c["side"], self.sw, self.sh)
        px, py = self.pt(*c["at"])
        if c["centred"]:
            return (px - half(s), py - half(s), s, s)
        return (px, py, s, s)

    def rocker_image(self, key):
        """Where the rocker picture lands: the square scaled and centred."""
        x, y, w, h = self.rocker_square(key)
        sc = self.c[key]["scale"]
        rw, rh = rnd(w * sc), rnd(h * sc)
        return (x + half(w - rw), y + half(h - rh), rw, rh)

    # Geometry for the artwork, in section-relative standard pixels.
    def lamp_centres(self, key):
        return [(x + 7 - self.sx, y + 7 - self.sy) for x, y, _, _ in self.lamps(key)]

    def slider_track(self, key):
        """(centre line, start, end, thumb width, thumb height) of a slider's travel."""
        c = self.c[key]
        tw = side_of(c["thumb"][0], self.sw, self.sh)
        th = side_of(c["thumb"][1], self.sw, self.sh)
        a = self.thumb(key, 0.0)
        b = self.thumb(key, 1.0)
        if c["kind"] == "vslider":
            cx = a[0] + tw / 2 - self.sx
            return cx, a[1] + th / 2 - self.sy, b[1] + th / 2 - self.sy, tw, th
        cy = a[1] + th / 2 - self.sy
        return cy, a[0] + tw / 2 - self.sx, b[0] + tw / 2 - self.sx, tw, th

    def pot_circle(self, key):
        x, y, w, h = self.pot(key)
        return x + w / 2 - self.sx, y + h / 2 - self.sy, w / 2

    def rocker_box(self, key):
        x, y, w, h = self.rocker_image(key)
        return x - self.sx, y - self.sy, w, h


# Section rectangles at 1600 x 850 (for the preview).
def standard_layout():
    u = 137
    col = [76 + k * (u + 8) for k in range(10)]
    dbl = 2 * u + 8
    out = []
    vco = [("vco_standard", 0, "VCO 4"), ("vco_standard", 1, "VCO 3"), ("vco_standard", 2, "VCO 2"),
           ("vco_double", 3, "VCO 1"), ("vco_double", 5, "VCO 1"),
           ("vco_standard", 7, "VCO 2"), ("vco_standard", 8, "VCO 3"), ("vco_standard", 9, "VCO 4")]
    for name, k, cap in vco:
        w = dbl if name == "vco_double" else u
        out.append((name, (col[k], 76, w, 120), cap, -45 if name == "vco_double" else 50))
    for i, k in enumerate([0, 1, 2, 3]):
        out.append(("vcf", (col[k], 204, u, 200), "VCF %d" % (4 - i), 50))
    out.append(("modulator", (col[4], 204, dbl, 200), None, 0))
    for i, k in enumerate([6, 7, 8, 9]):
        out.append(("vcf", (col[k], 204, u, 200), "VCF %d" % (i + 1), 50))
    for i, k in enumerate([0, 1, 2, 3]):
        out.append(("vca", (col[k], 412, u, 160), "VCA %d" % (4 - i), 50))
    out.append(("rith_section", (col[4], 412, dbl, 160), None, 0))
    for i, k in enumerate([6, 7, 8, 9]):
        out.append(("vca", (col[k], 412, u, 160), "VCA %d" % (i + 1), 50))
    out.append(("priority_left", (u + 84, 580, dbl, 95), None, 0))
    out.append(("rhythm_section", (3 * u + 100, 580, 4 * u + 24, 95), None, 0))
    out.append(("priority_right", (7 * u + 132, 580, dbl, 95), None, 0))
    out.append(("general_pitch", (76, 675, u, 99), None, 0))
    out.append(("power", (76 + 1448 - u, 675, u, 99), None, 0))
    return out
