#!/usr/bin/env python3
"""Generate a large description file from the sample model's, for the compile benchmark.

Usage:
  gen_large_model.py --sample QMSAMPLE.QPD --symbols symbols.csv --out FILE.QPD --header FILE.h [--bytes N]
  gen_large_model.py --self-test      run the generator on tiny inputs and check outputs and errors

The sample description file is copied whole, and its feature section (from the line
"*% ==== ... features" up to the line "*% ==== ... rules") is repeated after the sample's own
features until the file holds at least N bytes (default 1048576). Each repetition gives every
feature of the sample a new name: a QPD symbol of the symbol file that names an item and that the
sample does not use. The unused symbols are dealt out to the features in turn; a feature left
without one (there are fewer unused symbols than features: the last features in order) is not
copied, and mentions of it in the copies name the sample's own feature. Once a feature's own
names are all taken, its later copies reuse them as variant blocks ("*OpenUI *QPD_Name 2: ..."),
whose numbers step by the sample's largest variant + 1 so that no name and variant come twice. Inside
a repetition every mention of a sample feature (its OpenUI, Default, choice and CloseUI lines, an
Identity link, a printable-area condition) names the copy. The rules and command groups stay once,
after the copies, as in the sample.

Outputs: the description file (its first line a "*%" comment naming the generator), and a C++ header
with the number of OpenUI statements (each one a node of the compiled model) and the file's size.
Every error is reported as file:line: message; any error leaves the outputs untouched and exits
with status 1. Deterministic: the same inputs give the same bytes.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

FEATURES_MARK = re.compile(r'^\*% =+ features\s*$')
RULES_MARK = re.compile(r'^\*% =+ rules\s*$')
OPENUI = re.compile(r'^\*OpenUI \*(QPD_[A-Za-z0-9_]+)(?: ([0-9]+))?:(.*)$')
# A QPD name standing on its own or joined to "*Default".
QPD_NAME = re.compile(r'(?:(?<=\*Default)|(?<![A-Za-z0-9_]))QPD_[A-Za-z0-9_]+')
SYMBOL_COLUMNS = ['number', 'item', 'name', 'primary', 'origin']
DEFAULT_BYTES = 1024 * 1024
MAX_SYMBOL = 481  # symbols of items and features are numbered below 482


def read_sample(path, shown, faults):
    """(lines, first feature line index, rules line index) of the sample, or None."""
    report = faults.at(shown)
    if not os.path.exists(path):
        report.add(0, 'file missing')
        return None
    with open(path, encoding='latin-1', newline='') as f:
        text = f.read()
    if not text.endswith('\n'):
        report.add(0, 'the file does not end with a line end')
        return None
    lines = text.split('\n')[:-1]
    start = next((i for i, line in enumerate(lines) if FEATURES_MARK.match(line.rstrip('\r'))), None)
    end = next((i for i, line in enumerate(lines) if RULES_MARK.match(line.rstrip('\r'))), None)
    if start is None:
        report.add(0, 'no "*% ==== features" line')
        return None
    if end is None or end <= start:
        report.add(start + 1, 'no "*% ==== rules" line after the features line')
        return None
    return lines, start, end


def feature_names(lines, start, end, shown, faults):
    """The sample's features in order of their first OpenUI, and its largest variant number."""
    names = []
    largest = 0
    for i in range(start, end):
        m = OPENUI.match(lines[i].rstrip('\r'))
        if not m:
            if lines[i].startswith('*OpenUI'):
                faults.add('%s:%d' % (shown, i + 1), 'OpenUI line not of the form *OpenUI *QPD_Name[ n]: Type')
            continue
        if m.group(1) not in names:
            names.append(m.group(1))
        if m.group(2) is not None:
            largest = max(largest, int(m.group(2)))
    if not names:
        faults.add('%s:%d' % (shown, start + 1), 'no OpenUI line in the feature section')
    return names, largest


def free_symbols(path, shown, used, faults):
    """The item symbols of the symbol file that the sample does not use, by number."""
    report = faults.at(shown)
    if not os.path.exists(path):
        report.add(0, 'file missing')
        return []
    with open(path, newline='', encoding='utf-8') as f:
        lines = gen_common.text_lines(f.read())
    out = []
    for line, cells in gen_common.read_rows(lines, SYMBOL_COLUMNS, report, strip=True):
        row = gen_common.Row(shown, line, cells)
        number = gen_common.number(cells['number'], row, 'number', faults, 1, 0xFFFF)
        item = gen_common.number(cells['item'], row, 'item', faults, 0, 0xFFFF)
        name = cells['name']
        if number is None or item is None:
            continue
        if item != 0 and number <= MAX_SYMBOL and name.startswith('QPD_') and name not in used:
            out.append((number, name))
    return [name for _, name in sorted(out)]


def copy_of(section, rename):
    """The feature section with every sample feature name and OpenUI variant replaced for one copy.

    rename maps a sample name to (new name, variant of its base block, variant step); the blocks of
    a feature it does not map are left out."""
    out = []
    skipping = False  # inside the block of a feature that is not copied
    for line in section:
        m = OPENUI.match(line.rstrip('\r'))
        if skipping or (m and m.group(1) not in rename):
            skipping = not line.startswith('*CloseUI')
            continue
        if m and m.group(1) in rename:
            name, base, step = rename[m.group(1)]
            variant = base + (int(m.group(2)) if m.group(2) is not None else 0)
            rest = QPD_NAME.sub(lambda n: rename[n.group(0)][0] if n.group(0) in rename else n.group(0), m.group(3))
            cr = '\r' if line.endswith('\r') else ''
            out.append('*OpenUI *%s%s:%s%s' % (name, ' %d' % variant if variant else '', rest, cr))
            continue
        out.append(QPD_NAME.sub(lambda n: rename[n.group(0)][0] if n.group(0) in rename else n.group(0), line))
    return out


def generate(sample, sample_shown, symbols, symbols_shown, target):
    """(description text, header text, faults)."""
    faults = gen_common.Faults()
    parts = read_sample(sample, sample_shown, faults)
    if parts is None:
        return None, None, faults.items
    lines, start, end = parts
    names, largest = feature_names(lines, start, end, sample_shown, faults)
    used = set(QPD_NAME.findall('\n'.join(lines)))
    pool = free_symbols(symbols, symbols_shown, used, faults)
    if names and not faults.items and not pool:
        faults.add('%s:0' % symbols_shown, '0 unused item symbols for %d features: the copies need one' % len(names))
    if faults.items:
        return None, None, faults.items
    # Each feature's own names, dealt out in turn; the features past the pool's end are not copied.
    names = names[:len(pool)]
    own = {name: pool[i::len(names)] for i, name in enumerate(names)}
    step = largest + 1
    section = lines[start + 1:end]
    banner = '*%% DO NOT EDIT. Generated by tools/gen_large_model.py from %s and %s.' % (sample_shown, symbols_shown)
    head = [banner] + lines[:end]
    tail = lines[end:]
    size = sum(len(line) + 1 for line in head + tail)
    # Copies until the file holds the target: a copy leaves out the features without a symbol of their own,
    # so it is shorter than the section and is measured as made.
    body = []
    k = 0
    while size < target:
        rename = {name: (own[name][k % len(own[name])], k // len(own[name]) * step, step) for name in names}
        copy = ['*%% ---------------------------------------------------------------- copy %d of the features' % (k + 1)]
        copy += copy_of(section, rename)
        body += copy
        size += sum(len(line) + 1 for line in copy)
        k += 1
    out = head + body + tail
    text = '\n'.join(out) + '\n'
    nodes = sum(1 for line in out if OPENUI.match(line.rstrip('\r')))
    header = '\n'.join([
        gen_common.banner('gen_large_model.py', '%s and %s' % (sample_shown, symbols_shown)),
        '// The generated description file: its OpenUI statements (each a node of the compiled',
        '// model) and its size.',
        '#pragma once',
        '',
        '#include <cstdint>',
        '',
        'constexpr uint32_t kLargeModelNodes = %d;    // OpenUI statements: the sample\'s and %d copies\'' % (
            nodes, k),
        'constexpr uint32_t kLargeModelBytes = %d;  // bytes of the file' % len(text.encode('latin-1')),
        '',
    ])
    return text, header, []


# ---------------------------------------------------------------- self-test

TINY_SAMPLE = ('*FileVersion: 7.68\n'
               '*% ================================================================ features\n'
               '*OpenUI *QPD_A: PickOne\n'
               '*DefaultQPD_A: X\n'
               '*QPD_A X: "x"\n'
               '*CloseUI: *QPD_A\n'
               '*OpenUI *QPD_A 1: PickOne\n'
               '*CloseUI\n'
               '*OpenUI *QPD_B: Identity *QPD_A\n'
               '*PageValue Area X: 600 P QPD_A True "1 2 3 4"\n'
               '*CloseUI\n'
               '*% ================================================================ rules\n'
               '*Judge 1: QPD_A == X\n')
TINY_SYMBOLS = ('# tiny\n'
                'number,item,name,primary,origin\n'
                '1,1,QPD_A,1,given\n'
                '2,2,QPD_B,1,given\n'
                '3,3,QPD_C,1,given\n'
                '4,4,QPD_D,1,given\n'
                '5,0,QPD_NoItem,0,given\n'
                '6,5,QPD_E,1,given\n'
                '500,6,QPD_Message,0,given\n')


def self_test():
    test = gen_common.SelfTest('gen_large_model')
    with gen_common.TempData() as data:
        def run(files, target=900):
            data.write(files)
            return generate(data.join('s.qpd'), 's.qpd', data.join('y.csv'), 'y.csv', target)

        files = {'s.qpd': TINY_SAMPLE, 'y.csv': TINY_SYMBOLS}
        text, header, faults = run(files)
        test.check(not faults, 'the tiny files have faults: %s' % faults)
        if text is not None:
            lines = text.split('\n')
            test.check(lines[0] == '*% DO NOT EDIT. Generated by tools/gen_large_model.py from s.qpd and y.csv.',
                       'banner wrong: %r' % lines[0])
            test.check(len(text) >= 600, 'the file is shorter than asked: %d' % len(text))
            opens = [line for line in lines if line.startswith('*OpenUI')]
            # QPD_A takes C and E (dealt in turn), QPD_B takes D: its second copy is a variant block.
            test.check(opens[3:9] == ['*OpenUI *QPD_C: PickOne', '*OpenUI *QPD_C 1: PickOne',
                                      '*OpenUI *QPD_D: Identity *QPD_C',
                                      '*OpenUI *QPD_E: PickOne', '*OpenUI *QPD_E 1: PickOne',
                                      '*OpenUI *QPD_D 2: Identity *QPD_E'],
                       'copies not named as dealt: %s' % opens[3:9])
            test.check(len(set(opens)) == len(opens), 'a name and variant comes twice: %s' % opens)
            test.check('*DefaultQPD_C: X' in lines and '*QPD_C X: "x"' in lines and '*CloseUI: *QPD_C' in lines,
                       'the block lines of a copy keep the sample name')
            test.check('*PageValue Area X: 600 P QPD_C True "1 2 3 4"' in lines, 'a condition keeps the sample name')
            test.check(lines[-2] == '*Judge 1: QPD_A == X' and text.count('*Judge') == 1, 'rules not once at the end')
            test.check('kLargeModelNodes = %d;' % len(opens) in header, 'node count wrong: %s' % header)
            test.check('kLargeModelBytes = %d;' % len(text) in header, 'size wrong')
            test.check(run(files) == (text, header, []), 'not deterministic')
        breaks = [
            ('s.qpd', '*% ================================================================ features', '*% x',
             'no "*% ==== features" line'),
            ('s.qpd', '*% ================================================================ rules', '*% y',
             'no "*% ==== rules" line'),
            ('s.qpd', '*OpenUI *QPD_A: PickOne', '*OpenUI QPD_A: PickOne', 'OpenUI line not of the form'),
            ('y.csv', '3,3,QPD_C', '3,x,QPD_C', 'not a number'),
            ('y.csv', 'number,item,name,primary,origin', 'number,item', 'header must be'),
        ]
        gen_common.check_breaks(test, files, breaks, lambda broken: run(broken)[2])
        few = dict(files, **{'y.csv': TINY_SYMBOLS.replace('3,3,QPD_C', '3,0,QPD_C').replace('4,4,QPD_D', '4,0,QPD_D')
                             .replace('6,5,QPD_E', '6,0,QPD_E')})
        test.check(any('0 unused item symbols for 2 features' in f for f in run(few)[2]), 'no symbol is no fault')
        # One symbol for two features: QPD_A is copied as QPD_E, QPD_B (the last) stays once.
        one = dict(files, **{'y.csv': TINY_SYMBOLS.replace('3,3,QPD_C', '3,0,QPD_C').replace('4,4,QPD_D', '4,0,QPD_D')})
        text, _, faults = run(one)
        opens = [line for line in (text or '').split('\n') if line.startswith('*OpenUI')]
        test.check(not faults and opens[3:5] == ['*OpenUI *QPD_E: PickOne', '*OpenUI *QPD_E 1: PickOne'] and
                   not any('QPD_B' in line for line in opens[3:]) and '*CloseUI: *QPD_E' in text,
                   'a feature without a symbol of its own is copied: %s %s' % (faults, opens))
        # The copies then are shorter than the section, and still fill the file to the size asked.
        padded = TINY_SAMPLE.replace('*CloseUI\n*% =', '*% ' + 'x' * 400 + '\n*CloseUI\n*% =')
        text = run(dict(one, **{'s.qpd': padded}), target=5000)[0] or ''
        test.check(len(text) >= 5000, 'copies without some features fall short of the size: %d' % len(text))
        test.check(run(dict(files, **{'s.qpd': TINY_SAMPLE[:-1]}))[2] == ['s.qpd:0: the file does not end with a line end'],
                   'a cut last line is no fault')
        os.remove(data.join('y.csv'))
        test.check(run({'s.qpd': TINY_SAMPLE})[2] == ['y.csv:0: file missing'], 'a missing symbol file is no fault')
    return test.finish(len(breaks) + 3)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--sample', help='the sample description file')
    ap.add_argument('--symbols', help='the symbol file (CSV)')
    ap.add_argument('--shown-sample', help='how faults and the banner name the sample')
    ap.add_argument('--shown-symbols', help='how faults and the banner name the symbol file')
    ap.add_argument('--bytes', type=int, default=DEFAULT_BYTES, help='smallest size of the output')
    ap.add_argument('--out', help='the description file to write')
    ap.add_argument('--header', help='the C++ header to write')
    ap.add_argument('--self-test', action='store_true', help='run the self-test')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.sample or not args.symbols or not args.out or not args.header:
        ap.error('--sample, --symbols, --out and --header are required')
    text, header, faults = generate(args.sample, args.shown_sample or args.sample, args.symbols,
                                    args.shown_symbols or args.symbols, args.bytes)
    if faults:
        gen_common.print_faults(faults, limit=50, where=args.shown_sample or args.sample)
        return 1
    gen_common.write_if_changed(args.out, text, encoding='latin-1')
    gen_common.write_if_changed(args.header, header)
    return 0


if __name__ == '__main__':
    sys.exit(main())
