#!/usr/bin/env python3
"""Draws the interface's embedded images (our own geometric artwork) into widgets/images/.

Only the standard library: PNGs are written with zlib and struct. Button artwork follows the
tint convention of the widgets: grey parts (r = g = b) take the button colour, red-only parts
(g = b, r differs) take the contrast colour, both shaded by the red channel.

Run from anywhere:  python3 scripts/make-images.py
The output is committed; the build does not run this script.
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "widgets", "images")

GREY_RIM = (200, 200, 200)
GREY_FACE = (120, 120, 120)
RED = (255, 0, 0)


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) ints."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """A float RGBA canvas; shapes are inside-tests drawn with s x s supersampling."""

    def __init__(self, width, height, samples=3):
        self.w, self.h, self.s = width, height, samples
        self.px = [[[0.0, 0.0, 0.0, 0.0] for _ in range(width)] for _ in range(height)]

    def shape(self, inside, colour, alpha=1.0, box=None):
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        s = self.s
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for j in range(s):
                    for i in range(s):
                        if inside(x + (i + 0.5) / s, y + (j + 0.5) / s):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, alpha * hits / (s * s))

    def blend(self, x, y, colour, a):
        p = self.px[y][x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for k in range(3):
            p[k] = (colour[k] / 255.0 * a + p[k] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def fill(self, colour_at):
        for y in range(self.h):
            for x in range(self.w):
                c = colour_at(x, y)
                self.px[y][x] = [c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0]

    def save(self, name):
        rows = [[tuple(int(round(min(1.0, max(0.0, v)) * 255)) for v in p) for p in row]
                for row in self.px]
        write_png(os.path.join(OUT, name), self.w, self.h, rows)


# Inside-tests.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1, a0=None, a1=None):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not (r0 <= d <= r1):
            return False
        if a0 is None:
            return True
        a = math.atan2(x - cx, cy - y) % (2 * math.pi)  # clockwise from 12 o'clock
        return (a - a0) % (2 * math.pi) <= (a1 - a0) % (2 * math.pi)
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                result = not result
        return result
    return inside


def segment(xa, ya, xb, yb, width):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - xa - t * dx, y - ya - t * dy) <= width / 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# Glyphs, drawn in a unit square (0..1) and scaled to the button.
def scaled(glyph, x0, y0, size):
    return lambda x, y: glyph((x - x0) / size, (y - y0) / size)


GLYPHS = {
    "plus": union(rect(0.42, 0.2, 0.58, 0.8), rect(0.2, 0.42, 0.8, 0.58)),
    "minus": rect(0.2, 0.42, 0.8, 0.58),
    "load": union(rect(0.42, 0.15, 0.58, 0.5), polygon([(0.25, 0.45), (0.75, 0.45), (0.5, 0.72)]),
                  rect(0.2, 0.78, 0.8, 0.88)),
    "save": union(rect(0.22, 0.2, 0.78, 0.3), rect(0.22, 0.2, 0.32, 0.8), rect(0.68, 0.2, 0.78, 0.8),
                  rect(0.22, 0.7, 0.78, 0.8), rect(0.38, 0.45, 0.62, 0.58)),
    "save_as": union(rect(0.18, 0.2, 0.62, 0.3), rect(0.18, 0.2, 0.28, 0.8), rect(0.18, 0.7, 0.62, 0.8),
                     rect(0.66, 0.46, 0.74, 0.82), rect(0.56, 0.6, 0.84, 0.68)),
    "help": union(ring(0.5, 0.36, 0.14, 0.26, 5.2, 3.3), rect(0.44, 0.5, 0.56, 0.66), circle(0.5, 0.8, 0.07)),
    "reset": union(ring(0.5, 0.5, 0.2, 0.32, 0.9, 0.0), polygon([(0.5, 0.06), (0.5, 0.38), (0.72, 0.22)])),
    "view": union(ring(0.5, 0.5, 0.22, 0.3), circle(0.5, 0.5, 0.1)),
    "speaker": polygon([(0.2, 0.4), (0.35, 0.4), (0.55, 0.22), (0.55, 0.78), (0.35, 0.6), (0.2, 0.6)]),
    "input": union(polygon([(0.2, 0.4), (0.35, 0.4), (0.55, 0.22), (0.55, 0.78), (0.35, 0.6), (0.2, 0.6)]),
                   ring(0.5, 0.5, 0.26, 0.34, 0.6, 2.4)),
    "mute": union(polygon([(0.2, 0.4), (0.35, 0.4), (0.55, 0.22), (0.55, 0.78), (0.35, 0.6), (0.2, 0.6)]),
                  segment(0.62, 0.36, 0.84, 0.64, 0.08), segment(0.62, 0.64, 0.84, 0.36, 0.08)),
    "info": union(circle(0.5, 0.25, 0.08), rect(0.43, 0.4, 0.57, 0.8)),
    "down": polygon([(0.2, 0.25), (0.8, 0.25), (0.5, 0.8)]),
    "up": polygon([(0.2, 0.75), (0.8, 0.75), (0.5, 0.2)]),
    "lock": union(rect(0.25, 0.45, 0.75, 0.85), ring(0.5, 0.45, 0.12, 0.2, 4.71, 1.57)),
    "unlock": union(rect(0.25, 0.45, 0.75, 0.85), ring(0.62, 0.32, 0.12, 0.2, 4.71, 1.57)),
    "cross": union(segment(0.25, 0.25, 0.75, 0.75, 0.14), segment(0.25, 0.75, 0.75, 0.25, 0.14)),
    "pin_up": union(circle(0.5, 0.3, 0.18), segment(0.5, 0.4, 0.5, 0.9, 0.1)),
    "pin_down": union(circle(0.5, 0.55, 0.18), segment(0.5, 0.6, 0.5, 0.8, 0.1)),
    "globe": union(ring(0.5, 0.5, 0.26, 0.33), rect(0.47, 0.18, 0.53, 0.82), rect(0.18, 0.47, 0.82, 0.53)),
    "din": union(ring(0.5, 0.5, 0.27, 0.34), circle(0.3, 0.5, 0.05), circle(0.7, 0.5, 0.05),
                 circle(0.36, 0.34, 0.05), circle(0.64, 0.34, 0.05), circle(0.5, 0.28, 0.05)),
    "key": union(rect(0.2, 0.25, 0.34, 0.75), rect(0.43, 0.25, 0.57, 0.75), rect(0.66, 0.25, 0.8, 0.75)),
    "search": union(ring(0.42, 0.42, 0.16, 0.25), segment(0.6, 0.6, 0.82, 0.82, 0.12)),
    "bypass": union(segment(0.15, 0.6, 0.35, 0.6, 0.08), segment(0.35, 0.6, 0.65, 0.35, 0.08),
                    segment(0.65, 0.6, 0.85, 0.6, 0.08)),
    "play": polygon([(0.3, 0.2), (0.8, 0.5), (0.3, 0.8)]),
    "stop": rect(0.28, 0.28, 0.72, 0.72),
    "menu": union(rect(0.2, 0.25, 0.8, 0.35), rect(0.2, 0.45, 0.8, 0.55), rect(0.2, 0.65, 0.8, 0.75)),
    "zoom": union(ring(0.42, 0.42, 0.16, 0.25), segment(0.6, 0.6, 0.82, 0.82, 0.12), rect(0.34, 0.39, 0.5, 0.45)),
    "none": lambda x, y: False,
}


def round_button(name, w, h, glyph, face=True):
    """A grey disc with a lighter rim and a red glyph."""
    c = Canvas(w, h)
    r = min(w, h) / 2.0
    cx, cy = w / 2.0, h / 2.0
    c.shape(circle(cx, cy, r - 0.5), GREY_RIM)
    if face:
        c.shape(circle(cx, cy, r - 2.5), GREY_FACE)
    size = 2 * r
    c.shape(scaled(GLYPHS[glyph], cx - r, cy - r, size), RED)
    c.save(name)


def square_button(name, w, h, glyph):
    """A grey rounded plate with a red glyph centred in a square."""
    c = Canvas(w, h)
    c.shape(rect(0.5, 0.5, w - 0.5, h - 0.5), GREY_RIM)
    c.shape(rect(2, 2, w - 2, h - 2), GREY_FACE)
    size = min(w, h)
    c.shape(scaled(GLYPHS[glyph], (w - size) / 2.0, (h - size) / 2.0, size), RED)
    c.save(name)


def gradient(name, w, h, stops, vertical):
    """A strip of colour running through the stops (position 0..1, (r, g, b))."""
    def colour_at(x, y):
        t = (1.0 - y / max(1, h - 1)) if vertical else x / max(1, w - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                k = (t - p0) / (p1 - p0)
                return tuple(int(round(c0[i] + (c1[i] - c0[i]) * k)) for i in range(3)) + (255,)
        return stops[-1][1] + (255,)
    c = Canvas(w, h, 1)
    c.fill(colour_at)
    c.save(name)


def backdrop(name, w, h, top, bottom, circles):
    """A vertical two-colour wash with soft translucent circles (large images: no
    supersampling, so the script stays quick)."""
    c = Canvas(w, h, 1)
    c.fill(lambda x, y: tuple(int(top[i] + (bottom[i] - top[i]) * y / max(1, h - 1))
                              for i in range(3)) + (255,))
    for cx, cy, r, colour, alpha in circles:
        c.shape(circle(cx, cy, r), colour, alpha, (cx - r, cy - r, cx + r + 1, cy + r + 1))
    c.save(name)


def emblem(name, w, h, colour):
    """Concentric arcs and a bar: the product's mark, left-aligned, no text."""
    c = Canvas(w, h, 2)
    r = h * 0.45
    cx, cy = r + 2, h / 2.0
    for k, (r0, r1) in enumerate(((0.8, 1.0), (0.5, 0.68), (0.2, 0.38))):
        c.shape(ring(cx, cy, r * r0, r * r1, 0.3 + k, 5.6 + k), colour, 1.0,
                (cx - r, cy - r, cx + r + 1, cy + r + 1))
    bar_x = cx + r + h * 0.15
    for i in range(5):
        x = bar_x + i * h * 0.3
        top = cy - r * (0.3 + 0.14 * ((i * 3) % 5))
        c.shape(rect(x, top, x + h * 0.18, cy + r * 0.7), colour, 1.0)
    c.save(name)


def main():
    os.makedirs(OUT, exist_ok=True)
    # Indexed images (the index is in widgets/VLInterfaceLibGlobals.cpp).
    backdrop("big_vl.png", 1500, 600, (40, 60, 40), (10, 20, 10),
             [(300, 300, 220, (80, 110, 80), 0.5), (750, 280, 160, (120, 150, 90), 0.4),
              (1200, 320, 240, (60, 90, 70), 0.5)])                                       # 0
    gradient("spectral_gradient.png", 100, 1,
             [(0.0, (0, 0, 0)), (0.3, (0, 0, 200)), (0.55, (200, 0, 80)), (0.8, (255, 200, 0)),
              (1.0, (255, 255, 255))], False)                                              # 1
    emblem("vllogo_color.png", 270, 109, (228, 155, 15))                                   # 2
    gradient("level_meter_01.png", 20, 200,
             [(0.0, (0, 160, 0)), (0.7, (230, 220, 0)), (1.0, (230, 20, 0))], True)       # 4
    backdrop("kerra_toes_big_alpha.png", 140, 86, (90, 110, 90), (40, 60, 40),
             [(70, 43, 30, (200, 200, 200), 0.6)])                                         # 5
    backdrop("highlight_shader_map.png", 140, 145, (255, 255, 255), (60, 60, 60),
             [(70, 60, 40, (255, 255, 255), 0.5)])                                         # 6
    round_button("circular_view_button.png", 49, 49, "view")                               # 7
    round_button("zoom_button.png", 47, 47, "zoom")                                        # 8
    round_button("vlplay_button.png", 46, 46, "play")                                      # 9
    square_button("vlpopup_menu_button.png", 41, 25, "menu")                               # 10
    round_button("vlstop_button.png", 46, 46, "stop")                                      # 11
    square_button("view_overlay_button.png", 20, 20, "view")                               # 12
    round_button("fornicate_button.png", 51, 49, "cross")                                  # 13
    square_button("vlpatch_load_button.png", 34, 33, "load")                               # 14
    square_button("vlpatch_save_button.png", 33, 35, "save")                               # 15
    square_button("vlpatch_unload_button.png", 36, 94, "minus")                            # 16
    round_button("circular_add_button.png", 29, 29, "plus")                                # 17
    round_button("circular_remove_button.png", 29, 29, "minus")                            # 18
    round_button("circular_load_button.png", 29, 29, "load")                               # 19
    round_button("circular_save_button.png", 29, 29, "save")                               # 20
    round_button("circular_save_as_button.png", 29, 29, "save_as")                         # 21
    round_button("circular_help_button.png", 18, 18, "help")                               # 22
    round_button("circular_reset_button_mini.png", 18, 18, "reset")                        # 23
    round_button("circular_reset_button.png", 29, 29, "reset")                             # 24
    round_button("controls_button.png", 29, 29, "view")                                    # 26
    round_button("audio_input_button.png", 29, 29, "input")                                # 27
    round_button("audio_input_mini_button.png", 18, 18, "input")                           # 28
    round_button("audio_output_button.png", 29, 29, "speaker")                             # 29
    round_button("audio_output_mini_button.png", 18, 18, "speaker")                        # 30
    round_button("anti_audio_input_button.png", 29, 29, "mute")                            # 31
    round_button("anti_audio_input_mini_button.png", 18, 18, "mute")                       # 32
    round_button("anti_audio_output_button.png", 29, 29, "mute")                           # 33
    round_button("anti_audio_output_mini_button.png", 18, 18, "mute")                      # 34
    square_button("info_open_button.png", 35, 27, "info")                                  # 35
    square_button("info_closed_button.png", 35, 27, "info")                                # 36
    square_button("move_down_button.png", 27, 13, "down")                                  # 37
    square_button("move_up_button.png", 27, 13, "up")                                      # 38
    square_button("square_lock_button.png", 25, 25, "lock")                                # 39
    square_button("square_unlock_button.png", 25, 25, "unlock")                            # 40
    square_button("clear_content_button.png", 66, 25, "cross")                             # 41
    square_button("pop_death_button.png", 25, 60, "cross")                                 # 42
    c = Canvas(9, 11)
    c.shape(scaled(GLYPHS["lock"], -1, 0, 11), GREY_RIM)
    c.save("lock_alpha.png")                                                               # 43
    round_button("midi_map_stop_button.png", 21, 21, "stop")                               # 44
    round_button("push_pin_up.png", 18, 18, "pin_up", face=False)                          # 45
    round_button("push_pin_down.png", 18, 18, "pin_down", face=False)                      # 46
    round_button("www_export_button.png", 29, 29, "globe")                                 # 47
    round_button("midi_map_cc_button.png", 29, 29, "din")                                  # 48
    round_button("midi_map_key_button.png", 29, 29, "key")                                 # 49
    square_button("pop_save_button.png", 60, 29, "save")                                   # 50
    square_button("search_icon.png", 25, 25, "search")                                     # 51
    round_button("bypass_button.png", 29, 29, "bypass")                                    # 53
    square_button("no_image.png", 47, 47, "cross")                                         # 54
    # Images loaded by name.
    emblem("kerra_toes_titlebar.png", 190, 40, (255, 255, 255))
    backdrop("quorvane_about_panel_background.png", 750, 200, (80, 110, 80), (20, 30, 20),
             [(120, 100, 90, (228, 155, 15), 0.25), (620, 60, 140, (135, 206, 250), 0.15)])
    round_button("vllogo.png", 29, 29, "din")
    with open(os.path.join(OUT, "Quorvane_Logo.svg"), "w") as f:
        f.write(SVG_LOGO)


SVG_LOGO = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="240" height="60" viewBox="0 0 240 60">
  <g fill="none" stroke="#000000" stroke-width="6">
    <circle cx="30" cy="30" r="24"/>
    <circle cx="30" cy="30" r="12"/>
    <line x1="42" y1="42" x2="56" y2="56"/>
  </g>
  <g fill="#000000">
    <rect x="70" y="18" width="10" height="30"/>
    <rect x="86" y="8" width="10" height="40"/>
    <rect x="102" y="24" width="10" height="24"/>
    <rect x="118" y="12" width="10" height="36"/>
    <rect x="134" y="28" width="10" height="20"/>
    <polygon points="156,48 176,8 196,48"/>
    <rect x="204" y="8" width="30" height="10"/>
    <rect x="204" y="38" width="30" height="10"/>
  </g>
</svg>
"""

if __name__ == "__main__":
    main()
