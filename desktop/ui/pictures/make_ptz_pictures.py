#!/usr/bin/env python3
"""Draws the PTZ page's background (bitmap 146) and the alarm pop-up's close
button (bitmap 106) as SVG files beside this script.

The PTZ page is 173 x 574 pixels. Its buttons are transparent: each shows
the part of this picture that lies under it, so the pad, the lens rows, the
preset row and the picture rows are drawn here at the places of the page's
buttons (PTZ pad at (70, 48), (24, 93), (70, 139), (113, 93), 35 x 35; lens
rows at y 225, 265 and 305 with 37 x 37 buttons at x 25 and 111; preset
buttons 24 x 24 at (81, 350), (107, 350), (134, 350); contrast at y 442 and
brightness at y 503 with 37 x 37 buttons at x 27 and 113). The page keeps
rows 0-549 as they are, stretches rows 550-561 over taller panels and puts
rows 562-573 at the bottom.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_pictures import svg, vgrad as grad  # noqa: E402

PANEL_TOP = "#2b323b"
PANEL_BOTTOM = "#20262d"
EDGE = "#56606d"
GLYPH = "#dfe4ec"
WELL_EDGE = "#6b788b"
ACCENT = "#8c8cbb"  # RGB(140, 140, 187), the colour of the page's label


def well(x, y, size, round_=False):
    if round_:
        r = size / 2 - 1.5
        return (f'<circle cx="{x + size / 2}" cy="{y + size / 2}" r="{r}" fill="url(#well)" '
                f'stroke="{WELL_EDGE}" stroke-width="1"/>')
    return (f'<rect x="{x + 1.5}" y="{y + 1.5}" width="{size - 3}" height="{size - 3}" rx="6" '
            f'fill="url(#well)" stroke="{WELL_EDGE}" stroke-width="1"/>')


def arrow(x, y, size, direction):
    cx, cy, a = x + size / 2, y + size / 2, size * 0.22
    pts = {
        "up": [(cx, cy - a), (cx + a, cy + a * 0.7), (cx - a, cy + a * 0.7)],
        "down": [(cx, cy + a), (cx + a, cy - a * 0.7), (cx - a, cy - a * 0.7)],
        "left": [(cx - a, cy), (cx + a * 0.7, cy - a), (cx + a * 0.7, cy + a)],
        "right": [(cx + a, cy), (cx - a * 0.7, cy - a), (cx - a * 0.7, cy + a)],
    }[direction]
    p = " ".join(f"{px:.1f},{py:.1f}" for px, py in pts)
    return f'<polygon points="{p}" fill="{GLYPH}"/>'


def plus_minus(x, y, size, plus):
    cx, cy, a = x + size / 2, y + size / 2, size * 0.2
    out = f'<rect x="{cx - a:.1f}" y="{cy - 1.5:.1f}" width="{2 * a:.1f}" height="3" fill="{GLYPH}"/>'
    if plus:
        out += f'<rect x="{cx - 1.5:.1f}" y="{cy - a:.1f}" width="3" height="{2 * a:.1f}" fill="{GLYPH}"/>'
    return out


def iris_icon(cx, cy):
    out = f'<circle cx="{cx}" cy="{cy}" r="9" fill="none" stroke="{GLYPH}" stroke-width="2"/>'
    for i in range(6):
        out += (f'<line x1="{cx}" y1="{cy - 9}" x2="{cx + 4}" y2="{cy - 2}" stroke="{GLYPH}" '
                f'stroke-width="1.5" transform="rotate({i * 60} {cx} {cy})"/>')
    return out


def zoom_icon(cx, cy):
    return (f'<circle cx="{cx - 2}" cy="{cy - 2}" r="7" fill="none" stroke="{GLYPH}" stroke-width="2"/>'
            f'<line x1="{cx + 3}" y1="{cy + 3}" x2="{cx + 9}" y2="{cy + 9}" stroke="{GLYPH}" stroke-width="3" '
            f'stroke-linecap="round"/>')


def focus_icon(cx, cy):
    out = f'<circle cx="{cx}" cy="{cy}" r="4" fill="{GLYPH}"/>'
    for dx, dy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        x0, y0 = cx + dx * 10, cy + dy * 10
        out += (f'<path d="M{x0},{y0 - dy * 5} L{x0},{y0} L{x0 - dx * 5},{y0}" fill="none" '
                f'stroke="{GLYPH}" stroke-width="2"/>')
    return out


def contrast_icon(cx, cy):
    return (f'<circle cx="{cx}" cy="{cy}" r="8" fill="none" stroke="{GLYPH}" stroke-width="2"/>'
            f'<path d="M{cx},{cy - 8} A8,8 0 0 1 {cx},{cy + 8} Z" fill="{GLYPH}"/>')


def sun_icon(cx, cy):
    out = f'<circle cx="{cx}" cy="{cy}" r="5" fill="{GLYPH}"/>'
    for i in range(8):
        out += (f'<line x1="{cx}" y1="{cy - 8}" x2="{cx}" y2="{cy - 11}" stroke="{GLYPH}" stroke-width="2" '
                f'transform="rotate({i * 45} {cx} {cy})"/>')
    return out


def preset_glyph(x, y, kind):
    cx, cy = x + 12, y + 12
    if kind == "call":  # go to: an arrow into a dot
        return (f'<circle cx="{cx + 4}" cy="{cy}" r="3" fill="{GLYPH}"/>'
                f'<path d="M{cx - 7},{cy} L{cx - 1},{cy} M{cx - 4},{cy - 3} L{cx - 1},{cy} L{cx - 4},{cy + 3}" '
                f'fill="none" stroke="{GLYPH}" stroke-width="1.6"/>')
    if kind == "set":  # set: a pin
        return (f'<circle cx="{cx}" cy="{cy - 2}" r="4" fill="{GLYPH}"/>'
                f'<line x1="{cx}" y1="{cy + 2}" x2="{cx}" y2="{cy + 7}" stroke="{GLYPH}" stroke-width="2"/>')
    return (f'<path d="M{cx - 5},{cy - 5} L{cx + 5},{cy + 5} M{cx + 5},{cy - 5} L{cx - 5},{cy + 5}" '
            f'stroke="{GLYPH}" stroke-width="2"/>')


def lens_row(y, icon):
    return (well(25, y, 37) + plus_minus(25, y, 37, True) + well(111, y, 37) + plus_minus(111, y, 37, False)
            + icon(86.5, y + 18.5))


def ptz_page():
    w, h = 173, 574
    defs = (grad("panel", [(0, PANEL_TOP), (1, PANEL_BOTTOM)])
            + grad("well", [(0, "#4a5667"), (1, "#2c3440")])
            + grad("ring", [(0, "#3a4452"), (1, "#262d36")]))
    body = [f'<rect x="0" y="0" width="{w}" height="{h}" fill="url(#panel)"/>',
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" fill="none" stroke="{EDGE}"/>']
    # The pan and tilt pad: a ring with the four direction buttons.
    body.append(f'<circle cx="87.5" cy="110.5" r="68" fill="url(#ring)" stroke="{EDGE}" stroke-width="1"/>')
    body.append(f'<circle cx="87.5" cy="110.5" r="14" fill="#1b2027" stroke="{EDGE}"/>')
    for x, y, d in ((70, 48, "up"), (24, 93, "left"), (70, 139, "down"), (113, 93, "right")):
        body.append(well(x, y, 35, round_=True) + arrow(x, y, 35, d))
    body.append(f'<line x1="10" y1="205" x2="163" y2="205" stroke="{EDGE}"/>')
    body.append(lens_row(225, iris_icon))
    body.append(lens_row(265, zoom_icon))
    body.append(lens_row(305, focus_icon))
    # The preset row: the number's field at (54, 355), 25 x 15, and three buttons.
    body.append(f'<rect x="52.5" y="352.5" width="28" height="20" rx="2" fill="#161a20" stroke="{WELL_EDGE}"/>')
    for x, kind in ((81, "call"), (107, "set"), (134, "clear")):
        body.append(well(x, 350, 24) + preset_glyph(x, 350, kind))
    body.append(f'<line x1="10" y1="388" x2="163" y2="388" stroke="{EDGE}"/>')
    # Picture rows: contrast and brightness.
    for y, icon in ((442, contrast_icon), (503, sun_icon)):
        body.append(well(27, y, 37) + plus_minus(27, y, 37, True) + well(113, y, 37)
                    + plus_minus(113, y, 37, False) + icon(88.5, y + 18.5))
    body.append(f'<rect x="0" y="562" width="{w}" height="12" fill="#1b2027"/>')
    body.append(f'<line x1="0" y1="562.5" x2="{w}" y2="562.5" stroke="{EDGE}"/>')
    return svg(w, h, "\n".join(body), defs)


def close_button():
    # Drawn through black: the black corners are not drawn.
    w = h = 18
    defs = grad("g", [(0, "#f2f4f7"), (1, "#a9b2bf")])
    body = (f'<rect x="0" y="0" width="{w}" height="{h}" fill="#000000"/>'
            f'<rect x="1.5" y="1.5" width="15" height="15" rx="3" fill="url(#g)" stroke="#3a3760"/>'
            f'<path d="M5.5,5.5 L12.5,12.5 M12.5,5.5 L5.5,12.5" stroke="#62608d" stroke-width="2.2" '
            f'stroke-linecap="round"/>')
    return svg(w, h, body, defs)


def main():
    for name, fn in (("BITMAP_146_173x574.svg", ptz_page), ("BITMAP_106_18x18.svg", close_button)):
        with open(os.path.join(HERE, name), "w") as f:
            f.write(fn())


if __name__ == "__main__":
    main()
