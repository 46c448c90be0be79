#!/usr/bin/env python3
"""Draws Backup's button pictures and program icon and writes them as .bmp and .ico files, with
their table for the program: Pictures.h (resource ids, sizes, the DPIs) and Pictures.rc.

    draw.py OUTDIR          writes the files
    draw.py --list OUTDIR   names the files it writes, one a line

Each picture is described once in 96-DPI units and drawn for every DPI in DPIS: the OK check mark
of "Fazer Backup" (normal and disabled side by side), the two window frames of "Exibir Arquivos"
and the three diskettes of the save-and-exit button, on magenta, which the window leaves out. The
icon, an open ring-binder organiser, comes in 16, 32 and 48 pixels with an alpha channel. Plain
Python, no modules beyond the standard library.
"""

import os
import struct
import sys

# The DPIs every picture is drawn for, ascending: a picture's variant for DPIS[i] is resource id + i.
DPIS = (96, 120, 144, 192)
ICON_ID = 1
MAGENTA = (255, 0, 255)


def mul_div(a, b, c):
    """MulDiv for positive numbers: rounded to the nearest, halves away from zero."""
    return (a * b + c // 2) // c


class Canvas:
    """Shapes in design units, painted in order; each pixel is sampled n x n times."""

    def __init__(self, width, height, scale, samples=1):
        self.width, self.height, self.scale, self.n = width, height, scale, samples
        self.cells = [None] * (width * samples * height * samples)

    def _paint(self, box, inside, color):
        n, s = self.n, self.scale
        stride = self.width * n
        x0 = max(0, int(box[0] * s * n) - 1)
        y0 = max(0, int(box[1] * s * n) - 1)
        x1 = min(stride, int(box[2] * s * n) + 2)
        y1 = min(self.height * n, int(box[3] * s * n) + 2)
        for sy in range(y0, y1):
            uy = (sy + 0.5) / n / s
            for sx in range(x0, x1):
                ux = (sx + 0.5) / n / s
                if inside(ux, uy):
                    self.cells[sy * stride + sx] = color

    def rect(self, x0, y0, x1, y1, color):
        self._paint((x0, y0, x1, y1), lambda x, y: x0 <= x < x1 and y0 <= y < y1, color)

    def frame(self, x0, y0, x1, y1, width, color):
        self.rect(x0, y0, x1, y0 + width, color)
        self.rect(x0, y1 - width, x1, y1, color)
        self.rect(x0, y0, x0 + width, y1, color)
        self.rect(x1 - width, y0, x1, y1, color)

    def polygon(self, points, color, dx=0.0, dy=0.0):
        pts = [(x + dx, y + dy) for x, y in points]

        def inside(x, y):
            result = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    result = not result
                j = i
            return result

        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self._paint((min(xs), min(ys), max(xs), max(ys)), inside, color)

    def ellipse(self, cx, cy, rx, ry, color, inner=None):
        """A filled ellipse, or a ring when inner = (inner rx, inner ry)."""

        def inside(x, y):
            if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 > 1:
                return False
            if inner:
                return ((x - cx) / inner[0]) ** 2 + ((y - cy) / inner[1]) ** 2 > 1
            return True

        self._paint((cx - rx, cy - ry, cx + rx, cy + ry), inside, color)

    def solid(self, background):
        """Pixels for a bitmap with a key colour: each pixel is its centre sample."""
        assert self.n == 1
        return [[c if c else background for c in self.cells[y * self.width:(y + 1) * self.width]]
                for y in range(self.height)]

    def rgba(self):
        """Pixels with alpha: the samples of each pixel averaged."""
        n, stride = self.n, self.width * self.n
        rows = []
        for y in range(self.height):
            row = []
            for x in range(self.width):
                r = g = b = a = 0
                for sy in range(y * n, y * n + n):
                    for sx in range(x * n, x * n + n):
                        c = self.cells[sy * stride + sx]
                        if c:
                            r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
                if a:
                    row.append((r // a, g // a, b // a, 255 * a // (n * n)))
                else:
                    row.append((0, 0, 0, 0))
            rows.append(row)
        return rows


# ---- the pictures, in 96-DPI units --------------------------------------------------------------

CHECK = [(2, 9), (4.2, 6.8), (7, 9.6), (13.8, 2.8), (16, 5), (7, 14)]


def draw_check(c, shadow, body):
    c.polygon(CHECK, shadow, 1, 1)
    c.polygon(CHECK, body)


def bitbtn1(c):
    """The OK check mark, 18 x 18, and beside it (drawn by the caller) its disabled look."""
    draw_check(c, (0, 80, 0), (0, 170, 0))
    c.polygon([(4.2, 6.8), (7, 9.6), (13.8, 2.8), (14.4, 3.4), (7, 10.8), (4.2, 8)],
              (90, 220, 90))


def bitbtn1_disabled(c):
    draw_check(c, (255, 255, 255), (128, 128, 128))


def window_frame(c, x0, y0, x1, y1, title):
    c.rect(x0, y0, x1, y1, (0, 0, 0))
    c.rect(x0 + 1, y0 + 1, x1 - 1, y0 + 4, title)
    c.rect(x0 + 1, y0 + 4, x1 - 1, y1 - 1, (255, 255, 255))
    c.rect(x1 - 4, y0 + 1.5, x1 - 1.5, y0 + 3.5, (192, 192, 192))
    for i, line in enumerate(range(int(y0) + 6, int(y1) - 2, 2)):
        c.rect(x0 + 2.5, line, x1 - 2.5 - (i % 2) * 3, line + 1, (160, 176, 208))


def speedbutton1(c):
    """Two overlapping window frames, 24 x 24."""
    window_frame(c, 1, 2, 16, 15, (0, 0, 128))
    c.rect(8, 9, 24, 23, (96, 96, 96))  # the front window's shadow
    window_frame(c, 7, 8, 23, 22, (0, 0, 255))


def diskette(c, x, y, body):
    c.polygon([(x, y), (x + 10.5, y), (x + 12, y + 1.5), (x + 12, y + 12), (x, y + 12)],
              (0, 0, 0))
    c.polygon([(x + 1, y + 1), (x + 10, y + 1), (x + 11, y + 2), (x + 11, y + 11),
               (x + 1, y + 11)], body)
    c.rect(x + 3, y + 1, x + 9, y + 5, (208, 208, 208))  # the metal shutter
    c.rect(x + 6.5, y + 1.5, x + 8, y + 4, body)
    c.rect(x + 2, y + 7, x + 10, y + 11, (255, 255, 255))  # the label
    c.rect(x + 3, y + 8.5, x + 9, y + 9.5, (128, 128, 128))


def speedbutton2(c):
    """Three stacked diskettes, 24 x 24, from the back one to the front one."""
    diskette(c, 1, 1, (128, 0, 0))
    diskette(c, 6, 6, (0, 96, 0))
    diskette(c, 11, 11, (0, 0, 160))


def organiser(c):
    """The program icon in 32 units: an open ring binder, pages and rings."""
    c.polygon([(1, 6), (2, 5), (30, 5), (31, 6), (31, 28), (30, 29), (2, 29), (1, 28)],
              (110, 30, 24))
    c.rect(2, 6, 30, 28, (150, 48, 36))
    for x0 in (3.5, 17):
        c.rect(x0, 7, x0 + 11.5, 27, (252, 252, 244))
        c.rect(x0, 26, x0 + 11.5, 27, (200, 200, 190))
        for y in (11, 14, 17, 20, 23):
            c.rect(x0 + 2, y, x0 + 10, y + 1, (110, 140, 210))
    c.rect(15, 6, 17, 28, (80, 20, 16))
    for y in (10.5, 17, 23.5):
        c.ellipse(16, y, 3.6, 1.9, (96, 96, 104), inner=(2.2, 0.8))
        c.ellipse(16, y - 0.4, 3.2, 1.4, (200, 200, 212), inner=(2.2, 0.7))


# ---- file formats ------------------------------------------------------------------------------

def write_bmp(path, rows):
    """A 24-bit bottom-up .bmp."""
    height, width = len(rows), len(rows[0])
    pad = (4 - width * 3 % 4) % 4
    data = bytearray()
    for row in reversed(rows):
        for r, g, b in row:
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def icon_image(rows):
    size = len(rows)
    pixels = bytearray()
    mask = bytearray()
    mask_stride = (size + 31) // 32 * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask),
                       0, 0, 0, 0)
    return info + pixels + mask


def write_ico(path, images):
    entries = bytearray()
    blobs = bytearray()
    offset = 6 + 16 * len(images)
    for rows in images:
        blob = icon_image(rows)
        size = len(rows)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob),
                               offset + len(blobs))
        blobs += blob
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + entries + blobs)


def picture(draw, size, dpi, background=MAGENTA):
    """A strip of images `size` units square at a DPI, one for each drawing function."""
    pixels = mul_div(size, dpi, 96)
    strip = [[background] * (pixels * len(draw)) for _ in range(pixels)]
    for index, function in enumerate(draw):
        c = Canvas(pixels, pixels, pixels / size)
        function(c)
        for y, row in enumerate(c.solid(background)):
            strip[y][index * pixels:(index + 1) * pixels] = row
    return strip


# The program's pictures: name, resource id of the 96-DPI variant, one image's size in 96-DPI
# units, the images side by side, and what they show.
PICTURES = (
    ("BitBtn1", 200, 18, (bitbtn1, bitbtn1_disabled), "the OK check mark, normal and disabled"),
    ("SpeedButton1", 210, 24, (speedbutton1,), "two overlapping window frames"),
    ("SpeedButton2", 220, 24, (speedbutton2,), "three stacked diskettes"),
)


def table_header():
    lines = ["/* The program's icon and button pictures: resource ids, sizes and DPIs. Written by",
             "   tools/art/draw.py from its table; edit that, not this. */",
             "#pragma once", "",
             f"#define IDI_MAINICON {ICON_ID}", "",
             "/* The DPIs each picture is drawn for, ascending; the variant for the i-th is id + i. */",
             f"#define PICTURE_DPIS {', '.join(str(d) for d in DPIS)}"]
    for name, rid, size, draw, what in PICTURES:
        macro = f"IDB_{name.upper()}"
        lines += ["", f"/* {len(draw)} x {size} x {size}: {what} */",
                  f"#define {macro} {rid}", f"#define {macro}_SIZE {size}",
                  f"#define {macro}_IMAGES {len(draw)}"]
    return "\n".join(lines) + "\n"


def table_resources():
    lines = ["/* The program's icon and pictures as resources. Written by tools/art/draw.py. */",
             f'{ICON_ID} ICON "Backup.ico"']
    for name, rid, _, _, _ in PICTURES:
        for index, dpi in enumerate(DPIS):
            lines.append(f'{rid + index} BITMAP "{name}-{dpi}.bmp"')
    return "\n".join(lines) + "\n"


def outputs(out):
    files = ["Pictures.h", "Pictures.rc", "Backup.ico"]
    files += [f"{name}-{dpi}.bmp" for name, *_ in PICTURES for dpi in DPIS]
    return [os.path.join(out, f) for f in files]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--list":
        print("\n".join(outputs(sys.argv[2])))
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, _, size, draw, _ in PICTURES:
        for dpi in DPIS:
            write_bmp(os.path.join(out, f"{name}-{dpi}.bmp"), picture(list(draw), size, dpi))
    for file, text in (("Pictures.h", table_header()), ("Pictures.rc", table_resources())):
        with open(os.path.join(out, file), "w", newline="\n") as f:
            f.write(text)
    icons = []
    for size in (16, 32, 48):
        c = Canvas(size, size, size / 32, samples=4)
        organiser(c)
        icons.append(c.rgba())
    write_ico(os.path.join(out, "Backup.ico"), icons)


if __name__ == "__main__":
    main()
