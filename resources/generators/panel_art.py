#!/usr/bin/env python3
"""Draws the front panel pictures of the TALVANE 1 and its control parts.

Every section picture is written as SVG (kept in svg/) and rendered to a PNG
master in resources/.  Legends, slider slots and pot scales are placed from
the control table in layout.py, the same fractions the panel code uses.

    panel_art.py [--out DIR] [--svg DIR] [--preview DIR]

With --preview the generator also lays the pictures out on the standard
1600 x 850 panel with every control drawn where the code draws it.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from layout import (SECTION_SIZES, CONTROLS, Placer, PRIORITY_ORDERS, RHYTHM_STYLES,  # noqa: E402
                    RHYTHM_INSTRUMENTS, standard_layout, half, rnd)
from svgkit import (Svg, INK, RULE, ACCENT, plate, screw, vslot, hslot, vticks, hticks,  # noqa: E402
                    pot_scale, pot_end_point, lamp_bezel, rocker_recess, wave_symbol,
                    filter_symbol, render_png, fmt, mix_colour)

# Master size of each picture: its standard size times this factor.
MASTER_SCALE = {name: 8 for name in SECTION_SIZES}
MASTER_SCALE["rhythm_section"] = 4
# Each section picture is also made at three times its standard size: that
# serves every window up to 3840 x 2160, which the program decodes at its
# start in a fraction of the master's time (the masters serve the lens).
WINDOW_SCALE = 3

LEGEND = 3.6       # ordinary legend height
SMALL = 3.0        # small marks (ON, ends of scales)
OSC_WAVES = ["pulse", "square", "sawtooth", "triangle"]
FOOTAGES = ["32'", "16'", "8'", "4'"]


def new_section(name):
    w, h = SECTION_SIZES[name]
    return Svg(w, h, MASTER_SCALE[name]), Placer(name)


def bezels(svg, p, key):
    for cx, cy in p.lamp_centres(key):
        lamp_bezel(svg, cx, cy)


def vslider_art(svg, p, key, tick_out=None, sides=(-1, 1)):
    x, y0, y1, tw, th = p.slider_track(key)
    out = tick_out if tick_out is not None else min(tw / 2 - 1.0, 7.5)
    vticks(svg, x, y0, y1, inner=1.9, outer=out, sides=sides)
    vslot(svg, x, y0, y1)
    return x, y0, y1, tw, th


def hslider_art(svg, p, key, tick_out=None):
    y, x0, x1, tw, th = p.slider_track(key)
    out = tick_out if tick_out is not None else min(th / 2 - 1.0, 6.5)
    hticks(svg, y, x0, x1, inner=1.9, outer=out)
    hslot(svg, y, x0, x1)
    return y, x0, x1, tw, th


def rocker_art(svg, p, key):
    x, y, w, h = p.rocker_box(key)
    rocker_recess(svg, x, y, w, h)
    return x, y, w, h


def pot_art(svg, p, key, outer=2.6):
    cx, cy, r = p.pot_circle(key)
    pot_scale(svg, cx, cy, r, inner=0.9, outer=outer)
    return cx, cy, r


# ---------------------------------------------------------------------------
# Oscillators

def oscillator_half(svg, p, suffix, pw_text_x, sym_x, foot_x):
    """One oscillator's controls: pulse width, waveform and footage lamps,
    pitch modulation switch and depth."""
    wk, fk = "waveform" + suffix, "footage" + suffix
    x, y0, y1, tw, th = vslider_art(svg, p, "pulse_width" + suffix)
    svg.text(pw_text_x, (y0 + y1) / 2, "PULSE WIDTH", size=3.3, rotate=-90, spacing=0.1)
    bezels(svg, p, wk)
    bezels(svg, p, fk)
    for (cx, cy), kind in zip(p.lamp_centres(wk), OSC_WAVES):
        wave_symbol(svg, kind, sym_x, cy, w=8.0, h=4.0)
    for (cx, cy), label in zip(p.lamp_centres(fk), FOOTAGES):
        svg.text(foot_x, cy + 1.45, label, size=4.1, anchor="end")
    # pitch modulation
    rx, ry, rw, rh = rocker_art(svg, p, "pitch_mod_switch" + suffix)
    svg.text(rx + rw / 2, ry - 1.6, "ON", size=2.6, weight="normal")
    y, hx0, hx1, htw, hth = hslider_art(svg, p, "pitch_mod_depth" + suffix)
    svg.text((hx0 + hx1) / 2, y - hth / 2 - 1.6, "MOD DEPTH", size=3.2, spacing=0.1)
    return rx, ry, rw, rh


def vco_standard():
    svg, p = new_section("vco_standard")
    plate(svg, 11)
    wx = p.lamp_centres("waveform")[0][0]
    fx = p.lamp_centres("footage")[0][0]
    # group box round the two lamp columns
    svg.rect(38.5, 17.5, 95.5, 67.3, rx=1.5, fill="none", stroke=RULE, stroke_width=0.3)
    svg.line(fx - 31, 20, fx - 31, 81, width=0.25)
    svg.text(52, 15.6, "WAVEFORM", size=3.0, anchor="middle", spacing=0.15)
    rx, ry, rw, rh = oscillator_half(svg, p, "", pw_text_x=30.2, sym_x=52, foot_x=fx - 9)
    svg.text(rx - 2.6, ry + rh / 2 + 1.3, "MOD", size=3.7, anchor="end")
    svg.line(3, 87.4, 134, 87.4, width=0.25)
    return svg


def vco_double():
    svg, p = new_section("vco_double")
    plate(svg, 12)
    # first oscillator
    f1 = p.lamp_centres("footage_1")[0][0]
    f2 = p.lamp_centres("footage_2")[0][0]
    svg.text(38, 15.6, "OSC I", size=3.4, anchor="start", spacing=0.2)
    svg.text(185, 15.6, "OSC II", size=3.4, anchor="start", spacing=0.2)
    rx, ry, rw, rh = oscillator_half(svg, p, "_1", pw_text_x=36.6, sym_x=47.5, foot_x=f1 - 9)
    svg.text(rx + rw + 2.4, ry + rh / 2 + 1.3, "MOD", size=3.5, anchor="start")
    rx, ry, rw, rh = oscillator_half(svg, p, "_2", pw_text_x=182.6, sym_x=193.5, foot_x=f2 - 9)
    svg.text(rx + rw + 2.4, ry + rh / 2 + 1.3, "MOD", size=3.5, anchor="start")
    # dividers round the shared column
    for x in (120.5, 153.0):
        svg.line(x, 18, x, 87.4, width=0.3)
    svg.line(3, 87.4, 279, 87.4, width=0.25)
    # mix pot
    cx, cy, r = pot_art(svg, p, "mix")
    svg.text(cx, cy - r - 4.4, "MIX", size=3.4, spacing=0.15)
    for end, lab in ((0, "I"), (1, "II")):
        ex, ey = pot_end_point(cx, cy, r + 4.6, end)
        svg.text(ex, ey + 1.0, lab, size=2.8)
    # glide time pot and switch
    cx, cy, r = pot_art(svg, p, "glide_time")
    svg.text(cx, cy - r - 4.2, "TIME", size=3.2, spacing=0.15)
    gx, gy, gw, gh = rocker_art(svg, p, "glide_switch")
    svg.text(gx + gw / 2, gy + gh + 5.6, "GLIDE", size=3.5, spacing=0.15)
    # interval pot
    cx, cy, r = pot_art(svg, p, "interval", outer=1.6)
    svg.text(cx, cy + r + 9.4, "INTERVAL", size=2.9, spacing=0.05)
    svg.text(cx - 4.6, cy + r + 4.4, "-7", size=2.4)
    svg.text(cx + 4.6, cy + r + 4.4, "+7", size=2.4)
    svg.text(cx, cy - r - 3.0, "0", size=2.4)
    return svg


def envelope_and_modulation_rows(svg, p, left_gap):
    """The ENV AMOUNT and MOD DEPTH rows that the VCF and VCA share: a rocker
    with its legend, then a horizontal slider with its end marks."""
    ex, ey, ew, eh = rocker_art(svg, p, "envelope_switch")
    svg.text(ex + ew + 2.6, ey + 6.3, "ENV", size=3.4, anchor="start")
    svg.text(ex + ew + 2.6, ey + 10.5, "AMOUNT", size=2.8, anchor="start", weight="normal")
    y, x0, x1, tw, th = hslider_art(svg, p, "envelope_amount")
    svg.text(x0 - tw / 2 - left_gap, y + 1.6, "-", size=4.6)
    svg.text(x1 + tw / 2 + 2.6, y + 1.6, "+", size=4.6)
    mx_, my, mw, mh = rocker_art(svg, p, "modulation_switch")
    svg.text(mx_ + mw + 2.6, my + 6.3, "MOD", size=3.4, anchor="start")
    svg.text(mx_ + mw + 2.6, my + 10.5, "DEPTH", size=2.8, anchor="start", weight="normal")
    y, x0, x1, tw, th = hslider_art(svg, p, "modulation_depth")
    svg.text(x0 - tw / 2 - left_gap, y + 1.4, "0", size=3.0)
    svg.text(x1 + tw / 2 + 2.8, y + 1.4, "10", size=3.0)


# ---------------------------------------------------------------------------
# VCF

def vcf():
    svg, p = new_section("vcf")
    plate(svg, 21)
    # top band: cutoff, resonance, mode
    x, y0, y1, tw, th = vslider_art(svg, p, "cutoff")
    svg.text(x, y0 + th / 2 + 5.2, "CUTOFF", size=LEGEND)
    x, y0, y1, tw, th = vslider_art(svg, p, "resonance")
    svg.text(x, y0 + th / 2 + 5.2, "RESONANCE", size=LEGEND)
    bezels(svg, p, "mode")
    mx = p.lamp_centres("mode")[0][0]
    for (cx, cy), lab, sym in zip(p.lamp_centres("mode"), ["BYPASS", "HIGH PASS", "LOW PASS"],
                                  ["bypass", "highpass", "lowpass"]):
        svg.text(mx - 9.5, cy - 0.2, lab, size=3.0, anchor="end")
        filter_symbol(svg, sym, mx - 15.5, cy + 3.2, w=7, h=2.6, width=0.35)
    svg.line(3, 72.5, 134, 72.5, width=0.3)
    # envelope
    svg.text(44.5, 79.8, "ENVELOPE", size=3.1, spacing=0.25)
    for key, lab in (("attack", "A"), ("decay", "D"), ("sustain", "S"), ("release", "R")):
        x, y0, y1, tw, th = vslider_art(svg, p, key, tick_out=6.2)
        svg.text(x, y0 + th / 2 + 5.0, lab, size=4.2)
    svg.line(93.5, 75, 93.5, 136, width=0.3)
    # key track
    kx, ky, kw, kh = rocker_art(svg, p, "key_track")
    svg.text(kx + kw / 2, ky - 2.0, "ON", size=2.6, weight="normal")
    svg.text(kx + kw / 2, ky + kh + 5.0, "KEY", size=3.3, spacing=0.15)
    svg.text(kx + kw / 2, ky + kh + 9.0, "TRACK", size=3.3, spacing=0.15)
    svg.line(3, 138.6, 134, 138.6, width=0.3)
    # envelope amount and modulation depth
    envelope_and_modulation_rows(svg, p, left_gap=2.8)
    svg.text(68.5, 194.5, "FILTER", size=3.0, weight="normal", spacing=0.6)
    return svg


# ---------------------------------------------------------------------------
# VCA

def vca():
    svg, p = new_section("vca")
    plate(svg, 31)
    svg.text(48, 14.8, "ENVELOPE", size=3.1, spacing=0.25)
    for key, lab in (("attack", "A"), ("decay", "D"), ("sustain", "S"), ("release", "R")):
        x, y0, y1, tw, th = vslider_art(svg, p, key, tick_out=6.6)
        svg.text(x, y0 + th / 2 + 5.2, lab, size=4.2)
    x, y0, y1, tw, th = vslider_art(svg, p, "volume", tick_out=6.6)
    svg.text(x, y0 + th / 2 + 5.0, "VOLUME", size=3.3, spacing=0.1)
    svg.line(96.5, 18, 96.5, 90, width=0.3)
    svg.line(3, 92.5, 134, 92.5, width=0.3)
    envelope_and_modulation_rows(svg, p, left_gap=2.4)
    svg.text(68.5, 156, "AMPLIFIER", size=3.0, weight="normal", spacing=0.6)
    return svg


# ---------------------------------------------------------------------------
# Modulator section with the name plate

def name_plate(svg, x, y, w, h):
    gid = svg.uid("np")
    svg.define('<linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#2a2a2a"/><stop offset="1" stop-color="#121212"/>'
               '</linearGradient>' % gid)
    svg.rect(x - 0.8, y - 0.8, w + 1.6, h + 1.6, rx=3.2, fill="#ffffff", opacity=0.6)
    svg.rect(x, y, w, h, rx=2.6, fill="url(#%s)" % gid, stroke="#0a0a0a", stroke_width=0.4)
    # three stripes running across, the maker's colours
    sy = y + h * 0.70
    for i, col in enumerate(["#e0a030", "#d86a20", "#b5361c"]):
        svg.rect(x + 0.3, sy + i * 2.6, w - 0.6, 1.6, fill=col)
    svg.text(x + w / 2, y + h * 0.52, "TALVANE 1", size=h * 0.30, fill="#f1ede2",
             spacing=h * 0.03, family="DejaVu Sans")
    svg.text(x + w - 5, y + h - 4.2, "NORVIK", size=h * 0.105, fill="#f1ede2", anchor="end",
             spacing=h * 0.025)
    svg.text(x + 5, y + h - 4.2, "EIGHT VOICE SYNTHESIZER WITH RHYTHM", size=h * 0.06,
             fill="#c9c4b6", anchor="start", weight="normal", spacing=h * 0.008)
    for sx_, sy_ in ((x + 3.2, y + 3.2), (x + w - 3.2, y + 3.2)):
        screw(svg, sx_, sy_, r=1.3)


def modulator():
    svg, p = new_section("modulator")
    plate(svg, 41)
    lx = p.lamp_centres("wave_left")[0][0]
    rx = p.lamp_centres("wave_right")[0][0]
    mid = (lx + rx) / 2
    svg.text(mid, 9.6, "MODULATORS", size=4.4, spacing=0.6)
    svg.text(85, 9.6, "LEFT", size=3.4, spacing=0.4)
    svg.text(204, 9.6, "RIGHT", size=3.4, spacing=0.4)
    svg.rect(44.5, 12.5, 84, 63, rx=1.5, fill="none", stroke=RULE, stroke_width=0.3)
    svg.rect(160.5, 12.5, 84, 63, rx=1.5, fill="none", stroke=RULE, stroke_width=0.3)
    for key in ("rate_left", "rate_right"):
        x, y0, y1, tw, th = vslider_art(svg, p, key, tick_out=9.0)
        svg.text(x, y0 + th / 2 + 5.4, "RATE", size=LEGEND, spacing=0.2)
        svg.text(x - 14.5, y0 + 1.1, "SLOW", size=2.3, weight="normal", anchor="middle")
        svg.text(x - 14.5, y1 + 1.1, "FAST", size=2.3, weight="normal", anchor="middle")
    bezels(svg, p, "wave_left")
    bezels(svg, p, "wave_right")
    for (cx, cy), kind in zip(p.lamp_centres("wave_left"), ["square", "sawtooth", "sine"]):
        wave_symbol(svg, kind, mid, cy, w=12, h=5.0, width=0.5)
        svg.line(lx + 9.5, cy, mid - 8, cy, width=0.2, stroke_dasharray="0.6 0.8")
        svg.line(mid + 8, cy, rx - 9.5, cy, width=0.2, stroke_dasharray="0.6 0.8")
    name_plate(svg, 16, 90, 250, 96)
    return svg


# ---------------------------------------------------------------------------
# Rhythm control area (volume, tempo, down beat, instrument switches)

def rith_section():
    svg, p = new_section("rith_section")
    plate(svg, 51)
    x, y0, y1, tw, th = vslider_art(svg, p, "rhythm_volume", tick_out=9.5)
    svg.text(x, y0 + th / 2 + 5.6, "RHYTHM", size=3.4, spacing=0.15)
    svg.text(x, y0 + th / 2 + 9.8, "VOLUME", size=3.4, spacing=0.15)
    x, y0, y1, tw, th = vslider_art(svg, p, "tempo", tick_out=9.5)
    svg.text(x, y0 + th / 2 + 5.6, "TEMPO", size=3.4, spacing=0.15)
    for v, lab in ((0.0, "60"), (0.5, "120"), (1.0, "180")):
        yy = y0 + (y1 - y0) * v
        svg.text(x - tw / 2 - 2.0, yy + 1.0, lab, size=2.7, anchor="end", weight="normal")
    # title
    svg.text(141, 32, "RHYTHM", size=9.5, spacing=2.2)
    svg.line(58, 40.5, 224, 40.5, width=0.35, stroke=ACCENT)
    svg.line(58, 42.0, 224, 42.0, width=0.35, stroke=ACCENT)
    svg.text(141, 50.5, "SECTION", size=3.4, spacing=1.6, weight="normal")
    # down beat
    (dx, dy), = p.lamp_centres("down_beat")
    lamp_bezel(svg, dx, dy)
    svg.text(dx, dy - 10.4, "DOWN BEAT", size=3.2, spacing=0.15)
    # instrument matrix
    on = p.lamp_centres("instrument_on")
    off = p.lamp_centres("instrument_off")
    svg.rect(4.5, 93.5, 273, 61, rx=1.5, fill="none", stroke=RULE, stroke_width=0.3)
    for (cx, cy), name in zip(on, RHYTHM_INSTRUMENTS):
        words = name.split()
        if len(words) == 1:
            svg.text(cx, cy - 10.6, name, size=3.0, spacing=0.05)
        else:
            svg.text(cx, cy - 14.6, words[0], size=3.0, spacing=0.05)
            svg.text(cx, cy - 10.6, words[1], size=3.0, spacing=0.05)
        lamp_bezel(svg, cx, cy)
    for cx, cy in off:
        lamp_bezel(svg, cx, cy)
    for i in range(1, 8):
        xx = (on[i - 1][0] + on[i][0]) / 2
        svg.line(xx, 98, xx, 150, width=0.2)
    svg.text(on[0][0] - 10.5, on[0][1] + 1.2, "ON", size=2.9, anchor="end")
    svg.text(off[0][0] - 10.5, off[0][1] + 1.2, "OFF", size=2.9, anchor="end")
    svg.text(on[-1][0] + 10.5, on[-1][1] + 1.2, "ON", size=2.9, anchor="start")
    svg.text(off[-1][0] + 10.5, off[-1][1] + 1.2, "OFF", size=2.9, anchor="start")
    return svg


# ---------------------------------------------------------------------------
# Rhythm strip (start, stop, styles, touch)

def rhythm_section():
    svg, p = new_section("rhythm_section")
    plate(svg, 61)
    (sx, sy), = p.lamp_centres("start")
    (tx, ty), = p.lamp_centres("stop")
    styles = p.lamp_centres("styles")
    (onx, ony), = p.lamp_centres("touch_on")
    (ofx, ofy), = p.lamp_centres("touch_off")
    for cx, cy in [(sx, sy), (tx, ty)] + styles + [(onx, ony), (ofx, ofy)]:
        lamp_bezel(svg, cx, cy)
    name_y = sy - 12.0
    svg.text(sx, name_y, "START", size=3.9, spacing=0.15)
    svg.text(tx, name_y, "STOP", size=3.9, spacing=0.15)
    for (cx, cy), name in zip(styles, RHYTHM_STYLES):
        words = name.split()
        if len(words) == 1:
            svg.text(cx, name_y, name, size=3.7, spacing=0.05)
        else:
            svg.text(cx, name_y - 4.8, words[0], size=3.7, spacing=0.05)
            svg.text(cx, name_y, words[1], size=3.7, spacing=0.05)
    svg.text(onx, name_y, "ON", size=3.9, spacing=0.15)
    svg.text(ofx, name_y, "OFF", size=3.9, spacing=0.15)
    # group headings with rules
    def heading(x0, x1, y, text, size=4.4):
        mid = (x0 + x1) / 2
        half_w = len(text) * size * 0.42 + 3
        svg.line(x0, y - size * 0.35, mid - half_w, y - size * 0.35, width=0.35)
        svg.line(mid + half_w, y - size * 0.35, x1, y - size * 0.35, width=0.35)
        svg.line(x0, y - size * 0.35, x0, y + 2.5, width=0.35)
        svg.line(x1, y - size * 0.35, x1, y + 2.5, width=0.35)
        svg.text(mid, y, text, size=size, spacing=0.5)
    heading(sx - 14, tx + 14, 30, "RHYTHM", size=4.0)
    heading(styles[0][0] - 14, styles[-1][0] + 14, 30, "STYLE")
    heading(onx - 14, ofx + 14, 30, "TOUCH", size=4.0)
    svg.line(88.5, 22, 88.5, 88, width=0.3)
    svg.line(481.5, 22, 481.5, 88, width=0.3)
    svg.text(286, 12.5, "RHYTHM SECTION", size=4.6, spacing=1.2, weight="normal")
    for i, (cx, cy) in enumerate(styles):
        svg.text(cx, cy + 14.6, str(i + 1), size=2.8, weight="normal")
    for x in (8, 564):
        screw(svg, x, 8, r=1.6)
        screw(svg, x, 87, r=1.6, angle=75)
    return svg


# ---------------------------------------------------------------------------
# Voice priority sections

def priority(name):
    svg, p = new_section(name)
    plate(svg, 71 if name.endswith("left") else 72)
    lamps = p.lamp_centres("priority")
    orders = PRIORITY_ORDERS[name]
    for (cx, cy), order in zip(lamps, orders):
        lamp_bezel(svg, cx, cy)
        svg.text(cx, cy - 13.0, order, size=4.6, spacing=0.2)
    x0 = lamps[0][0] - 16
    x1 = lamps[-1][0] + 16
    mid = (lamps[0][0] + lamps[-1][0]) / 2
    svg.text(mid, 15.2, "VOICE PRIORITY CONTROL", size=4.6, spacing=0.5)
    svg.text(mid, 37.0, "VCO ORDER", size=2.7, weight="normal", spacing=0.6)
    svg.line(x0 + 4, 36.1, mid - 13.5, 36.1, width=0.25)
    svg.line(mid + 13.5, 36.1, x1 - 4, 36.1, width=0.25)
    # rocker
    rx, ry, rw, rh = rocker_art(svg, p, "timbre_switch")
    svg.text(rx + rw / 2, ry - 3.2, "POLYTIMBRE", size=2.9, spacing=0.05)
    svg.text(rx + rw / 2, ry + rh + 6.0, "MONOTIMBRE", size=2.9, spacing=0.05)
    div = rx + rw + 17 if name.endswith("left") else rx - 17
    svg.line(div, 22, div, 88, width=0.3)
    side = "LEFT" if name.endswith("left") else "RIGHT"
    svg.text(rx + rw / 2, 15.2, side, size=3.4, spacing=0.5)
    for (cx, cy), k in zip(lamps, range(4)):
        first = orders[k].split()[0]
        svg.text(cx, cy + 14.8, "VCO " + first, size=2.6, weight="normal")
    return svg


# ---------------------------------------------------------------------------
# General pitch and noise

def general_pitch():
    svg, p = new_section("general_pitch")
    plate(svg, 81)
    cx, cy, r = pot_art(svg, p, "general_pitch", outer=2.2)
    ex, ey = pot_end_point(cx, cy, r + 4.2, 0)
    svg.text(ex - 0.6, ey + 2.0, "-", size=3.6)
    ex, ey = pot_end_point(cx, cy, r + 4.2, 1)
    svg.text(ex + 0.6, ey + 2.0, "+", size=3.6)
    svg.text(cx + r + 7.5, 12.8, "GENERAL", size=4.0, anchor="start", spacing=0.2)
    svg.text(cx + r + 7.5, 18.4, "PITCH", size=4.0, anchor="start", spacing=0.2)
    svg.line(3, 31.5, 134, 31.5, width=0.3)
    rx, ry, rw, rh = rocker_art(svg, p, "noise_type")
    svg.text(rx + rw / 2, 39.2, "NOISE", size=3.6, spacing=0.3)
    svg.text(rx + rw / 2, ry - 2.2, "SMOOTH", size=2.8)
    svg.text(rx + rw + 2.6, ry + rh / 2 + 1.0, "OFF", size=2.8, anchor="start")
    svg.text(rx + rw / 2, ry + rh + 4.4, "WHITE", size=2.8)
    x, y0, y1, tw, th = vslider_art(svg, p, "noise_level", tick_out=10.0)
    svg.text(x, y0 + th / 2 + 6.0, "NOISE LEVEL", size=3.0, spacing=0.1)
    svg.line(79.5, 35, 79.5, 92, width=0.3)
    return svg


# ---------------------------------------------------------------------------
# Power

def power():
    svg = Svg(137, 99, MASTER_SCALE["power"])
    plate(svg, 91)
    # large rocker switch, on
    x, y, w, h = 26, 26, 30, 44
    svg.rect(x - 2.2, y - 2.2, w + 4.4, h + 4.4, rx=3.4, fill="#ffffff", opacity=0.6)
    svg.rect(x - 1.6, y - 1.6, w + 3.2, h + 3.2, rx=3, fill="#121212")
    gid = svg.uid("pw")
    svg.define('<linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#7d1a12"/><stop offset="0.46" stop-color="#b8271a"/>'
               '<stop offset="0.5" stop-color="#e8503a"/><stop offset="1" stop-color="#c63323"/>'
               '</linearGradient>' % gid)
    svg.rect(x + 1.2, y + 1.2, w - 2.4, h - 2.4, rx=1.6, fill="url(#%s)" % gid)
    svg.rect(x + 2.2, y + h / 2 + 1.4, w - 4.4, 1.2, fill="#ffffff", opacity=0.35)
    svg.line(x + w / 2, y + 6, x + w / 2, y + 14, width=1.4, stroke="#f6e7df", cap="round")
    svg.circle(x + w / 2, y + h - 10, 3.6, fill="none", stroke="#f6e7df", stroke_width=1.2)
    svg.text(x + w / 2, y - 5.2, "ON", size=3.6)
    svg.text(x + w / 2, y + h + 8.4, "OFF", size=3.6)
    # pilot lamp
    lx, ly = 92, 42
    svg.circle(lx, ly, 8.6, fill="#ffffff", opacity=0.6)
    svg.circle(lx, ly, 8.0, fill="#2a2a2a")
    gid = svg.uid("pl")
    svg.define('<radialGradient id="%s" cx="0.4" cy="0.38" r="0.7">'
               '<stop offset="0" stop-color="#fff1c8"/><stop offset="0.35" stop-color="#ff9a3a"/>'
               '<stop offset="1" stop-color="#a3240e"/></radialGradient>' % gid)
    svg.circle(lx, ly, 6.2, fill="url(#%s)" % gid)
    svg.text(lx, ly + 15.5, "PILOT", size=3.0, weight="normal", spacing=0.4)
    svg.text(68.5, 12.5, "POWER", size=5.2, spacing=1.4)
    svg.line(10, 16.5, 127, 16.5, width=0.3)
    svg.text(92, 80, "NORVIK", size=4.2, spacing=0.9)
    svg.text(92, 85.2, "TALVANE 1", size=2.8, weight="normal", spacing=0.4)
    for sx_, sy_ in ((6, 6), (131, 6), (6, 93), (131, 93)):
        screw(svg, sx_, sy_, r=1.5)
    return svg


SECTIONS = {
    "vco_standard": vco_standard,
    "vco_double": vco_double,
    "vcf": vcf,
    "vca": vca,
    "modulator": modulator,
    "rith_section": rith_section,
    "rhythm_section": rhythm_section,
    "priority_left": lambda: priority("priority_left"),
    "priority_right": lambda: priority("priority_right"),
    "general_pitch": general_pitch,
    "power": power,
}


# ---------------------------------------------------------------------------
# Control images

def pot_svg():
    """The knob. Unrotated, its pointer shows value 0 (140 degrees left of top)."""
    s = Svg(224, 224, 1)
    c = 112
    s.define('<radialGradient id="skirt" cx="0.5" cy="0.5" r="0.5">'
             '<stop offset="0.80" stop-color="#2a2a2a"/><stop offset="0.93" stop-color="#1a1a1a"/>'
             '<stop offset="1" stop-color="#0a0a0a"/></radialGradient>')
    s.define('<radialGradient id="body" cx="0.5" cy="0.5" r="0.5">'
             '<stop offset="0" stop-color="#303030"/><stop offset="0.85" stop-color="#1c1c1c"/>'
             '<stop offset="1" stop-color="#0c0c0c"/></radialGradient>')
    s.define('<radialGradient id="cap" cx="0.5" cy="0.5" r="0.5">'
             '<stop offset="0" stop-color="#e9e9e6"/><stop offset="0.7" stop-color="#c4c4bf"/>'
             '<stop offset="1" stop-color="#8e8e89"/></radialGradient>')
    s.circle(c, c, 110, fill="url(#skirt)")
    # knurled edge
    for i in range(48):
        a = 2 * math.pi * i / 48
        x0, y0 = c + math.sin(a) * 96, c - math.cos(a) * 96
        x1, y1 = c + math.sin(a) * 108, c - math.cos(a) * 108
        s.line(x0, y0, x1, y1, width=3.2, stroke="#3b3b3b", cap="round")
    s.circle(c, c, 94, fill="#111111")
    s.circle(c, c, 88, fill="url(#body)")
    s.circle(c, c, 58, fill="url(#cap)", stroke="#5d5d59", stroke_width=2)
    for rr in range(8, 56, 4):
        s.circle(c, c, rr, fill="none", stroke="#ffffff" if rr % 8 else "#9a9a95",
                 stroke_width=0.8, opacity=0.35)
    # pointer: a white line from the cap to the skirt's edge
    s.add('<g transform="rotate(-140 %d %d)">' % (c, c))
    s.rect(c - 8, 4, 16, 62, rx=5, fill="#f4f1e8")
    s.rect(c - 4.5, 60, 9, 46, rx=4, fill="#2b2b2b")
    s.add("</g>")
    return s


def slider_thumb_svg(vertical_slider):
    """Fader cap; sliderh (wide) for vertical sliders, sliderv (tall) for horizontal."""
    s = Svg(160, 80, 1) if vertical_slider else Svg(80, 160, 1)
    s.define('<linearGradient id="cap" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#4a4a4a"/><stop offset="0.18" stop-color="#2e2e2e"/>'
             '<stop offset="0.5" stop-color="#1c1c1c"/><stop offset="0.82" stop-color="#101010"/>'
             '<stop offset="1" stop-color="#050505"/></linearGradient>')
    body = ['<rect x="3" y="3" width="154" height="74" rx="9" fill="#000000" opacity="0.55"/>',
            '<rect x="5" y="4" width="150" height="70" rx="8" fill="url(#cap)"/>']
    for y in (16, 24, 56, 64):
        body.append('<rect x="12" y="%d" width="136" height="2.4" fill="#4d4d4d"/>' % y)
        body.append('<rect x="12" y="%s" width="136" height="1.6" fill="#080808"/>' % fmt(y + 2.4))
    body.append('<rect x="5" y="34" width="150" height="11" fill="#f2efe5"/>')
    body.append('<rect x="5" y="4" width="150" height="3" rx="1.5" fill="#8a8a8a" opacity="0.7"/>')
    if vertical_slider:
        s.add("\n".join(body))
    else:
        # the same cap turned a quarter
        s.add('<g transform="translate(80 0) rotate(90)">%s</g>' % "\n".join(body))
    return s


def rocker_svg(position):
    """Rocker seen from the front: position 'on' (upper half pressed in),
    'off' (lower half pressed in) or 'center' (level)."""
    s = Svg(120, 120, 1)
    s.define('<linearGradient id="bez" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#3a3a3a"/><stop offset="1" stop-color="#0e0e0e"/>'
             '</linearGradient>')
    s.define('<linearGradient id="hi" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#fbf8ee"/><stop offset="1" stop-color="#d9d3c2"/>'
             '</linearGradient>')
    s.define('<linearGradient id="lo" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#8a8474"/><stop offset="1" stop-color="#b2ab98"/>'
             '</linearGradient>')
    s.define('<linearGradient id="lo2" x1="0" y1="1" x2="0" y2="0">'
             '<stop offset="0" stop-color="#8a8474"/><stop offset="1" stop-color="#b2ab98"/>'
             '</linearGradient>')
    s.define('<linearGradient id="mid" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#c4bda9"/><stop offset="0.5" stop-color="#b2ab98"/>'
             '<stop offset="1" stop-color="#c4bda9"/>'
             '</linearGradient>')
    s.rect(4, 4, 112, 112, rx=14, fill="#000000", opacity=0.45)
    s.rect(6, 6, 108, 108, rx=12, fill="url(#bez)")
    s.rect(16, 12, 88, 96, rx=6, fill="#050505")
    top, mid, bot = 16, 60, 104
    if position == "on":
        # upper half pressed: short and shaded; lower half raised and bright
        s.rect(20, top + 3, 80, mid - top - 1, rx=3, fill="url(#lo)")
        s.rect(20, mid - 4, 80, bot - mid + 4, rx=4, fill="url(#hi)")
        s.rect(20, mid - 4, 80, 3, fill="#ffffff", opacity=0.8)
        s.rect(38, 26, 44, 12, rx=3, fill="#d72a1e")
        s.rect(40, 27, 40, 4, rx=2, fill="#ff8f7a", opacity=0.8)
    elif position == "off":
        s.rect(20, top, 80, mid - top + 4, rx=4, fill="url(#hi)")
        s.rect(20, mid + 1, 80, bot - mid - 4, rx=3, fill="url(#lo2)")
        s.rect(20, mid + 1, 80, 3, fill="#000000", opacity=0.35)
        s.rect(38, 28, 44, 12, rx=3, fill="#4a4642")
    else:
        # level: neither half pressed, both halves alike in a mid tone, and
        # the mark on the pivot between them
        s.rect(20, top, 80, bot - top, rx=4, fill="url(#mid)")
        s.rect(20, top, 80, 3, fill="#ffffff", opacity=0.5)
        s.rect(20, bot - 3, 80, 3, fill="#000000", opacity=0.25)
        s.rect(38, mid - 6, 44, 12, rx=3, fill="#4a4642")
    return s


CONTROL_IMAGES = {
    "pot": (pot_svg, 224, 224),
    "sliderh": (lambda: slider_thumb_svg(True), 160, 80),
    "sliderv": (lambda: slider_thumb_svg(False), 80, 160),
    "rocket_switch_on": (lambda: rocker_svg("on"), 120, 120),
    "rocket_switch_off": (lambda: rocker_svg("off"), 120, 120),
    "rocket_switch_center": (lambda: rocker_svg("center"), 120, 120),
}


def optimise_png(path):
    """Recompress with the strongest zlib level (PNG stays RGBA, 8 bits)."""
    tmp = path + ".tmp.png"
    subprocess.run(["convert", path, "-strip", "-define", "png:compression-level=9",
                    "-define", "png:compression-filter=5", "-define", "png:color-type=6",
                    "-define", "png:bit-depth=8", "PNG32:" + tmp], check=True)
    os.replace(tmp, path)


def build(out_dir, svg_dir, only=None):
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(svg_dir, exist_ok=True)
    for name, fn in SECTIONS.items():
        if only and name not in only:
            continue
        svg = fn()
        svg_path = os.path.join(svg_dir, name + ".svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(svg.render())
        png = os.path.join(out_dir, name + ".png")
        render_png(svg_path, png)
        optimise_png(png)
        print("  %-22s %d x %d" % (name + ".png", svg.px_w, svg.px_h))
        sw, sh = SECTION_SIZES[name]
        window_png = os.path.join(out_dir, "%s_%dx.png" % (name, WINDOW_SCALE))
        render_png(svg_path, window_png, width=round(sw * WINDOW_SCALE), height=round(sh * WINDOW_SCALE))
        optimise_png(window_png)
        print("  %-22s %d x %d" % ("%s_%dx.png" % (name, WINDOW_SCALE), round(sw * WINDOW_SCALE),
                                    round(sh * WINDOW_SCALE)))
    for name, (fn, w, h) in CONTROL_IMAGES.items():
        if only and name not in only:
            continue
        svg = fn()
        svg.px_w, svg.px_h = w, h
        svg_path = os.path.join(svg_dir, name + ".svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(svg.render())
        png = os.path.join(out_dir, name + ".png")
        render_png(svg_path, png)
        optimise_png(png)
        print("  %-22s %d x %d" % (name + ".png", w, h))


# ---------------------------------------------------------------------------
# Preview: the standard panel with every control where the code draws it

LAMP_COLOURS = {"green": "#00ff00", "blue": "#009be6", "red": "#dc231e"}


def preview_svg(img_dir_rel, values):
    """The whole 1600 x 850 panel.  `values` picks slider, pot, lamp and switch
    settings so that their travel can be checked."""
    W, H = 1600, 850
    s = Svg(W, H, 1)
    s.rect(0, 0, W, H, fill="#141414")
    s.rect(20, 20, W - 40, H - 40, rx=18, fill="#964619")
    s.rect(27, 27, W - 54, H - 54, rx=18, fill="none", stroke="#d26423", stroke_width=5)
    s.rect(60, 60, W - 120, H - 120, rx=8, fill="#373737")

    def image(name, rect):
        x, y, w, h = rect
        s.add('<image x="%d" y="%d" width="%d" height="%d" preserveAspectRatio="none" '
              'xlink:href="%s/%s.png"/>' % (x, y, w, h, img_dir_rel, name))

    def lamp(rect, lit, colour):
        x, y = rect[0], rect[1]
        s.circle(x + 7, y + 7, 7, fill="#969696", stroke="#000000", stroke_width=1)
        s.circle(x + 7, y + 7, 4, fill=LAMP_COLOURS[colour] if lit else "#5a5a5a")

    def pot(rect, v):
        x, y, w, h = rect
        cx, cy = x + half(w), y + half(h)
        s.add('<g transform="rotate(%s %d %d)">' % (fmt(v * 280.0), cx, cy))
        image("pot", rect)
        s.add("</g>")

    def rocker(p, key, state):
        name = {0: "rocket_switch_off", 1: "rocket_switch_center", 2: "rocket_switch_on"}[state]
        image(name, p.rocker_image(key))

    counter = [0]

    def pick(seq):
        counter[0] += 1
        return seq[counter[0] % len(seq)]

    for name, rect, caption, dx in standard_layout():
        image(name, rect)
        x, y, w, h = rect
        if caption:
            s.text(x + 4 + dx + max(0, w - 8) / 2, y + 3 + 11, caption, size=12, fill="#000000",
                   family="DejaVu Sans", weight="bold")
        p = Placer(name, x, y, w, h)
        for key, c in CONTROLS[name].items():
            kind = c["kind"]
            if kind in ("lamps", "lampsq"):
                rects = p.lamps(key)
                sel = pick(range(len(rects) + 1)) if len(rects) > 1 else pick([0, 1])
                for i, r in enumerate(rects):
                    lit = (i == sel) if len(rects) > 1 else (sel == 1)
                    if key == "instrument_off":
                        lit = not values["instruments"][i]
                    elif key == "instrument_on":
                        lit = bool(values["instruments"][i])
                    lamp(r, lit, c["colour"])
            elif kind in ("vslider", "hslider"):
                v = pick(values["sliders"])
                r = p.thumb(key, v)
                image("sliderh" if kind == "vslider" else "sliderv", r)
            elif kind == "pot":
                pot(p.pot(key), pick(values["pots"]))
            elif kind == "rocker":
                if key == "noise_type":
                    rocker(p, key, pick([0, 1, 2]))
                else:
                    rocker(p, key, pick([0, 2]))
    # keyboard display
    kx, ky, kw, kh = 221, 681, 1158, 87
    s.rect(kx, ky, kw, kh, fill="#f5f0be")
    z = kw / 49.0
    for k in range(50):
        s.line(kx + k * z, ky, kx + k * z, ky + kh, width=1, stroke="#000000", opacity=0.35)
    for o in range(7):
        for b in (1, 2, 4, 5, 6):
            bb = 7 * o + b
            if bb < 49:
                s.rect(kx + bb * z - 0.28 * z, ky, 0.55 * z, 0.62 * kh, fill="#000000")
    for x, cap in ((28, "CREDITS"), (96, "DOCS")):
        s.rect(x, 28, 62, 24, rx=4, fill="#464646", stroke="#000000", stroke_width=1)
        s.text(x + 31, 44, cap, size=11, fill="#ffffff", weight="normal")
    for i, cap in enumerate(["MEM", "REV", "CHO", "NOISE", "COPY", "OCT", "MIDI"]):
        x = W - 86 - 62 * i
        s.rect(x, 28, 54, 24, rx=4, fill="#464646", stroke="#000000", stroke_width=1)
        s.text(x + 27, 44, cap, size=11, fill="#ffffff", weight="normal")
    return s


def build_preview(res_dir, prev_dir):
    os.makedirs(prev_dir, exist_ok=True)
    img = os.path.join(prev_dir, "img")
    os.makedirs(img, exist_ok=True)
    for name in list(SECTIONS) + list(CONTROL_IMAGES):
        shutil.copyfile(os.path.join(res_dir, name + ".png"), os.path.join(img, name + ".png"))
    sets = {
        "a": dict(sliders=[0.0, 0.5, 1.0, 0.25, 0.75], pots=[0.0, 0.5, 1.0, 0.25],
                  instruments=[1, 0, 1, 1, 0, 1, 0, 1]),
        "b": dict(sliders=[1.0, 0.0, 0.35, 0.9], pots=[1.0, 0.0, 0.7],
                  instruments=[0, 1, 0, 0, 1, 0, 1, 0]),
    }
    outputs = []
    for tag, values in sets.items():
        svg = preview_svg("img", values)
        path = os.path.join(prev_dir, "preview_%s.svg" % tag)
        with open(path, "w", encoding="utf-8") as f:
            f.write(svg.render())
        png = os.path.join(prev_dir, "preview.png" if tag == "a" else "preview_%s.png" % tag)
        render_png(path, png)
        outputs.append(png)
        # twice the size, for close looks, and each row region magnified like the lens
        big = os.path.join(prev_dir, "preview_%s_x2.png" % tag)
        render_png(path, big, width=3200)
        outputs.append(big)
    # lens views of single sections (magnified as the lens shows them)
    body = open(os.path.join(prev_dir, "preview_a.svg"), encoding="utf-8").read()
    inner = body[body.index(">", body.index("<svg")) + 1:body.rindex("</svg>")]
    seen = set()
    for name, rect, caption, dx in standard_layout():
        if name in seen:
            continue
        seen.add(name)
        x, y, w, h = rect
        aw, ah = 1516, 766
        r = w / h
        if aw / ah > r:
            tw, th = rnd(ah * r), ah
        else:
            tw, th = aw, rnd(aw / r)
        svg_text = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                    'width="%d" height="%d" viewBox="%d %d %d %d">%s</svg>' % (tw, th, x, y, w, h, inner))
        path = os.path.join(prev_dir, "lens_%s.svg" % name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(svg_text)
        png = os.path.join(prev_dir, "lens_%s.png" % name)
        render_png(path, png)
        outputs.append(png)
    for o in outputs:
        print("  preview", os.path.relpath(o, prev_dir))


def main():
    root = os.path.dirname(os.path.dirname(HERE))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(root, "resources"))
    ap.add_argument("--svg", default=os.path.join(HERE, "svg"))
    ap.add_argument("--preview", default=None, help="folder for the preview (e.g. build-art)")
    ap.add_argument("--only", nargs="*", help="draw only these pictures")
    ap.add_argument("--preview-only", action="store_true")
    a = ap.parse_args()
    if not a.preview_only:
        build(a.out, a.svg, a.only)
    if a.preview:
        build_preview(a.out, a.preview)


if __name__ == "__main__":
    main()
