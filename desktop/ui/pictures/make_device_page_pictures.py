#!/usr/bin/env python3
"""Draws the device page's pictures as SVG files beside this script.

Bitmap 172 (208 x 16) holds the 13 small pictures of the device and group
trees side by side, 16 x 16 each:
  0 channel on live view, 1 channel not on live view, 7 area or group,
  10 device connected, 11 device not connected (or not answering an echo
  request), 12 device answering an echo request but not connected.
The other places are plain camera-and-folder variants the trees do not use.

Bitmap 148 (173 x 574) is the device page's background: a panel top, a
middle band of rows 550-561 that the page stretches to its height, and a
12-row foot.
"""

import os

from make_pictures import svg

HERE = os.path.dirname(os.path.abspath(__file__))

PANEL = "#252b34"
EDGE = "#3b4656"
SILVER = "#c6c5c8"
GREEN = "#3fc46a"
RED = "#d9534f"
AMBER = "#f0ad4e"
GREY = "#7b7f86"
BLUE = "#4690f3"


def camera(x, lens):
    """A small camera body with a lens of the given colour."""
    return (f'<rect x="{x + 1.5}" y="4.5" width="10" height="7" rx="1.5" fill="{SILVER}" stroke="#15181c"/>'
            f'<path d="M{x + 11.5},6.5 L{x + 14.5},4.5 L{x + 14.5},11.5 L{x + 11.5},9.5 Z" fill="{SILVER}"/>'
            f'<circle cx="{x + 6.5}" cy="8" r="2.2" fill="{lens}"/>')


def folder(x, colour):
    return (f'<path d="M{x + 1.5},4.5 L{x + 6},4.5 L{x + 7.5},6 L{x + 14.5},6 L{x + 14.5},13.5 '
            f'L{x + 1.5},13.5 Z" fill="{colour}" stroke="#15181c"/>')


def recorder(x, lamp):
    """A device box with a status lamp."""
    return (f'<rect x="{x + 1.5}" y="4.5" width="13" height="8" rx="1.5" fill="#5a6573" stroke="#15181c"/>'
            f'<rect x="{x + 3}" y="7" width="6" height="1.5" fill="{SILVER}"/>'
            f'<rect x="{x + 3}" y="9.5" width="6" height="1.5" fill="{SILVER}"/>'
            f'<circle cx="{x + 11.8}" cy="8.5" r="2" fill="{lamp}" stroke="#15181c" stroke-width="0.5"/>')


def tree_icons():
    parts = [f'<rect x="0" y="0" width="208" height="16" fill="{PANEL}"/>']
    drawings = {
        0: camera(0, GREEN),
        1: camera(16, GREY),
        2: camera(32, BLUE),
        3: camera(48, RED),
        4: folder(64, GREY),
        5: recorder(80, BLUE),
        6: recorder(96, GREY),
        7: folder(112, AMBER),
        8: folder(128, BLUE),
        9: camera(144, AMBER),
        10: recorder(160, GREEN),
        11: recorder(176, RED),
        12: recorder(192, AMBER),
    }
    parts.extend(drawings[i] for i in range(13))
    return svg(208, 16, "\n".join(parts))


def page_background():
    defs = (f'<linearGradient id="top" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#2e3540"/><stop offset="1" stop-color="{PANEL}"/></linearGradient>')
    body = [f'<rect x="0" y="0" width="173" height="574" fill="{PANEL}"/>',
            '<rect x="0" y="0" width="173" height="40" fill="url(#top)"/>',
            f'<rect x="0.5" y="0.5" width="172" height="573" fill="none" stroke="{EDGE}"/>',
            # The middle band (rows 550-561): edges only, so it stretches cleanly.
            f'<rect x="0" y="550" width="173" height="12" fill="{PANEL}"/>',
            f'<rect x="0" y="550" width="1" height="12" fill="{EDGE}"/>',
            f'<rect x="172" y="550" width="1" height="12" fill="{EDGE}"/>',
            # The foot.
            f'<rect x="0" y="562" width="173" height="12" fill="#1f242b"/>',
            f'<rect x="0" y="562" width="173" height="1" fill="{EDGE}"/>']
    return svg(173, 574, "\n".join(body), defs)


def main():
    for name, text in (("BITMAP_172_208x16.svg", tree_icons()), ("BITMAP_148_173x574.svg", page_background())):
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
