"""Where the front panel's controls are, for a window of a given size.

The panel lays itself out afresh from the component's width and height at
every paint; these functions repeat that layout so that a test knows where a
user would click. Rectangles are (x, y, w, h) in component pixels. Products of
a fraction and a size are taken in single precision, as the panel computes
them, and rounded to the nearest integer with halves to even; halving a size
is an integer division.

They hold for a window the panel is laid out at pixel for pixel: 1600 to 1920
by 850 to 1080, the full-screen 1920 x 1080 of the end-to-end run among them.
A window of another size shows the panel laid out at such a size and scaled
(panel/PanelLayout.h); panel_view gives that scale.
"""
import struct


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


def rnd(x):
    """Nearest integer, halves to even."""
    return int(round(x))


def at(origin, fraction, size):
    """rnd(origin + fraction * size), in single precision."""
    return rnd(f32(origin + f32(f32(fraction) * size)))


def centred(cx, cy, w, h):
    return (cx - w // 2, cy - h // 2, w, h)


def centre_of(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


LAMP = 14  # a lamp is always drawn 14 x 14
# The section sizes the section pictures are drawn for (those of the 1600 x 850 panel).
VCO_PICTURE, RHYTH_AREA_PICTURE, RHYTHM_STRIP_PICTURE = (137, 120), (282, 160), (572, 95)


def panel_view(width, height):
    """(layout width, layout height, scale, x, y): the size the panel is laid out at for a window, the window
    pixels per panel pixel and where the panel's corner lies in the window."""
    s = f32(min(f32(width / 1600), f32(height / 850), max(1.0, f32(width / 1920), f32(height / 1080))))
    if s == 1.0:
        return width, height, 1.0, 0, 0
    lw = min(max(int(f32(width / s) + 0.001), 1600), 1920)
    lh = min(max(int(f32(height / s) + 0.001), 850), 1080)
    return lw, lh, s, max(0, width - rnd(f32(lw * s))) // 2, max(0, height - rnd(f32(lh * s))) // 2


def face(section, picture, lamp_there):
    """The 14 x 14 lamp as drawn: centred on the hole the section's picture has for it. The picture puts the
    hole round the lamp as it sits (lamp_there, its top-left corner from the section's) in a section of the
    picture's own size; a section of another size stretches the picture and the hole with it."""
    sx, sy, sw, sh = section

    def across(at, size, drawn_for):
        return at if size == drawn_for else rnd(f32(f32(at * size) / drawn_for))
    cx = sx + across(lamp_there[0] + LAMP // 2, sw, picture[0])
    cy = sy + across(lamp_there[1] + LAMP // 2, sh, picture[1])
    return (cx - LAMP // 2, cy - LAMP // 2, LAMP, LAMP)
VCO_LAMP_Y = (0.16, 0.295, 0.43, 0.565)
VCA_SLIDER_X = (0.14, 0.28, 0.42, 0.56, 0.84)  # attack, decay, sustain, release, volume
VCA_VOLUME = 4
STYLES = ("WALTZ", "MARCH", "TANGO", "BOSSA NOVA", "CHA-CHA", "RHUMBA", "SAMBA", "BEGUINE",
          "RHYTHM BLUES", "SLOW ROCK", "SHAKE", "FOX TROT")
INSTRUMENTS = ("BASS DRUM", "LARGE BONGO", "SMALL BONGO", "CLAVE", "CENCERRO", "SNARE DRUM", "BRUSH",
               "CYMBAL")


class PanelLayout:
    """The section rectangles of the panel at component size W x H."""

    def __init__(self, width, height):
        self.W, self.H = width, height
        self.AW = max(0, width - 152)
        self.AH = max(0, height - 152)
        self.u = (self.AW - 72) // 10

        # Rows cut from the top of the panel area, each cut limited to what remains.
        y, remaining = 76, self.AH
        tops = []
        for cut in (120, 8, 200, 8, 160, 8):
            tops.append(y)
            step = min(cut, remaining)
            y += step
            remaining -= step
        self.vco_y, self.vcf_y, self.vca_y = tops[0], tops[2], tops[4]
        self.Y4, self.H4 = y, remaining
        self.T = min(95, self.H4)
        self.Y5, self.H5 = self.Y4 + self.T, self.H4 - self.T

    def column_x(self, k):
        return 76 + k * (self.u + 8)

    def double_width(self):
        return 2 * self.u + 8

    # ---- Sections --------------------------------------------------------------
    def vco_section(self, slot):
        """The section an oscillator slot is drawn in, and whether it is a double VCO."""
        if slot in (3, 4):
            return (self.column_x(3), self.vco_y, self.double_width(), 120), True
        if slot in (5, 6):
            return (self.column_x(5), self.vco_y, self.double_width(), 120), True
        column = {0: 0, 1: 1, 2: 2, 7: 7, 8: 8, 9: 9}[slot]
        return (self.column_x(column), self.vco_y, self.u, 120), False

    def vca_section(self, channel):
        column = channel if channel < 4 else channel + 2
        return (self.column_x(column), self.vca_y, self.u, 160)

    def rhythm_area(self):
        return (self.column_x(4), self.vca_y, self.double_width(), 160)

    def rhythm_strip(self):
        return (3 * self.u + 100, self.Y4, 4 * self.u + 24, self.T)

    def keyboard_display(self):
        return (76 + self.u + 8, self.Y5 + 6, self.AW - 2 * self.u - 16, self.H5 - 12)

    # ---- Controls ----------------------------------------------------------------
    def waveform_lamp(self, slot, k):
        """The 14 x 14 waveform lamp k (0 pulse, 1 square, 2 sawtooth, 3 triangle) of a slot, as drawn and
        clicked."""
        section, double = self.vco_section(slot)
        fx = 0.45
        if double:
            fx = 0.195 if slot in (3, 5) else 0.725
        picture = (282, 120) if double else VCO_PICTURE
        return face(section, picture, (at(0, fx, picture[0]), at(0, VCO_LAMP_Y[k], picture[1])))

    def vca_thumb(self, channel, slider, value):
        """The thumb of a vertical VCA slider (0 attack .. 4 volume) at a value."""
        sx, sy, sw, sh = self.vca_section(channel)
        v = min(max(value, 0.0), 1.0)
        fy = f32(0.45 - f32(f32(0.45 - 0.17) * v))
        width = max(6, rnd(f32(f32(0.12 if slider < 4 else 0.11) * sw)))
        height = max(8, rnd(f32(f32(0.105) * sh)))
        return centred(at(sx, VCA_SLIDER_X[slider], sw), at(sy, fy, sh), width, height)

    @staticmethod
    def instrument_square(area, instrument, on):
        """The hit square of an instrument's ON (or OFF) lamp in a rhythm control area."""
        x, y, w, h = area
        side = max(12, rnd(f32(0.04 * w)))
        cx = rnd(f32(x + f32(w * f32(f32(instrument / 7) * f32(0.776) + f32(0.104)))))
        cy = at(y, 0.717 if on else 0.88, h)
        return centred(cx, cy, side, side)

    def instrument_lamp(self, instrument, on):
        """The lamp drawn in the hit square of an instrument's ON (or OFF) lamp."""
        there = self.instrument_square((0, 0) + RHYTH_AREA_PICTURE, instrument, on)
        return face(self.rhythm_area(), RHYTH_AREA_PICTURE, there[:2])

    def strip_lamp(self, fraction):
        """The lamp drawn in the hit square of a lamp of the rhythm strip."""
        def square(x, y, w, h):
            side = max(12, rnd(f32(0.25 * h)))
            return centred(at(x, fraction, w), at(y, 0.75, h), side, side)
        there = square(0, 0, *RHYTHM_STRIP_PICTURE)
        return face(self.rhythm_strip(), RHYTHM_STRIP_PICTURE, there[:2])

    def start_lamp(self):
        return self.strip_lamp(0.06)

    def stop_lamp(self):
        return self.strip_lamp(0.11)

    def style_lamp(self, k):
        return self.strip_lamp(f32(f32(f32(k / 11) * f32(0.581)) + f32(0.217)))

    def white_key(self, key):
        """The column of the keyboard display that lights for a white key, or None."""
        x, y, w, h = self.keyboard_display()
        z = w / 49
        octave, note = divmod(key, 12)
        whites = (0, 2, 4, 5, 7, 9, 11)
        if note not in whites or not 3 <= octave <= 9:
            return None
        j = (octave - 3) * 7 + whites.index(note)
        if j >= 49:
            return None
        return (int(x + j * z), y, int(z), h)


# ---- The top bar: CREDITS and DOCS at its left end, the popups' buttons anchored to the right edge -
CREDITS_BUTTON, DOCS_BUTTON = (28, 28, 62, 24), (96, 28, 62, 24)
MEMORY_IN_VIEW = (172, 28, 170, 24)  # the top bar's box that names the memory in view
TOP_BAR_FROM_RIGHT = {"MIDI": 458, "OCT": 396, "COPY": 334, "NOISE": 272, "CHO": 210, "REV": 148, "MEM": 86}
MEMORY_BANK_FROM_RIGHT = {"FACTORY": 291, "IMPORT": 228, "EXPORT": 165, "CLEAR": 102}
CHANNELS = ("L VCO4", "L VCO3", "L VCO2", "L VCO1", "R VCO1", "R VCO2", "R VCO3", "R VCO4")


class Popups:
    """The top-bar buttons and the popups' elements for a component of width W."""

    def __init__(self, width):
        self.W = width

    def top_bar_button(self, name):
        return (self.W - TOP_BAR_FROM_RIGHT[name], 28, 54, 24)

    # The memory panel.
    def memory_frame(self):
        return (self.W - 360, 58, 328, 238)

    def memory_bank_button(self, name):
        return (self.W - MEMORY_BANK_FROM_RIGHT[name], 70, 58, 22)

    def memory_button(self, slot):
        """The recall button of memory slot 0..9 (M1..M10): two columns, five rows."""
        return (self.W - 348 + 150 * (slot % 2), 102 + 28 * (slot // 2), 66, 22)

    def memory_save_button(self, slot):
        x, y, w, h = self.memory_button(slot)
        return (x + 72, y, w, h)

    # KEY OCTAVE.
    def key_octave_frame(self):
        return (self.W - 396, 58, 170, 190)

    def key_octave_button(self, side, octave):
        """The 12 x 12 button of a half (0 left, 1 right) for an octave -3..+3; the top row is +3."""
        return (self.W - 354 if side == 0 else self.W - 281, 114 + 18 * (3 - octave), 12, 12)

    # COPY VCO + VCF + VCA.
    def copy_frame(self):
        return (self.W - 334, 58, 280, 310)

    def copy_from(self, channel):
        return (self.W - 334 + 12, 112 + 26 * channel, 123, 22)

    def copy_to(self, channel):
        return (self.W - 334 + 145, 112 + 26 * channel, 123, 22)

    def copy_enter(self):
        return (self.W - 334 + 12, 326, 256, 24)


def button_fill_point(rect):
    """A point of a button's fill clear of its caption (centred, or inset 6 px from the left), its outline and
    its rounded corners."""
    x, y, w, h = rect
    return (x + 3, y + h // 2)


# ---- The lens -----------------------------------------------------------------------------------------
def lens_target(source, width, height):
    """Where the lens shows a panel region: scaled evenly to fit the window less 42 px all round, centred."""
    ax, ay, aw, ah = 42, 42, max(0, width - 84), max(0, height - 84)
    sx, sy, sw, sh = source
    if sw <= 0 or sh <= 0 or ah <= 0:
        return (ax, ay, aw, ah)
    r = f32(sw / sh)
    if f32(aw / ah) > r:
        tw = rnd(f32(ah * r))
        return (ax + (aw - tw) // 2, ay, tw, ah)
    th = rnd(f32(aw / r))
    return (ax, ay + (ah - th) // 2, aw, th)


def lens_to_panel(source, target, point):
    """The panel point a window point inside the lens stands for."""
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    fx = f32(f32(f32(point[0] - tx) / tw) * sw)
    fy = f32(f32(f32(point[1] - ty) / th) * sh)
    return (sx + rnd(fx), sy + rnd(fy))


def panel_to_lens(source, target, point):
    """A window point inside the lens that stands for a panel point."""
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    return (tx + int((point[0] - sx) * tw / sw + 0.5), ty + int((point[1] - sy) * th / sh + 0.5))


def lamp_face(lamp):
    """The point in the middle of a drawn lamp: where a user clicks."""
    x, y, _, _ = lamp
    return (x + LAMP // 2, y + LAMP // 2)


def describe(width=1600, height=850):
    """The figures the panel gives at a size, for a look by eye."""
    p = PanelLayout(width, height)
    lines = [f"{width} x {height}: column {p.u}, rows {p.vco_y} {p.vcf_y} {p.vca_y}, bottom {p.Y4} ({p.H4})",
             f"rhythm area {p.rhythm_area()}, strip {p.rhythm_strip()}, keyboard {p.keyboard_display()}",
             f"VCA 1 volume thumb at 0.5: {p.vca_thumb(3, VCA_VOLUME, 0.5)}",
             f"START {p.start_lamp()}, STOP {p.stop_lamp()}, BEGUINE {p.style_lamp(7)}",
             f"BRUSH ON {p.instrument_lamp(6, True)}, OFF {p.instrument_lamp(6, False)}",
             f"VCO 4 triangle lamp {p.waveform_lamp(0, 3)}"]
    return "\n".join(lines)


if __name__ == "__main__":
    import sys
    size = [int(a) for a in sys.argv[1:3]] if len(sys.argv) >= 3 else [1600, 850]
    print(describe(*size))
