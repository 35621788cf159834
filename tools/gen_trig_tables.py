#!/usr/bin/env python3
"""Generate fixed-point trigonometric tables from their formulas.

Usage:
  gen_trig_tables.py --data FILE.csv --out FILE.h   write the tables (only when the text changes)
  gen_trig_tables.py --self-test                    run the generator on tiny inputs and check outputs and errors

A data file (gr64/data/trig_tables.csv for the renderer, ui64/data/trig_tables.csv for the page previews) has the columns name, type, count, step, scale, function, keep: one table
per row; entry i is round(function(i x step degrees) x scale) with halves rounded away from zero, except the
entries that keep lists as index=value, each of which must differ from the formula by exactly 1. Every entry must
fit its type. Every error is reported as file:line: message; any error leaves the output untouched and exits with
status 1.

Output: a header with, per table, NAME_COUNT (the name in upper case, words split at capitals, then _COUNT) and
the table as an inline constexpr array of int16_t or int32_t.
"""
import argparse
import decimal
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

COLUMNS = ['name', 'type', 'count', 'step', 'scale', 'function', 'keep']
TYPES = {'i16': ('int16_t', -0x8000, 0x7FFF), 'i32': ('int32_t', -0x80000000, 0x7FFFFFFF)}
FUNCTIONS = {'sin': math.sin, 'cos': math.cos, 'tan': math.tan}
NAME_RE = re.compile(r'^[A-Z][A-Za-z0-9]*$')
STEP_RE = re.compile(r'^\d+(\.\d+)?$')
KEEP_RE = re.compile(r'^(\d+)=(-?\d+)$')
MAX_COUNT = 4096


def count_name(name):
    """TangentTable -> TANGENT_TABLE_COUNT."""
    return re.sub(r'(?<!^)(?=[A-Z])', '_', name).upper() + '_COUNT'


def formula(function, index, step, scale):
    """round(function(index x step degrees) x scale), halves away from zero; the angle is index x step exactly
    (step is a decimal)."""
    degrees = float(decimal.Decimal(index) * step)
    value = FUNCTIONS[function](math.radians(degrees)) * scale
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def read_tables(path, shown, faults):
    """[(name, type, values)] in file order; faults added for every bad row."""
    report = faults.at(shown)
    if not os.path.exists(path):
        report.add(0, 'file missing')
        return []
    with open(path, newline='', encoding='utf-8') as f:
        lines = gen_common.text_lines(f.read())
    names = {}
    out = []
    for line, cells in gen_common.read_rows(lines, COLUMNS, report, strip=True):
        row = gen_common.Row(shown, line, cells)
        before = len(faults.items)
        name = cells['name']
        if not NAME_RE.match(name):
            faults.add(row.where, 'name: "%s" is not a C++ name starting with a capital' % name)
        elif name in names:
            faults.add(row.where, 'name: %s already on line %d' % (name, names[name]))
        else:
            names[name] = line
        if cells['type'] not in TYPES:
            faults.add(row.where, 'type: "%s" is not i16 or i32' % cells['type'])
        count = gen_common.number(cells['count'], row, 'count', faults, 1, MAX_COUNT)
        step = None
        if STEP_RE.match(cells['step']) and decimal.Decimal(cells['step']) > 0:
            step = decimal.Decimal(cells['step'])
        else:
            faults.add(row.where, 'step: "%s" is not a positive decimal number' % cells['step'])
        scale = gen_common.number(cells['scale'], row, 'scale', faults, 1, 0x7FFFFFFF)
        if cells['function'] not in FUNCTIONS:
            faults.add(row.where, 'function: "%s" is not sin, cos or tan' % cells['function'])
        if len(faults.items) != before:
            continue
        if step * (count - 1) >= 90 and cells['function'] == 'tan':
            faults.add(row.where, 'step x (count - 1) reaches 90 degrees, where tan has no value')
            continue
        values = [formula(cells['function'], i, step, scale) for i in range(count)]
        seen = set()
        for token in cells['keep'].split():
            m = KEEP_RE.match(token)
            if not m:
                faults.add(row.where, 'keep: "%s" is not index=value' % token)
                continue
            index, value = int(m.group(1)), int(m.group(2))
            if index >= count:
                faults.add(row.where, 'keep: index %d outside 0..%d' % (index, count - 1))
            elif index in seen:
                faults.add(row.where, 'keep: index %d given twice' % index)
            elif abs(value - values[index]) != 1:
                faults.add(row.where, 'keep: %d=%d must differ by 1 from the formula\'s %d'
                           % (index, value, values[index]))
            else:
                seen.add(index)
                values[index] = value
        ctype, lo, hi = TYPES[cells['type']]
        for i, v in enumerate(values):
            if v < lo or v > hi:
                faults.add(row.where, 'entry %d = %d does not fit %s' % (i, v, cells['type']))
                break
        out.append((name, ctype, values))
    return out


def emit(tables, shown):
    lines = [gen_common.banner('gen_trig_tables.py', shown),
             '#pragma once',
             '',
             '#include <cstdint>',
             '']
    for name, ctype, values in tables:
        lines.append('constexpr uint32_t %s = %d;' % (count_name(name), len(values)))
        lines.append('inline constexpr %s %s[%s] = {' % (ctype, name, count_name(name)))
        for at in range(0, len(values), 12):
            lines.append('    ' + ' '.join('%d,' % v for v in values[at:at + 12]))
        lines.append('};')
        lines.append('')
    return '\n'.join(lines)


def generate(path, shown):
    """(output text, faults)."""
    faults = gen_common.Faults()
    tables = read_tables(path, shown, faults)
    if not tables and not faults.items:
        faults.add(shown + ':0', 'no tables')
    return (None if faults.items else emit(tables, shown)), faults.items


# ---------------------------------------------------------------- self-test

TINY = ('# tiny\n'
        'name,type,count,step,scale,function,keep\n'
        'SmallSine,i16,4,30,100,sin,\n'
        'HalfTan,i32,3,22.5,1000,tan,1=413\n'
        'RoundCos,i16,7,60,100,cos,\n')


def self_test():
    test = gen_common.SelfTest('gen_trig_tables')
    with gen_common.TempData() as data:
        def faults_of(files):
            data.write(files)
            return generate(data.join('t.csv'), 't.csv')[1]

        data.write({'t.csv': TINY})
        text, faults = generate(data.join('t.csv'), 't.csv')
        test.check(not faults, 'the tiny file has faults: %s' % faults)
        if text is not None:
            test.check(text.startswith('// DO NOT EDIT. Generated by tools/gen_trig_tables.py from t.csv.'),
                       'banner wrong')
            # sin 0, 30, 60, 90 x 100; tan 0, 22.5 (414.2 -> 414, kept at 413), 45 x 1000.
            test.check('constexpr uint32_t SMALL_SINE_COUNT = 4;' in text, 'count name wrong')
            test.check('inline constexpr int16_t SmallSine[SMALL_SINE_COUNT] = {\n    0, 50, 87, 100,\n};' in text,
                       'sine rows wrong: %s' % text)
            test.check('inline constexpr int32_t HalfTan[HALF_TAN_COUNT] = {\n    0, 413, 1000,\n};' in text,
                       'tangent rows or kept entry wrong: %s' % text)
            # cos 0, 60, ..., 360 x 100: the halves (+-50) round away from zero.
            test.check('inline constexpr int16_t RoundCos[ROUND_COS_COUNT] = {\n    100, 50, -50, -100, -50, 50, 100,\n};'
                       in text, 'cosine rows wrong: %s' % text)
        test.check(formula('sin', 21, decimal.Decimal(1), 16384) == 5872, 'rounding of sin 21 degrees')
        test.check(formula('cos', 6, decimal.Decimal(1), 100) == 99 and formula('cos', 240, decimal.Decimal(1), 100) == -50,
                   'rounding of cos 6 and 240 degrees')
        test.check(formula('sin', 3, decimal.Decimal('0.5'), 2) == 0 and formula('sin', 90, decimal.Decimal(1), -3) == -3,
                   'rounding of small and negative values')
        breaks = [
            ('t.csv', 'HalfTan', 'SmallSine', 'already on line 3'),
            ('t.csv', 'HalfTan', 'halfTan', 'not a C++ name'),
            ('t.csv', 'i32', 'u32', 'is not i16 or i32'),
            ('t.csv', ',4,', ',0,', '0 outside 1..4096'),
            ('t.csv', ',30,', ',-30,', 'not a positive decimal'),
            ('t.csv', ',30,', ',0,', 'not a positive decimal'),
            ('t.csv', 'sin', 'sec', 'is not sin, cos or tan'),
            ('t.csv', '1=413', '1=412', 'must differ by 1'),
            ('t.csv', '1=413', '1=414', 'must differ by 1'),
            ('t.csv', '1=413', '3=1', 'index 3 outside 0..2'),
            ('t.csv', '1=413', '1=413 1=415', 'given twice'),
            ('t.csv', '1=413', '1:413', 'is not index=value'),
            ('t.csv', ',100,', ',40000,', 'does not fit i16'),
            ('t.csv', ',3,22.5', ',5,22.5', 'reaches 90 degrees'),
            ('t.csv', 'name,type', 'name,kind', 'header must be'),
        ]
        gen_common.check_breaks(test, {'t.csv': TINY}, breaks, faults_of)
        test.check(faults_of({'t.csv': 'name,type,count,step,scale,function,keep\n'}) == ['t.csv:0: no tables'],
                   'an empty file is no fault')
        os.remove(data.join('t.csv'))
        test.check(generate(data.join('t.csv'), 't.csv')[1] == ['t.csv:0: file missing'], 'a missing file is no fault')
    return test.finish(len(breaks) + 2)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--data', help='the table file (CSV)')
    ap.add_argument('--shown', help='how faults and the banner name the table file')
    ap.add_argument('--out', help='the C++ header to write')
    ap.add_argument('--self-test', action='store_true', help='run the self-test')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.data or not args.out:
        ap.error('--data and --out are required')
    text, faults = generate(args.data, args.shown or args.data)
    if faults:
        gen_common.print_faults(faults, limit=50, where=args.shown or args.data)
        return 1
    gen_common.write_if_changed(args.out, text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
