#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of the fuzz corpus (seed* files; the other files of
fuzz/corpus are inputs the fuzzers found).  Parameters are read from the back
of an input, so the first parameter is the last field of the file; the
helpers below encode them as fuzz/fuzz_input.h decodes them."""
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Params:
    def __init__(self):
        self.fields = []

    def raw(self, fmt, value):
        self.fields.append((fmt, value))
        return self

    def byte(self, value):
        return self.raw('<B', value)

    def flag(self, value):
        return self.byte(1 if value else 0)

    def in_range(self, lo, value):
        return self.raw('<I', value - lo)

    def wide(self, lo, hi, value):
        if lo <= value <= hi:
            return self.byte(0).in_range(lo, value)
        return self.byte(255).raw('<i', value)

    def usually(self, value=None):
        if value is None:
            return self.byte(0)
        return self.byte(255).raw('<i', value)

    def pointer(self, null=False):
        return self.byte(255 if null else 0)

    def encode(self):
        out = b''
        for fmt, value in self.fields:
            out = struct.pack(fmt, value) + out
        return out


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def pixels(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def stats_seeds(rng):
    # frame, region, start level, pixel count, raw counts, divisor
    cases = [((16, 12), (0, 0, 16, 12), 80, 192, False, 6.0),
             ((40, 30), (3, 5, 20, 11), 0, 220, False, 0.0),
             ((9, 7), (-1, 0, 4, 4), 254, 1, True, -6.0),
             ((96, 96), (0, 0, 96, 96), 255, 9216, False, float('nan')),
             ((2**31 - 1, -1), (5, 0, 2**31 - 6, 0), 80, -5, True, float('inf')),
             ((20, 20), (10, 2**31 - 2, 5, 5), -1, 0, False, 1e-30)]
    for i, (frame, roi, start, count, raw, divisor) in enumerate(cases):
        p = Params().wide(-4, 96, frame[0]).wide(-4, 96, frame[1])
        for v in roi:
            p.wide(-4, 100, v)
        p.wide(-2, 256, start).wide(-2, 10000, count).flag(raw)
        for _ in range(256):
            p.raw('<i', rng.randrange(-5, 1 << 20)) if raw else p.byte(rng.randrange(256))
        p.pointer(i == 5).pointer().pointer().pointer(i == 4).pointer().pointer(i == 3)
        side = [(16, 12), (-3, -5), (7, 1), (96, 96), (0, 50), (-40, 2)][i]
        p.wide(-40, 96, side[0]).wide(-40, 96, side[1]).flag(True).raw('<f', divisor)
        write('stats', 'seed%d' % i, pixels(rng, rng.randrange(64, 700)) + p.encode())


def geometry_seeds():
    cases = [(690, 393, 100, 75, 10.0), (0, 0, 100, 100, 90.0),
             (2**31 - 1, -2**31, 2**31 - 1, 5, 45.0), (0, 0, 100, 100, float('nan')),
             (5, 5, -10, 3, 1e30), (-7, 9, 3, -2**31, float('-inf'))]
    for i, (ox, oy, w, h, a) in enumerate(cases):
        p = Params().raw('<i', ox).raw('<i', oy).raw('<i', w).raw('<i', h).raw('<f', a)
        write('geometry', 'seed%d' % i, p.encode())


BLOCKS = [((16, 12), (0, 0, 16, 12)), ((10, 8), (1, 0, 10, 8)), ((10, 8), (3, 1, 5, 5)),
          ((64, 40), (6, 4, 30, 20)), ((7, 5), (-1, 0, 7, 5)), ((96, 96), (0, 0, 96, 96)),
          ((40, 20), (30, 2, -6, 10)), ((12, 12), (4, 4, 0, 6))]


def raw_block_seeds(rng):
    for i, (frame, roi) in enumerate(BLOCKS):
        p = Params().wide(-4, 128, frame[0]).wide(-4, 128, frame[1])
        for v in roi:
            p.wide(-4, 132, v)
        p.pointer(i == 7).pointer().pointer()
        for k in range(6):
            p.pointer(i == 6 and k == 3)
        write('raw_block', 'seed%d' % i, pixels(rng, frame[0] * frame[1]) + p.encode())


def bayer_seeds(rng):
    for i, (frame, roi) in enumerate(BLOCKS):
        p = Params().wide(-4, 96, frame[0]).wide(-4, 96, frame[1])
        for v in roi:
            p.wide(-3, 100, v)
        p.pointer()
        for k in range(4):
            p.byte(255 if i == 7 and k == 2 else 0)
        p.flag(i % 2 == 0).pointer()
        write('bayer', 'seed%d' % i, pixels(rng, frame[0] * frame[1]) + p.encode())


def fiq_seeds(rng):
    # frame, line (x, y, length, horizontal, cap), region and percent, rectifier
    upright = [10, 10, 60, 10, 10, 50, 60, 50]
    turned = [20, 5, 70, 14, 12, 50, 62, 59]
    cases = [((64, 64), (2, 10, 40, 1, 50), (0, 0, 64, 64, 30), 2, upright, (50, 40)),
             ((100, 80), (7, 3, 61, 0, 100), (10, 10, 50, 40, 95), 2, turned, (50, 40)),
             ((128, 128), (0, 0, 128, 1, 200), (5, 5, 100, 100, 100), 1, None, (250, 250)),
             ((30, 20), (-1, 5, 3, 1, -5), (2, 2, 0, 5, 0), 0, None, (100, 75)),
             ((50, 50), (0, 49, 2**31 - 1, 1, 50), (0, 0, 50, 50, 2**31 - 1), 2, upright, (-2, 7)),
             ((16, 16), (0, 0, 16, 0, 50), (0, 0, 16, 16, 50), 2, [0, 0, 300, 0, 0, 300, 300, 300],
              (40, 40))]
    for i, (frame, line, bright, kind, grid, target) in enumerate(cases):
        p = Params().wide(-4, 128, frame[0]).wide(-4, 128, frame[1])
        p.wide(-8, 136, line[0]).wide(-8, 136, line[1]).wide(-4, 200, line[2])
        p.byte(line[3]).usually().wide(-5, 200, line[4]).pointer()
        for v in bright[:4]:
            p.wide(-4, 132, v)
        p.wide(-10, 120, bright[4]).pointer().pointer(i == 3)
        p.byte(kind)
        if kind == 2:
            p.byte(15 if grid else 3).wide(0, 1, i % 2).usually().usually()
            if grid:
                for v in grid:
                    p.wide(-300, 300, v)
                p.wide(-2, 300, target[0]).wide(-2, 300, target[1])
        p.wide(-2, 300, target[0]).wide(-2, 300, target[1]).pointer(i == 2).pointer()
        n = frame[0] * frame[1]
        write('fiq', 'seed%d' % i, pixels(rng, n) + p.encode())


def context_seeds(rng):
    centres = [(674, 468), (300, 1200), (1200, 300), (0, 0), (1250, 500), (-5, 2**31 - 1)]
    # Steps: 0 reference, 1 comparison, 3 verdict, 4 main lines, 5 centre
    # lines, 6 windows, 7 bright score, 8 changed frame, 9 edit, 10 no
    # signature, 11 new context, 2 refused pass.
    plans = [[0, 8, 1, 3, 4, 5, 6, 7],
             [1, 3, 0, 1, 3, 6],
             [0, 9, 0, 2, 10, 1, 3],
             [4, 5, 11, 0, 1, 3, 6],
             [0, 8, 1, 8, 1, 3, 7, 10],
             [3, 2, 9, 4, 11, 0, 1, 3]]
    for i, ((x, y), plan) in enumerate(zip(centres, plans)):
        p = Params().wide(295, 1205, x).wide(295, 1205, y)
        for step in plan:
            p.byte(step)
            if step == 1:
                p.usually()
            elif step == 2:
                p.flag(False).wide(1590, 1610, 1600).wide(1190, 1210, 1199).raw('<i', 0)
            elif step == 3:
                p.wide(-1, 3, i % 4).pointer()
            elif step in (4, 5, 6):
                p.byte(2 if i == 3 else 0)
                if i == 3:
                    p.wide(-4, 1600, 800).wide(-4, 1600, 600)
                if step == 5:
                    p.pointer().pointer().pointer()
                elif step == 6:
                    p.byte(i % 3).usually().usually().pointer()
            elif step == 7:
                p.byte(i % 3)
                for _ in range(4):
                    p.wide(-20, 20, 0)
                p.wide(-10, 110, 30)
            elif step == 8:
                p.raw('<H', 13 * i).byte(i)
            elif step == 9:
                p.byte(0).wide(-2, 256, 300)
            elif step == 10:
                p.usually().raw('<i', 1).wide(-1, 3, 0)
            elif step == 11:
                p.wide(295, 1205, 500).wide(295, 1205, 400)
        # Pixels are the bytes in front of the parameters: a short texture.
        write('context', 'seed%d' % i, pixels(rng, 4096) + p.encode())


def hostile_float(p, value):
    """As context_fuzz.cpp's HostileFloat: NaN, +inf, -inf or the float."""
    if value != value:
        return p.byte(0)
    if value == float('inf'):
        return p.byte(1)
    if value == float('-inf'):
        return p.byte(2)
    return p.byte(3).raw('<f', value)


def context_edit_seeds():
    """Edits of the writable context fields (step 9, field selector next) and
    a null handle or plane slot (step 12), between passes and verdicts."""
    nan, inf = float('nan'), float('inf')

    def edit(p, field, k, *values):
        p.byte(9).byte(field).byte(k)
        for kind, lo, hi, v in values:
            if kind == 'wide':
                p.wide(lo, hi, v)
            elif kind == 'float':
                hostile_float(p, v)
            else:
                p.raw(kind, v)

    def rect(x, y, w, h):
        return [('wide', -10, 1610, x), ('wide', -10, 1210, y), ('wide', -10, 600, w),
                ('wide', -10, 600, h)]

    def passes(p, *steps):
        for step in steps:
            p.byte(step)
            if step == 1:
                p.usually()
            elif step == 3:
                p.wide(-1, 3, 0).pointer()
            elif step == 6:
                p.byte(0).byte(1).usually().usually().pointer()

    def null_slot(p, k, which):
        p.byte(12).byte(k).byte(which).raw('<i', 1).byte(2)

    rng = random.Random(2)
    p = Params().wide(295, 1205, 674).wide(295, 1205, 468)
    edit(p, 3, 2, *rect(690, 558, 500, 400))
    passes(p, 0, 1, 3, 6)
    edit(p, 5, 0, ('float', 0, 0, nan))
    null_slot(p, 0, 0)
    passes(p, 0, 1, 3)
    write('context', 'seed6', pixels(rng, 4096) + p.encode())

    p = Params().wide(295, 1205, 500).wide(295, 1205, 700)
    edit(p, 9, 0, *[('float', 0, 0, v) for v in (nan, inf, -inf, 0.5, nan, 2.0)],
         ('<i', 0, 0, 99))
    edit(p, 8, 1, ('float', 0, 0, nan))
    passes(p, 3)
    p.byte(9).byte(11).byte(2).flag(True).raw('<H', 100).raw('<H', 60000).byte(255)
    passes(p, 0)
    edit(p, 6, 0, ('float', 0, 0, 0.0))
    passes(p, 1, 3)
    null_slot(p, 2, 2)
    write('context', 'seed7', pixels(rng, 4096) + p.encode())

    p = Params().wide(295, 1205, 674).wide(295, 1205, 468)
    edit(p, 4, 1, ('wide', -10, 600, 600), ('wide', -10, 600, -10), ('wide', -400, 400, 400),
         ('wide', -400, 400, -400))
    edit(p, 3, 0, *rect(2**31 - 1, -2**31, 2**31 - 1, 2**31 - 1))
    passes(p, 0, 1, 6)
    edit(p, 7, 2, ('float', 0, 0, inf), ('float', 0, 0, nan))
    passes(p, 1, 3)
    null_slot(p, 1, 1)
    write('context', 'seed8', pixels(rng, 4096) + p.encode())


def ortova_seeds(rng):
    # (origin, grid as rectangle x, y, w, h, target, mode)
    cases = [((64, 48), (8, 6, 40, 30), (40, 30), 0), ((64, 48), (60, 40, -50, -30), (25, 15), 1),
             ((2, 2), (0, 0, 1, 1), (3, 3), 0), ((70, 70), (-20, -20, 80, 80), (64, 64), 0),
             ((33, 17), (5, 3, 20, 9), (1, 1), 1)]
    for i, (origin, rect, target, mode) in enumerate(cases):
        p = Params()
        p.byte(0).wide(0, 2, mode)
        p.byte(1).wide(-2, 70, origin[0]).wide(-2, 70, origin[1])
        p.byte(2).flag(False)
        for lo, v in zip((-20, -20, -80, -80), rect):
            p.in_range(lo, v)
        for _ in range(8):
            p.in_range(-8, rng.randrange(-2, 3))
        p.byte(3).wide(-2, 70, target[0]).wide(-2, 70, target[1])
        p.byte(4).pointer().pointer().pointer().pointer()
        p.byte(5).wide(-10, 80, 0).wide(-10, 80, 0).pointer().pointer()
        p.byte(6).byte(3).pointer().pointer()
        write('ortova', 'seed%d' % i, pixels(rng, origin[0] * origin[1]) + p.encode())


def manifest_seeds():
    write('manifest', 'seed0', b'reference,probe,label\na-ref.raw,a-probe.raw,live\n'
          b'b-ref.raw,b-probe.raw,fake:Gelatin\n')
    write('manifest', 'seed1', b'\xef\xbb\xbf# pairs\r\n"c,1.raw",  d.raw  ,attack : latex\r\n'
          b'"e ""quoted"".raw",f.raw\r\n\r\n"line\nbreak.raw",g.raw,bona fide\n')
    write('manifest', 'seed2', b'Probe,Reference,Species,Subject,Session\np.pgm,r.pgm,silicone,s1,2\n'
          b'p2.pgm,r2.pgm,,s2\n')
    write('manifest', 'seed3', b'--columns reference=ref_path,probe=probe_path,label=class\n'
          b'ref_path,probe_path,class\nr.png,p.png,fake\n')
    write('manifest', 'seed4', b'r.raw,p.raw,plastic\n"open,p.raw\nr.raw,"p\x01.raw"\n')


def manifest_rows_seeds():
    write('manifest_rows', 'seed0', b'ref.raw\0probe.raw\0\0\x01')
    write('manifest_rows', 'seed1', b' a, "b".raw \0#c\nd\r.raw\0 Gelatin  Soft \0subject 1\x02')
    write('manifest_rows', 'seed2', b'reference\0probe\0latex\0\xff\xfe\x00')


def pgm(width, height, body, header_gap=b' '):
    return b'P5' + header_gap + b'%d %d\n# comment\n255\n' % (width, height) + body


def png(width, height, rows, colour=0, depth=8):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def frame_file_seeds(rng):
    # Mode 0 (the last byte even): the file, then raw width and height.
    def as_file(name, data, width, height):
        write('frame_file', name, data + Params().byte(0).in_range(1, width).in_range(1, height)
              .encode())
    as_file('seed0', pgm(4, 3, pixels(rng, 12)), 8, 8)
    as_file('seed1', png(5, 2, [pixels(rng, 5), pixels(rng, 5)]), 8, 8)
    as_file('seed2', pixels(rng, 48), 8, 6)
    as_file('seed3', b'P5 ' + pixels(rng, 13), 4, 4)          # raw that begins like a PGM
    as_file('seed4', pgm(99999, 1, b''), 8, 8)                 # a side beyond the limit
    as_file('seed5', png(3, 3, [pixels(rng, 9)] * 3, colour=2), 8, 8)
    # Mode 1: pixels written as a PGM with the header spelt by the parameters.
    p = Params().byte(1).in_range(1, 7).in_range(1, 5)
    for _ in range(12):
        p.byte(rng.randrange(256))
    write('frame_file', 'seed6', pixels(rng, 35) + p.encode())


def pairing_seeds():
    write('pairing', 'seed0', b'a-reference.raw\na-probe.raw\nb_ref.pgm\nb_probe.pgm\n'
          b'frame10.raw\nframe2.raw\nframe1.raw\nc-ref.raw\nc-ref-1.raw\nc-probe.raw\n')
    write('pairing', 'seed1', b'--pair-by enrol,verify\nx enrol.png\nx verify.png\ny-enrol-verify.png\n'
          b'Y-ENROL.png\nz.raw\n')
    write('pairing', 'seed2', b'f007.raw\nf7.raw\nF07.raw\nf0.raw\nf00.raw\n.hidden.raw\nd/e.raw\n')


def labels_seeds():
    write('labels', 'seed0', b'.../{label}/{species}/...\nsession1\nfake\nGelatin  Soft\nfinger')
    write('labels', 'seed1', b'{subject}/{label}/{species}/*/{session}/...\nalice\nattack\nlatex\n'
          b'x\ns2\nmore')
    write('labels', 'seed2', b'live\nBona_Fide Presentation\nattack: print \nfake:a:b\nfake:\n'
          b'live:gelatin\nplastic\n\t\n')
    write('labels', 'seed3', b'cohort/{label}/...\nCOHORT\nlive\nfake\n')


def names_seeds():
    write('names', 'seed0', 'Äpfel/€ 𝄞.raw'.encode())
    write('names', 'seed1', b'bad\xff\xc0\xafover\xed\xa0\x80surrogate\xf4\x90\x80\x80big\xe2\x82')
    write('names', 'seed2', b'line\nbreak\ttab\x1b[31mred\x7f\\back\xc2\x9bcsi')


if __name__ == '__main__':
    rng = random.Random(1)
    stats_seeds(rng)
    geometry_seeds()
    raw_block_seeds(rng)
    bayer_seeds(rng)
    fiq_seeds(rng)
    context_seeds(rng)
    context_edit_seeds()
    ortova_seeds(rng)
    manifest_seeds()
    manifest_rows_seeds()
    frame_file_seeds(rng)
    pairing_seeds()
    labels_seeds()
    names_seeds()
