#!/usr/bin/env python3
"""Draws the NORVIK wordmark and the program icon.

The wordmark's letters are built from straight strokes and arcs of one width;
the O is a control knob with its pointer, and the maker's three stripes run
underneath.

    norvik_logo.png   dark letters on a transparent ground (splash)
    logonorvik.png    light letters on black, RGB (credits)
    talvane_icon.png  256 x 256 program icon, and talvane.ico from it

    logos.py [--out DIR] [--svg DIR]
"""

import argparse
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from svgkit import Svg, fmt, render_png  # noqa: E402

STRIPES = ["#e0a030", "#d86a20", "#b5361c"]
STROKE = 22.0       # letter stroke width; letters are 100 units high


def beyond(p0, p1, t=0.35):
    """The segment p0-p1 lengthened at both ends, so that the letter band's
    clip cuts its ends flat at the cap line and the baseline."""
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    return (p0[0] - dx * t, p0[1] - dy * t), (p1[0] + dx * t, p1[1] + dy * t)


def letter_paths(x, kind):
    """Centre lines of one letter at x; returns (paths, width)."""
    h = STROKE / 2
    if kind == "N":
        w = 80
        return ["M%s 100 L%s 0 L%s 100 L%s 0" % (fmt(x + h), fmt(x + h), fmt(x + w - h), fmt(x + w - h))], w
    if kind == "R":
        w = 78
        bowl_r = 24.0
        top, mid = h, h + 2 * bowl_r
        bx = x + w - h - bowl_r - 4
        return ["M%s 100 V%s H%s A%s %s 0 0 1 %s %s H%s" % (
            fmt(x + h), fmt(top), fmt(bx), fmt(bowl_r), fmt(bowl_r), fmt(bx), fmt(mid), fmt(x + h)),
            "M%s %s L%s %s" % ((fmt(x + 36), fmt(mid)) + tuple(fmt(v) for v in beyond(
                (x + 36, mid), (x + w - h + 2, 100))[1]))], w
    if kind == "V":
        w = 86
        (ax, ay), _ = beyond((x + h - 2, 0), (x + w / 2, 100))
        _, (bx, by) = beyond((x + w / 2, 100), (x + w - h + 2, 0))
        return ["M%s %s L%s 100 L%s %s" % (fmt(ax), fmt(ay), fmt(x + w / 2), fmt(bx), fmt(by))], w
    if kind == "I":
        return ["M%s 0 V100" % fmt(x + h)], STROKE
    if kind == "K":
        w = 80
        (ux, uy), _ = beyond((x + w - 4, 0), (x + h + 2, 60))
        _, (lx, ly) = beyond((x + 34, 43), (x + w - 2, 100))
        return ["M%s 0 V100" % fmt(x + h),
                "M%s %s L%s 60" % (fmt(ux), fmt(uy), fmt(x + h + 2)),
                "M%s 43 L%s %s" % (fmt(x + 34), fmt(lx), fmt(ly))], w
    raise ValueError(kind)


def wordmark(svg, ox, oy, ink, pointer, scale=1.0):
    """NORVIK, 100 units high, top-left at (ox, oy)."""
    gap = 20
    x = 0.0
    parts = []
    for ch in "NORVIK":
        if ch == "O":
            cx, cy, r = x + 50, 50, 50 - STROKE / 2
            parts.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
                         % (fmt(cx), fmt(cy), fmt(r), ink, fmt(STROKE)))
            a = math.radians(40)
            px, py = cx + math.sin(a) * 30, cy - math.cos(a) * 30
            parts.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="13" '
                         'stroke-linecap="round"/>' % (fmt(cx), fmt(cy), fmt(px), fmt(py), pointer))
            parts.append('<circle cx="%s" cy="%s" r="9" fill="%s"/>' % (fmt(cx), fmt(cy), pointer))
            x += 100 + gap
            continue
        paths, w = letter_paths(x, ch)
        for d in paths:
            parts.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
                         'stroke-linejoin="miter" stroke-miterlimit="10" stroke-linecap="butt"/>'
                         % (d, ink, fmt(STROKE)))
        x += w + gap
    width = x - gap
    cid = svg.uid("band")
    svg.define('<clipPath id="%s"><rect x="-10" y="0" width="%s" height="100"/></clipPath>'
               % (cid, fmt(width + 20)))
    svg.add('<g transform="translate(%s %s) scale(%s)"><g clip-path="url(#%s)">%s</g></g>'
            % (fmt(ox), fmt(oy), fmt(scale), cid, "".join(parts)))
    return width * scale


def logo_svg(ink, pointer, background=None):
    W, H = 608.0, 130.0
    svg = Svg(W, H, 1)
    if background:
        svg.rect(0, 0, W, H, fill=background)
    # measure once to centre it
    probe = Svg(W, H, 1)
    width = wordmark(probe, 0, 0, ink, pointer)
    ox = (W - width) / 2
    wordmark(svg, ox, 6, ink, pointer)
    for i, c in enumerate(STRIPES):
        svg.rect(ox, 113 + i * 5.2, width, 3.4, fill=c)
    return svg


def icon_svg():
    s = Svg(256, 256, 1)
    s.define('<linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="#3a3a38"/><stop offset="1" stop-color="#151514"/>'
             '</linearGradient>')
    s.define('<radialGradient id="knob" cx="0.5" cy="0.45" r="0.55">'
             '<stop offset="0" stop-color="#3a3a3a"/><stop offset="0.8" stop-color="#161616"/>'
             '<stop offset="1" stop-color="#050505"/></radialGradient>')
    s.define('<radialGradient id="cap" cx="0.45" cy="0.4" r="0.6">'
             '<stop offset="0" stop-color="#f2f2ee"/><stop offset="0.7" stop-color="#c2c2bc"/>'
             '<stop offset="1" stop-color="#8a8a85"/></radialGradient>')
    s.rect(8, 8, 240, 240, rx=44, fill="url(#bg)")
    s.rect(8, 8, 240, 240, rx=44, fill="none", stroke="#d86a20", stroke_width=4)
    # stripes across the lower part
    s.define('<clipPath id="face"><rect x="10" y="10" width="236" height="236" rx="42"/></clipPath>')
    s.add('<g clip-path="url(#face)">')
    for i, c in enumerate(STRIPES):
        s.rect(0, 190 + i * 14, 256, 9, fill=c)
    s.add('</g>')
    # the knob with its scale
    cx, cy = 128, 104
    for i in range(11):
        a = math.radians(-140 + 28 * i)
        r0, r1 = 76, 90 if i in (0, 5, 10) else 85
        s.line(cx + math.sin(a) * r0, cy - math.cos(a) * r0, cx + math.sin(a) * r1, cy - math.cos(a) * r1,
               width=6 if i in (0, 5, 10) else 4, stroke="#f1ede2", cap="round")
    s.circle(cx, cy, 66, fill="#000000", opacity=0.5)
    s.circle(cx, cy, 62, fill="url(#knob)", stroke="#000000", stroke_width=2)
    s.circle(cx, cy, 38, fill="url(#cap)")
    a = math.radians(60)
    s.line(cx + math.sin(a) * 10, cy - math.cos(a) * 10, cx + math.sin(a) * 58, cy - math.cos(a) * 58,
           width=12, stroke="#d86a20", cap="round")
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.dirname(HERE))
    ap.add_argument("--svg", default=os.path.join(HERE, "svg"))
    a = ap.parse_args()
    os.makedirs(a.svg, exist_ok=True)

    jobs = [
        ("norvik_logo", logo_svg("#1c1c1c", "#d86a20"), 2340, 500, "PNG32"),
        ("logonorvik", logo_svg("#f1ede2", "#e0a030", background="#000000"), 1872, 400, "PNG24"),
        ("talvane_icon", icon_svg(), 256, 256, "PNG32"),
    ]
    for name, svg, w, h, kind in jobs:
        svg.px_w, svg.px_h = w, h
        path = os.path.join(a.svg, name + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(svg.render())
        png = os.path.join(a.out, name + ".png")
        render_png(path, png)
        opts = ["-strip", "-define", "png:compression-level=9"]
        if kind == "PNG24":
            # plain RGB: no alpha channel and no transparent colour
            opts += ["-background", "black", "-alpha", "remove", "-alpha", "off",
                     "-define", "png:exclude-chunk=tRNS"]
        subprocess.run(["convert", png] + opts + [kind + ":" + png + ".tmp"], check=True)
        os.replace(png + ".tmp", png)
        print("  %-18s %d x %d" % (name + ".png", w, h))
    ico = os.path.join(a.out, "talvane.ico")
    subprocess.run(["convert", os.path.join(a.out, "talvane_icon.png"), ico], check=True)
    print("  %-18s 256 x 256, one image" % "talvane.ico")


if __name__ == "__main__":
    main()
