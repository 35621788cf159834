#!/usr/bin/env python3
"""Pieces the table generators (tools/gen_*.py) share.

    gen_common.py --self-test      checks these pieces on tiny inputs

- Faults and FileFaults collect the faults of one run as WHERE: message lines,
  WHERE being FILE:LINE (FILE:0 for a whole file).
- read_rows and read_table read a data file: '#' lines and blank lines are
  comments, the first other line is the column line, each later line a row.
- write_if_changed writes an output through a temporary file and a rename.
- banner, c_string and wide_string write the generated C++ text.
- SelfTest, TempData and check_breaks carry the generators' --self-test.

A generator imports this module from its own folder (tools/); its CMake
command lists this file among its DEPENDS. Python 3 standard library only.
"""

import argparse
import csv
import os
import re
import sys
import tempfile

# ---------------------------------------------------------------- faults


class Faults:
    """The faults of one run, each 'WHERE: message', in the order found."""

    def __init__(self):
        self.items = []

    def add(self, where, message):
        self.items.append('%s: %s' % (where, message))

    def at(self, path):
        """A FileFaults for the lines of path that adds to this list."""
        return FileFaults(path, self)



def print_faults(faults, limit=None, where=None):
    """Prints a list of faults to stderr: at most limit of them, then 'WHERE: N more faults'."""
    shown = faults if limit is None else faults[:limit]
    for fault in shown:
        print(fault, file=sys.stderr)
    if len(faults) > len(shown):
        print('%s: %d more faults' % (where, len(faults) - len(shown)), file=sys.stderr)


class FileFaults:
    """Adds 'PATH:LINE: message' faults of one file to a Faults list (a new one unless given)."""

    def __init__(self, path, faults=None):
        self.path = path
        self.list = Faults() if faults is None else faults

    @property
    def faults(self):
        return self.list.items

    def add(self, line, message):
        self.list.add('%s:%d' % (self.path, line), message)


# ---------------------------------------------------------------- data files


class Row:
    """A data row: its file as shown in faults, its line number and {column: cell}."""

    def __init__(self, path, line, fields):
        self.path, self.line, self.f = path, line, fields

    @property
    def where(self):
        return '%s:%d' % (self.path, self.line)


HEADER_WORDS = ('header must be %s', 'no header line')
COLUMN_LINE_WORDS = ('expected the column line %r', 'no column line')


def text_lines(text):
    """The lines of text split at LF, a CR before it dropped."""
    return [line.rstrip('\r') for line in text.split('\n')]


def read_rows(lines, columns, report, strip=False, rest=False, words=HEADER_WORDS):
    """Yields (line number, {column: cell}) for the rows of a data file.

    lines are the file's lines (with or without line ends), report a FileFaults.
    Blank lines and lines that start with '#' are skipped; the first other line
    must be the column line (else a fault, and no rows). A row with another
    number of cells than columns is a fault and is skipped. Cells are split as
    CSV, or with rest at the first len(columns) - 1 commas (the last column
    takes the rest of the line, commas and quotes included); strip trims the
    blanks around each cell. words gives the faults' wording of a wrong and a
    missing column line."""
    header_seen = False
    for number, text in enumerate(lines, 1):
        if not text.strip() or text.startswith('#'):
            continue
        if rest:
            cells = text.split(',', len(columns) - 1)
        else:
            cells = next(csv.reader([text]))
        if not header_seen:
            if cells != columns:
                report.add(number, words[0] % ','.join(columns))
                return
            header_seen = True
            continue
        if len(cells) != len(columns):
            report.add(number, 'expected %d columns, found %d' % (len(columns), len(cells)))
            continue
        yield number, dict(zip(columns, (c.strip() for c in cells) if strip else cells))
    if not header_seen:
        report.add(1, words[1])


def shown_path(data, name):
    """How faults name file name of the folder data: common/data/NAME for the project's data folder."""
    path = os.path.join(data, name)
    return 'common/data/' + name if os.path.basename(os.path.normpath(data)) == 'data' else path


def read_table(data, name, columns, faults, strip=False, optional=False):
    """The Rows of data file name in folder data; None when it is missing (a fault unless optional)."""
    path, shown = os.path.join(data, name), shown_path(data, name)
    if not os.path.exists(path):
        if not optional:
            faults.add(shown + ':0', 'file missing')
        return None
    with open(path, newline='', encoding='utf-8') as f:
        return [Row(shown, number, cells)
                for number, cells in read_rows(f, columns, faults.at(shown), strip=strip)]


def read_item_names(path):
    """(id, name) of each line of the item catalogue whose first cell is a number, in file order; None
    when the file is missing. The catalogue's other columns and its own checks are tools/gen_items.py's."""
    if not os.path.exists(path):
        return None
    out = []
    with open(path, newline='', encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            fields = next(csv.reader([line]))
            if len(fields) > 1 and fields[0].isdigit():
                out.append((int(fields[0]), fields[1]))
    return out


def number(text, row, col, faults, lo, hi):
    """The integer text (decimal, 0x hexadecimal) of column col within lo..hi, else None after a fault."""
    try:
        value = int(text, 0)
    except ValueError:
        faults.add(row.where, '%s: not a number: "%s"' % (col, text))
        return None
    if value < lo or value > hi:
        faults.add(row.where, '%s: %d outside %d..%d' % (col, value, lo, hi))
        return None
    return value


# ---------------------------------------------------------------- output


def banner(script, sources, stop='.'):
    """The first line of a generated file."""
    return '// DO NOT EDIT. Generated by tools/%s from %s%s' % (script, sources, stop)


def _escape(text, escape_other):
    """text with quote and backslash escaped, printable ASCII kept and escape_other(c) for any other c."""
    out = []
    for c in text:
        if c in '"\\':
            out.append('\\' + c)
        elif 0x20 <= ord(c) < 0x7F:
            out.append(c)
        else:
            out.append(escape_other(c))
    return ''.join(out)


def c_string(text):
    """A narrow C++ string literal of text; a character outside printable ASCII becomes octal escapes of
    its UTF-8 bytes."""
    return '"' + _escape(text, lambda c: ''.join('\\%03o' % b for b in c.encode('utf-8'))) + '"'


def wide_string(text):
    """A UTF-16 C++ string literal of text, in the platform's TEXT macro (TEXT("...")); a character outside
    printable ASCII becomes \\uXXXX or \\UXXXXXXXX."""
    return 'TEXT("' + _escape(text, lambda c: ('\\u%04X' if ord(c) <= 0xFFFF else '\\U%08X') % ord(c)) + '")'


def write_if_changed(path, text, encoding='utf-8'):
    """Writes text to path through a temporary file of its folder and a rename, so that a reader never
    sees half a file; an unchanged file keeps its text and only has its time stamp renewed."""
    if os.path.exists(path):
        with open(path, encoding=encoding, newline='') as f:
            if f.read() == text:
                os.utime(path)
                return
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(dir=folder, prefix='.' + os.path.basename(path), suffix='.tmp')
    try:
        with os.fdopen(fd, 'w', encoding=encoding, newline='\n') as f:
            f.write(text)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temp, 0o666 & ~mask)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


# ---------------------------------------------------------------- self-test scaffolding


class SelfTest:
    """The failures of one generator's self-test."""

    def __init__(self, name):
        self.name = name
        self.failures = []

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def fail(self, what):
        self.failures.append(what)

    def finish(self, cases):
        """Prints the failures and the verdict; returns the exit status."""
        for failure in self.failures:
            print('%s self-test: FAILED: %s' % (self.name, failure), file=sys.stderr)
        print('%s self-test: %s (%d error cases)' % (self.name, 'FAILED' if self.failures else 'passed', cases))
        return 1 if self.failures else 0


class TempData:
    """A temporary data folder for a self-test: `with TempData() as data: data.write({name: text})`."""

    def __enter__(self):
        self._dir = tempfile.TemporaryDirectory()
        self.path = self._dir.name
        return self

    def __exit__(self, *exc):
        self._dir.cleanup()

    def join(self, name):
        return os.path.join(self.path, name)

    def write(self, files):
        for name, text in files.items():
            with open(self.join(name), 'w', encoding='utf-8', newline='') as f:
                f.write(text)

    def read(self, name):
        path = self.join(name)
        if not os.path.exists(path):
            return None
        with open(path, encoding='utf-8', newline='') as f:
            return f.read()


FAULT_RE = re.compile(r'^\S+:\d+: ')


def check_breaks(test, tiny, breaks, faults_of):
    """Runs the error cases of a self-test: (file, text to find, replacement, expected fault fragment).

    Each case replaces the first occurrence of the text in tiny[file]; faults_of(files) gives the fault
    list of the broken files, which must hold the fragment and name FILE:LINE in every fault."""
    for name, old, new, fragment in breaks:
        if old not in tiny[name]:
            test.fail('self-test case for %s does not apply: %r' % (name, old))
            continue
        broken = dict(tiny)
        broken[name] = tiny[name].replace(old, new, 1)
        faults = faults_of(broken)
        test.check(any(fragment in f for f in faults),
                   '%s: expected an error with %r, got %s' % (name, fragment, faults))
        test.check(all(FAULT_RE.match(f) for f in faults), '%s: error without file:line: %s' % (name, faults))


# ---------------------------------------------------------------- this module's self-test


def self_test():
    test = SelfTest('gen_common')
    cases = 0

    def rows_of(text, columns, **options):
        report = FileFaults('t.csv')
        rows = list(read_rows(text_lines(text), columns, report, **options))
        return rows, report.faults

    # Comments, blank lines, CR LF line ends, line numbers.
    rows, faults = rows_of('# legend\n\na,b\r\n1,2\n# note\n 3 ,"x,y"\n', ['a', 'b'])
    test.check(not faults and rows == [(4, {'a': '1', 'b': '2'}), (6, {'a': ' 3 ', 'b': 'x,y'})],
               'a valid file reads as %s, %s' % (rows, faults))
    rows, _ = rows_of('a,b\n 3 , 4\n', ['a', 'b'], strip=True)
    test.check(rows == [(2, {'a': '3', 'b': '4'})], 'strip leaves %s' % rows)
    rows, faults = rows_of('a,b,note\n1,2,free, "text"\n', ['a', 'b', 'note'], rest=True)
    test.check(not faults and rows == [(2, {'a': '1', 'b': '2', 'note': 'free, "text"'})],
               'the rest column reads as %s, %s' % (rows, faults))

    # Faults, each with its file and line.
    fault_cases = [
        ('# legend\nb,a\n1,2\n', {}, 't.csv:2: header must be a,b'),
        ('a,b\n1\n', {}, 't.csv:2: expected 2 columns, found 1'),
        ('a,b\n1\n', {'rest': True}, 't.csv:2: expected 2 columns, found 1'),
        ('# only a comment\n', {}, 't.csv:1: no header line'),
        ('x\n', {'words': COLUMN_LINE_WORDS}, "t.csv:1: expected the column line 'a,b'"),
        ('', {'words': COLUMN_LINE_WORDS}, 't.csv:1: no column line'),
    ]
    for text, options, fault in fault_cases:
        rows, faults = rows_of(text, ['a', 'b'], **options)
        test.check(faults == [fault], '%r: expected [%r], got %s' % (text, fault, faults))
    cases += len(fault_cases)

    with TempData() as data:
        data.write({'t.csv': 'n\n0x1F\n32\nx\n', 'items.csv': '# items\nid,name\n7,dmOrientation\n8,dmPaperSize\n'})
        faults = Faults()
        rows = read_table(data.path, 't.csv', ['n'], faults)
        values = [number(r.f['n'], r, 'n', faults, 0, 31) for r in rows]
        test.check(values == [31, None, None], 'numbers read as %s' % values)
        expected = [data.join('t.csv') + ':3: n: 32 outside 0..31', data.join('t.csv') + ':4: n: not a number: "x"']
        test.check(faults.items == expected, 'number faults: %s' % faults.items)
        test.check(read_table(data.path, 'none.csv', ['n'], faults) is None and
                   faults.items[-1] == data.join('none.csv') + ':0: file missing', 'a missing file is no fault')
        test.check(read_table(data.path, 'none.csv', ['n'], faults, optional=True) is None and len(faults.items) == 3,
                   'a missing optional file is a fault')
        test.check(read_item_names(data.join('items.csv')) == [(7, 'dmOrientation'), (8, 'dmPaperSize')],
                   'item names read wrong')
        test.check(shown_path('/x/common/data', 'a.csv') == 'common/data/a.csv',
                   'data files not shown from the source tree')
        cases += 3

        # write_if_changed: through a rename, the file mode as the umask gives it, no temporary file left.
        out = os.path.join(data.path, 'gen', 'out.cpp')
        write_if_changed(out, 'one\n')
        os.utime(out, (1, 1))
        write_if_changed(out, 'one\n')
        test.check(data.read('gen/out.cpp') == 'one\n' and os.stat(out).st_mtime > 1,
                   'an unchanged output does not have its time stamp renewed')
        inode = os.stat(out).st_ino
        write_if_changed(out, 'two\n')
        test.check(data.read('gen/out.cpp') == 'two\n' and os.stat(out).st_ino != inode,
                   'a changed output is not replaced by a new file')
        mask = os.umask(0)
        os.umask(mask)
        test.check(os.stat(out).st_mode & 0o777 == 0o666 & ~mask, 'the output mode ignores the umask')
        test.check(os.listdir(os.path.dirname(out)) == ['out.cpp'], 'a temporary file is left behind')

        # check_breaks reports a case whose text is not in the tiny files, and a fault without its line.
        inner = SelfTest('inner')
        check_breaks(inner, {'a.csv': 'a\n1\n'}, [('a.csv', '2', '3', 'x'), ('a.csv', '1', '2', 'bad')],
                     lambda files: ['a.csv: bad'])
        test.check(inner.failures == ["self-test case for a.csv does not apply: '2'",
                                      "a.csv: error without file:line: ['a.csv: bad']"],
                   'check_breaks reports %s' % inner.failures)
        cases += 1

    # Literals and the first line.
    test.check(c_string('A4 "x" \\') == '"A4 \\"x\\" \\\\"', 'narrow escapes wrong')
    test.check(c_string('\u00e9\n') == '"\\303\\251\\012"', 'narrow non-ASCII escapes wrong')
    test.check(wide_string('Tiny \u00c9 "\\\U0001F600') == 'TEXT("Tiny \\u00C9 \\"\\\\\\U0001F600")',
               'wide escapes wrong')
    test.check(banner('gen_x.py', 'common/data/x.csv') == '// DO NOT EDIT. Generated by tools/gen_x.py from '
               'common/data/x.csv.', 'banner wrong')
    return test.finish(cases)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--self-test', action='store_true', help='check the shared pieces')
    args = ap.parse_args()
    if not args.self_test:
        ap.error('only --self-test runs this module on its own')
    return self_test()


if __name__ == '__main__':
    sys.exit(main())
