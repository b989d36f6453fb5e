#!/usr/bin/python3
"""The program's own pictures: the 17 pointer cursors with their hotspots and
the ten toolbar button pieces (both layouts) with their masks.

Drawn with cairo (Debian's python3-cairo) from the shapes below, so one
command remakes every file byte for byte:

  tools/pictures/make_pictures.py             writes into resources/
  tools/pictures/make_pictures.py --check     compares with the committed files
  tools/pictures/make_pictures.py --out DIR   writes into DIR
"""
import argparse
import io
import math
import os
import sys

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


def all_files():
    files = cursor_files()
    files.update(button_files())
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed files")
    ap.add_argument("--out", default=os.path.join(ROOT, "resources"), help="folder to write into")
    args = ap.parse_args()
    files = all_files()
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
