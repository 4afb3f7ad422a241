#!/usr/bin/env python3
"""Draws the demo catalog's map images from the public-domain outlines in the shared GIS data:
plain equirectangular pictures whose edges are the bounds given in the catalog."""
import json
import struct
import sys
import zlib
from pathlib import Path

if len(sys.argv) != 2:
    sys.exit("usage: make_images.py FOLDER-WITH-THE-NATURAL-EARTH-GEOJSON-FILES")
DATA = Path(sys.argv[1])
OUT = Path(__file__).resolve().parent / "site" / "maps"
PX_PER_DEGREE = 16

REGION_COLOURS = {
    "Midwest": (222, 203, 160), "Northeast": (190, 214, 170), "South": (236, 190, 160),
    "West": (200, 190, 222),
}


def rings(geometry):
    if geometry["type"] == "Polygon":
        return geometry["coordinates"]
    return [ring for polygon in geometry["coordinates"] for ring in polygon]


class Picture:
    def __init__(self, bounds, background, px_per_degree=PX_PER_DEGREE):
        self.xmin, self.xmax, self.ymin, self.ymax = bounds
        self.scale = px_per_degree
        self.width = round((self.xmax - self.xmin) * self.scale)
        self.height = round((self.ymax - self.ymin) * self.scale)
        self.pixels = [[background] * self.width for _ in range(self.height)]

    def to_pixel(self, lon, lat):
        return ((lon - self.xmin) * self.scale, (self.ymax - lat) * self.scale)

    def fill(self, polygon_rings, colour):
        edges = []
        for ring in polygon_rings:
            points = [self.to_pixel(lon, lat) for lon, lat in ring]
            edges += list(zip(points, points[1:]))
        for row in range(self.height):
            y = row + 0.5
            crossings = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                               for (x0, y0), (x1, y1) in edges if (y0 <= y) != (y1 <= y))
            for left, right in zip(crossings[::2], crossings[1::2]):
                for col in range(max(0, round(left)), min(self.width, round(right))):
                    self.pixels[row][col] = colour

    def outline(self, polygon_rings, colour):
        for ring in polygon_rings:
            points = [self.to_pixel(lon, lat) for lon, lat in ring]
            for (x0, y0), (x1, y1) in zip(points, points[1:]):
                steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
                for i in range(steps + 1):
                    col = int(x0 + (x1 - x0) * i / steps)
                    row = int(y0 + (y1 - y0) * i / steps)
                    if 0 <= col < self.width and 0 <= row < self.height:
                        self.pixels[row][col] = colour

    def graticule(self, colour):
        """A line at every whole degree, so that positions can be read off the picture."""
        for lon in range(int(self.xmin) + 1, int(self.xmax) + 1):
            col = round((lon - self.xmin) * self.scale)
            for row in range(self.height):
                if 0 <= col < self.width:
                    self.pixels[row][col] = colour
        for lat in range(int(self.ymin) + 1, int(self.ymax) + 1):
            row = round((self.ymax - lat) * self.scale)
            if 0 <= row < self.height:
                self.pixels[row] = [colour] * self.width

    def save(self, name):
        raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in self.pixels)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        OUT.mkdir(parents=True, exist_ok=True)
        (OUT / name).write_bytes(png)
        print(name, self.width, "x", self.height)


def states_map(name, bounds, px_per_degree=PX_PER_DEGREE, graticule=False):
    states = json.loads((DATA / "ne_110m_admin_1_states_provinces.geojson").read_text())
    picture = Picture(bounds, (255, 255, 255), px_per_degree)
    for feature in states["features"]:
        colour = REGION_COLOURS.get(feature["properties"].get("region"), (220, 220, 220))
        picture.fill(rings(feature["geometry"]), colour)
    if graticule:
        picture.graticule((170, 170, 170))
    for feature in states["features"]:
        picture.outline(rings(feature["geometry"]), (90, 90, 90))
    picture.save(name)


def lakes_map(name, bounds):
    lakes = json.loads((DATA / "ne_110m_lakes.geojson").read_text())
    picture = Picture(bounds, (0, 0, 0))  # black: the catalog's filter makes it transparent
    for feature in lakes["features"]:
        picture.fill(rings(feature["geometry"]), (60, 120, 220))
        picture.outline(rings(feature["geometry"]), (20, 60, 160))
    picture.save(name)


if __name__ == "__main__":
    states_map("us-states.png", (-125, -66, 24, 50))
    states_map("plains.png", (-105, -90, 33, 49))
    # Where the demo storms are, sharp at the zoom the demo opens on.
    states_map("oklahoma.png", (-99, -94.5, 32.8, 36.6), 128, graticule=True)
    states_map("southeast.png", (-92, -75, 24, 37))
    lakes_map("great-lakes.png", (-93, -75, 40, 50))
