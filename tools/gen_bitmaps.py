#!/usr/bin/env python3
"""Draw the pictures of a UI resource module from their text source and write them as .bmp files.

Not a command of its own for the build: tools/gen_ui_strings.py reads the source through load() and puts each
picture into the module's resource script as a "bitmap ID bmp HEX" line. Run alone it checks itself:

  gen_bitmaps.py --self-test                 encode tiny pictures in every form, decode them again, check faults
  gen_bitmaps.py --source FILE --data DIR --dump DIR
                                             write each picture of FILE as DIR/ID.bmp (to look at them)

The source (models/sample/ui_bitmaps.txt) holds, one statement a line ('#' starts a comment line):

  colour NAME 0xRRGGBB                 a colour name for the statements below
  shape NAME ... end                   drawing statements kept under a name, drawn by "draw"
  picture ID W H BPP [rle] ... end     one bitmap: ID a number or a name of enumerators.csv or resource_ids.csv
                                       (a choice's name gives the choice's value), BPP 1, 4, 8 or 24; "rle"
                                       stores 4- and 8-bit pictures run-length encoded (BI_RLE4, BI_RLE8)
Drawing statements (x to the right, y downwards from the top-left pixel; C a colour name or 0xRRGGBB):
  fill C                               every pixel
  rect X Y W H C                       a filled rectangle
  frame X Y W H C                      the outline of a rectangle, one pixel wide
  line X0 Y0 X1 Y1 C                   a one-pixel line, both ends included
  disc X Y R C                         a filled circle around (X, Y): the pixels within R + 0.5
  pixel X Y C
  gradient X Y W H C0 C1               a filled rectangle whose colour runs from C0 at its left column to C1 at its
                                       right column (each channel rounded to the nearest step)
  key CHAR C                           CHAR stands for C in the rows that follow
  rows X Y                             then "row TEXT" lines: one pixel a character, '.' left as it is
  draw NAME [DX DY]                    the statements of shape NAME, moved by DX, DY
Pixels outside the picture are left out. A picture's colour table holds its colours in the order they are
first drawn, filled up to 2^BPP entries with black; a picture with more colours than that is a fault.

Files: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, colour table, rows bottom-up padded to four bytes
(BI_RGB), or the encoded stream: runs of one index, absolute runs of three or more (padded to a word), end of
line after each row but the last, end of bitmap.
"""
import argparse
import os
import re
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

BPPS = (1, 4, 8, 24)
MAX_SIDE = 512
COLOUR_RE = re.compile(r'^0x[0-9A-Fa-f]{6}$')
NAME_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
BI_RGB, BI_RLE8, BI_RLE4 = 0, 1, 2


class Picture:
    def __init__(self, pid, width, height, bpp, rle, where):
        self.id, self.width, self.height, self.bpp, self.rle, self.where = pid, width, height, bpp, rle, where
        self.pixels = [[0xFFFFFF] * width for _ in range(height)]  # rows top-down, 0xRRGGBB

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour


# ---------------------------------------------------------------- encoding

def palette_of(pixels, bpp):
    """The colour table in the order of first use (rows bottom-up, as they are stored, so the bottom-left pixel
    is entry 0), or None when there are more colours than entries."""
    table = []
    for row in reversed(pixels):
        for c in row:
            if c not in table:
                table.append(c)
    if len(table) > (1 << bpp):
        return None
    return table + [0] * ((1 << bpp) - len(table))


def pack_row(indexes, bpp):
    out = bytearray()
    if bpp == 8:
        out += bytes(indexes)
    else:
        per = 8 // bpp
        for i in range(0, len(indexes), per):
            b = 0
            for k in range(per):
                v = indexes[i + k] if i + k < len(indexes) else 0
                b |= v << (8 - bpp * (k + 1))
            out.append(b)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def rle_row(indexes, rle8):
    """One row as encoded runs and absolute runs."""
    out = bytearray()
    i, n = 0, len(indexes)
    while i < n:
        j = i
        while j < n and indexes[j] == indexes[i] and j - i < 255:
            j += 1
        if j - i >= 2:
            out += bytes((j - i, indexes[i] * (1 if rle8 else 0x11)))
            i = j
            continue
        # A stretch without two equal neighbours: absolute when it is three or more pixels long.
        k = i
        while k < n and k - i < 255 and not (k + 1 < n and indexes[k + 1] == indexes[k]):
            k += 1
        if k - i >= 3:
            part = indexes[i:k]
            data = bytes(part) if rle8 else bytes(
                (part[m] << 4) | (part[m + 1] if m + 1 < len(part) else 0) for m in range(0, len(part), 2))
            out += bytes((0, len(part))) + data + (b'\0' if len(data) % 2 else b'')
            i = k
        else:
            out += bytes((1, indexes[i] * (1 if rle8 else 0x11)))
            i += 1
    return bytes(out)


def encode(pic):
    """The .bmp file of a picture, or None when it has more colours than its table holds."""
    rows = list(reversed(pic.pixels))  # bottom-up
    table = []
    if pic.bpp <= 8:
        table = palette_of(pic.pixels, pic.bpp)
        if table is None:
            return None
        index = {c: i for i, c in reversed(list(enumerate(table)))}
        irows = [[index[c] for c in row] for row in rows]
    compression = BI_RGB
    if pic.bpp == 24:
        bits = b''.join(bytes(b for c in row for b in (c & 0xFF, c >> 8 & 0xFF, c >> 16)) + b'\0' * (-3 * pic.width % 4)
                        for row in rows)
    elif pic.rle:
        compression = BI_RLE8 if pic.bpp == 8 else BI_RLE4
        parts = [rle_row(r, pic.bpp == 8) for r in irows]
        bits = b'\0\0'.join(parts) + b'\0\1'
    else:
        bits = b''.join(pack_row(r, pic.bpp) for r in irows)
    colours = b''.join(struct.pack('<BBBB', c & 0xFF, c >> 8 & 0xFF, c >> 16, 0) for c in table)
    offset = 14 + 40 + len(colours)
    info = struct.pack('<IiiHHIIiiII', 40, pic.width, pic.height, 1, pic.bpp, compression, len(bits), 3780, 3780,
                       0, 0)
    return struct.pack('<2sIHHI', b'BM', offset + len(bits), 0, 0, offset) + info + colours + bits


def decode(data):
    """(width, height, rows top-down of 0xRRGGBB) of a .bmp file this writer makes; raises ValueError."""
    if data[:2] != b'BM' or len(data) < 54:
        raise ValueError('not a bitmap file')
    size, _, _, offset = struct.unpack_from('<IHHI', data, 2)
    hsize, width, height, planes, bpp, comp, image = struct.unpack_from('<IiiHHII', data, 14)
    if size != len(data) or hsize != 40 or planes != 1 or width < 1 or height < 1:
        raise ValueError('bad header')
    table = []
    for i in range(1 << bpp if bpp <= 8 else 0):
        b, g, r, _ = struct.unpack_from('<BBBB', data, 54 + 4 * i)
        table.append(r << 16 | g << 8 | b)
    bits = data[offset:offset + image]
    if len(bits) != image:
        raise ValueError('pixels cut short')
    rows = []
    if comp == BI_RGB:
        stride = (width * bpp + 31) // 32 * 4
        for y in range(height):
            line = bits[y * stride:(y + 1) * stride]
            if bpp == 24:
                rows.append([line[3 * x + 2] << 16 | line[3 * x + 1] << 8 | line[3 * x] for x in range(width)])
            else:
                per = 8 // bpp
                rows.append([table[line[x // per] >> (8 - bpp * (x % per + 1)) & ((1 << bpp) - 1)]
                             for x in range(width)])
    else:
        rle8 = comp == BI_RLE8
        grid = [[None] * width for _ in range(height)]
        x = y = p = 0
        while True:
            if p + 2 > len(bits):
                raise ValueError('no end of bitmap')
            n, c = bits[p], bits[p + 1]
            p += 2
            if n:
                for k in range(n):
                    v = c if rle8 else (c >> 4 if k % 2 == 0 else c & 0xF)
                    if x >= width or y >= height:
                        raise ValueError('run past the line')
                    grid[y][x] = table[v]
                    x += 1
            elif c == 0:
                x, y = 0, y + 1
            elif c == 1:
                break
            elif c == 2:
                raise ValueError('delta not written by this writer')
            else:
                data_len = c if rle8 else (c + 1) // 2
                for k in range(c):
                    v = bits[p + k] if rle8 else (bits[p + k // 2] >> 4 if k % 2 == 0 else bits[p + k // 2] & 0xF)
                    if x >= width or y >= height:
                        raise ValueError('absolute run past the line')
                    grid[y][x] = table[v]
                    x += 1
                p += data_len + data_len % 2
        if any(v is None for row in grid for v in row):
            raise ValueError('pixels left out')
        rows = grid
    return width, height, list(reversed(rows))


# ---------------------------------------------------------------- the source

def colour_of(word, colours):
    if COLOUR_RE.match(word):
        return int(word, 16)
    return colours.get(word)


def ints(words, count, lo=-MAX_SIDE * 4, hi=MAX_SIDE * 4):
    if len(words) != count:
        return None
    try:
        vals = [int(w, 0) for w in words]
    except ValueError:
        return None
    return vals if all(lo <= v <= hi for v in vals) else None


def run_statements(pic, body, colours, shapes, faults, depth=0, dx=0, dy=0):
    """Draws the statements [(where, words)] into pic."""
    keys = {}
    grid = None
    for where, w in body:
        kw = w[0]
        if kw == 'row':
            if grid is None:
                faults.add(where, '"row" without "rows X Y" before it')
                continue
            text = w[1] if len(w) == 2 else ''
            for i, ch in enumerate(text):
                if ch == '.':
                    continue
                if ch not in keys:
                    faults.add(where, 'no key for "%s"' % ch)
                    break
                pic.put(grid[0] + i, grid[1], keys[ch])
            grid[1] += 1
            continue
        args = {'fill': 1, 'rect': 5, 'frame': 5, 'line': 5, 'disc': 4, 'pixel': 3}
        if kw in args:
            nums = ints(w[1:-1], args[kw] - 1)
            c = colour_of(w[-1], colours) if len(w) > 1 else None
            if nums is None or c is None or len(w) != args[kw] + 1:
                faults.add(where, 'expected: %s %s C (C a colour name or 0xRRGGBB)' % (
                    kw, {'fill': '', 'rect': 'X Y W H', 'frame': 'X Y W H', 'line': 'X0 Y0 X1 Y1',
                         'disc': 'X Y R', 'pixel': 'X Y'}[kw]))
                continue
            if kw in ('rect', 'frame'):
                v = [nums[0] + dx, nums[1] + dy, nums[2], nums[3]]
            elif kw == 'line':
                v = [nums[0] + dx, nums[1] + dy, nums[2] + dx, nums[3] + dy]
            elif kw == 'disc':
                v = [nums[0] + dx, nums[1] + dy, nums[2]]
            else:
                v = [n + (dx if i == 0 else dy) for i, n in enumerate(nums)]
            draw(pic, kw, v, c)
        elif kw == 'gradient':
            nums = ints(w[1:5], 4) if len(w) == 7 else None
            c0 = colour_of(w[5], colours) if len(w) == 7 else None
            c1 = colour_of(w[6], colours) if len(w) == 7 else None
            if nums is None or c0 is None or c1 is None or nums[2] < 1:
                faults.add(where, 'expected: gradient X Y W H C0 C1')
                continue
            x, y, gw, gh = nums[0] + dx, nums[1] + dy, nums[2], nums[3]
            for i in range(gw):
                c = 0
                for shift in (16, 8, 0):
                    a, b = c0 >> shift & 0xFF, c1 >> shift & 0xFF
                    c |= int(a + (b - a) * i / max(gw - 1, 1) + 0.5) << shift
                for j in range(gh):
                    pic.put(x + i, y + j, c)
        elif kw == 'key':
            c = colour_of(w[2], colours) if len(w) == 3 else None
            if len(w) != 3 or len(w[1]) != 1 or w[1] == '.' or c is None:
                faults.add(where, 'expected: key CHAR C (CHAR one character other than ".")')
                continue
            keys[w[1]] = c
        elif kw == 'rows':
            nums = ints(w[1:], 2)
            if nums is None:
                faults.add(where, 'expected: rows X Y')
                continue
            grid = [nums[0] + dx, nums[1] + dy]
        elif kw == 'draw':
            nums = ints(w[2:], 2) if len(w) == 4 else ([0, 0] if len(w) == 2 else None)
            if nums is None or w[1] not in shapes:
                faults.add(where, 'expected: draw SHAPE [DX DY] with a shape defined above')
                continue
            if depth > 8:
                faults.add(where, 'shapes drawn more than 8 deep')
                continue
            run_statements(pic, shapes[w[1]], colours, shapes, faults, depth + 1, dx + nums[0], dy + nums[1])
        else:
            faults.add(where, 'unknown drawing statement "%s"' % kw)


def draw(pic, kw, v, c):
    if kw == 'fill':
        for y in range(pic.height):
            for x in range(pic.width):
                pic.put(x, y, c)
    elif kw == 'rect':
        for y in range(v[1], v[1] + v[3]):
            for x in range(v[0], v[0] + v[2]):
                pic.put(x, y, c)
    elif kw == 'frame':
        x0, y0, x1, y1 = v[0], v[1], v[0] + v[2] - 1, v[1] + v[3] - 1
        for x in range(x0, x1 + 1):
            pic.put(x, y0, c)
            pic.put(x, y1, c)
        for y in range(y0, y1 + 1):
            pic.put(x0, y, c)
            pic.put(x1, y, c)
    elif kw == 'line':
        x0, y0, x1, y1 = v
        steps = max(abs(x1 - x0), abs(y1 - y0))

        def share(i, d):  # i * d / steps, rounded half away from zero: a line drawn either way covers the same pixels
            return (2 * i * d + steps) // (2 * steps) if d >= 0 else -((-2 * i * d + steps) // (2 * steps))
        for i in range(steps + 1):
            pic.put(x0 + (share(i, x1 - x0) if steps else 0), y0 + (share(i, y1 - y0) if steps else 0), c)
    elif kw == 'disc':
        cx, cy, r = v
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if 4 * ((x - cx) ** 2 + (y - cy) ** 2) <= (2 * r + 1) ** 2:
                    pic.put(x, y, c)
    elif kw == 'pixel':
        pic.put(v[0], v[1], c)


def read_names(data, faults):
    """{name: value} of enumerators.csv and resource_ids.csv (the first row of a name wins)."""
    names = {}
    if data is None:
        return names
    cols = ['item', 'symbol', 'value', 'tied', 'name', 'public', 'origin']
    for table in ('enumerators.csv', 'resource_ids.csv'):
        if not os.path.exists(os.path.join(data, table)):
            continue
        for r in gen_common.read_table(data, table, cols, faults) or []:
            try:
                names.setdefault(r.f['name'], int(r.f['value'], 0))
            except ValueError:
                pass
    return names


def load(path, shown, data, faults):
    """[Picture] of the source in file order; faults added as shown:line."""
    if not os.path.exists(path):
        faults.add(shown + ':0', 'file missing')
        return []
    names = read_names(data, faults)
    with open(path, encoding='utf-8', newline='') as f:
        lines = gen_common.text_lines(f.read())
    colours, shapes, pictures, seen = {}, {}, [], {}
    block = None  # ('shape', name, body, where) or ('picture', Picture, body, where)
    for number, line in enumerate(lines, 1):
        where = '%s:%d' % (shown, number)
        w = line.split()
        if not w or w[0].startswith('#'):
            continue
        if block is not None:
            if w == ['end']:
                if block[0] == 'shape':
                    shapes[block[1]] = block[2]
                else:
                    run_statements(block[1], block[2], colours, shapes, faults)
                    pictures.append(block[1])
                block = None
            elif w[0] in ('shape', 'picture', 'colour'):
                faults.add(where, '"%s" inside the block of line %s' % (w[0], block[3].rsplit(':', 1)[1]))
            else:
                block[2].append((where, w))
            continue
        if w[0] == 'colour':
            if len(w) != 3 or not NAME_RE.match(w[1]) or not COLOUR_RE.match(w[2]):
                faults.add(where, 'expected: colour NAME 0xRRGGBB')
                continue
            colours[w[1]] = int(w[2], 16)
        elif w[0] == 'shape':
            if len(w) != 2 or not NAME_RE.match(w[1]) or w[1] in shapes:
                faults.add(where, 'expected: shape NAME, a name not used before')
                w = ['shape', '_']
            block = ('shape', w[1], [], where)
        elif w[0] == 'picture':
            rle = len(w) == 6 and w[5] == 'rle'
            dims = ints(w[2:5], 3, 1, MAX_SIDE) if len(w) in (5, 6) and (len(w) == 5 or rle) else None
            pid = None
            if len(w) >= 2:
                pid = int(w[1]) if w[1].isdigit() else names.get(w[1])
            if pid is None or not 1 <= pid <= 0xFFFF:
                faults.add(where, 'picture id "%s" is no number 1..65535 and no name of the data tables'
                           % (w[1] if len(w) > 1 else ''))
                dims = None
            elif dims is not None and (dims[2] not in BPPS or (rle and dims[2] not in (4, 8))):
                faults.add(where, 'bits per pixel 1, 4, 8 or 24; "rle" with 4 or 8 only')
                dims = None
            elif dims is None:
                faults.add(where, 'expected: picture ID W H BPP [rle] with sides 1..%d' % MAX_SIDE)
            elif pid in seen:
                faults.add(where, 'picture %d already on line %s' % (pid, seen[pid]))
                dims = None
            if dims is None:
                block = ('shape', '_', [], where)  # read to its end, keep nothing
                continue
            seen[pid] = number
            block = ('picture', Picture(pid, dims[0], dims[1], dims[2], rle, where), [], where)
        else:
            faults.add(where, 'unknown statement "%s"' % w[0])
    if block is not None:
        faults.add(block[3], 'block without "end"')
    for pic in pictures:
        if pic.bpp <= 8 and palette_of(pic.pixels, pic.bpp) is None:
            faults.add(pic.where, 'picture %d has more than %d colours' % (pic.id, 1 << pic.bpp))
    return pictures


def script_lines(pictures):
    """The resource-script lines of the pictures: bitmap ID bmp HEX."""
    return ['bitmap %d bmp %s' % (p.id, encode(p).hex().upper()) for p in pictures]


# ---------------------------------------------------------------- self-test

TINY = '''# tiny
colour ink 0x000000
shape tick
line 0 2 2 4 ink
line 2 4 6 0 ink
end
picture 7 9 7 4
fill 0xFFFFFF
frame 0 0 9 7 0x808080
draw tick 1 1
end
picture 8 9 7 4 rle
rows 0 0
key a 0x112233
key b 0x445566
row aaaaaaaab
row abababab
row ..bbb
disc 5 4 2 ink
end
picture 9 9 7 8 rle
rect 2 1 5 5 0x3300CC
pixel 8 6 0xFF0000
gradient 0 6 5 1 0x000000 0xFF8040
end
picture 10 5 3 24
line 0 0 4 2 0x3300CC
end
picture 11 17 2 1
rect 0 0 8 1 ink
end
'''


def self_test():
    test = gen_common.SelfTest('gen_bitmaps')
    with gen_common.TempData() as data:
        data.write({'b.txt': TINY})
        faults = gen_common.Faults()
        pics = load(data.join('b.txt'), 'b.txt', None, faults)
        test.check(not faults.items, 'the tiny source has faults: %s' % faults.items)
        test.check([p.id for p in pics] == [7, 8, 9, 10, 11], 'pictures not in file order')
        for p in pics:
            blob = encode(p)
            try:
                w, h, rows = decode(blob)
                test.check((w, h, rows) == (p.width, p.height, p.pixels), 'picture %d decodes to other pixels' % p.id)
            except ValueError as e:
                test.check(False, 'picture %d does not decode: %s' % (p.id, e))
        by = {p.id: p for p in pics}
        if 7 in by:
            # The tick: a line down to (3, 5) and up to (7, 1), inside a grey frame on white.
            p = by[7].pixels
            test.check(p[3][1] == 0 and p[5][3] == 0 and p[1][7] == 0 and p[0][0] == 0x808080 and p[3][5] == 0,
                       'the tick is not where it was drawn')
            test.check(p[1][1] == 0xFFFFFF, 'the tick covers more than its line')
            blob = encode(by[7])
            test.check(struct.unpack_from('<HI', blob, 28) == (4, BI_RGB), '4-bit picture not BI_RGB')
            # Bottom-left pixel is grey (the frame): colour entry 0, as the writer orders the table.
            test.check(blob[54:58] == bytes((0x80, 0x80, 0x80, 0)), 'bottom-left colour is not entry 0')
        if 8 in by:
            blob = encode(by[8])
            test.check(struct.unpack_from('<HI', blob, 28) == (4, BI_RLE4), '"rle" 4-bit picture not BI_RLE4')
            q = by[8].pixels
            test.check(q[0][0] == 0x112233 and q[1][8] == 0xFFFFFF and q[2][2] == 0x445566 and q[4][5] == 0 and
                       q[2][5] == 0 and q[2][3] == 0x445566 and q[2][4] == 0 and q[3][2] == 0xFFFFFF,
                       'rows and disc not drawn as written')
        if 9 in by:
            test.check(struct.unpack_from('<HI', encode(by[9]), 28) == (8, BI_RLE8), '"rle" 8-bit not BI_RLE8')
            test.check(by[9].pixels[6][:5] == [0x000000, 0x402010, 0x804020, 0xBF6030, 0xFF8040],
                       'gradient steps wrong: %s' % ['%06X' % v for v in by[9].pixels[6][:5]])
        if 10 in by:
            blob = encode(by[10])
            test.check(len(blob) == 54 + 3 * 16 and blob[54 + 32:54 + 35] == bytes((0xCC, 0x00, 0x33)),
                       '24-bit rows not bottom-up BGR padded to 4 bytes')
        if 11 in by:
            blob = encode(by[11])
            # Stored bottom-up: the white row first (entry 0), then the top row with eight black pixels.
            test.check(blob[62:70] == bytes((0, 0, 0, 0, 0xFF, 0, 0, 0)),
                       '1-bit rows not packed high bit first: %s' % blob[62:70].hex())
        # Long runs split at 255, absolute runs padded to a word.
        wide = Picture(1, 300, 1, 8, True, 'w')
        for x in range(300):
            wide.pixels[0][x] = 0x000000 if x < 290 else [0xFF0000, 0x00FF00, 0x0000FF][x % 3]
        blob = encode(wide)
        at = struct.unpack_from('<I', blob, 10)[0]
        test.check(decode(blob)[2] == wide.pixels and blob[at:at + 4] == bytes((255, 0, 35, 0)),
                   'long run not split at 255: %s' % blob[at:at + 4].hex())
        # A colour too many for the table.
        many = Picture(2, 3, 1, 1, False, 'm')
        many.pixels[0] = [0, 0x010101, 0x020202]
        test.check(encode(many) is None, 'three colours fit a 1-bit table')
        breaks = [
            ('b.txt', 'picture 7 9 7 4', 'picture 7 9 7 5', 'bits per pixel'),
            ('b.txt', 'picture 9 9 7 8 rle', 'picture 9 9 7 24 rle', 'bits per pixel'),
            ('b.txt', 'picture 10 5 3 24', 'picture 7 5 3 24', 'picture 7 already on line 7'),
            ('b.txt', 'picture 10 5 3 24', 'picture NOPE 5 3 24', 'no name of the data tables'),
            ('b.txt', 'picture 10 5 3 24', 'picture 10 0 3 24', 'sides 1..512'),
            ('b.txt', 'draw tick 1 1', 'draw tock 1 1', 'a shape defined above'),
            ('b.txt', 'frame 0 0 9 7 0x808080', 'frame 0 0 9 0x808080', 'expected: frame X Y W H C'),
            ('b.txt', 'fill 0xFFFFFF', 'fill white', 'expected: fill'),
            ('b.txt', 'row abababab', 'row abcb', 'no key for "c"'),
            ('b.txt', 'rect 0 0 8 1 ink\nend', 'rect 0 0 8 1 ink\n', 'block without "end"'),
            ('b.txt', 'rect 0 0 8 1 ink', 'rect 0 0 8 1 ink\npixel 9 0 0x010203\npixel 10 0 0x020304',
             'more than 2 colours'),
            ('b.txt', 'colour ink', 'paint ink', 'unknown statement "paint"'),
        ]

        def faults_of(files):
            data.write(files)
            f = gen_common.Faults()
            load(data.join('b.txt'), 'b.txt', None, f)
            return f.items
        gen_common.check_breaks(test, {'b.txt': TINY}, breaks, faults_of)
    return test.finish(len(breaks) + 9)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--self-test', action='store_true', help='run the self-test')
    ap.add_argument('--source', help='the picture source')
    ap.add_argument('--data', help='the folder of enumerators.csv and resource_ids.csv')
    ap.add_argument('--dump', help='write each picture as DIR/ID.bmp')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.source or not args.dump:
        ap.error('--source and --dump are required')
    faults = gen_common.Faults()
    pictures = load(args.source, args.source, args.data, faults)
    if faults.items:
        gen_common.print_faults(faults.items, limit=50, where=args.source)
        return 1
    os.makedirs(args.dump, exist_ok=True)
    for p in pictures:
        with open(os.path.join(args.dump, '%d.bmp' % p.id), 'wb') as f:
            f.write(encode(p))
    return 0


if __name__ == '__main__':
    sys.exit(main())
