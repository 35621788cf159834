#!/usr/bin/env python3
"""Generate the C++ source of a UI resource module from its string file.

Usage:
  gen_ui_strings.py --strings FILE.csv --out FILE.cpp   write the module source (only when the text changes)
  gen_ui_strings.py --strings FILE.csv --rc FILE.rc     write the module's resource script for the Windows build
  gen_ui_strings.py --self-test                         run the generator on tiny inputs and check outputs and errors

The string file (models/sample/ui_strings.csv) has the columns id, text, origin: id 0..65535, unique; text of 1 to
1024 UTF-16 characters, taken as written (quoted when it has commas or blanks at its ends); origin "invented". A
'%' in a text must start "%s", "%u" or "%%": the driver fills label formats (text fields) and message formats (text
or number fields) itself and knows no other conversion. Every
error is reported as file:line: message; any error leaves the output untouched and exits with status 1.

Output: one table of PlatResourceString rows in id order, exported as PlatResourceStringTable (the layout and the
symbol are platform/include/plat_resource_module.h's), which LoadStringW reads.
Resource script (--rc): the same strings as one STRINGTABLE in English (United States), for windres; each text is
written as it is in the table: '"' doubled, '\\' escaped, every character outside printable ASCII as \\xHHHH per
UTF-16 unit.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

COLUMNS = ['id', 'text', 'origin']
ORIGINS = ('invented',)
MAX_ID = 0xFFFF
MAX_CCH = 1024
TABLE_SYMBOL = 'PlatResourceStringTable'


def utf16_units(text):
    return len(text.encode('utf-16-le')) // 2


def bad_percent(text):
    """The first '%' that starts none of "%s", "%u" and "%%", as its index, or None."""
    i = 0
    while i < len(text):
        if text[i] == '%':
            if i + 1 >= len(text) or text[i + 1] not in 'su%':
                return i
            i += 2
            continue
        i += 1
    return None


def read_strings(path, shown, faults):
    """[(id, text)] in id order from the string file; faults added for every bad row."""
    report = faults.at(shown)
    if not os.path.exists(path):
        report.add(0, 'file missing')
        return []
    with open(path, newline='', encoding='utf-8') as f:
        lines = gen_common.text_lines(f.read())
    seen = {}
    out = []
    for line, cells in gen_common.read_rows(lines, COLUMNS, report):
        row = gen_common.Row(shown, line, cells)
        sid = gen_common.number(cells['id'].strip(), row, 'id', faults, 0, MAX_ID)
        text = cells['text']
        origin = cells['origin'].strip()
        if origin not in ORIGINS:
            report.add(line, 'origin: "%s" is not one of %s' % (origin, ', '.join(ORIGINS)))
        cch = utf16_units(text)
        if cch == 0 or cch > MAX_CCH:
            report.add(line, 'text: %d characters, expected 1..%d' % (cch, MAX_CCH))
            continue
        at = bad_percent(text)
        if at is not None:
            report.add(line, 'text: "%%" at %d starts none of %%s, %%u and %%%%' % at)
            continue
        if sid is None:
            continue
        if sid in seen:
            report.add(line, 'id: %d already on line %d' % (sid, seen[sid]))
            continue
        seen[sid] = line
        out.append((sid, text))
    return sorted(out)


def emit(strings, shown):
    lines = [gen_common.banner('gen_ui_strings.py', shown),
             '// The string table of a UI resource module (layout: plat_resource_module.h).',
             '',
             '#include "plat_resource_module.h"',
             '',
             'namespace {',
             '',
             '// id, characters without the terminator, text; in id order.',
             'const PlatResourceString kStrings[] = {']
    for sid, text in strings:
        lines.append('    {%d, %d, %s},' % (sid, utf16_units(text), gen_common.wide_string(text)))
    lines += ['};',
              '',
              '}  // namespace',
              '',
              'PLAT_RESOURCE_EXPORT const PlatResourceTable %s = {' % TABLE_SYMBOL,
              '    PLAT_RESOURCE_MAGIC, sizeof kStrings / sizeof kStrings[0], kStrings};',
              '']
    return '\n'.join(lines)


def rc_string(text):
    """A wide string of a resource script: quote doubled, backslash escaped, other than printable ASCII as
    \\xHHHH per UTF-16 unit (windres reads exactly four digits)."""
    out = []
    units = text.encode('utf-16-le')
    for i in range(0, len(units), 2):
        u = units[i] | units[i + 1] << 8
        c = chr(u)
        if c == '"':
            out.append('""')
        elif c == '\\':
            out.append('\\\\')
        elif 0x20 <= u < 0x7F:
            out.append(c)
        else:
            out.append('\\x%04X' % u)
    return 'L"' + ''.join(out) + '"'


def emit_rc(strings, shown):
    lines = [gen_common.banner('gen_ui_strings.py', shown),
             '// The string table of a UI resource module, for windres.',
             '',
             'LANGUAGE 0x09, 0x01',
             '',
             'STRINGTABLE',
             'BEGIN']
    for sid, text in strings:
        lines.append('    %d, %s' % (sid, rc_string(text)))
    lines += ['END', '']
    return '\n'.join(lines)


def generate(path, shown, emitter=emit):
    """(output text, faults)."""
    faults = gen_common.Faults()
    strings = read_strings(path, shown, faults)
    if not strings and not faults.items:
        faults.add(shown + ':0', 'no strings')
    return (None if faults.items else emitter(strings, shown)), faults.items


# ---------------------------------------------------------------- self-test

TINY = ('# tiny\n'
        'id,text,origin\n'
        '7,"Size, small ",invented\n'
        '3,Width (%s - %s) 100%%,invented\n'
        '65535,\u00c9t\u00e9 \U0001F600,invented\n')


def self_test():
    test = gen_common.SelfTest('gen_ui_strings')
    with gen_common.TempData() as data:
        def faults_of(files):
            data.write(files)
            return generate(data.join('s.csv'), 's.csv')[1]

        data.write({'s.csv': TINY})
        text, faults = generate(data.join('s.csv'), 's.csv')
        test.check(not faults, 'the tiny file has faults: %s' % faults)
        if text is not None:
            test.check(text.startswith('// DO NOT EDIT. Generated by tools/gen_ui_strings.py from s.csv.'),
                       'banner wrong')
            rows = [line.strip() for line in text.splitlines() if line.startswith('    {')]
            test.check(rows == ['{3, 21, TEXT("Width (%s - %s) 100%%")},',
                                '{7, 12, TEXT("Size, small ")},',
                                '{65535, 6, TEXT("\\u00C9t\\u00E9 \\U0001F600")},'],
                       'rows not in id order or not as written: %s' % rows)
            test.check('PlatResourceStringTable' in text and 'PLAT_RESOURCE_MAGIC' in text, 'table export missing')
        data.write({'s.csv': TINY.replace('Width', 'Wi"d\\th')})
        text, faults = generate(data.join('s.csv'), 's.csv', emit_rc)
        test.check(not faults, 'the tiny file has faults for the resource script: %s' % faults)
        if text is not None:
            test.check(text.splitlines()[3:7] == ['LANGUAGE 0x09, 0x01', '', 'STRINGTABLE', 'BEGIN'],
                       'resource script header wrong')
            rows = [line.strip() for line in text.splitlines() if line.startswith('    ')]
            test.check(rows == ['3, L"Wi""d\\\\th (%s - %s) 100%%"',
                                '7, L"Size, small "',
                                '65535, L"\\x00C9t\\x00E9 \\xD83D\\xDE00"'],
                       'resource script rows wrong: %s' % rows)
            test.check(text.endswith('END\n'), 'resource script not closed')
        breaks = [
            ('s.csv', '7,', '3,', 'id: 3 already on line 3'),
            ('s.csv', '7,', '65536,', '65536 outside 0..65535'),
            ('s.csv', '7,', 'x,', 'not a number'),
            ('s.csv', '"Size, small "', '""', '0 characters'),
            ('s.csv', '"Size, small "', 'A' * 1025, '1025 characters'),
            ('s.csv', ' 100%%', ' 100%d', 'starts none of'),
            ('s.csv', ' 100%%', ' 100%', 'starts none of'),
            ('s.csv', 'invented\n3', 'given\n3', 'origin: "given"'),
            ('s.csv', 'id,text,origin', 'id,text', 'header must be'),
            ('s.csv', '7,"Size, small ",invented', '7,x', 'expected 3 columns'),
        ]
        gen_common.check_breaks(test, {'s.csv': TINY}, breaks, faults_of)
        test.check(faults_of({'s.csv': 'id,text,origin\n'}) == ['s.csv:0: no strings'], 'an empty file is no fault')
        os.remove(data.join('s.csv'))
        test.check(generate(data.join('s.csv'), 's.csv')[1] == ['s.csv:0: file missing'], 'a missing file is no fault')
    return test.finish(len(breaks) + 2)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--strings', help='the string file (CSV)')
    ap.add_argument('--shown', help='how faults and the banner name the string file')
    ap.add_argument('--out', help='the C++ source to write')
    ap.add_argument('--rc', help='the resource script to write')
    ap.add_argument('--self-test', action='store_true', help='run the self-test')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.strings or not (args.out or args.rc):
        ap.error('--strings and --out or --rc are required')
    for out, emitter in ((args.out, emit), (args.rc, emit_rc)):
        if not out:
            continue
        text, faults = generate(args.strings, args.shown or args.strings, emitter)
        if faults:
            gen_common.print_faults(faults, limit=50, where=args.shown or args.strings)
            return 1
        gen_common.write_if_changed(out, text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
