#!/usr/bin/python3
"""The program's own pictures: the 17 pointer cursors with their hotspots, the
ten toolbar button pieces (both layouts) with their masks, the 32 colour
icons of the toolbar commands, the splash and about pictures, the clef
strip of the clef dialog (picture 129, drawn from the program's music font)
and the placeholder page "WaitImage.tif".

Drawn with cairo (Debian's python3-cairo) from the shapes below, so one
command remakes every file byte for byte:

  tools/pictures/make_pictures.py             writes into resources/
  tools/pictures/make_pictures.py --check     compares with the committed files
  tools/pictures/make_pictures.py --out DIR   writes into DIR

Texts are set in URW's Nimbus Roman and Nimbus Sans (Debian's
fonts-urw-base35) through fontconfig. The placeholder page is a 1-bit TIFF
written by the program's own TIFF writer: the tool hands it a 1-bit BMP
through tiff-from-bmp (built beside the program, --tiff-writer PATH, else
looked for in build/release and build/test). The clefs are the outlines of
the music font that the build makes (--music-font PATH, else looked for in
the same builds), read with Debian's python3-fontforge; so are the music
symbols of the keypad's key pictures (pictures 138 and 139), drawn with
the keypad's keys, tabs and voice buttons of both layouts.
"""
import argparse
import io
import math
import os
import struct
import subprocess
import sys
import tempfile

import cairo

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Cursor number -> (shape, hotspot x, hotspot y). 130 and 140 are the cross
# of the standard and the Q4 keypad layouts.
CURSORS = {
    128: ("dbladjusth", 7, 7), 129: ("dbladjustv", 7, 7), 130: ("cross", 7, 7),
    131: ("hand", 6, 1), 132: ("rotate", 7, 7), 133: ("adjusthv", 7, 7),
    134: ("adjustv", 7, 7), 135: ("adjusth", 7, 7), 136: ("adjustd1", 7, 7),
    137: ("adjustd2", 7, 7), 138: ("select", 1, 1), 139: ("handgrab", 7, 7),
    140: ("crossq4", 7, 7), 141: ("adjust", 7, 7), 142: ("adjust2", 7, 7),
    143: ("adjust3", 7, 7), 144: ("adjust4", 7, 7),
}


def outlined(ctx, width=1.0):
    """Fills the current path white and strokes it black."""
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill_preserve()
    ctx.set_source_rgb(0, 0, 0)
    ctx.set_line_width(width)
    ctx.stroke()


def arrow(ctx, x0, y0, x1, y1):
    """A two-headed arrow from (x0, y0) to (x1, y1)."""
    ang = math.atan2(y1 - y0, x1 - x0)
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(3)
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.stroke()
    ctx.set_source_rgb(0, 0, 0)
    ctx.set_line_width(1)
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.stroke()
    for (x, y, a) in ((x0, y0, ang + math.pi), (x1, y1, ang)):
        ctx.move_to(x, y)
        ctx.line_to(x - 4 * math.cos(a - 0.6), y - 4 * math.sin(a - 0.6))
        ctx.line_to(x - 4 * math.cos(a + 0.6), y - 4 * math.sin(a + 0.6))
        ctx.close_path()
        outlined(ctx)


def cross(ctx, gap):
    for (x0, y0, x1, y1) in ((7.5, 0, 7.5, 7.5 - gap), (7.5, 7.5 + gap, 7.5, 15),
                             (0, 7.5, 7.5 - gap, 7.5), (7.5 + gap, 7.5, 15, 7.5)):
        ctx.set_source_rgb(1, 1, 1)
        ctx.set_line_width(3)
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.stroke()
    for (x0, y0, x1, y1) in ((7.5, 0, 7.5, 7.5 - gap), (7.5, 7.5 + gap, 7.5, 15),
                             (0, 7.5, 7.5 - gap, 7.5), (7.5 + gap, 7.5, 15, 7.5)):
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_line_width(1)
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.stroke()


def draw_cursor(ctx, shape):
    if shape in ("cross", "crossq4"):
        cross(ctx, 1 if shape == "cross" else 3)
    elif shape == "dbladjusth":
        arrow(ctx, 1, 5.5, 14, 5.5)
        arrow(ctx, 1, 10.5, 14, 10.5)
    elif shape == "dbladjustv":
        arrow(ctx, 5.5, 1, 5.5, 14)
        arrow(ctx, 10.5, 1, 10.5, 14)
    elif shape == "adjusth":
        arrow(ctx, 1, 7.5, 14, 7.5)
    elif shape == "adjustv":
        arrow(ctx, 7.5, 1, 7.5, 14)
    elif shape == "adjusthv":
        arrow(ctx, 1, 7.5, 14, 7.5)
        arrow(ctx, 7.5, 1, 7.5, 14)
    elif shape == "adjustd1":
        arrow(ctx, 2, 2, 13, 13)
    elif shape == "adjustd2":
        arrow(ctx, 13, 2, 2, 13)
    elif shape == "rotate":
        ctx.arc(7.5, 7.5, 5, 0.3, 2 * math.pi - 0.6)
        ctx.set_source_rgb(1, 1, 1)
        ctx.set_line_width(3)
        ctx.stroke()
        ctx.arc(7.5, 7.5, 5, 0.3, 2 * math.pi - 0.6)
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_line_width(1)
        ctx.stroke()
        ctx.move_to(12.5, 1.5)
        ctx.line_to(13.5, 6.5)
        ctx.line_to(9, 5)
        ctx.close_path()
        outlined(ctx)
    elif shape == "select":
        ctx.move_to(1.5, 1.5)
        ctx.line_to(1.5, 13)
        ctx.line_to(4.5, 10)
        ctx.line_to(7, 14.5)
        ctx.line_to(9, 13.5)
        ctx.line_to(6.5, 9)
        ctx.line_to(10.5, 9)
        ctx.close_path()
        outlined(ctx)
    elif shape in ("hand", "handgrab"):
        top = 1.5 if shape == "hand" else 5.5
        ctx.move_to(5.5, 14.5)
        ctx.line_to(3.5, 9.5)
        ctx.line_to(4.5, top)
        ctx.line_to(6.5, top)
        ctx.line_to(6.5, 7.5)
        ctx.line_to(12.5, 7.5)
        ctx.line_to(12.5, 12.5)
        ctx.line_to(11.5, 14.5)
        ctx.close_path()
        outlined(ctx)
        for x in (8.5, 10.5):
            ctx.move_to(x, 7.5)
            ctx.line_to(x, 10)
            ctx.stroke()
    else:  # adjust, adjust2-4: a cross with one to four corner marks
        cross(ctx, 2)
        marks = {"adjust": 1, "adjust2": 2, "adjust3": 3, "adjust4": 4}[shape]
        for (x, y) in ((11, 2), (11, 11), (2, 11), (2, 2))[:marks]:
            ctx.rectangle(x + 0.5, y + 0.5, 2, 2)
            outlined(ctx)


def png_bytes(surface):
    out = io.BytesIO()
    surface.write_to_png(out)
    return out.getvalue()


def cursor_files():
    files = {}
    hotspots = ["# cursor number <tab> hotspot x <tab> hotspot y (pixels from the top left)"]
    for number, (shape, hx, hy) in sorted(CURSORS.items()):
        s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 16, 16)
        ctx = cairo.Context(s)
        ctx.set_antialias(cairo.ANTIALIAS_NONE)
        draw_cursor(ctx, shape)
        s.flush()
        files["cursors/crsr-%d.png" % number] = png_bytes(s)
        hotspots.append("%d\t%d\t%d" % (number, hx, hy))
    files["cursors/hotspots.tsv"] = ("\n".join(hotspots) + "\n").encode()
    return files


# The button pieces: left, right, middle, joining left, joining right; plain
# then pressed; widths as the toolbar draws them.
PIECES = [("left", 2), ("right", 2), ("middle", 1), ("midleft", 1), ("midright", 1)]


def piece(kind, width, pressed, mask):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, width, 22)
    ctx = cairo.Context(s)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    if mask:
        # Black where the piece shows, white where the bar behind shows
        # (the rounded corners of the end pieces).
        ctx.set_source_rgb(0, 0, 0)
        ctx.paint()
        if kind in ("left", "right"):
            x = 0 if kind == "left" else width - 1
            ctx.set_source_rgb(1, 1, 1)
            for y in (0, 21):
                ctx.rectangle(x, y, 1, 1)
            ctx.fill()
    else:
        grad = cairo.LinearGradient(0, 0, 0, 22)
        top, bottom = ((0.72, 0.72, 0.72), (0.86, 0.86, 0.86)) if pressed else ((0.99, 0.99, 0.99), (0.88, 0.88, 0.88))
        grad.add_color_stop_rgb(0, *top)
        grad.add_color_stop_rgb(1, *bottom)
        ctx.set_source(grad)
        ctx.paint()
        edge = 0.45 if pressed else 0.6
        ctx.set_source_rgb(edge, edge, edge)
        ctx.rectangle(0, 0, width, 1)
        ctx.rectangle(0, 21, width, 1)
        if kind in ("left", "midleft"):
            ctx.rectangle(0, 0, 1, 22)
        if kind in ("right", "midright"):
            ctx.rectangle(width - 1, 0, 1, 22)
        ctx.fill()
    s.flush()
    return png_bytes(s)


def button_files():
    files = {}
    for first_plain, first_pressed in ((196, 201), (251, 256)):  # standard, Q4
        for i, (kind, width) in enumerate(PIECES):
            files["pictures/pict-%d.png" % (first_plain + i)] = piece(kind, width, False, False)
            files["pictures/pict-%d.png" % (first_pressed + i)] = piece(kind, width, True, False)
    for i, (kind, width) in enumerate(PIECES + PIECES):
        files["pictures/pict-%d.png" % (206 + i)] = piece(kind, width, i >= 5, True)
    return files


# The colour icons of the toolbar commands, 16 x 16 with transparent
# surroundings: icon number -> what it shows.
ICONS = {
    146: "menu", 147: "zoom", 148: "zoomscr", 149: "zoom50", 150: "zoom100",
    153: "left", 154: "right", 155: "upsidedown", 156: "savecav", 157: "delpage",
    158: "delscore", 159: "about", 160: "saveq4", 161: "zoom200", 165: "prefs",
    166: "help", 167: "web", 353: "save", 356: "read", 357: "scan", 358: "list",
    359: "output", 413: "onside", 424: "play", 425: "stop", 752: "open",
    753: "print", 754: "transpose", 1196: "perform", 1217: "openpdf",
    1247: "onsidecw", 1248: "findstaves",
}

BLUE = (0.20, 0.40, 0.80)
GREEN = (0.15, 0.60, 0.25)
RED = (0.80, 0.15, 0.15)
YELLOW = (0.95, 0.80, 0.20)
GREY = (0.55, 0.55, 0.55)
PAPER = (1, 1, 1)


def filled(ctx, colour, line=1.0):
    """Fills the current path with `colour` and outlines it in black."""
    ctx.set_source_rgb(*colour)
    ctx.fill_preserve()
    ctx.set_source_rgb(0, 0, 0)
    ctx.set_line_width(line)
    ctx.stroke()


def page(ctx, x=3.5, y=1.5, w=9, h=13):
    """A sheet with a folded corner and three lines of writing."""
    ctx.move_to(x, y)
    ctx.line_to(x + w - 3, y)
    ctx.line_to(x + w, y + 3)
    ctx.line_to(x + w, y + h)
    ctx.line_to(x, y + h)
    ctx.close_path()
    filled(ctx, PAPER)
    ctx.set_source_rgb(*GREY)
    for k in range(3):
        ctx.rectangle(x + 2, y + 4 + 3 * k, w - 4, 1)
    ctx.fill()


def stave(ctx, x0=1, x1=15, top=3, gap=2):
    """Five lines a pixel thick from x0 to x1, `gap` apart from `top`."""
    ctx.set_source_rgb(0, 0, 0)
    for k in range(5):
        ctx.rectangle(x0, top + gap * k, x1 - x0, 1)
    ctx.fill()


def note(ctx, x, y, colour=(0, 0, 0)):
    ctx.set_source_rgb(*colour)
    ctx.rectangle(x, y, 3, 2)
    ctx.rectangle(x + 2, y - 6, 1, 6)
    ctx.fill()


def triangle(ctx, points, colour):
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    filled(ctx, colour)


def disk(ctx, colour, label=None):
    ctx.rectangle(1.5, 1.5, 13, 13)
    filled(ctx, colour)
    ctx.rectangle(4.5, 1.5, 7, 5)
    filled(ctx, PAPER)
    ctx.rectangle(3.5, 9.5, 9, 5)
    filled(ctx, PAPER)
    if label:
        text(ctx, label, 8, 14, 5, bold=True)


def text(ctx, words, cx, baseline, size, bold=False, colour=(0, 0, 0), serif=False):
    """`words` centred on column cx, on `baseline`."""
    ctx.select_font_face("Nimbus Roman" if serif else "Nimbus Sans", cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(words)
    ctx.move_to(round(cx - ext.x_advance / 2), baseline)
    ctx.set_source_rgb(*colour)
    ctx.show_text(words)


def lens(ctx, label=None):
    ctx.set_source_rgb(0, 0, 0)
    ctx.set_line_width(2)
    ctx.move_to(10, 10)
    ctx.line_to(14.5, 14.5)
    ctx.stroke()
    ctx.arc(6.5, 6.5, 5, 0, 2 * math.pi)
    filled(ctx, (0.85, 0.92, 1.0))
    if label:
        text(ctx, label, 6.5, 8.5, 5, bold=True)


def turn(ctx, clockwise, half):
    """A turning arrow over a small page."""
    page(ctx, 5.5, 4.5, 7, 10)
    ctx.set_source_rgb(*BLUE)
    ctx.set_line_width(1.5)
    end = math.pi if half else math.pi / 2
    if clockwise:
        ctx.arc(8, 8, 6, -math.pi / 2 - end, -math.pi / 2)
    else:
        ctx.arc_negative(8, 8, 6, -math.pi / 2 + end, -math.pi / 2)
    ctx.stroke()
    tip = (8, 2)
    d = 2.5 if clockwise else -2.5
    ctx.move_to(tip[0] + d, tip[1])
    ctx.line_to(tip[0] - d * 0.2, tip[1] - 2.5)
    ctx.line_to(tip[0] - d * 0.2, tip[1] + 2.5)
    ctx.close_path()
    ctx.fill()


def draw_icon(ctx, what):
    if what == "menu":
        # A small arrow at the left: the arrow button is 13 pixels wide.
        triangle(ctx, [(0.5, 6.5), (7.5, 6.5), (4, 10.5)], (0, 0, 0))
    elif what in ("zoom", "zoomscr", "zoom50", "zoom100", "zoom200"):
        lens(ctx, {"zoom": None, "zoomscr": "F", "zoom50": "50", "zoom100": "1",
                   "zoom200": "2"}[what])
    elif what == "left":
        triangle(ctx, [(2.5, 8), (9.5, 2.5), (9.5, 5.5), (13.5, 5.5), (13.5, 10.5), (9.5, 10.5),
                       (9.5, 13.5)], GREEN)
    elif what == "right":
        triangle(ctx, [(13.5, 8), (6.5, 2.5), (6.5, 5.5), (2.5, 5.5), (2.5, 10.5), (6.5, 10.5),
                       (6.5, 13.5)], GREEN)
    elif what == "upsidedown":
        turn(ctx, True, True)
    elif what == "onside":
        turn(ctx, False, False)
    elif what == "onsidecw":
        turn(ctx, True, False)
    elif what == "save":
        disk(ctx, BLUE)
    elif what == "savecav":
        disk(ctx, GREEN, "C")
    elif what == "saveq4":
        disk(ctx, YELLOW, "Q")
    elif what in ("delpage", "delscore"):
        page(ctx)
        if what == "delscore":
            stave(ctx, 5, 11, 5, 1)
        ctx.set_source_rgb(*RED)
        ctx.set_line_width(2)
        ctx.move_to(2, 3)
        ctx.line_to(14, 15)
        ctx.move_to(14, 3)
        ctx.line_to(2, 15)
        ctx.stroke()
    elif what == "about":
        ctx.arc(8, 8, 6.5, 0, 2 * math.pi)
        filled(ctx, BLUE)
        text(ctx, "i", 8, 12.5, 10, bold=True, colour=PAPER, serif=True)
    elif what == "help":
        ctx.arc(8, 8, 6.5, 0, 2 * math.pi)
        filled(ctx, YELLOW)
        text(ctx, "?", 8, 12.5, 10, bold=True)
    elif what == "prefs":
        for k in range(8):
            a = k * math.pi / 4
            ctx.rectangle(8 + 5.5 * math.cos(a) - 1.5, 8 + 5.5 * math.sin(a) - 1.5, 3, 3)
        ctx.set_source_rgb(*GREY)
        ctx.fill()
        ctx.arc(8, 8, 5, 0, 2 * math.pi)
        filled(ctx, GREY)
        ctx.arc(8, 8, 2, 0, 2 * math.pi)
        filled(ctx, PAPER)
    elif what == "web":
        ctx.arc(8, 8, 6.5, 0, 2 * math.pi)
        filled(ctx, (0.55, 0.75, 1.0))
        ctx.set_source_rgb(*GREEN)
        ctx.set_line_width(1)
        ctx.save()
        ctx.scale(0.5, 1)
        ctx.arc(16, 8, 6.5, 0, 2 * math.pi)
        ctx.restore()
        ctx.move_to(1.5, 8)
        ctx.line_to(14.5, 8)
        ctx.stroke()
    elif what == "read":
        stave(ctx, 1, 11, 3, 2)
        note(ctx, 3, 9)
        note(ctx, 7, 7)
        triangle(ctx, [(11.5, 10.5), (15, 13), (11.5, 15.5)], GREEN)
    elif what == "findstaves":
        stave(ctx, 1, 15, 3, 2)
        ctx.set_source_rgb(*RED)
        ctx.set_line_width(1)
        ctx.rectangle(0.5, 1.5, 15, 11)
        ctx.stroke()
    elif what == "scan":
        ctx.rectangle(1.5, 7.5, 13, 6)
        filled(ctx, GREY)
        ctx.rectangle(2.5, 6.5, 11, 1)
        filled(ctx, (0.85, 0.92, 1.0))
        ctx.move_to(3.5, 6.5)
        ctx.line_to(5.5, 1.5)
        ctx.line_to(13.5, 1.5)
        ctx.line_to(12.5, 6.5)
        ctx.close_path()
        filled(ctx, (0.75, 0.75, 0.75))
        ctx.set_source_rgb(*GREEN)
        ctx.rectangle(11, 10, 2, 2)
        ctx.fill()
    elif what == "list":
        ctx.rectangle(1.5, 1.5, 13, 13)
        filled(ctx, PAPER)
        for k in range(4):
            ctx.set_source_rgb(*BLUE)
            ctx.rectangle(3, 3.5 + 3 * k, 2, 2)
            ctx.fill()
            ctx.set_source_rgb(0, 0, 0)
            ctx.rectangle(6, 4 + 3 * k, 7, 1)
            ctx.fill()
    elif what == "output":
        page(ctx, 2.5, 1.5, 11, 13)
        stave(ctx, 4, 12, 6, 1)
        note(ctx, 7, 9)
    elif what == "play":
        triangle(ctx, [(4.5, 2.5), (13.5, 8), (4.5, 13.5)], GREEN)
    elif what == "stop":
        ctx.rectangle(3.5, 3.5, 9, 9)
        filled(ctx, RED)
    elif what == "open":
        ctx.move_to(1.5, 3.5)
        ctx.line_to(6.5, 3.5)
        ctx.line_to(7.5, 5.5)
        ctx.line_to(13.5, 5.5)
        ctx.line_to(13.5, 13.5)
        ctx.line_to(1.5, 13.5)
        ctx.close_path()
        filled(ctx, YELLOW)
        ctx.move_to(1.5, 13.5)
        ctx.line_to(4.5, 8.5)
        ctx.line_to(15.5, 8.5)
        ctx.line_to(13.5, 13.5)
        ctx.close_path()
        filled(ctx, (1.0, 0.9, 0.5))
    elif what == "openpdf":
        page(ctx, 2.5, 1.5, 11, 13)
        ctx.rectangle(1.5, 8.5, 13, 6)
        filled(ctx, RED)
        text(ctx, "PDF", 8, 14, 5.5, bold=True, colour=PAPER)
    elif what == "print":
        ctx.rectangle(4.5, 1.5, 7, 5)
        filled(ctx, PAPER)
        ctx.rectangle(1.5, 6.5, 13, 6)
        filled(ctx, GREY)
        ctx.rectangle(4.5, 10.5, 7, 4)
        filled(ctx, PAPER)
    elif what == "transpose":
        stave(ctx, 1, 15, 3, 2)
        note(ctx, 3, 11, BLUE)
        note(ctx, 10, 7, BLUE)
        ctx.set_source_rgb(*RED)
        ctx.set_line_width(1)
        ctx.move_to(6, 12.5)
        ctx.line_to(10, 5.5)
        ctx.stroke()
    elif what == "perform":
        ctx.rectangle(1.5, 3.5, 13, 9)
        filled(ctx, (0.2, 0.2, 0.2))
        stave(ctx, 3, 13, 5, 1)
        ctx.set_source_rgb(*YELLOW)
        ctx.rectangle(7, 4, 1, 8)
        ctx.fill()
    else:
        raise ValueError(what)


def icon_files():
    files = {}
    for number, what in sorted(ICONS.items()):
        s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 16, 16)
        ctx = cairo.Context(s)
        ctx.set_antialias(cairo.ANTIALIAS_NONE)
        fo = cairo.FontOptions()
        fo.set_antialias(cairo.ANTIALIAS_NONE)
        fo.set_hint_style(cairo.HINT_STYLE_NONE)
        fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
        ctx.set_font_options(fo)
        draw_icon(ctx, what)
        s.flush()
        files["icons/cicn-%d.png" % number] = png_bytes(s)
    return files


def framed(ctx, width, height, heading, lines):
    """A picture with the program's name set large over a stave, and lines
    of smaller text below."""
    grad = cairo.LinearGradient(0, 0, 0, height)
    grad.add_color_stop_rgb(0, 0.98, 0.96, 0.90)
    grad.add_color_stop_rgb(1, 0.90, 0.86, 0.76)
    ctx.set_source(grad)
    ctx.paint()
    ctx.set_source_rgb(0.35, 0.25, 0.15)
    ctx.set_line_width(2)
    ctx.rectangle(1, 1, width - 2, height - 2)
    ctx.stroke()
    stave(ctx, 30, width - 30, 28, 8)
    # A few notes on the stave: heads as tilted ovals, stems up.
    for k, step in enumerate((6, 4, 2, 5, 3, 1, 4)):
        x = 60 + k * (width - 120) / 6.0
        y = 28 + step * 4
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(-0.35)
        ctx.scale(5.5, 3.8)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source_rgb(0, 0, 0)
        ctx.fill()
        ctx.rectangle(x + 4.2, y - 28, 1.4, 28)
        ctx.fill()
    text(ctx, heading, width / 2.0, 112, 44, bold=True, colour=(0.30, 0.18, 0.08), serif=True)
    y = 142
    for size, words in lines:
        text(ctx, words, width / 2.0, y, size, colour=(0.20, 0.15, 0.10))
        y += size + 8


def picture_files():
    files = {}
    for number, (width, height, lines) in {
            128: (420, 220, [(15, "Music recognition"), (12, "Reading your pages...")]),
            158: (360, 220, [(14, "Music recognition for scanned pages"),
                             (11, "Free software. Texts set in URW Nimbus fonts.")]),
    }.items():
        s = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
        ctx = cairo.Context(s)
        fo = cairo.FontOptions()
        fo.set_antialias(cairo.ANTIALIAS_GRAY)
        fo.set_hint_style(cairo.HINT_STYLE_NONE)
        fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
        ctx.set_font_options(fo)
        framed(ctx, width, height, "Tallowmere", lines)
        s.flush()
        files["pictures/pict-%d.png" % number] = png_bytes(s)
    return files


# The clef strip: 15 images of 23 x 58, one for each of the first 15 clef
# choices of the editor: (clef type, octave code). Types 0-1 are G clefs
# (on line 1, 2), 2-5 C clefs (lines 1-4), 6-7 F clefs (lines 3, 4), 9 the
# tablature sign; octave code 1 an 8 above, 2 an 8 below, 3 a 15 above, 4 a
# 15 below.
CLEF_CHOICES = [(1, 0), (4, 0), (5, 0), (7, 0), (1, 4), (1, 2), (1, 1), (0, 0), (2, 0), (3, 0),
                (5, 1), (7, 2), (7, 1), (6, 0), (9, 0)]
CLEF_W, CLEF_H, CLEF_SPACE, CLEF_TOP = 23, 58, 6.0, 17.0
UNITS_PER_SPACE = 65.97


def find_music_font(given):
    if given:
        return given
    for build in ("release", "test"):
        path = os.path.join(ROOT, "build", build, "resources", "fonts", "TallowmereExtra.otf")
        if os.path.exists(path):
            return path
    return None


def glyph_path(ctx, glyph, x, y, scale):
    """Adds the outline of a font glyph with its origin at (x, y)."""
    for contour in glyph.foreground:
        points = list(contour)
        if not points:
            continue
        start = next((i for i, p in enumerate(points) if p.on_curve), 0)
        points = points[start:] + points[:start]
        px = lambda p: x + p.x * scale
        py = lambda p: y - p.y * scale
        ctx.move_to(px(points[0]), py(points[0]))
        i, n = 1, len(points)
        while i <= n:
            p = points[i % n]
            if p.on_curve:
                ctx.line_to(px(p), py(p))
                i += 1
            else:
                c1, c2, end = points[i % n], points[(i + 1) % n], points[(i + 2) % n]
                ctx.curve_to(px(c1), py(c1), px(c2), py(c2), px(end), py(end))
                i += 3
        ctx.close_path()


def clef_files(font_path):
    import fontforge
    font = fontforge.open(font_path)
    scale = CLEF_SPACE / UNITS_PER_SPACE
    glyphs = {code: font[code] for code in (78, 79, 91, 92, 93, 107)}
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, CLEF_W * len(CLEF_CHOICES), CLEF_H)
    ctx = cairo.Context(s)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    for k, (clef, octave) in enumerate(CLEF_CHOICES):
        left = k * CLEF_W
        ctx.set_source_rgb(0.55, 0.55, 0.55)
        for line in range(5):
            ctx.rectangle(left, CLEF_TOP + line * CLEF_SPACE, CLEF_W, 1)
        ctx.fill()
        ctx.set_source_rgb(0, 0, 0)
        line = {0: 1, 1: 2, 2: 1, 3: 2, 4: 3, 5: 4, 6: 3, 7: 4}.get(clef, 0)
        y = CLEF_TOP + (5 - line) * CLEF_SPACE + 0.5
        code = 93 if clef <= 1 else 92 if clef <= 5 else 91 if clef <= 7 else 107
        glyph = glyphs[code]
        if code == 107:
            y = CLEF_TOP + 4 * CLEF_SPACE + 0.5
        bounds = glyph.boundingBox()
        x = left + (CLEF_W - (bounds[2] - bounds[0]) * scale) / 2.0 - bounds[0] * scale
        glyph_path(ctx, glyph, x, y, scale)
        ctx.fill()
        if octave:
            mark = glyphs[78 if octave <= 2 else 79]
            mb = mark.boundingBox()
            mx = left + (CLEF_W - (mb[2] - mb[0]) * scale) / 2.0 - mb[0] * scale
            # Just outside the clef's ink, kept inside the image.
            height = (mb[3] - mb[1]) * scale
            if octave in (1, 3):
                my = max(height, y - bounds[3] * scale - 0.5) + mb[1] * scale
            else:
                my = min(CLEF_H - 0.5, y - bounds[1] * scale + 0.5 + height) + mb[1] * scale
            glyph_path(ctx, mark, mx, my, scale)
            ctx.fill()
    font.close()
    s.flush()
    return {"pictures/pict-129.png": png_bytes(s)}


# The keypad palette: the keys (up, dark, and down in each voice's colour),
# the page tabs (grey, lit, on), the voice buttons (off, on) for both
# layouts, and the two strips of key pictures (18 and 36 pixels a picture,
# by picture code), the music symbols set from the program's music font.
VOICE_COLOURS = [(0.25, 0.45, 0.90), (0.20, 0.65, 0.30), (0.95, 0.55, 0.10), (0.80, 0.25, 0.70)]
MAGENTA = (1, 0, 1)


def key_face(ctx, w, h, look):
    """A key of w x h: 'up', 'dark', 'down' or a voice number 0-3 (down)."""
    if look == "up":
        top, bottom = (0.98, 0.98, 0.98), (0.82, 0.82, 0.82)
    elif look == "dark":
        top, bottom = (0.86, 0.86, 0.86), (0.68, 0.68, 0.68)
    elif look == "down":
        top, bottom = (0.62, 0.62, 0.62), (0.76, 0.76, 0.76)
    else:
        r, g, b = VOICE_COLOURS[look]
        top = (0.55 + 0.45 * r * 0.6, 0.55 + 0.45 * g * 0.6, 0.55 + 0.45 * b * 0.6)
        bottom = (0.75 + 0.25 * r, 0.75 + 0.25 * g, 0.75 + 0.25 * b)
    ctx.set_source_rgb(*MAGENTA)
    ctx.paint()
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgb(0, *top)
    grad.add_color_stop_rgb(1, *bottom)
    ctx.set_source(grad)
    ctx.rectangle(1, 1, w - 2, h - 2)
    ctx.fill()
    ctx.set_source_rgb(0.35, 0.35, 0.35)
    for (x, y, rw, rh) in ((1, 0, w - 2, 1), (1, h - 1, w - 2, 1), (0, 1, 1, h - 2), (w - 1, 1, 1, h - 2)):
        ctx.rectangle(x, y, rw, rh)
    ctx.fill()
    if look in ("up", "dark"):
        ctx.set_source_rgb(1, 1, 1)
        ctx.rectangle(1, 1, w - 2, 1)
        ctx.rectangle(1, 1, 1, h - 2)
        ctx.fill()


def small_text(ctx, words, cx, baseline, size, colour, bold=True):
    ctx.select_font_face("Nimbus Sans", cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(words)
    ctx.move_to(round(cx - ext.x_advance / 2.0), baseline)
    ctx.set_source_rgb(*colour)
    ctx.show_text(words)


def tab_picture(ctx, w, h, number, look):
    ctx.set_source_rgb(*MAGENTA)
    ctx.paint()
    fill = {"grey": (0.80, 0.80, 0.80), "light": (0.93, 0.93, 0.80), "on": (1, 1, 1)}[look]
    ctx.set_source_rgb(*fill)
    ctx.rectangle(1, 1, w - 2, h - 1)
    ctx.fill()
    ctx.set_source_rgb(0.40, 0.40, 0.40)
    ctx.rectangle(1, 0, w - 2, 1)
    ctx.rectangle(0, 1, 1, h - 1)
    ctx.rectangle(w - 1, 1, 1, h - 1)
    if look != "on":
        ctx.rectangle(0, h - 1, w, 1)
    ctx.fill()
    ink = {"grey": (0.50, 0.50, 0.50), "light": (0, 0, 0), "on": (0, 0, 0)}[look]
    small_text(ctx, str(number), w / 2.0, h / 2.0 + 4, 11, ink)
    if look == "light":
        ctx.set_source_rgb(0.85, 0.55, 0.0)
        ctx.rectangle(w - 5, 3, 2, 2)
        ctx.fill()


def voice_picture(ctx, w, h, voice, on):
    """Voice 0-3, or 4 for all voices."""
    ctx.set_source_rgb(*MAGENTA)
    ctx.paint()
    colour = VOICE_COLOURS[voice] if voice < 4 else (0.45, 0.45, 0.45)
    if on:
        ctx.set_source_rgb(*colour)
    else:
        ctx.set_source_rgb(0.90, 0.90, 0.90)
    ctx.rectangle(1, 1, w - 2, h - 2)
    ctx.fill()
    ctx.set_source_rgb(0.40, 0.40, 0.40)
    for (x, y, rw, rh) in ((1, 0, w - 2, 1), (1, h - 1, w - 2, 1), (0, 1, 1, h - 2), (w - 1, 1, 1, h - 2)):
        ctx.rectangle(x, y, rw, rh)
    ctx.fill()
    words = str(voice + 1) if voice < 4 else "All"
    small_text(ctx, words, w / 2.0, h / 2.0 + 4, 11 if voice < 4 else 9, (1, 1, 1) if on else colour)


def keypad_files():
    files = {}

    def put(number, w, h, draw):
        s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
        ctx = cairo.Context(s)
        ctx.set_antialias(cairo.ANTIALIAS_NONE)
        fo = cairo.FontOptions()
        fo.set_antialias(cairo.ANTIALIAS_NONE)
        fo.set_hint_style(cairo.HINT_STYLE_NONE)
        fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
        ctx.set_font_options(fo)
        draw(ctx)
        s.flush()
        files["pictures/pict-%d.png" % number] = png_bytes(s)

    for q4 in (False, True):
        # Keys: (standard, Q4) picture numbers -> size and look.
        keys = [((161, 216), 28, 28, "down"), ((162, 217), 28, 28, 0), ((163, 218), 28, 28, 1),
                ((265, 277), 28, 28, 2), ((266, 278), 28, 28, 3), ((164, 219), 28, 28, "up"),
                ((165, 220), 28, 28, "dark"), ((166, 221), 56, 28, "down"), ((167, 222), 56, 28, 0),
                ((168, 223), 56, 28, 1), ((263, 279), 56, 28, 2), ((264, 280), 56, 28, 3),
                ((169, 224), 56, 28, "up"), ((171, 226), 28, 56, 0), ((172, 227), 28, 56, 1),
                ((267, 281), 28, 56, 2), ((268, 282), 28, 56, 3), ((173, 228), 28, 56, "up")]
        for numbers, w, h, look in keys:
            put(numbers[1 if q4 else 0], w, h, lambda ctx, w=w, h=h, look=look: key_face(ctx, w, h, look))
        tw, th = (22, 25) if q4 else (20, 18)
        for t in range(5):
            for k, look in enumerate(("grey", "light", "on")):
                number = (229 if q4 else 174) + t * 3 + k
                put(number, tw, th, lambda ctx, t=t, look=look: tab_picture(ctx, tw, th, t + 1, look))
        voices = [(244, 189, 22), (246, 191, 20), (273, 269, 20), (275, 271, 20), (248, 193, 28)]
        for v, (q4_id, std_id, q4_width) in enumerate(voices):
            w, h = (q4_width, 24) if q4 else (20, 18)
            for on in (0, 1):
                put((q4_id if q4 else std_id) + on, w, h,
                    lambda ctx, v=v, on=on, w=w, h=h: voice_picture(ctx, w, h, v, on))
    return files


# The key pictures by picture code: a glyph of the music font (code), a
# drawing, or text.
NOTE_GLYPHS = {54: 82, 4: 83, 3: 84, 0: 85, 1: 86, 2: 87, 74: 88, 57: 89, 56: 90}
SYMBOL_GLYPHS = {14: 39, 13: 35, 12: 36, 40: 37, 41: 38, 42: 40, 45: 41, 7: 116, 8: 120,
                 32: 115, 33: 113, 34: 111, 35: 122, 36: 121, 39: 119, 9: 118, 37: 169,
                 38: 172, 51: 71}
CAV_CELLS = 88


def fitted_glyph(ctx, glyph, left, top, w, h, cap):
    """Fills a glyph centred in the box, at most `cap` pixels a staff space."""
    b = glyph.boundingBox()
    gw, gh = max(1.0, b[2] - b[0]), max(1.0, b[3] - b[1])
    scale = min(cap / UNITS_PER_SPACE, (w - 2) / gw, (h - 2) / gh)
    x = left + (w - gw * scale) / 2.0 - b[0] * scale
    y = top + (h - gh * scale) / 2.0 + b[3] * scale
    ctx.set_source_rgb(0, 0, 0)
    glyph_path(ctx, glyph, round(x), round(y), scale)
    # Outlined as well, so that a stem thinner than a pixel still shows.
    ctx.set_line_width(0.9)
    ctx.fill_preserve()
    ctx.stroke()


def cav_cell(ctx, font, code, left, w=18, h=18):
    if code in NOTE_GLYPHS:
        fitted_glyph(ctx, font[NOTE_GLYPHS[code]], left, 0, w, h, 8.0)
    elif code in SYMBOL_GLYPHS:
        fitted_glyph(ctx, font[SYMBOL_GLYPHS[code]], left, 0, w, h, 5.0)
    elif code in (5, 59, 58, 6):
        n = {5: 1, 59: 2, 58: 3, 6: 1}[code]
        size = 3 if code != 6 else 2
        x0 = left + (w - (n * size + (n - 1) * 2)) // 2
        ctx.set_source_rgb(0, 0, 0)
        for k in range(n):
            ctx.rectangle(x0 + k * (size + 2), 8, size, size)
        ctx.fill()
    elif code in (80, 81):
        small_text(ctx, "+" if code == 80 else "\u2212", left + w / 2.0, 14, 16, (0, 0, 0))
    elif code == 16:
        # Clear: an arrow pointer.
        ctx.move_to(left + 5, 3)
        for (x, y) in ((left + 5, 15), (left + 8, 12), (left + 10, 16), (left + 12, 15), (left + 10, 11), (left + 14, 11)):
            ctx.line_to(x, y)
        ctx.close_path()
        filled(ctx, (1, 1, 1))
    elif code == 29:
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_line_width(1.5)
        ctx.arc(left + 9, 4, 7, math.radians(40), math.radians(140))
        ctx.stroke()
    elif code in (73, 87):
        glyph = font[86 if code == 87 else 85]
        fitted_glyph(ctx, glyph, left + 3, 3, 12, 12, 5.0)
        if code == 87:
            ctx.set_source_rgb(0, 0, 0)
            ctx.set_line_width(1)
            ctx.move_to(left + 6, 11)
            ctx.line_to(left + 14, 4)
            ctx.stroke()
    elif code == 52:
        ctx.move_to(left + 9, 5)
        for (x, y) in ((left + 13, 9), (left + 9, 13), (left + 5, 9)):
            ctx.line_to(x, y)
        ctx.close_path()
        ctx.set_source_rgb(0, 0, 0)
        ctx.fill()
    elif code in (61, 62, 63):
        ctx.set_source_rgb(0, 0, 0)
        for x in (left + 4, left + 12):
            ctx.rectangle(x, 12, 3, 2)
            ctx.rectangle(x + 2, 4, 1, 8)
        if code != 63:
            ctx.rectangle(left + 6, 4, 7, 2)
        if code == 61:
            ctx.rectangle(left + 10, 7, 3, 1)
        ctx.fill()
        if code == 63:
            for x in (left + 7, left + 15):
                ctx.rectangle(x, 5, 1, 3)
            ctx.fill()
    elif code == 69:
        ctx.set_source_rgb(0, 0, 0)
        ctx.rectangle(left + 8, 3, 2, 12)
        ctx.fill()
        triangle(ctx, [(left + 5, 6), (left + 13, 6), (left + 9, 2)], (0, 0, 0))
        triangle(ctx, [(left + 5, 12), (left + 13, 12), (left + 9, 16)], (0, 0, 0))


def cav_wide_cell(ctx, font, index, left):
    w, h = 36, 18
    if index == 0:
        fitted_glyph(ctx, font[49], left, 0, w, h, 5.0)
    elif index == 3:
        fitted_glyph(ctx, font[116], left + 6, 0, 12, h, 5.0)
        fitted_glyph(ctx, font[120], left + 18, 0, 12, h, 5.0)
        ctx.set_source_rgb(0.8, 0, 0)
        ctx.set_line_width(1.5)
        ctx.move_to(left + 5, 15)
        ctx.line_to(left + 31, 3)
        ctx.stroke()
    elif index == 4:
        fitted_glyph(ctx, font[39], left, 0, w, h, 5.0)
        ctx.set_source_rgb(0.8, 0, 0)
        ctx.set_line_width(1.5)
        ctx.move_to(left + 11, 15)
        ctx.line_to(left + 25, 3)
        ctx.stroke()
    elif index == 6:
        ctx.set_source_rgb(0, 0, 0)
        ctx.rectangle(left + 8, 6, 20, 5)
        ctx.rectangle(left + 7, 3, 1, 11)
        ctx.rectangle(left + 28, 3, 1, 11)
        ctx.fill()


def cav_strip_files(font_path):
    import fontforge
    font = fontforge.open(font_path)
    # Composite glyphs (a head with its stem and flag) drawn whole.
    for code in set(NOTE_GLYPHS.values()) | set(SYMBOL_GLYPHS.values()) | {49, 85, 86, 116, 120}:
        font[code].unlinkRef()
    files = {}
    for number, cells, width, draw in ((138, CAV_CELLS, 18, cav_cell), (139, 7, 36, cav_wide_cell)):
        s = cairo.ImageSurface(cairo.FORMAT_RGB24, cells * width, 18)
        ctx = cairo.Context(s)
        ctx.set_antialias(cairo.ANTIALIAS_NONE)
        fo = cairo.FontOptions()
        fo.set_antialias(cairo.ANTIALIAS_NONE)
        fo.set_hint_style(cairo.HINT_STYLE_NONE)
        fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
        ctx.set_font_options(fo)
        ctx.set_source_rgb(*MAGENTA)
        ctx.paint()
        for k in range(cells):
            ctx.save()
            ctx.rectangle(k * width, 0, width, 18)
            ctx.clip()
            draw(ctx, font, k, k * width)
            ctx.restore()
        s.flush()
        files["pictures/pict-%d.png" % number] = png_bytes(s)
    font.close()
    return files


# The placeholder page: an A4 page at 100 dpi saying that its page is on
# its way.
WAIT_WIDTH, WAIT_HEIGHT, WAIT_DPI = 827, 1169, 100


def wait_bmp():
    """The placeholder page as a 1-bit BMP (black on white)."""
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, WAIT_WIDTH, WAIT_HEIGHT)
    ctx = cairo.Context(s)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_NONE)
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(fo)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    # An hourglass over the words.
    cx, cy = WAIT_WIDTH / 2.0, 420
    ctx.set_source_rgb(0, 0, 0)
    ctx.set_line_width(6)
    ctx.move_to(cx - 90, cy - 150)
    ctx.line_to(cx + 90, cy - 150)
    ctx.line_to(cx + 12, cy)
    ctx.line_to(cx + 90, cy + 150)
    ctx.line_to(cx - 90, cy + 150)
    ctx.line_to(cx - 12, cy)
    ctx.close_path()
    ctx.stroke()
    ctx.move_to(cx - 50, cy + 140)
    ctx.line_to(cx + 50, cy + 140)
    ctx.line_to(cx, cy + 60)
    ctx.close_path()
    ctx.fill()
    text(ctx, "Please wait", cx, 700, 64, bold=True)
    text(ctx, "the page is being prepared", cx, 770, 32)
    s.flush()
    data, stride = s.get_data(), s.get_stride()
    row_bytes = (WAIT_WIDTH + 31) // 32 * 4
    rows = []
    for y in range(WAIT_HEIGHT - 1, -1, -1):  # BMP rows go bottom up
        bits = bytearray(row_bytes)
        line = data[y * stride:(y + 1) * stride]
        for x in range(WAIT_WIDTH):
            # Index 1 (white) where the pixel is light.
            if line[4 * x + 1] >= 128:
                bits[x >> 3] |= 0x80 >> (x & 7)
        rows.append(bytes(bits))
    image = b"".join(rows)
    ppm = int(round(WAIT_DPI / 0.0254))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + 8 + len(image), 0, 0, 14 + 40 + 8)
    info = struct.pack("<IiiHHIIiiII", 40, WAIT_WIDTH, WAIT_HEIGHT, 1, 1, 0, len(image), ppm, ppm, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return header + info + palette + image


def find_tiff_writer(given):
    if given:
        return given
    for build in ("release", "test"):
        path = os.path.join(ROOT, "build", build, "tools", "pictures", "tiff-from-bmp")
        if os.access(path, os.X_OK):
            return path
    return None


def wait_files(writer):
    with tempfile.TemporaryDirectory(prefix="tm-pictures-") as tmp:
        bmp = os.path.join(tmp, "wait.bmp")
        tif = os.path.join(tmp, "WaitImage.tif")
        with open(bmp, "wb") as f:
            f.write(wait_bmp())
        subprocess.run([writer, bmp, tif, str(WAIT_DPI)], check=True)
        with open(tif, "rb") as f:
            return {"WaitImage.tif": f.read()}


def all_files(writer, font):
    files = cursor_files()
    files.update(button_files())
    files.update(icon_files())
    files.update(picture_files())
    files.update(wait_files(writer))
    files.update(clef_files(font))
    files.update(keypad_files())
    files.update(cav_strip_files(font))
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed files")
    ap.add_argument("--out", default=os.path.join(ROOT, "resources"), help="folder to write into")
    ap.add_argument("--tiff-writer", help="the tiff-from-bmp program of a build")
    ap.add_argument("--music-font", help="the music font a build made (TallowmereExtra.otf)")
    args = ap.parse_args()
    font = find_music_font(args.music_font)
    if not font:
        print("make_pictures: the music font was not found (build it, or give --music-font PATH)",
              file=sys.stderr)
        return 2
    writer = find_tiff_writer(args.tiff_writer)
    if not writer:
        print("make_pictures: tiff-from-bmp not found (build it, or give --tiff-writer PATH)",
              file=sys.stderr)
        return 2
    files = all_files(writer, font)
    if args.check:
        stale = []
        for name, data in sorted(files.items()):
            path = os.path.join(args.out, name)
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(name)
        for name in stale:
            print("not current: resources/%s (run tools/pictures/make_pictures.py)" % name, file=sys.stderr)
        return 1 if stale else 0
    for name, data in sorted(files.items()):
        path = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
