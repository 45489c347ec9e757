#!/usr/bin/env python3
"""Draws the program's artwork as SVG and renders it to the PNGs the Qt
resource file holds (ImageMagick's convert). Run from the repository root:
    python3 artwork/make_artwork.py
One palette and one line weight (2 px on the 32 px grid) for every icon."""
import os
import subprocess

BLUE = "#2f6fd6"
NAVY = "#1f3b63"
SKY = "#dce8fb"
ORANGE = "#f08a24"
GREEN = "#2fa35a"
RED = "#d9443a"
WHITE = "#ffffff"
GREY = "#8a94a6"
LINE = 'stroke="%s" stroke-width="2" stroke-linejoin="round" stroke-linecap="round"' % NAVY

OUT = "src/ui/artwork"
SVG_OUT = "artwork/svg"


def svg(width, height, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">%s</svg>' % (width, height, width, height, body))


def picture(x, y, w, h):
    """A framed photograph: sky, sun and hills."""
    return ('<rect x="%d" y="%d" width="%d" height="%d" rx="2" fill="%s" %s/>'
            '<circle cx="%d" cy="%d" r="2.5" fill="%s"/>'
            '<path d="M%d %d L%d %d L%d %d L%d %d L%d %d Z" fill="%s"/>'
            % (x, y, w, h, SKY, LINE, x + w - 6, y + 6, ORANGE,
               x + 2, y + h - 2, x + w * 0.35, y + h * 0.45, x + w * 0.55, y + h * 0.7,
               x + w * 0.75, y + h * 0.5, x + w - 2, y + h - 2, GREEN))


def badge(cx, cy, colour, sign):
    body = '<circle cx="%d" cy="%d" r="7" fill="%s" stroke="%s" stroke-width="1.5"/>' % (
        cx, cy, colour, WHITE)
    body += '<path d="M%d %d H%d" stroke="%s" stroke-width="2.5" stroke-linecap="round"/>' % (
        cx - 3.5, cy, cx + 3.5, WHITE)
    if sign == "+":
        body += '<path d="M%d %d V%d" stroke="%s" stroke-width="2.5" stroke-linecap="round"/>' % (
            cx, cy - 3.5, cy + 3.5, WHITE)
    return body


def arrow(direction):
    if direction == "left":
        d = "M20 7 L9 16 L20 25 M10 16 H26"
    else:
        d = "M12 7 L23 16 L12 25 M22 16 H6"
    return ('<circle cx="16" cy="16" r="14" fill="%s" %s/>'
            '<path d="%s" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (SKY, LINE, d, BLUE))


def film(x, y, w, h):
    body = '<rect x="%d" y="%d" width="%d" height="%d" rx="2" fill="%s" %s/>' % (x, y, w, h, NAVY, LINE)
    for i in range(4):
        hx = x + 2 + i * (w - 4) / 4.0
        body += '<rect x="%.1f" y="%d" width="3" height="2.5" fill="%s"/>' % (hx + 1, y + 1.5, WHITE)
        body += '<rect x="%.1f" y="%d" width="3" height="2.5" fill="%s"/>' % (hx + 1, y + h - 4, WHITE)
    body += '<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (x + 2, y + 5, w - 4, h - 10, SKY)
    return body


def gear():
    import math
    points = []
    for i in range(16):
        angle = math.pi * 2 * i / 16
        r = 14 if i % 2 == 0 else 10.5
        points.append("%.2f,%.2f" % (16 + r * math.cos(angle), 16 + r * math.sin(angle)))
    return ('<polygon points="%s" fill="%s" %s/><circle cx="16" cy="16" r="4.5" fill="%s" %s/>'
            % (" ".join(points), BLUE, LINE, WHITE, LINE))


ICONS = {
    "add": picture(3, 5, 22, 18) + badge(24, 23, GREEN, "+"),
    "remove": picture(3, 5, 22, 18) + badge(24, 23, RED, "-"),
    "record": ('<rect x="2" y="4" width="28" height="19" rx="2" fill="%s" %s/>'
               '<path d="M11 28 H21 M16 23 V28" %s/>'
               '<circle cx="16" cy="13.5" r="5" fill="%s"/>' % (SKY, LINE, LINE, RED)),
    "import": film(2, 3, 20, 26) + (
        '<path d="M17 16 H29 M24 11 L29 16 L24 21" fill="none" stroke="%s" stroke-width="3" '
        'stroke-linecap="round" stroke-linejoin="round"/>' % ORANGE),
    "left": arrow("left"),
    "right": arrow("right"),
    "preview": ('<circle cx="16" cy="16" r="14" fill="%s" %s/>'
                '<path d="M12 9 L24 16 L12 23 Z" fill="%s" stroke="%s" stroke-width="2" '
                'stroke-linejoin="round"/>' % (SKY, LINE, GREEN, GREEN)),
    "gif": ('<rect x="2" y="6" width="28" height="20" rx="3" fill="%s" %s/>'
            '<path d="M11 12 H7.5 V20 H11 V16.5 H9.5 M14.5 12 V20 M18 20 V12 H22.5 M18 16 H21.5" '
            'fill="none" stroke="%s" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
            '<circle cx="26" cy="10" r="2" fill="%s"/>' % (BLUE, LINE, WHITE, ORANGE)),
    "video": film(3, 3, 26, 26) + (
        '<path d="M13 11 L21 16 L13 21 Z" fill="%s" stroke="%s" stroke-width="1.5" '
        'stroke-linejoin="round"/>' % (RED, RED)),
    "shortcut": ('<rect x="2" y="4" width="28" height="19" rx="2" fill="%s" %s/>'
                 '<path d="M11 28 H21 M16 23 V28" %s/>'
                 '<rect x="6" y="8" width="9" height="9" rx="1.5" fill="%s" stroke="%s" stroke-width="1.5"/>'
                 '<path d="M18 18 L25 11 M20 11 H25 V16" fill="none" stroke="%s" stroke-width="2.5" '
                 'stroke-linecap="round" stroke-linejoin="round"/>' % (SKY, LINE, LINE, ORANGE, NAVY, BLUE)),
    "website": ('<circle cx="16" cy="16" r="13" fill="%s" %s/>'
                '<ellipse cx="16" cy="16" rx="5.5" ry="13" fill="none" stroke="%s" stroke-width="1.5"/>'
                '<path d="M3.5 12 H28.5 M3.5 20 H28.5" stroke="%s" stroke-width="1.5"/>'
                % (SKY, LINE, BLUE, BLUE)),
    "about": ('<circle cx="16" cy="16" r="14" fill="%s" %s/>'
              '<circle cx="16" cy="9.5" r="2" fill="%s"/>'
              '<path d="M16 14 V24" stroke="%s" stroke-width="3.5" stroke-linecap="round"/>'
              % (BLUE, LINE, WHITE, WHITE)),
    "guide": ('<path d="M16 7 C12 4 7 4 3 6 V27 C7 25 12 25 16 28 C20 25 25 25 29 27 V6 C25 4 20 4 16 7 Z" '
              'fill="%s" %s/><path d="M16 7 V28" %s/>'
              '<path d="M6.5 11 C9 10 11 10 13 11 M6.5 15 C9 14 11 14 13 15 M19 11 C21 10 23 10 25.5 11 '
              'M19 15 C21 14 23 14 25.5 15" fill="none" stroke="%s" stroke-width="1.5" stroke-linecap="round"/>'
              % (SKY, LINE, LINE, BLUE)),
    "settings": gear(),
}


def program_icon():
    """The program: a stack of frames with a play mark."""
    return svg(64, 64,
               '<rect x="14" y="6" width="44" height="36" rx="5" fill="%s" stroke="%s" stroke-width="3"/>'
               '<rect x="9" y="12" width="44" height="36" rx="5" fill="%s" stroke="%s" stroke-width="3"/>'
               '<rect x="4" y="18" width="44" height="38" rx="5" fill="%s" stroke="%s" stroke-width="3"/>'
               '<path d="M4 46 L17 33 L27 42 L34 36 L48 48 V51 A5 5 0 0 1 43 56 H9 A5 5 0 0 1 4 51 Z" fill="%s"/>'
               '<circle cx="38" cy="28" r="4" fill="%s"/>'
               '<circle cx="48" cy="48" r="13" fill="%s" stroke="%s" stroke-width="3"/>'
               '<path d="M44 41 L55 48 L44 55 Z" fill="%s"/>'
               % (SKY, NAVY, SKY, NAVY, WHITE, NAVY, GREEN, ORANGE, BLUE, WHITE, WHITE))


def empty_hint():
    return svg(233, 42,
               '<rect x="0.5" y="0.5" width="232" height="41" rx="6" fill="#f4f7fc" stroke="#c9d3e3" '
               'stroke-dasharray="4 3"/>'
               '')


def render(name, text, size=None):
    svg_path = os.path.join(SVG_OUT, name + ".svg")
    with open(svg_path, "w", encoding="utf-8") as out:
        out.write(text)
    png = os.path.join(OUT, name + ".png")
    command = ["convert", "-background", "none", "-density", "288" if size else "96", svg_path]
    if size:
        command += ["-resize", "%dx%d" % (size, size)]
    subprocess.run(command + ["PNG32:" + png], check=True)
    return os.path.basename(png)


def main():
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(SVG_OUT, exist_ok=True)
    files = []
    for name, body in ICONS.items():
        files.append(render(name, svg(32, 32, body), 32))
    icon = program_icon()
    for size in (16, 32, 48, 64, 128, 256):
        files.append(render("program%d" % size, icon, size))
    hint = render("empty_hint", empty_hint())
    # The hint's words, in a CJK font fontconfig knows.
    font = subprocess.run(["fc-match", "-f", "%{file}", "WenQuanYi Zen Hei"], check=True,
                          capture_output=True, text=True).stdout
    png = os.path.join(OUT, hint)
    subprocess.run(["convert", png, "-font", font, "-pointsize", "15", "-fill", GREY,
                    "-gravity", "center", "-annotate", "+0+1", "可以拖动图片文件到这里",
                    "PNG32:" + png], check=True)
    files.append(hint)
    with open(os.path.join("src/ui", "artwork.qrc"), "w", encoding="utf-8") as qrc:
        qrc.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/icons">\n')
        for name in files:
            qrc.write('  <file alias="%s">artwork/%s</file>\n' % (name, name))
        qrc.write('  <file alias="program.png">artwork/program64.png</file>\n')
        qrc.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
