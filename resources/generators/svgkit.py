"""A small SVG writer and the drawing parts shared by the panel pictures.

Coordinates are panel pixels of the standard 1600 x 850 window; a picture is
written with that view box and rendered `scale` times larger, so one drawing
serves both the master image and the preview.
"""

import math
import subprocess

FONT = "DejaVu Sans"
INK = "#161616"
RULE = "#2e2e2e"
ACCENT = "#b5481c"


def fmt(v):
    if isinstance(v, float):
        s = "%.3f" % v
        s = s.rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Rand:
    """Deterministic 32-bit generator (xorshift), the same on every machine."""

    def __init__(self, seed):
        self.s = (seed * 2654435761) & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s & 0xFFFFFFFF
        return self.s / 4294967296.0


class Svg:
    def __init__(self, w, h, scale=1.0, px_w=None, px_h=None):
        self.w, self.h = w, h
        self.px_w = px_w if px_w is not None else int(round(w * scale))
        self.px_h = px_h if px_h is not None else int(round(h * scale))
        self.defs = []
        self.body = []
        self._ids = 0

    def uid(self, stem):
        self._ids += 1
        return "%s%d" % (stem, self._ids)

    def add(self, s):
        self.body.append(s)

    def define(self, s):
        self.defs.append(s)

    def attrs(self, **kw):
        out = []
        for k, v in kw.items():
            if v is None:
                continue
            out.append('%s="%s"' % (k.rstrip("_").replace("_", "-"), fmt(v)))
        return " ".join(out)

    def rect(self, x, y, w, h, **kw):
        self.add("<rect %s/>" % self.attrs(x=x, y=y, width=w, height=h, **kw))

    def circle(self, cx, cy, r, **kw):
        self.add("<circle %s/>" % self.attrs(cx=cx, cy=cy, r=r, **kw))

    def line(self, x1, y1, x2, y2, width=0.3, stroke=RULE, cap="butt", **kw):
        self.add("<line %s/>" % self.attrs(x1=x1, y1=y1, x2=x2, y2=y2, stroke=stroke,
                                            stroke_width=width, stroke_linecap=cap, **kw))

    def path(self, d, **kw):
        self.add('<path d="%s" %s/>' % (d, self.attrs(**kw)))

    def text(self, x, y, s, size=4.0, anchor="middle", weight="bold", fill=INK,
             rotate=None, spacing=None, family=FONT, style=None, opacity=None):
        tr = None
        if rotate is not None:
            tr = "rotate(%s %s %s)" % (fmt(rotate), fmt(x), fmt(y))
        self.add('<text %s>%s</text>' % (self.attrs(
            x=x, y=y, font_family=family, font_size=size, font_weight=weight,
            text_anchor=anchor, fill=fill, letter_spacing=spacing, transform=tr,
            font_style=style, opacity=opacity), esc(s)))

    def render(self):
        head = ('<svg xmlns="http://www.w3.org/2000/svg" '
                'xmlns:xlink="http://www.w3.org/1999/xlink" width="%d" height="%d" '
                'viewBox="0 0 %s %s">\n' % (self.px_w, self.px_h, fmt(self.w), fmt(self.h)))
        defs = "<defs>\n%s\n</defs>\n" % "\n".join(self.defs) if self.defs else ""
        return head + defs + "\n".join(self.body) + "\n</svg>\n"


def render_png(svg_path, png_path, width=None, height=None):
    cmd = ["rsvg-convert", "-f", "png", "-o", png_path]
    if width:
        cmd += ["-w", str(width)]
    if height:
        cmd += ["-h", str(height)]
    cmd.append(svg_path)
    subprocess.run(cmd, check=True)


# ---------------------------------------------------------------------------
# Panel parts

def plate(svg, seed, top="#e3e3dd", bottom="#cacac3", radius=2.2, texture=True):
    """The brushed aluminium plate of a section, edge to edge."""
    w, h = svg.w, svg.h
    gid = svg.uid("plate")
    svg.define('<linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="%s"/><stop offset="0.55" stop-color="%s"/>'
               '<stop offset="1" stop-color="%s"/></linearGradient>'
               % (gid, top, mix_colour(top, bottom, 0.45), bottom))
    clip = svg.uid("clip")
    svg.define('<clipPath id="%s"><rect x="0.15" y="0.15" width="%s" height="%s" rx="%s"/></clipPath>'
               % (clip, fmt(w - 0.3), fmt(h - 0.3), fmt(radius)))
    svg.rect(0.15, 0.15, w - 0.3, h - 0.3, rx=radius, fill="url(#%s)" % gid)
    if texture:
        # Brushing: fine horizontal grain, a little lighter or darker row by row,
        # with longer streaks laid over it.
        r = Rand(seed)
        step = 0.25
        rows = []
        y = 0.0
        while y < h:
            v = r.next() - 0.5
            if abs(v) > 0.12:
                colour = "#ffffff" if v > 0 else "#000000"
                rows.append('<rect x="0" y="%s" width="%s" height="%s" fill="%s" opacity="%s"/>'
                            % (fmt(y), fmt(w), fmt(step), colour, fmt(abs(v) * 0.09)))
            y += step
        for _ in range(int(w * h / 60)):
            sx = r.next() * w
            sy = r.next() * h
            ln = 8 + r.next() * w * 0.5
            op = 0.025 + r.next() * 0.05
            colour = "#ffffff" if r.next() > 0.45 else "#000000"
            rows.append('<rect x="%s" y="%s" width="%s" height="0.18" fill="%s" opacity="%s"/>'
                        % (fmt(sx), fmt(sy), fmt(ln), colour, fmt(op)))
        svg.add('<g clip-path="url(#%s)">%s</g>' % (clip, "".join(rows)))
    # bevel: light top and left, dark bottom and right
    svg.add('<g clip-path="url(#%s)">' % clip)
    svg.line(0, 0.5, w, 0.5, width=0.7, stroke="#ffffff", opacity=0.75)
    svg.line(0.5, 0, 0.5, h, width=0.7, stroke="#ffffff", opacity=0.55)
    svg.line(0, h - 0.45, w, h - 0.45, width=0.7, stroke="#55554f", opacity=0.8)
    svg.line(w - 0.45, 0, w - 0.45, h, width=0.7, stroke="#55554f", opacity=0.7)
    svg.add("</g>")
    svg.rect(0.15, 0.15, w - 0.3, h - 0.3, rx=radius, fill="none", stroke="#3c3c38",
             stroke_width=0.3)


def mix_colour(a, b, t):
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#%02x%02x%02x" % tuple(int(round(x + (y - x) * t)) for x, y in zip(ca, cb))


def screw(svg, x, y, r=1.5, angle=30):
    gid = svg.uid("screw")
    svg.define('<radialGradient id="%s" cx="0.38" cy="0.35" r="0.75">'
               '<stop offset="0" stop-color="#f4f4f0"/><stop offset="0.6" stop-color="#a9a9a3"/>'
               '<stop offset="1" stop-color="#6d6d68"/></radialGradient>' % gid)
    svg.circle(x, y, r + 0.35, fill="#4a4a46", opacity=0.55)
    svg.circle(x, y, r, fill="url(#%s)" % gid, stroke="#55554f", stroke_width=0.15)
    a = math.radians(angle)
    dx, dy = math.cos(a) * r * 0.8, math.sin(a) * r * 0.8
    svg.line(x - dx, y - dy, x + dx, y + dy, width=0.35, stroke="#3a3a36")


def vslot(svg, x, y_low, y_high, halfw=1.05, ext=3.0):
    """Engraved slot of a vertical slider; the thumb centre runs y_low..y_high."""
    top = min(y_low, y_high) - ext
    bot = max(y_low, y_high) + ext
    svg.rect(x - halfw - 0.25, top - 0.25, 2 * halfw + 0.5, bot - top + 0.5, rx=halfw + 0.25,
             fill="#f7f7f2", opacity=0.85)
    svg.rect(x - halfw, top, 2 * halfw, bot - top, rx=halfw, fill="#141414")
    svg.line(x - halfw + 0.35, top + 0.8, x - halfw + 0.35, bot - 0.8, width=0.25, stroke="#3d3d3d")


def hslot(svg, y, x_low, x_high, halfw=1.05, ext=3.0):
    left = min(x_low, x_high) - ext
    right = max(x_low, x_high) + ext
    svg.rect(left - 0.25, y - halfw - 0.25, right - left + 0.5, 2 * halfw + 0.5, rx=halfw + 0.25,
             fill="#f7f7f2", opacity=0.85)
    svg.rect(left, y - halfw, right - left, 2 * halfw, rx=halfw, fill="#141414")
    svg.line(left + 0.8, y - halfw + 0.35, right - 0.8, y - halfw + 0.35, width=0.25, stroke="#3d3d3d")


def vticks(svg, x, y0, y1, inner=2.0, outer=6.0, sides=(-1, 1), n=10):
    for i in range(n + 1):
        y = y0 + (y1 - y0) * i / n
        major = i in (0, n // 2, n)
        o = outer if major else outer - 1.2
        for s in sides:
            svg.line(x + s * inner, y, x + s * o, y, width=0.32 if major else 0.22, stroke=INK)


def hticks(svg, y, x0, x1, inner=2.0, outer=5.0, sides=(-1, 1), n=10):
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i / n
        major = i in (0, n // 2, n)
        o = outer if major else outer - 1.0
        for s in sides:
            svg.line(x, y + s * inner, x, y + s * o, width=0.32 if major else 0.22, stroke=INK)


def pot_scale(svg, cx, cy, r, inner=1.0, outer=2.6, n=10, dots=False):
    """Scale marks around a pot: 280 degrees, value 0 lower left, clockwise."""
    for i in range(n + 1):
        a = math.radians(-140 + 280 * i / n)
        major = i in (0, n // 2, n)
        ro = r + (outer + 0.5 if major else outer)
        ri = r + inner
        sx, sy = math.sin(a), -math.cos(a)
        svg.line(cx + sx * ri, cy + sy * ri, cx + sx * ro, cy + sy * ro,
                 width=0.4 if major else 0.25, stroke=INK, cap="round")
    # a fine arc joining the marks
    a0, a1 = math.radians(-140), math.radians(140)
    ra = r + inner
    x0, y0 = cx + math.sin(a0) * ra, cy - math.cos(a0) * ra
    x1, y1 = cx + math.sin(a1) * ra, cy - math.cos(a1) * ra
    svg.path("M%s %s A%s %s 0 1 1 %s %s" % (fmt(x0), fmt(y0), fmt(ra), fmt(ra), fmt(x1), fmt(y1)),
             fill="none", stroke=INK, stroke_width=0.2)
    # the recess the knob sits in
    svg.circle(cx, cy, r + 0.25, fill="#2a2a28", opacity=0.35)


def pot_end_point(cx, cy, radius, end):
    a = math.radians(-140 if end == 0 else 140)
    return cx + math.sin(a) * radius, cy - math.cos(a) * radius


def lamp_bezel(svg, cx, cy):
    """The ring a panel lamp sits in (the lamp itself is 14 px, drawn by the code)."""
    svg.circle(cx + 0.2, cy + 0.3, 8.4, fill="#ffffff", opacity=0.6)
    svg.circle(cx, cy, 8.2, fill="#2c2c2a")
    svg.circle(cx, cy, 7.6, fill="#505050")


def rocker_recess(svg, x, y, w, h):
    svg.rect(x - 1.1, y - 1.1, w + 2.2, h + 2.2, rx=1.6, fill="#ffffff", opacity=0.55)
    svg.rect(x - 0.9, y - 0.9, w + 1.8, h + 1.8, rx=1.4, fill="#262624")


def wave_symbol(svg, kind, cx, cy, w=9.0, h=4.2, width=0.45):
    x0, y0 = cx - w / 2, cy - h / 2

    def P(u, v):
        return "%s %s" % (fmt(x0 + u * w), fmt(y0 + v * h))

    if kind == "pulse":
        d = "M" + " L".join(P(u, v) for u, v in [(0, 1), (0.1, 1), (0.1, 0), (0.24, 0), (0.24, 1),
                                                   (0.6, 1), (0.6, 0), (0.74, 0), (0.74, 1), (1, 1)])
    elif kind == "square":
        d = "M" + " L".join(P(u, v) for u, v in [(0, 1), (0, 0), (0.25, 0), (0.25, 1), (0.5, 1),
                                                   (0.5, 0), (0.75, 0), (0.75, 1), (1, 1), (1, 0)])
    elif kind == "sawtooth":
        d = "M" + " L".join(P(u, v) for u, v in [(0, 1), (0.5, 0), (0.5, 1), (1, 0), (1, 1)])
    elif kind == "triangle":
        d = "M" + " L".join(P(u, v) for u, v in [(0, 1), (0.25, 0), (0.5, 1), (0.75, 0), (1, 1)])
    elif kind == "sine":
        pts = [(i / 40.0, 0.5 - 0.5 * math.sin(2 * math.pi * 2 * i / 40.0)) for i in range(41)]
        d = "M" + " L".join(P(u, v) for u, v in pts)
    else:
        raise ValueError(kind)
    svg.path(d, fill="none", stroke=INK, stroke_width=width, stroke_linejoin="round",
             stroke_linecap="round")


def filter_symbol(svg, kind, cx, cy, w=7.0, h=3.6, width=0.4):
    x0, y0 = cx - w / 2, cy - h / 2
    if kind == "bypass":
        d = "M%s %s H%s" % (fmt(x0), fmt(y0 + h * 0.35), fmt(x0 + w))
    elif kind == "highpass":
        d = "M%s %s C%s %s %s %s %s %s H%s" % (
            fmt(x0), fmt(y0 + h), fmt(x0 + w * 0.3), fmt(y0 + h * 0.9), fmt(x0 + w * 0.35),
            fmt(y0 + h * 0.35), fmt(x0 + w * 0.55), fmt(y0 + h * 0.35), fmt(x0 + w))
    else:
        d = "M%s %s H%s C%s %s %s %s %s %s" % (
            fmt(x0), fmt(y0 + h * 0.35), fmt(x0 + w * 0.45), fmt(x0 + w * 0.65), fmt(y0 + h * 0.35),
            fmt(x0 + w * 0.7), fmt(y0 + h * 0.9), fmt(x0 + w), fmt(y0 + h))
    svg.path(d, fill="none", stroke=INK, stroke_width=width, stroke_linecap="round")
