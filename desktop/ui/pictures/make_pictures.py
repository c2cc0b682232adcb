#!/usr/bin/env python3
"""Draws Palomer's user-interface pictures as SVG files.

Every picture is this program's own drawing, in the house colours. The file
name tells the picture registry what it holds:

    <TYPE>_<number>_<width>x<height>.svg

TYPE is BITMAP (an opaque picture; where a control draws it through a
transparent colour that colour is painted as pure black) or PNG (a picture
with an alpha channel). The registry renders each file at the size its name
gives, so the drawing is made for exactly that size.

Run this script from anywhere to rewrite the SVG files beside it; the build
compiles whatever SVG files are in this folder, so a picture that another
part of the program needs can also be added as a hand-made file with a name
of the same form.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

# House colours.
VIOLET = "#62608d"      # label background RGB(98, 96, 141)
SILVER = "#c6c5c8"      # label text RGB(198, 197, 200)
SLATE = "#45515f"       # image button background RGB(69, 81, 95)
NIGHT = "#1a2129"       # playback bar background RGB(26, 33, 41)
STEEL = "#3e5162"       # list background RGB(62, 81, 98)
BLUE = "#4690f3"        # selection RGB(70, 144, 243)
CYAN = "#1597d3"        # played part RGB(21, 151, 211)
PANEL = "#252a2d"       # list frame RGB(37, 38, 43) as the drop list uses it
GRID = "#7b7b7b"        # grid lines RGB(123, 123, 123)


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def vgrad(gid, stops):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">{s}</linearGradient>'


def hgrad(gid, stops):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{gid}" x1="0" y1="0" x2="1" y2="0">{s}</linearGradient>'


def rgrad(gid, stops):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<radialGradient id="{gid}" cx="0.4" cy="0.35" r="0.7">{s}</radialGradient>'


def opaque(w, h, colour="#000000"):
    """The backdrop of a BITMAP picture (black where it is drawn keyed)."""
    return f'<rect x="0" y="0" width="{w}" height="{h}" fill="{colour}"/>'


PICTURES = {}


def picture(kind, number, w, h):
    def register(fn):
        PICTURES[(kind, number, w, h)] = fn
        return fn
    return register


# --- Image button faces (PNG, opaque faces with the caption written over them).

def button_face(w, h, top, bottom, edge):
    defs = vgrad("f", [(0, top), (0.5, bottom), (1, top)])
    r = min(4, h // 5)
    body = (f'<rect x="0" y="0" width="{w}" height="{h}" fill="{SLATE}"/>'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{r}" '
            f'fill="url(#f)" stroke="{edge}" stroke-width="1"/>'
            f'<rect x="2" y="1.5" width="{w - 4}" height="{h / 2 - 2:.1f}" rx="{r}" '
            f'fill="#ffffff" fill-opacity="0.10"/>')
    return svg(w, h, body, defs)


@picture("PNG", 569, 90, 25)
def face_alarm_page():
    return button_face(90, 25, "#5d6b7c", "#3b4654", "#1f262e")


@picture("PNG", 567, 153, 23)
def face_wide():
    return button_face(153, 23, "#5d6b7c", "#3b4654", "#1f262e")


@picture("PNG", 512, 73, 22)
def face_file_list():
    return button_face(73, 22, "#5a6a7d", "#37475a", "#1c232b")


@picture("PNG", 502, 72, 20)
def face_login():
    return button_face(72, 20, "#6f6c9c", "#4b4975", "#2a2944")


# --- Playback control icons (PNG with transparent parts).

def round_icon(w, h, glyph):
    cx, cy = w / 2, h / 2
    rad = min(w, h) / 2 - 1.5
    defs = rgrad("b", [(0, "#5c7f9e"), (1, "#243442")])
    body = (f'<circle cx="{cx}" cy="{cy}" r="{rad}" fill="url(#b)" '
            f'stroke="#0e141a" stroke-width="1"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{rad - 1.5}" fill="none" '
            f'stroke="#8fb3d2" stroke-opacity="0.35" stroke-width="1"/>'
            f'<g fill="{SILVER}">{glyph}</g>')
    return svg(w, h, body, defs)


@picture("PNG", 445, 32, 33)
def icon_play():
    return round_icon(32, 33, '<path d="M12.5,10 L23,16.5 L12.5,23 Z"/>')


@picture("PNG", 574, 32, 33)
def icon_pause():
    return round_icon(32, 33, '<rect x="11" y="10.5" width="3.5" height="12"/>'
                              '<rect x="17.5" y="10.5" width="3.5" height="12"/>')


@picture("PNG", 561, 32, 33)
def icon_stop():
    return round_icon(32, 33, '<rect x="11" y="11.5" width="10" height="10"/>')


@picture("PNG", 558, 24, 33)
def icon_faster():
    return round_icon(24, 33, '<path d="M6,12.5 L12,16.5 L6,20.5 Z"/>'
                              '<path d="M12,12.5 L18,16.5 L12,20.5 Z"/>')


@picture("PNG", 556, 24, 33)
def icon_slower():
    return round_icon(24, 33, '<path d="M18,12.5 L12,16.5 L18,20.5 Z"/>'
                              '<path d="M12,12.5 L6,16.5 L12,20.5 Z"/>')


@picture("PNG", 554, 24, 33)
def icon_next_frame():
    return round_icon(24, 33, '<path d="M7,12 L14,16.5 L7,21 Z"/>'
                              '<rect x="15" y="12" width="2.5" height="9"/>')


# --- Side-panel tab buttons (BITMAP): normal, hover, pressed (= selected).

TAB_LOOKS = {
    "normal": ("#4a4f6a", "#2d3042", SILVER, "#1b1d29"),
    "hover": ("#6a6f95", "#44486a", "#ffffff", "#1b1d29"),
    "pressed": ("#7a78b0", VIOLET, "#ffffff", "#2a2944"),
}


def tab_face(w, h, look, glyph):
    top, bottom, ink, edge = TAB_LOOKS[look]
    defs = vgrad("t", [(0, top), (1, bottom)])
    body = (opaque(w, h, edge) +
            f'<path d="M0.5,{h} L0.5,3.5 Q0.5,0.5 3.5,0.5 L{w - 3.5},0.5 '
            f'Q{w - 0.5},0.5 {w - 0.5},3.5 L{w - 0.5},{h} Z" fill="url(#t)" '
            f'stroke="{edge}" stroke-width="1"/>'
            f'<g fill="{ink}" stroke="{ink}">{glyph}</g>')
    return svg(w, h, body, defs)


DEVICE_GLYPH = ('<rect x="9" y="5" width="18" height="11" rx="1.5" fill="none" '
                'stroke-width="1.6"/><rect x="15" y="16" width="6" height="1.5" stroke="none"/>')
AREA_GLYPH = ('<rect x="8" y="5" width="9" height="5" rx="1" stroke="none"/>'
              '<rect x="19" y="5" width="9" height="5" rx="1" stroke="none"/>'
              '<rect x="8" y="12" width="9" height="5" rx="1" stroke="none"/>'
              '<rect x="19" y="12" width="9" height="5" rx="1" stroke="none"/>')
PTZ_GLYPH = ('<path d="M36,3 L40,7.5 L32,7.5 Z M36,18 L40,13.5 L32,13.5 Z '
             'M26,10.5 L30.5,6.5 L30.5,14.5 Z M46,10.5 L41.5,6.5 L41.5,14.5 Z" stroke="none"/>'
             '<circle cx="36" cy="10.5" r="2" stroke="none"/>')

for _n, _look in ((150, "normal"), (152, "hover"), (154, "pressed")):
    picture("BITMAP", _n, 36, 20)(lambda look=_look: tab_face(36, 20, look, DEVICE_GLYPH))
for _n, _look in ((156, "normal"), (158, "hover"), (160, "pressed")):
    picture("BITMAP", _n, 72, 20)(lambda look=_look: tab_face(72, 20, look, PTZ_GLYPH))
for _n, _look in ((162, "normal"), (164, "hover"), (166, "pressed")):
    picture("BITMAP", _n, 36, 20)(lambda look=_look: tab_face(36, 20, look, AREA_GLYPH))


# --- Alarm button (BITMAP 60 x 77): 236 state 1, 237 state 0.

def bell(w, h, lit):
    body_top, body_bottom = ("#ffcf4a", "#e0602a") if lit else ("#8d93a8", "#4f556a")
    defs = vgrad("b", [(0, body_top), (1, body_bottom)]) + vgrad("bg", [(0, "#303848"), (1, "#1c222c")])
    waves = ""
    if lit:
        waves = ('<path d="M11,22 Q6,31 11,40" fill="none" stroke="#ffb030" stroke-width="2.5"/>'
                 '<path d="M49,22 Q54,31 49,40" fill="none" stroke="#ffb030" stroke-width="2.5"/>')
    label_colour = "#ffcf4a" if lit else SILVER
    body = (f'<rect x="0" y="0" width="{w}" height="{h}" fill="url(#bg)"/>'
            f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="6" fill="none" '
            f'stroke="#5a6172" stroke-width="1"/>'
            '<path d="M30,10 C20,10 17,19 17,28 L17,38 L12,45 L48,45 L43,38 L43,28 '
            'C43,19 40,10 30,10 Z" fill="url(#b)" stroke="#111" stroke-width="1"/>'
            '<circle cx="30" cy="49" r="4" fill="url(#b)" stroke="#111" stroke-width="1"/>'
            '<rect x="28" y="6" width="4" height="5" rx="1.5" fill="url(#b)"/>' + waves +
            f'<rect x="12" y="60" width="36" height="8" rx="2" fill="{label_colour}" '
            f'fill-opacity="0.85"/>')
    return svg(w, h, body, defs)


picture("BITMAP", 236, 60, 77)(lambda: bell(60, 77, False))
picture("BITMAP", 237, 60, 77)(lambda: bell(60, 77, True))


# --- Progress slider and bitmap slider parts (BITMAP).

@picture("BITMAP", 262, 12, 11)
def slider_thumb():
    defs = vgrad("g", [(0, "#f2f4f7"), (1, "#8b97a6")])
    return svg(12, 11, opaque(12, 11, NIGHT) +
               '<rect x="0.5" y="0.5" width="11" height="10" rx="3" fill="url(#g)" '
               'stroke="#2a3440" stroke-width="1"/>'
               '<rect x="5" y="3" width="2" height="5" fill="#5b6878"/>', defs)


@picture("BITMAP", 297, 4, 11)
def slider_channel():
    return svg(4, 11, opaque(4, 11, NIGHT) +
               '<rect x="0" y="3" width="4" height="5" fill="#0b0f14"/>'
               '<rect x="0" y="3" width="4" height="1" fill="#05080b"/>'
               '<rect x="0" y="7" width="4" height="1" fill="#39444f"/>')


@picture("BITMAP", 299, 4, 11)
def slider_played():
    defs = vgrad("p", [(0, "#7fd0f5"), (1, CYAN)])
    return svg(4, 11, opaque(4, 11, NIGHT) +
               '<rect x="0" y="3" width="4" height="5" fill="url(#p)"/>', defs)


# --- Skinned scroll bar (BITMAP).

def arrow_box(up):
    defs = vgrad("a", [(0, "#56606c"), (1, "#343b44")])
    tri = "M4,10 L8,5.5 L12,10 Z" if up else "M4,6 L8,10.5 L12,6 Z"
    return svg(16, 16, opaque(16, 16, "#25282d") +
               '<rect x="0.5" y="0.5" width="15" height="15" rx="2" fill="url(#a)" '
               'stroke="#15181c" stroke-width="1"/>'
               f'<path d="{tri}" fill="{SILVER}"/>', defs)


picture("BITMAP", 270, 16, 16)(lambda: arrow_box(True))
picture("BITMAP", 266, 16, 16)(lambda: arrow_box(False))


@picture("BITMAP", 268, 16, 16)
def scroll_track():
    defs = hgrad("t", [(0, "#1d2025"), (0.5, "#2b3037"), (1, "#1d2025")])
    return svg(16, 16, '<rect x="0" y="0" width="16" height="16" fill="url(#t)"/>', defs)


@picture("BITMAP", 264, 15, 90)
def scroll_thumb():
    defs = hgrad("t", [(0, "#4c5663"), (0.5, "#76828f"), (1, "#4c5663")])
    grip = "".join(f'<rect x="4" y="{y}" width="7" height="1" fill="#2b3139"/>' for y in (40, 44, 48))
    return svg(15, 90, opaque(15, 90, "#25282d") +
               '<rect x="0.5" y="0.5" width="14" height="89" rx="3" fill="url(#t)" '
               'stroke="#1a1e23" stroke-width="1"/>' + grip, defs)


# --- Skinned list header (BITMAP 3 x 21): left edge, middle, right edge.

HEADER_DEFS = vgrad("h", [(0, "#4b525b"), (1, "#2c3137")])


@picture("BITMAP", 287, 3, 21)
def header_left():
    return svg(3, 21, '<rect x="0" y="0" width="3" height="21" fill="url(#h)"/>'
                      '<rect x="0" y="0" width="1" height="21" fill="#6a727c"/>', HEADER_DEFS)


@picture("BITMAP", 284, 3, 21)
def header_middle():
    return svg(3, 21, '<rect x="0" y="0" width="3" height="21" fill="url(#h)"/>', HEADER_DEFS)


@picture("BITMAP", 280, 3, 21)
def header_right():
    return svg(3, 21, '<rect x="0" y="0" width="3" height="21" fill="url(#h)"/>'
                      '<rect x="2" y="0" width="1" height="21" fill="#17191c"/>', HEADER_DEFS)


# --- LED strip (BITMAP 42 x 21): off frame, on frame.

@picture("BITMAP", 283, 42, 21)
def led_strip():
    defs = (rgrad("off", [(0, "#9aa0aa"), (1, "#3d424b")]) +
            rgrad("on", [(0, "#d8ffd0"), (0.45, "#3fd14a"), (1, "#106b1c")]))
    body = (opaque(42, 21, VIOLET) +
            '<circle cx="10.5" cy="10.5" r="6.5" fill="url(#off)" stroke="#22252b" stroke-width="1"/>'
            '<circle cx="31.5" cy="10.5" r="6.5" fill="url(#on)" stroke="#0b3a10" stroke-width="1"/>'
            '<circle cx="31.5" cy="10.5" r="8.5" fill="none" stroke="#3fd14a" '
            'stroke-opacity="0.35" stroke-width="1.5"/>')
    return svg(42, 21, body, defs)


# --- Drop-down list button skin (BITMAP 95 x 20).

@picture("BITMAP", 291, 95, 20)
def drop_skin():
    defs = vgrad("d", [(0, "#4a515c"), (1, "#2a2f36")])
    body = (opaque(95, 20, "#15181c") +
            '<rect x="0.5" y="0.5" width="94" height="19" rx="2" fill="url(#d)" '
            'stroke="#101316" stroke-width="1"/>'
            '<rect x="76" y="3" width="1" height="14" fill="#1a1e23"/>'
            '<rect x="77" y="3" width="1" height="14" fill="#5d6672"/>'
            f'<path d="M81,8 L89,8 L85,13 Z" fill="{SILVER}"/>')
    return svg(95, 20, body, defs)


# --- Area page buttons (BITMAP 40 x 20, drawn through black): use, save, delete.

def small_button(glyph):
    defs = vgrad("s", [(0, "#5b6a7b"), (1, "#35404d")])
    return svg(40, 20, opaque(40, 20) +
               '<rect x="1.5" y="1.5" width="37" height="17" rx="3" fill="url(#s)" '
               'stroke="#1d242c" stroke-width="1"/>' + glyph, defs)


picture("BITMAP", 102, 40, 20)(lambda: small_button(
    f'<path d="M14,10 L18,14 L26,6" fill="none" stroke="{SILVER}" stroke-width="2.2"/>'))
picture("BITMAP", 103, 40, 20)(lambda: small_button(
    f'<rect x="14" y="4.5" width="12" height="11" rx="1" fill="{SILVER}"/>'
    '<rect x="16.5" y="4.5" width="7" height="4" fill="#35404d"/>'
    '<rect x="16.5" y="10.5" width="7" height="3.5" fill="#5b6a7b"/>'))
picture("BITMAP", 104, 40, 20)(lambda: small_button(
    f'<path d="M15,5.5 L25,14.5 M25,5.5 L15,14.5" stroke="{SILVER}" stroke-width="2.2"/>'))


# --- Capture, zoom and sound buttons of the playback bar (BITMAP).

def bar_icon(w, h, glyph, hot):
    ink = "#ffffff" if hot else SILVER
    back = "#2c3948" if hot else NIGHT
    return svg(w, h, opaque(w, h, back) + f'<g fill="{ink}" stroke="{ink}">{glyph}</g>')


CAMERA = ('<rect x="8" y="9" width="19" height="13" rx="2" fill="none" stroke-width="1.8"/>'
          '<rect x="13" y="6" width="7" height="3" stroke="none"/>'
          '<circle cx="17.5" cy="15.5" r="3.5" fill="none" stroke-width="1.8"/>')
LENS = ('<circle cx="15" cy="13" r="6" fill="none" stroke-width="2"/>'
        '<path d="M19.5,17.5 L26,24" stroke-width="3"/>'
        '<path d="M12,13 L18,13 M15,10 L15,16" stroke-width="1.5"/>')
picture("BITMAP", 240, 35, 28)(lambda: bar_icon(35, 28, CAMERA, False))
picture("BITMAP", 241, 35, 28)(lambda: bar_icon(35, 28, CAMERA, True))
picture("BITMAP", 242, 35, 28)(lambda: bar_icon(35, 28, LENS, False))
picture("BITMAP", 243, 35, 28)(lambda: bar_icon(35, 28, LENS, True))

SPEAKER = '<path d="M3,8 L7,8 L12,4 L12,16 L7,12 L3,12 Z" stroke="none"/>'
picture("BITMAP", 563, 20, 20)(lambda: bar_icon(20, 20, SPEAKER +
    '<path d="M14,7 Q16.5,10 14,13 M15.5,5 Q19.5,10 15.5,15" fill="none" stroke-width="1.4"/>', False))
picture("BITMAP", 565, 20, 20)(lambda: bar_icon(20, 20, SPEAKER +
    '<path d="M14,7 L19,13 M19,7 L14,13" stroke="#e05a4a" stroke-width="1.8"/>', False))


def main():
    for old in os.listdir(HERE):
        if old.endswith(".svg") and (old.startswith("BITMAP_") or old.startswith("PNG_")):
            os.remove(os.path.join(HERE, old))
    for (kind, number, w, h), fn in sorted(PICTURES.items(), key=lambda kv: (kv[0][0], kv[0][1])):
        name = f"{kind}_{number}_{w}x{h}.svg"
        with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
            f.write(fn())
    print(f"{len(PICTURES)} pictures written to {HERE}")


if __name__ == "__main__":
    main()
