#!/usr/bin/env python3
"""Writes the demo's alert sounds: short tones, one pattern per kind of alert, so that
they can be told apart without looking. 8 kHz mono 8-bit PCM keeps them small."""
import math
import struct
import wave
from pathlib import Path

RATE = 8000

# name: list of (frequency in Hz, seconds); frequency 0 is a pause
SOUNDS = {
    'tornado_warning': [(1050, .18), (0, .06)] * 4,
    'severe_warning': [(880, .2), (0, .08)] * 2,
    'flood_warning': [(660, .35), (0, .05), (520, .35)],
    'tornado_watch': [(990, .3), (0, .1), (990, .3)],
    'severe_watch': [(740, .3), (0, .1), (740, .3)],
    'discussion': [(600, .15), (800, .15)],
    'outlook': [(500, .25), (650, .25)],
    'storm_cell': [(700, .12)],
    'tvs': [(1200, .1), (0, .05)] * 3,
    'meso': [(950, .15), (0, .05), (950, .15)],
    'hail': [(1500, .08), (0, .04)] * 3,
    'observation': [(440, .2)],
}


def samples(parts):
    for freq, seconds in parts:
        n = int(RATE * seconds)
        for i in range(n):
            # a short fade at both ends keeps the tones from clicking
            env = min(1.0, i / 80, (n - i) / 80)
            v = math.sin(2 * math.pi * freq * i / RATE) * env if freq else 0.0
            yield int(128 + 100 * v)


def main():
    out = Path(__file__).resolve().parent / 'sounds'
    out.mkdir(exist_ok=True)
    for name, parts in SOUNDS.items():
        with wave.open(str(out / f'{name}.wav'), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(RATE)
            w.writeframes(bytes(samples(parts)))


if __name__ == '__main__':
    main()
