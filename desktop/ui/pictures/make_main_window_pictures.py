#!/usr/bin/env python3
"""Draws the main window's skin (bitmap 138), the login dialog's background
(bitmap 257) and the program icon (icon 131) as SVG files beside this script.

The skin is 1024 x 768 pixels. The main window composes its frame from parts
of it: the top bar (rows 0-58), the left edge, the bottom bar (rows 647-767)
with the pictures of the layout and tool buttons, and the right panel
(columns 827-1023). Its middle, where the video grid lies, is never shown.
The buttons are transparent: what they show is drawn here, at their places.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

GLYPH = "#dfe4ec"
WELL = "#3b4656"
WELL_EDGE = "#6b788b"


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def grad(gid, stops, horizontal=False):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    x2, y2 = ("1", "0") if horizontal else ("0", "1")
    return f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rect(x, y, w, h, fill, extra=""):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}" {extra}/>'


def well(x, y, size):
    return (f'<rect x="{x + 1.5}" y="{y + 1.5}" width="{size - 3}" height="{size - 3}" rx="7" '
            f'fill="url(#well)" stroke="{WELL_EDGE}" stroke-width="1"/>')


def grid_glyph(x, y, size, n):
    """An n x n grid of panes inside a button well."""
    inner = size - 16
    gap = 1.5 if n > 4 else 2.5
    cell = (inner - gap * (n - 1)) / n
    out = []
    for r in range(n):
        for c in range(n):
            out.append(rect(round(x + 8 + c * (cell + gap), 2), round(y + 8 + r * (cell + gap), 2),
                            round(cell, 2), round(cell, 2), GLYPH, 'rx="1"'))
    return "".join(out)


def full_screen_glyph(x, y, s):
    a, b = x + 11, x + s - 11
    c, d = y + 11, y + s - 11
    p = (f'M{a},{c + 8} L{a},{c} L{a + 8},{c} M{b - 8},{c} L{b},{c} L{b},{c + 8} '
         f'M{b},{d - 8} L{b},{d} L{b - 8},{d} M{a + 8},{d} L{a},{d} L{a},{d - 8}')
    return (f'<path d="{p}" fill="none" stroke="{GLYPH}" stroke-width="3" stroke-linecap="round"/>'
            + rect(x + 18, y + 18, s - 36, s - 36, GLYPH, 'rx="1" fill-opacity="0.55"'))


def single_window_glyph(x, y, s):
    return (rect(x + 10, y + 12, s - 20, s - 24, "none", f'stroke="{GLYPH}" stroke-width="2" rx="2"')
            + rect(x + 14, y + 16, 10, 8, GLYPH)
            + f'<path d="M{x + 26},{y + 28} L{x + 33},{y + 33} M{x + 33},{y + 27} L{x + 33},{y + 33} '
              f'L{x + 27},{y + 33}" fill="none" stroke="{GLYPH}" stroke-width="2.5" stroke-linecap="round"/>')


def camera_glyph(x, y, s):
    return (f'<rect x="{x + 9}" y="{y + 16}" width="{s - 18}" height="{s - 27}" rx="4" fill="{GLYPH}"/>'
            f'<rect x="{x + 17}" y="{y + 12}" width="12" height="6" rx="2" fill="{GLYPH}"/>'
            f'<circle cx="{x + s / 2}" cy="{y + 26}" r="7" fill="{WELL}"/>'
            f'<circle cx="{x + s / 2}" cy="{y + 26}" r="4" fill="{GLYPH}"/>')


def record_glyph(x, y, s):
    return (f'<circle cx="{x + s / 2}" cy="{y + s / 2}" r="12" fill="none" stroke="{GLYPH}" stroke-width="2"/>'
            f'<circle cx="{x + s / 2}" cy="{y + s / 2}" r="8" fill="#e0453a"/>')


def speaker_glyph(x, y, s):
    return (f'<path d="M{x + 11},{y + 19} L{x + 17},{y + 19} L{x + 25},{y + 12} L{x + 25},{y + 34} '
            f'L{x + 17},{y + 27} L{x + 11},{y + 27} Z" fill="{GLYPH}"/>'
            f'<path d="M{x + 29},{y + 17} Q{x + 34},{y + 23} {x + 29},{y + 29} M{x + 32},{y + 13} '
            f'Q{x + 40},{y + 23} {x + 32},{y + 33}" fill="none" stroke="{GLYPH}" stroke-width="2.2" '
            f'stroke-linecap="round"/>')


def log_glyph(x, y, s):
    lines = "".join(rect(x + 16, y + 17 + 5 * i, 14, 2, WELL) for i in range(4))
    return (f'<path d="M{x + 12},{y + 9} L{x + 28},{y + 9} L{x + 35},{y + 16} L{x + 35},{y + 37} '
            f'L{x + 12},{y + 37} Z" fill="{GLYPH}"/>' + lines)


def player_glyph(x, y, s):
    cx, cy = x + s / 2, y + s / 2
    return (f'<circle cx="{cx}" cy="{cy}" r="16" fill="none" stroke="{GLYPH}" stroke-width="2.5"/>'
            f'<path d="M{cx - 5},{cy - 9} L{cx + 10},{cy} L{cx - 5},{cy + 9} Z" fill="{GLYPH}"/>')


def skin():
    defs = (grad("top", [(0, "#eef1f5"), (0.55, "#d3d9e1"), (1, "#b4bcc8")])
            + grad("bottom", [(0, "#34404f"), (1, "#1a2029")])
            + grad("panel", [(0, "#323b48"), (1, "#262d37")], horizontal=True)
            + grad("well", [(0, "#4a5668"), (1, WELL)]))
    body = [rect(0, 0, 1024, 768, "#000000")]
    # Top bar, its continuation over the right panel and the status inset.
    body.append(rect(0, 0, 1024, 59, "url(#top)"))
    body.append(rect(0, 57, 1024, 2, "#5b6473"))
    body.append(rect(857, 8, 140, 22, "#1f262f", 'rx="3" stroke="#8a94a3" stroke-width="1"'))
    # Left edge.
    body.append(rect(0, 59, 8, 596, "#2e3744"))
    body.append(rect(7, 59, 1, 588, "#56606f"))
    # Right panel: tab row, page frame (uniform down the stretched rows 633-645) and its bottom edge.
    body.append(rect(827, 59, 197, 596, "url(#panel)"))
    body.append(rect(827, 59, 1, 588, "#56606f"))
    body.append(rect(836, 52, 182, 26, "#1f252e"))
    body.append(rect(838.5, 76.5, 177, 574, "none", 'stroke="#5f6a7b" stroke-width="1"'))
    body.append(rect(1018, 59, 6, 596, "#20262f"))
    # Bottom bar with its top edge.
    body.append(rect(0, 647, 1024, 8, "#5b6678"))
    body.append(rect(0, 655, 1024, 113, "url(#bottom)"))
    body.append(rect(0, 655, 1024, 1, "#8691a3"))
    # The pictures of the layout and tool buttons (46 x 46 at y 667), and the
    # local player button (51 x 51).
    buttons = [(12, lambda x, y, s: grid_glyph(x, y, s, 1)), (74, lambda x, y, s: grid_glyph(x, y, s, 2)),
               (136, lambda x, y, s: grid_glyph(x, y, s, 3)), (198, lambda x, y, s: grid_glyph(x, y, s, 4)),
               (260, lambda x, y, s: grid_glyph(x, y, s, 6)), (322, lambda x, y, s: grid_glyph(x, y, s, 8)),
               (384, full_screen_glyph), (446, single_window_glyph), (508, camera_glyph),
               (570, record_glyph), (632, speaker_glyph), (694, log_glyph)]
    for x, glyph in buttons:
        body.append(well(x, 667, 46))
        body.append(glyph(x, 667, 46))
    body.append(well(764, 665, 51))
    body.append(player_glyph(764, 665, 51))
    return svg(1024, 768, "\n".join(body), defs)


def login_background():
    defs = (grad("head", [(0, "#f1f3f6"), (1, "#d2d6dc")])
            + grad("foot", [(0, "#b3b7bd"), (1, "#9ea3aa")]))
    body = [rect(0, 0, 340, 210, "#bcbfc3"),
            rect(0, 0, 340, 44, "url(#head)"),
            rect(0, 44, 340, 2, "#4690f3"),
            rect(0, 160, 340, 50, "url(#foot)"),
            rect(0, 160, 340, 1, "#8e949c"),
            # The program's mark at the right of the heading.
            '<circle cx="312" cy="22" r="12" fill="#45515f"/>',
            '<circle cx="312" cy="22" r="6" fill="#4690f3"/>',
            '<circle cx="310" cy="20" r="2" fill="#ffffff"/>']
    return svg(340, 210, "\n".join(body), defs)


def icon():
    defs = grad("dome", [(0, "#5fa8ff"), (1, "#1f5fbf")])
    body = ['<rect x="2" y="2" width="44" height="44" rx="10" fill="#45515f"/>',
            '<path d="M8,20 L40,20 L40,24 C40,34 33,40 24,40 C15,40 8,34 8,24 Z" fill="url(#dome)"/>',
            '<rect x="6" y="14" width="36" height="6" rx="2" fill="#c6c5c8"/>',
            '<circle cx="24" cy="28" r="6" fill="#1a2129"/>',
            '<circle cx="22" cy="26" r="2" fill="#ffffff"/>']
    return svg(48, 48, "\n".join(body), defs)


def main():
    for name, text in (("BITMAP_138_1024x768.svg", skin()), ("BITMAP_257_340x210.svg", login_background()),
                       ("ICON_131_48x48.svg", icon())):
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
