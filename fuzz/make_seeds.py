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


def block_seeds(target, rng, size):
    # width, height, roiX, roiY, roiW, roiH (+ one selector byte for bayer)
    cases = [(16, 12, 0, 0, 16, 12), (10, 8, 1, 0, 10, 8), (10, 8, 3, 1, 5, 5),
             (64, 40, 6, 4, 30, 20), (7, 5, -1, 0, 7, 5), (96, 96, 0, 0, 96, 96)]
    for i, case in enumerate(cases):
        pixels = bytes(rng.randrange(256) for _ in range(size))
        fields = [('<I', v) for v in (case[0], case[1])]
        fields += [('<I', case[2] + 4), ('<I', case[3] + 4), ('<I', case[4] + 4),
                   ('<I', case[5] + 4), ('<B', i)]
        write(target, 'seed%d' % i, pixels + params(*fields))


def fiq_seeds(rng):
    for i in range(6):
        pixels = bytes(rng.randrange(256) for _ in range(rng.randrange(64, 900)))
        fields = [('<I', rng.randrange(129)) for _ in range(2)]
        fields += [('<I', rng.randrange(150)) for _ in range(2)]
        fields += [('<B', 0), ('<I', rng.randrange(200)), ('<B', i), ('<I', 60)]
        fields += [('<I', rng.randrange(130)) for _ in range(4)] + [('<B', 0), ('<I', 60)]
        fields += [('<I', rng.randrange(600)) for _ in range(8)]
        fields += [('<I', rng.randrange(300)) for _ in range(2)] + [('<B', i)]
        write('fiq', 'seed%d' % i, pixels + params(*fields))


def context_seeds(rng):
    centres = [(674, 468), (300, 1200), (1200, 300), (0, 0), (1250, 500), (-5, 2**31 - 1)]
    for i, (x, y) in enumerate(centres):
        pixels = bytes(rng.randrange(256) for _ in range(4096))
        steps = [0, 4, 1, 2, 3, 5, 1, 2]
        fields = [('<i', x), ('<i', y)]
        for step in steps:
            fields.append(('<B', step))
            if step == 2:
                fields += [('<B', 0), ('<I', i % 4)]
            elif step == 3:
                fields += [('<I', 1600 - i), ('<I', 1200 - 7 * i)]
            elif step == 4:
                fields.append(('<H', 13 * i))
        write('context', 'seed%d' % i, pixels + params(*fields))


if __name__ == '__main__':
    rng = random.Random(1)
    stats_seeds(rng)
    geometry_seeds()
    block_seeds('rawblock', rng, 300)
    block_seeds('bayer', rng, 300)
    fiq_seeds(rng)
    context_seeds(rng)
