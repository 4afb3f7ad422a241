#!/usr/bin/env python3
"""Draws the observation card's weather pictures into Icons/: sun, moon, clouds, rain, snow,
fog, lightning and funnel, 50 x 45 pixels, as 32-bit bitmaps with an alpha channel so that
they sit on the card's shaded background. Drawn four times larger and averaged down, for
smooth edges without any imaging library."""
import math
import struct
from pathlib import Path

W, H = 50, 45
SCALE = 4

SUN = (255, 196, 32)
SUN_RAY = (245, 160, 20)
MOON = (250, 232, 150)
CLOUD = (236, 240, 246)
CLOUD_EDGE = (150, 160, 176)
GREY_CLOUD = (176, 184, 198)
DARK_CLOUD = (104, 112, 130)
STORM_CLOUD = (70, 76, 94)
RAIN = (40, 110, 230)
SNOW = (120, 170, 235)
BOLT = (255, 214, 0)
BOLT_EDGE = (190, 120, 0)
FOG = (150, 156, 168)


# Shapes are tests of a point in picture pixels (floats); the canvas samples them.
def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def segment(x1, y1, x2, y2, width):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= width / 2
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        for i in range(len(points)):
            (x1, y1), (x2, y2) = points[i], points[i - 1]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)



class Canvas:
    def __init__(self):
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * (W * SCALE) for _ in range(H * SCALE)]

    def fill(self, shape, colour, alpha=1.0):
        r, g, b = colour
        for j in range(H * SCALE):
            y = (j + 0.5) / SCALE
            row = self.px[j]
            for i in range(W * SCALE):
                if shape((i + 0.5) / SCALE, y):
                    pr, pg, pb, pa = row[i]
                    # "over" with premultiplied colours
                    row[i] = (r * alpha + pr * (1 - alpha), g * alpha + pg * (1 - alpha),
                              b * alpha + pb * (1 - alpha), alpha + pa * (1 - alpha))

    def bitmap(self):
        """A BITMAPV5 file, bottom-up rows of straight (not premultiplied) BGRA."""
        rows = []
        for y in reversed(range(H)):
            row = bytearray()
            for x in range(W):
                acc = [0.0] * 4
                for j in range(SCALE):
                    for i in range(SCALE):
                        for k, v in enumerate(self.px[y * SCALE + j][x * SCALE + i]):
                            acc[k] += v
                n = SCALE * SCALE
                a = acc[3] / n
                if a <= 0:
                    row += bytes(4)
                    continue
                r, g, b = (min(255, round(c / n / a)) for c in acc[:3])
                row += bytes((b, g, r, round(a * 255)))
            rows.append(bytes(row))
        pixels = b"".join(rows)
        header = struct.pack("<IiiHHIIiiII", 124, W, H, 1, 32, 3, len(pixels), 2835, 2835, 0, 0)
        header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        header += b"BGRs" + bytes(36) + struct.pack("<IIIIII", 0, 0, 0, 4, 0, 0)
        offset = 14 + len(header)
        return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + pixels


def cloud(dx, dy, size):
    """A cloud whose flat base is `size` wide, its left end at (dx, dy)."""
    s = size / 30
    return union(disc(dx + 8 * s, dy - 6 * s, 7 * s), disc(dx + 17 * s, dy - 11 * s, 9.5 * s),
                 disc(dx + 25 * s, dy - 6 * s, 6.5 * s),
                 polygon([(dx + 8 * s, dy), (dx + 8 * s, dy - 7 * s), (dx + 25 * s, dy - 7 * s),
                          (dx + 25 * s, dy)]),
                 disc(dx + 8 * s, dy - 3 * s, 3 * s), disc(dx + 25 * s, dy - 3 * s, 3 * s))


def outlined_cloud(canvas, dx, dy, size, colour):
    inner = cloud(dx, dy, size)
    edge = lambda x, y: any(inner(x + ox, y + oy) for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
    canvas.fill(edge, CLOUD_EDGE)
    canvas.fill(inner, colour)


def sun(canvas, cx, cy, r):
    for k in range(8):
        a = k * math.pi / 4
        canvas.fill(segment(cx + math.cos(a) * (r + 2.5), cy + math.sin(a) * (r + 2.5),
                            cx + math.cos(a) * (r + 6.5), cy + math.sin(a) * (r + 6.5), 2.2), SUN_RAY)
    canvas.fill(disc(cx, cy, r + 0.8), SUN_RAY)
    canvas.fill(disc(cx, cy, r), SUN)


def moon(canvas, cx, cy, r):
    crescent = minus(disc(cx, cy, r), disc(cx + r * 0.55, cy - r * 0.35, r * 0.85))
    canvas.fill(lambda x, y: any(crescent(x + ox, y + oy) for ox, oy in ((0.8, 0), (-0.8, 0), (0, 0.8), (0, -0.8))),
                (200, 176, 90))
    canvas.fill(crescent, MOON)
    for sx, sy in ((cx + r + 4, cy - r + 1), (cx + r + 9, cy + 2)):
        canvas.fill(union(segment(sx - 2, sy, sx + 2, sy, 0.9), segment(sx, sy - 2, sx, sy + 2, 0.9)), MOON)


def drops(canvas, xs, top, length, colour=RAIN, width=1.8):
    for i, x in enumerate(xs):
        y = top + (i % 2) * 3
        canvas.fill(segment(x, y, x - 2.5, y + length, width), colour)


def flakes(canvas, points, colour=SNOW):
    for x, y in points:
        for k in range(3):
            a = k * math.pi / 3 + math.pi / 2
            canvas.fill(segment(x - math.cos(a) * 2.8, y - math.sin(a) * 2.8,
                                x + math.cos(a) * 2.8, y + math.sin(a) * 2.8, 1.1), colour)


def bolt(canvas, dx, dy, s=1.0):
    shape = polygon([(dx + 5 * s, dy), (dx + 11 * s, dy), (dx + 8 * s, dy + 7 * s), (dx + 12 * s, dy + 7 * s),
                     (dx + 3 * s, dy + 19 * s), (dx + 6 * s, dy + 10 * s), (dx + 2 * s, dy + 10 * s)])
    canvas.fill(lambda x, y: any(shape(x + ox, y + oy) for ox, oy in ((0.9, 0), (-0.9, 0), (0, 0.9), (0, -0.9))),
                BOLT_EDGE)
    canvas.fill(shape, BOLT)


def sky(canvas, night, cloud_size):
    """A sun or moon, more hidden the larger the cloud (0 for none)."""
    if night:
        moon(canvas, 19, 17, 11)
    else:
        sun(canvas, 19, 17, 9)
    if cloud_size:
        outlined_cloud(canvas, 44 - cloud_size * 1.1, 40, cloud_size, CLOUD)


def weather_cloud(canvas, colour, size=37):
    outlined_cloud(canvas, 25 - size * 0.55, 29, size, colour)


def fog(canvas):
    outlined_cloud(canvas, 8, 22, 30, GREY_CLOUD)
    for i, y in enumerate((27, 32, 37, 42)):
        x = 6 + (i % 2) * 5
        canvas.fill(segment(x, y, x + 33, y, 2.4), FOG)


def not_reported(canvas):
    inner = cloud(3, 36, 40)
    edge = lambda x, y: any(inner(x + ox, y + oy) for ox, oy in ((1.2, 0), (-1.2, 0), (0, 1.2), (0, -1.2)))
    canvas.fill(minus(edge, inner), (140, 146, 160))
    canvas.fill(segment(16, 27, 32, 27, 3), (140, 146, 160))


def draw(name):
    c = Canvas()
    if name in ("CLR", "CLR_NGT", "FEW", "FEW_NGT", "SCT", "SCT_NGT", "BKN", "BKN_NGT"):
        cover = name.split("_")[0]
        sky(c, name.endswith("_NGT"), {"CLR": 0, "FEW": 20, "SCT": 27, "BKN": 36}[cover])
    elif name == "OVC":
        outlined_cloud(c, 2, 24, 30, GREY_CLOUD)
        outlined_cloud(c, 10, 40, 38, CLOUD)
    elif name == "NR":
        not_reported(c)
    elif name == "FOG":
        fog(c)
    elif name == "RAIN":
        weather_cloud(c, GREY_CLOUD)
        drops(c, (14, 21, 28, 35), 31, 8)
    elif name == "THUNDER":
        weather_cloud(c, DARK_CLOUD)
        bolt(c, 18, 24)
    elif name == "THUNDER_RAIN":
        weather_cloud(c, DARK_CLOUD)
        drops(c, (12, 33, 40), 31, 8)
        bolt(c, 17, 24)
    elif name == "THUNDER_HEAVY":
        weather_cloud(c, STORM_CLOUD, 40)
        drops(c, (9, 16, 31, 38, 44), 30, 11, width=2.2)
        bolt(c, 14, 23, 1.05)
        bolt(c, 25, 25, 0.85)
    elif name == "FUNNEL":
        weather_cloud(c, STORM_CLOUD)
        c.fill(polygon([(15, 26), (33, 26), (27, 33), (24, 40), (22.5, 44), (22, 40), (20, 33)]), (96, 100, 112))
    elif name == "MIXED":
        weather_cloud(c, GREY_CLOUD)
        drops(c, (15, 29), 31, 8)
        flakes(c, ((22, 36), (37, 35)))
    elif name == "SNOW":
        weather_cloud(c, GREY_CLOUD)
        flakes(c, ((13, 33), (22, 39), (29, 32), (37, 39)))
    else:
        raise ValueError(name)
    return c.bitmap()


NAMES = ("FOG", "THUNDER", "RAIN", "THUNDER_RAIN", "FUNNEL", "MIXED", "SNOW", "THUNDER_HEAVY",
         "CLR", "CLR_NGT", "FEW", "FEW_NGT", "SCT", "SCT_NGT", "BKN", "BKN_NGT", "OVC", "NR")


def main():
    out = Path(__file__).resolve().parent / "Icons"
    out.mkdir(exist_ok=True)
    for name in NAMES:
        (out / f"METAR_GRAPHIC_{name}.BMP").write_bytes(draw(name))


if __name__ == "__main__":
    main()
