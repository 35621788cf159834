#!/usr/bin/env python3
"""Turn the picture layout table, common/data/picture_layout.csv, into the C++ source of the page engine's
PictureLayoutTable (ui64/pages/pg_draw.h: PictureLayoutRow, PgGetPictureLayoutTable).

  gen_picture_layout.py --data DIR --out FILE    write the table of DIR/picture_layout.csv as FILE
  gen_picture_layout.py --self-test              check the generator on tiny tables and their faults

Columns of the source (one row per picture, looked up by the first row of its id):
  picture     bitmap id 6001..8917, a number or a name of enumerators.csv or resource_ids.csv (a choice's name
              gives the choice's value)
  background  the picture drawn under it (same forms), 0 = none
  x, y        offset added to the anchor point, -32768..32767
  align       drawing flags ORed in: 0, 0x2 fill, 0x10 centred horizontally, 0x50 centred in both directions
  width, height  the picture's size, 0..32767 (with the offset its clickable rectangle)
  kind        0, or 3: colour is the background while the picture is drawn
  colour      the COLORREF (0x00BBGGRR) of a kind-3 row, else 0
  note        free text, to the end of the line

Checks (each fault as FILE:LINE): numbers and names, ranges, a repeated picture id, a colour without kind 3. The
written table ends with a row whose picture id is 0, and the C++ text checks that at compile time.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

SOURCE = 'picture_layout.csv'
COLUMNS = ['picture', 'background', 'x', 'y', 'align', 'width', 'height', 'kind', 'colour', 'note']
NAME_FILES = ('enumerators.csv', 'resource_ids.csv')
NAME_COLUMNS = ['item', 'symbol', 'value', 'tied', 'name', 'public', 'origin']
ALIGNS = (0, 0x2, 0x10, 0x50)
FIRST_PICTURE, LAST_PICTURE = 6001, 8917


def read_names(data, faults):
    """{name: value} of the name tables; the first row of a name wins, as the model compiler looks them up."""
    names = {}
    for name in NAME_FILES:
        rows = gen_common.read_table(data, name, NAME_COLUMNS, faults, optional=True) or []
        for row in rows:
            try:
                names.setdefault(row.f['name'], int(row.f['value'], 0))
            except ValueError:
                pass  # the name tables' own checks are the model generator's
    return names


def picture_id(text, row, col, names, faults, allow_zero):
    if text in names:
        value = names[text]
    else:
        try:
            value = int(text, 0)
        except ValueError:
            faults.add(row.where, '%s: neither a number nor a known name: "%s"' % (col, text))
            return None
    if value == 0 and allow_zero:
        return 0
    if not FIRST_PICTURE <= value <= LAST_PICTURE:
        faults.add(row.where, '%s: %d outside %d..%d' % (col, value, FIRST_PICTURE, LAST_PICTURE))
        return None
    return value


def build(data, faults):
    """The table's rows as tuples in file order, the zero row last; None when the source is missing."""
    path, shown = os.path.join(data, SOURCE), gen_common.shown_path(data, SOURCE)
    if not os.path.exists(path):
        faults.add(shown + ':0', 'file missing')
        return None
    with open(path, newline='', encoding='utf-8') as f:
        rows = [gen_common.Row(shown, number, cells)
                for number, cells in gen_common.read_rows(gen_common.text_lines(f.read()), COLUMNS,
                                                                  faults.at(shown), strip=True, rest=True)]
    names = read_names(data, faults)
    seen = {}
    out = []
    for row in rows:
        f = row.f
        pic = picture_id(f['picture'], row, 'picture', names, faults, False)
        back = picture_id(f['background'], row, 'background', names, faults, True)
        x = gen_common.number(f['x'], row, 'x', faults, -32768, 32767)
        y = gen_common.number(f['y'], row, 'y', faults, -32768, 32767)
        align = gen_common.number(f['align'], row, 'align', faults, 0, 0xFFFFFFFF)
        width = gen_common.number(f['width'], row, 'width', faults, 0, 32767)
        height = gen_common.number(f['height'], row, 'height', faults, 0, 32767)
        kind = gen_common.number(f['kind'], row, 'kind', faults, 0, 32767)
        colour = gen_common.number(f['colour'], row, 'colour', faults, 0, 0xFFFFFF)
        if align is not None and align not in ALIGNS:
            faults.add(row.where, 'align: 0x%X is not one of %s' % (align, ', '.join('0x%X' % a for a in ALIGNS)))
            align = None
        if kind is not None and kind not in (0, 3):
            faults.add(row.where, 'kind: %d is not 0 or 3' % kind)
            kind = None
        if kind == 0 and colour:
            faults.add(row.where, 'colour: only a kind-3 row has a colour')
        if pic is not None:
            if pic in seen:
                faults.add(row.where, 'picture %d repeated (first on line %d)' % (pic, seen[pic]))
            seen.setdefault(pic, row.line)
        values = (pic, back, x, y, align, width, height, kind, colour)
        if None not in values:
            out.append(values + (f['note'],))
    out.append((0, 0, 0, 0, 0, 0, 0, 0, 0, 'end of the table'))
    return out


def render(rows):
    lines = [gen_common.banner('gen_picture_layout.py', 'common/data/' + SOURCE),
             '// The picture layout table: where each preview picture is drawn and its clickable rectangle.',
             '#include <iterator>', '', '#include "pg_draw.h"', '', 'namespace {', '',
             'constexpr PictureLayoutRow kRows[] = {']
    for pic, back, x, y, align, width, height, kind, colour, note in rows:
        lines.append('    {%d, %d, %d, %d, 0x%X, %d, %d, %d, 0, 0x%06X},  // %s'
                     % (pic, back, x, y, align, width, height, kind, colour, note.replace('\\', '/')))
    lines += ['};', 'static_assert(kRows[std::size(kRows) - 1].pictureId == 0, "the table ends with a zero row");',
              '', '}  // namespace', '',
              'const PictureLayoutRow* PgGetPictureLayoutTable() { return kRows; }', '']
    return '\n'.join(lines)


def run(data, out):
    faults = gen_common.Faults()
    rows = build(data, faults)
    if faults.items or rows is None:
        gen_common.print_faults(faults.items, 50, 'gen_picture_layout.py')
        return 1
    gen_common.write_if_changed(out, render(rows))
    return 0


# ---------------------------------------------------------------- self-test

HEADER = ','.join(COLUMNS) + '\n'
NAMES = ('item,symbol,value,tied,name,public,origin\n0,0,6311,0,IDB_X,6311,invented\n')
GOOD = HEADER + '6205,0,0,0,0x2,108,91,0,0,fill\nIDB_X,0,28,8,0,108,91,0,0,named\n7413,6205,0,0,0x10,1,1,3,0xFF00,kind 3\n'


def self_test():
    test = gen_common.SelfTest('gen_picture_layout.py')
    cases = [
        ('6205,0,0,0,0x2,1,1,0,0,a\n6205,0,0,0,0,1,1,0,0,b\n', 'picture 6205 repeated'),
        ('6000,0,0,0,0,1,1,0,0,a\n', 'picture: 6000 outside'),
        ('IDB_NONE,0,0,0,0,1,1,0,0,a\n', 'neither a number nor a known name'),
        ('6205,0,0,0,0x20,1,1,0,0,a\n', 'align: 0x20 is not one of'),
        ('6205,0,0,0,0,1,1,2,0,a\n', 'kind: 2 is not 0 or 3'),
        ('6205,0,0,0,0,1,1,0,0xFF,a\n', 'only a kind-3 row has a colour'),
        ('6205,0,40000,0,0,1,1,0,0,a\n', 'x: 40000 outside'),
        ('6205,0,0,0,0,1,1,0,0\n', 'expected 10 columns'),
        ('6205,0,0,0,0,1,1,0,0,a, b\n6205,0,0,0,0,1,1,0,0,c\n', 'picture 6205 repeated'),
    ]
    with gen_common.TempData() as data:
        data.write({SOURCE: GOOD, 'resource_ids.csv': NAMES})
        faults = gen_common.Faults()
        rows = build(data.path, faults)
        test.check(not faults.items, 'good table has faults: %s' % faults.items)
        test.check(rows is not None and len(rows) == 4 and rows[-1][0] == 0, 'the zero row ends the table')
        test.check(rows is not None and rows[1][:4] == (6311, 0, 28, 8), 'a name gives its value')
        text = render(rows or [])
        test.check('{7413, 6205, 0, 0, 0x10, 1, 1, 3, 0, 0x00FF00}' in text, 'a kind-3 row keeps its colour')
        test.check('static_assert(kRows[std::size(kRows) - 1].pictureId == 0' in text, 'the end is checked')
        for body, expected in cases:
            data.write({SOURCE: HEADER + body})
            faults = gen_common.Faults()
            build(data.path, faults)
            test.check(any(expected in f for f in faults.items), '%r: expected %r, got %s' % (body, expected,
                                                                                          faults.items))
        os.remove(data.join(SOURCE))
        faults = gen_common.Faults()
        test.check(build(data.path, faults) is None and faults.items, 'a missing source is a fault')
    return test.finish(len(cases) + 1)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--data', help='the data folder (common/data)')
    ap.add_argument('--out', help='the C++ file to write')
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.data or not args.out:
        ap.error('--data and --out are needed')
    return run(args.data, args.out)


if __name__ == '__main__':
    sys.exit(main())
