#!/usr/bin/env python3
"""Turns the screen image that Xvfb keeps in its -fbdir folder (an XWD file) into a PNG,
so that a headless demo run leaves a picture without any imaging package.

usage: screenshot.py XWD_FILE PNG_FILE
"""
import struct
import sys
import zlib

FIELDS = ('header_size file_version pixmap_format pixmap_depth width height xoffset byte_order '
          'bitmap_unit bitmap_bit_order bitmap_pad bits_per_pixel bytes_per_line visual_class '
          'red_mask green_mask blue_mask bits_per_rgb colormap_entries ncolors').split()


def read_header(data):
    for order in '>', '<':
        h = dict(zip(FIELDS, struct.unpack(order + '20I', data[:80])))
        if 100 <= h['header_size'] < 4096 and h['file_version'] == 7:
            return h
    raise ValueError('not an XWD file')


def shift_of(mask):
    return (mask & -mask).bit_length() - 1


def rgb_rows(data, h):
    if h['bits_per_pixel'] not in (24, 32) or h['pixmap_format'] != 2:
        raise ValueError('only true-colour screens are supported')
    start = h['header_size'] + h['ncolors'] * 12
    step = h['bits_per_pixel'] // 8
    masks = [h['red_mask'], h['green_mask'], h['blue_mask']]
    for y in range(h['height']):
        line = data[start + y * h['bytes_per_line']:start + y * h['bytes_per_line'] + h['width'] * step]
        if step == 4 and h['byte_order'] == 0 and masks == [0xff0000, 0xff00, 0xff]:
            # the usual layout: B, G, R, pad in memory
            out = bytearray(h['width'] * 3)
            out[0::3], out[1::3], out[2::3] = line[2::4], line[1::4], line[0::4]
            yield bytes(out)
            continue
        out = bytearray()
        endian = 'little' if h['byte_order'] == 0 else 'big'
        for x in range(h['width']):
            p = int.from_bytes(line[x * step:(x + 1) * step], endian)
            out += bytes(((p & m) >> shift_of(m)) & 0xff for m in masks)
        yield bytes(out)


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    raw = b''.join(b'\0' + r for r in rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 6)))
        f.write(chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    h = read_header(data)
    write_png(sys.argv[2], h['width'], h['height'], rgb_rows(data, h))


if __name__ == '__main__':
    main()
