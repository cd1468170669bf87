#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz corpus.  Parameters are read from the
back of an input, so the first parameter is the last field of the file."""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def params(*fields):
    out = b''
    for fmt, value in fields:
        out = struct.pack(fmt, value) + out
    return out


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def stats_seeds(rng):
    divisors = [6.0, 0.0, -6.0, 1e-30, float('nan'), 3.3, 1.0, float('inf')]
    for i, divisor in enumerate(divisors):
        pixels = bytes(rng.randrange(256) for _ in range(rng.randrange(16, 600)))
        write('stats', 'seed%d' % i, pixels + params(
            ('<I', rng.randrange(40)), ('<I', rng.randrange(40)),
            ('<I', rng.randrange(50)), ('<I', rng.randrange(50)),
            ('<B', 255 if i == 3 else 0), ('<I', rng.randrange(50)),
            ('<I', rng.randrange(50)), ('<I', rng.randrange(260)),
            ('<i', rng.randrange(-5, 3000)), ('<f', divisor)))


def geometry_seeds():
    cases = [(690, 393, 100, 75, 10.0), (0, 0, 100, 100, 90.0),
             (2**31 - 1, -2**31, 2**31 - 1, 5, 45.0), (0, 0, 100, 100, float('nan')),
             (5, 5, -10, 3, 1e30)]
    for i, (ox, oy, w, h, a) in enumerate(cases):
        write('geometry', 'seed%d' % i,
              params(('<i', ox), ('<i', oy), ('<i', w), ('<i', h), ('<f', a)))


if __name__ == '__main__':
    rng = random.Random(1)
    stats_seeds(rng)
    geometry_seeds()
