#!/usr/bin/env python3
"""Copies the demo data site and moves every feed time so that the demo evening is now.

The feeds in site/feeds are written for one evening (the reference time below, UTC). A
storm-tracking demo should show current products, so the copy that the demo serves gets
every time moved by the same whole number of minutes: relative times (issued 10 minutes
ago, expiring in 40) stay as written. The map pictures are made at the reference time: their
files' times (which the server sends as Last-Modified, and the map windows show) move with
the feeds.

usage: stamp.py SITE_DIR OUT_DIR [NOW_UTC as YYYY-MM-DDTHH:MM]
"""
import datetime as dt
import os
import re
import shutil
import sys
from pathlib import Path

REFERENCE = dt.datetime(2024, 5, 20, 22, 20)

# M/D/YYYY h:mm:ss AM/PM, as every feed but the warnings writes its times.
US_TIME = re.compile(r'\b(\d{1,2})/(\d{1,2})/(\d{4}) (\d{1,2}):(\d{2}):(\d{2}) (AM|PM)\b')
# The warnings feed's issue and expiry times: DDHHMM.
DDHHMM = re.compile(r'\b(timeissued|timeexpires)="(\d{2})(\d{2})(\d{2})"')


def us_text(t):
    hour = t.hour % 12 or 12
    return f'{t.month}/{t.day}/{t.year} {hour}:{t.minute:02d}:{t.second:02d} {"AM" if t.hour < 12 else "PM"}'


def shift_us(match, delta):
    month, day, year, hour, minute, second, half = match.groups()
    h = int(hour) % 12 + (12 if half == 'PM' else 0)
    t = dt.datetime(int(year), int(month), int(day), h, int(minute), int(second))
    return us_text(t + delta)


def shift_ddhhmm(match, delta):
    # The feed carries no month; the reference month is the one meant.
    name, day, hour, minute = match.groups()
    t = dt.datetime(REFERENCE.year, REFERENCE.month, int(day), int(hour), int(minute)) + delta
    return f'{name}="{t.day:02d}{t.hour:02d}{t.minute:02d}"'


def stamp(text, delta):
    text = US_TIME.sub(lambda m: shift_us(m, delta), text)
    return DDHHMM.sub(lambda m: shift_ddhhmm(m, delta), text)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[-1])
    site, out = Path(sys.argv[1]), Path(sys.argv[2])
    if len(sys.argv) == 4:
        now = dt.datetime.strptime(sys.argv[3], '%Y-%m-%dT%H:%M')
    else:
        now = dt.datetime.now(dt.timezone.utc).replace(tzinfo=None)
    delta = now.replace(second=0, microsecond=0) - REFERENCE
    if out.exists():
        shutil.rmtree(out)
    shutil.copytree(site, out)
    for feed in sorted((out / 'feeds').glob('*.xml')):
        feed.write_text(stamp(feed.read_text(encoding='utf-8'), delta), encoding='utf-8')
    made = (REFERENCE + delta).replace(tzinfo=dt.timezone.utc).timestamp()
    for picture in sorted((out / 'maps').iterdir()):
        os.utime(picture, (made, made))


if __name__ == '__main__':
    main()
