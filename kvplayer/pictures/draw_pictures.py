#!/usr/bin/env python3
"""Draws the local file player's pictures as SVG files, one per resource
number, named BITMAP_<number>_<width>x<height>.svg, at the sizes the
player's layout gives them. Run it from anywhere; it writes beside itself.
The pictures are plain shapes: dark bars and edges, light glyphs on the
buttons (normal, pressed and hover looks differ in shade)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
pictures = {}


def svg(number, w, h, body, bg=None):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (w, h, w, h)]
    if bg:
        parts.append('<rect width="%d" height="%d" fill="%s"/>' % (w, h, bg))
    parts.append(body)
    parts.append('</svg>\n')
    pictures[number] = (w, h, ''.join(parts))


def vgrad(c1, c2, name):
    return ('<defs><linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient></defs>' % (name, c1, c2))


# Shades of a button: normal, pressed, hover.
LOOKS = [("#3a3a3a", "#c8c8c8"), ("#1c1c1c", "#ffcc32"), ("#4a4a4a", "#ffffff")]


def button(numbers, w, h, glyph, round_face=False):
    for number, (face, ink) in zip(numbers, LOOKS):
        if round_face:
            r = min(w, h) / 2 - 1
            shape = '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="#111" stroke-width="1"/>' % (w / 2, h / 2, r, face)
        else:
            shape = '<rect x="0.5" y="0.5" width="%g" height="%g" rx="3" fill="%s" stroke="#111"/>' % (w - 1, h - 1, face)
        svg(number, w, h, shape + glyph(w, h, ink), bg="#000000")


def tri(x, y, w, h, ink, left=False):
    if left:
        return '<polygon points="%g,%g %g,%g %g,%g" fill="%s"/>' % (x + w, y, x + w, y + h, x, y + h / 2, ink)
    return '<polygon points="%g,%g %g,%g %g,%g" fill="%s"/>' % (x, y, x, y + h, x + w, y + h / 2, ink)


# Caption buttons: close, minimise, maximise (10 x 10).
button([151, 153, 153], 10, 10, lambda w, h, c: '<path d="M2 2L8 8M8 2L2 8" stroke="%s" stroke-width="1.6"/>' % c)
button([154, 155, 155], 10, 10, lambda w, h, c: '<rect x="2" y="6" width="6" height="2" fill="%s"/>' % c)
button([156, 157, 157], 10, 10, lambda w, h, c: '<rect x="2" y="2" width="6" height="6" fill="none" stroke="%s"/>' % c)
# Play and pause (32 x 32), round.
button([146, 148, 150], 32, 32, lambda w, h, c: tri(12, 9, 12, 14, c), round_face=True)
button([143, 144, 145], 32, 32,
       lambda w, h, c: '<rect x="10" y="9" width="4" height="14" fill="%s"/><rect x="18" y="9" width="4" height="14" fill="%s"/>' % (c, c),
       round_face=True)
# Fast, slow, stop, single frame (24 x 32).
button([137, 138, 139], 24, 32, lambda w, h, c: tri(4, 11, 8, 10, c) + tri(12, 11, 8, 10, c))
button([158, 159, 161], 24, 32, lambda w, h, c: tri(4, 11, 8, 10, c, True) + tri(12, 11, 8, 10, c, True))
button([169, 170, 171], 24, 32, lambda w, h, c: '<rect x="7" y="11" width="10" height="10" fill="%s"/>' % c)
button([230, 231, 232], 24, 32, lambda w, h, c: tri(6, 11, 8, 10, c) + '<rect x="15" y="11" width="3" height="10" fill="%s"/>' % c)
# Open, snapshot, settings, mute (24 x 24).
button([140, 141, 142], 24, 24,
       lambda w, h, c: '<path d="M5 8h5l2 2h7v8H5z" fill="none" stroke="%s" stroke-width="1.5"/>' % c)
button([204, 205, 206], 24, 24,
       lambda w, h, c: '<rect x="4" y="8" width="16" height="10" rx="2" fill="none" stroke="%s" stroke-width="1.5"/>'
                       '<circle cx="12" cy="13" r="3" fill="%s"/><rect x="8" y="6" width="5" height="2" fill="%s"/>' % (c, c, c))
button([222, 223, 224], 24, 24,
       lambda w, h, c: '<circle cx="12" cy="12" r="6" fill="none" stroke="%s" stroke-width="2" stroke-dasharray="3 2"/>'
                       '<circle cx="12" cy="12" r="2" fill="%s"/>' % (c, c))
SPEAKER = '<polygon points="5,10 8,10 12,6 12,18 8,14 5,14" fill="%s"/>'
button([166, 174, 238], 24, 24,
       lambda w, h, c: SPEAKER % c + '<path d="M14 9q3 3 0 6M16 7q5 5 0 10" fill="none" stroke="%s" stroke-width="1.3"/>' % c)
button([235, 236, 237], 24, 24,
       lambda w, h, c: SPEAKER % c + '<path d="M14 9l5 6M19 9l-5 6" stroke="%s" stroke-width="1.6"/>' % c)

# Sliders: volume channel 55 x 13 (normal and active), thumb 7 x 13;
# progress channel 200 x 11 (stretched), thumb 11 x 11.
svg(165, 55, 13, '<rect x="1" y="5" width="53" height="3" rx="1" fill="#5a5a5a"/>', bg="#000000")
svg(164, 55, 13, '<rect x="1" y="5" width="53" height="3" rx="1" fill="#1c5e6a"/>', bg="#000000")
svg(163, 7, 13, '<rect x="0" y="0" width="7" height="13" fill="#000000"/><rect x="1" y="1" width="5" height="11" rx="2" fill="#cccccc"/>')
svg(135, 200, 11, '<rect x="0" y="4" width="200" height="3" fill="#5a5a5a"/>', bg="#000000")
svg(134, 200, 11, '<rect x="0" y="4" width="200" height="3" fill="#2c8ea0"/>', bg="#000000")
svg(133, 11, 11, '<rect width="11" height="11" fill="#000000"/><circle cx="5.5" cy="5.5" r="4.5" fill="#dddddd"/>')

# Logo 106 x 26.
svg(250, 106, 26, '<rect x="1" y="1" width="104" height="24" rx="5" fill="none" stroke="#2c8ea0" stroke-width="2"/>'
    + tri(9, 7, 10, 12, "#2c8ea0")
    + '<text x="62" y="18" font-family="sans-serif" font-size="13" font-weight="bold" fill="#999999" '
      'text-anchor="middle">KvPlayer</text>', bg="#000000")

# Frame: top bar (middle, left and right pieces), edges, strip, bottom bar.
TOP = vgrad("#4a4a4a", "#202020", "t")
svg(172, 64, 24, TOP + '<rect width="64" height="24" fill="url(#t)"/>')
svg(160, 6, 24, TOP + '<rect width="6" height="24" fill="url(#t)"/><rect width="1" height="24" fill="#666"/>')
svg(147, 6, 24, TOP + '<rect width="6" height="24" fill="url(#t)"/><rect x="5" width="1" height="24" fill="#666"/>')
svg(136, 3, 64, '<rect width="3" height="64" fill="#262626"/><rect width="1" height="64" fill="#555"/>')
svg(162, 3, 64, '<rect width="3" height="64" fill="#262626"/><rect x="2" width="1" height="64" fill="#555"/>')
svg(131, 64, 5, '<rect width="64" height="5" fill="#1a1a1a"/>')
BOTTOM = vgrad("#2e2e2e", "#101010", "b")
svg(245, 64, 54, BOTTOM + '<rect width="64" height="54" fill="url(#b)"/>')
svg(244, 4, 54, BOTTOM + '<rect width="4" height="54" fill="url(#b)"/><rect width="1" height="54" fill="#555"/>')
svg(243, 5, 54, BOTTOM + '<rect width="5" height="54" fill="url(#b)"/><rect x="4" width="1" height="54" fill="#555"/>')
svg(129, 72, 54, BOTTOM + '<rect width="72" height="54" fill="url(#b)"/>')

# Dialog buttons 65 x 21 (normal 198, down 199, over 197) and their mask 200
# (white outside the rounded face).
for number, face in ((198, "#5a5a5a"), (199, "#2c2c2c"), (197, "#6e6e6e")):
    svg(number, 65, 21, '<rect width="65" height="21" rx="4" fill="%s"/>' % face, bg="#000000")
svg(200, 65, 21, '<rect width="65" height="21" fill="#ffffff"/><rect width="65" height="21" rx="4" fill="#000000"/>')
# Dialog close button 30 x 26 (normal 189, down 190, over 192), mask 191.
for number, ink in ((189, "#bbbbbb"), (190, "#ffcc32"), (192, "#ffffff")):
    svg(number, 30, 26, '<rect width="30" height="26" rx="4" fill="#333"/>'
        '<path d="M10 8L20 18M20 8L10 18" stroke="%s" stroke-width="2"/>' % ink, bg="#000000")
svg(191, 30, 26, '<rect width="30" height="26" fill="#ffffff"/><rect width="30" height="26" rx="4" fill="#000000"/>')
# Snapshot dialog skin and title strip 432 x 421; settings dialog skin and
# top piece 428 x 216; the settings frame pieces; the tab pictures.
svg(241, 432, 421, vgrad("#3c3c3c", "#1e1e1e", "s") + '<rect width="432" height="35" fill="url(#s)"/>'
    '<rect y="35" width="432" height="386" fill="#262626"/>', bg="#262626")
svg(248, 428, 216, vgrad("#3c3c3c", "#1e1e1e", "s") + '<rect width="428" height="43" fill="url(#s)"/>'
    '<rect y="43" width="428" height="173" fill="#333333"/>', bg="#333333")
svg(247, 12, 216, '<rect width="12" height="216" fill="#2a2a2a"/><rect width="1" height="216" fill="#666"/>')
svg(246, 13, 216, '<rect width="13" height="216" fill="#2a2a2a"/><rect x="12" width="1" height="216" fill="#666"/>')
svg(249, 64, 18, '<rect width="64" height="18" fill="#2a2a2a"/><rect y="17" width="64" height="1" fill="#666"/>')
svg(196, 80, 22, '<rect width="80" height="22" rx="3" fill="#525252"/><rect y="20" width="80" height="2" fill="#2c8ea0"/>')
svg(195, 80, 22, '<rect width="80" height="22" rx="3" fill="#3a3a3a"/>')
# Program icon 32 x 32.
svg(128, 32, 32, '<rect width="32" height="32" rx="6" fill="#1c5e6a"/>' + tri(11, 8, 13, 16, "#ffffff"))

if __name__ == "__main__":
    for name in os.listdir(HERE):
        if name.startswith("BITMAP_") and name.endswith(".svg"):
            os.remove(os.path.join(HERE, name))
    for number, (w, h, text) in sorted(pictures.items()):
        with open(os.path.join(HERE, "BITMAP_%d_%dx%d.svg" % (number, w, h)), "w") as f:
            f.write(text)
    print("%d pictures" % len(pictures))
