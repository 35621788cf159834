#!/usr/bin/env python3
"""Keep the driver's sources buildable on both platforms: wide literals through TEXT, no POSIX.

Usage:
  wide_literals.py --check [DIR_OR_FILE ...]   report every fault as file:line: message; exit 1 when any
  wide_literals.py --fix [DIR_OR_FILE ...]     rewrite u"..." to TEXT("..."), u'x' to TEXT('x'), char16_t to
                                               WCHAR and std::u16string to std::basic_string<WCHAR>, in place
  wide_literals.py --self-test                 run both modes on tiny inputs

Without paths both modes walk the driver's product folders (common, gr64, ui64, exclude) under the source tree,
every .h, .hpp, .c and .cpp file. The sources are lexed as C++ (comments, string and character literals with
their prefixes, raw strings, numbers with digit separators), so a "%u" at the end of a format string, a u'
inside a comment or a 'u' in 1'000'000u is never taken for a literal.

--check reports, in product code: a u"..." or u'x' literal (also uR"(...)"), the names char16_t and u16string,
an include of a POSIX or Linux header, and any name of the platform stand-in's own (Plat... functions, types and
test controls, plat_*.h headers), none of which exist on Windows. --fix rewrites the literals and the two type
names only (a header or a stand-in name needs a person) and leaves unchanged files untouched.
"""
import argparse
import os
import re
import sys

PRODUCT_DIRS = ('common', 'gr64', 'ui64', 'exclude')
SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cpp')

# Headers of POSIX and Linux that are not also C or C++ standard headers.
POSIX_HEADERS = frozenset('''
    aio.h alloca.h arpa byteswap.h cpio.h dirent.h dlfcn.h elf.h endian.h err.h error.h execinfo.h fcntl.h
    features.h fmtmsg.h fnmatch.h ftw.h getopt.h glob.h grp.h iconv.h ifaddrs.h langinfo.h libgen.h link.h
    malloc.h mntent.h monetary.h mqueue.h ndbm.h netdb.h nl_types.h poll.h pthread.h pwd.h regex.h sched.h
    search.h semaphore.h spawn.h strings.h stropts.h syslog.h tar.h termios.h trace.h ulimit.h unistd.h
    utime.h utmp.h utmpx.h wordexp.h sodium.h cairo.h
'''.split())
POSIX_HEADER_DIRS = ('sys/', 'linux/', 'asm/', 'asm-generic/', 'bits/', 'arpa/', 'net/', 'netinet/', 'cairo/')

# Literal prefixes: encoding (u8, u, U, L or none) and R for raw.
PREFIXES = frozenset(['u8', 'u', 'U', 'L', 'R', 'u8R', 'uR', 'UR', 'LR'])

IDENT_START = re.compile(r'[A-Za-z_]')
IDENT = re.compile(r'[A-Za-z_0-9]*')
PP_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*")
INCLUDE = re.compile(r'#\s*include\s*([<"])([^>"]*)[>"]')
PLAT_NAME = re.compile(r'Plat[A-Z0-9_]')


class Token:
    """One token of interest: kind 'literal', 'ident' or 'include'; start and end offsets; line (1-based)."""

    def __init__(self, kind, start, end, line, prefix='', value=''):
        self.kind = kind
        self.start = start
        self.end = end
        self.line = line
        self.prefix = prefix
        self.value = value


class LexError(Exception):
    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


def skip_quoted(text, i, quote, line):
    """End offset of the ordinary literal whose opening quote is at i; raises LexError when it never closes."""
    j = i + 1
    while j < len(text):
        c = text[j]
        if c == '\\':
            j += 2
            continue
        if c == quote:
            return j + 1
        if c == '\n':
            break
        j += 1
    raise LexError(line, 'unterminated %s literal' % ('string' if quote == '"' else 'character'))


def skip_raw(text, i, line):
    """End offset of the raw string whose opening quote is at i (R"delim( ... )delim")."""
    open_paren = text.find('(', i + 1)
    if open_paren < 0 or open_paren - i - 1 > 16 or any(c in ' \\)\n' for c in text[i + 1:open_paren]):
        raise LexError(line, 'bad raw string delimiter')
    closing = ')' + text[i + 1:open_paren] + '"'
    end = text.find(closing, open_paren + 1)
    if end < 0:
        raise LexError(line, 'unterminated raw string')
    return end + len(closing)


def tokens(text):
    """The literals, identifiers and include lines of a C++ source, in order."""
    out = []
    i = 0
    line = 1
    at_line_start = True
    n = len(text)
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in ' \t\r\f\v':
            i += 1
            continue
        if c == '\\' and text.startswith('\n', i + 1):
            line += 1
            i += 2
            continue
        if text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            if end < 0:
                raise LexError(line, 'unterminated comment')
            line += text.count('\n', i, end)
            i = end + 2
            continue
        if c == '#' and at_line_start:
            m = INCLUDE.match(text, i)
            if m:
                out.append(Token('include', m.start(2), m.end(2), line, m.group(1), m.group(2)))
                i = m.end()
                at_line_start = False
                continue
        at_line_start = False
        if c == '"' or c == "'":
            end = skip_quoted(text, i, c, line)
            out.append(Token('literal', i, end, line))
            i = end
            continue
        if c.isdigit() or (c == '.' and i + 1 < n and text[i + 1].isdigit()):
            i = PP_NUMBER.match(text, i).end()
            continue
        if IDENT_START.match(c):
            end = IDENT.match(text, i + 1).end()
            word = text[i:end]
            if word in PREFIXES and end < n and text[end] in '"\'' and not (word.endswith('R') and text[end] == "'"):
                if word.endswith('R'):
                    close = skip_raw(text, end, line)
                else:
                    close = skip_quoted(text, end, text[end], line)
                out.append(Token('literal', i, close, line, word))
                line += text.count('\n', i, close)
                i = close
                continue
            out.append(Token('ident', i, end, line, value=word))
            i = end
            continue
        i += 1
    return out


def faults_of(text):
    """[(line, message)] for every construct product code must not write."""
    found = []
    for tok in tokens(text):
        if tok.kind == 'literal' and tok.prefix in ('u', 'uR'):
            found.append((tok.line, 'char16_t literal %s: write TEXT(...)' % text[tok.start:tok.start + 2]))
        elif tok.kind == 'ident' and tok.value in ('char16_t', 'u16string'):
            found.append((tok.line, '%s: write WCHAR or std::basic_string<WCHAR>' % tok.value))
        elif tok.kind == 'ident' and PLAT_NAME.match(tok.value):
            found.append((tok.line, '%s is a name of the platform stand-in, not of Windows' % tok.value))
        elif tok.kind == 'include':
            name = tok.value.strip()
            base = os.path.basename(name)
            if name in POSIX_HEADERS or name.startswith(POSIX_HEADER_DIRS):
                found.append((tok.line, 'includes the POSIX or Linux header %s' % name))
            elif base.startswith('plat_'):
                found.append((tok.line, 'includes the platform stand-in header %s' % name))
    return found


def fixed(text):
    """text with every u"..." and u'x' literal wrapped in TEXT and the two char16_t type names replaced."""
    parts = []
    last = 0
    toks = tokens(text)
    k = 0
    while k < len(toks):
        tok = toks[k]
        if tok.kind == 'ident' and tok.value == 'char16_t':
            parts.append(text[last:tok.start])
            parts.append('WCHAR')
            last = tok.end
        elif tok.kind == 'ident' and tok.value == 'u16string':
            # std::u16string -> std::basic_string<WCHAR>
            parts.append(text[last:tok.start])
            parts.append('basic_string<WCHAR>')
            last = tok.end
        elif tok.kind == 'literal' and tok.prefix == 'u':
            parts.append(text[last:tok.start])
            parts.append('TEXT(' + text[tok.start + 1:tok.end] + ')')
            last = tok.end
        k += 1
    parts.append(text[last:])
    return ''.join(parts)


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(root, name)


def run(mode, paths, out=sys.stdout):
    """Checks or fixes the files; answers the exit status (1 when --check found faults or a file did not lex)."""
    status = 0
    for path in source_files(paths):
        with open(path, encoding='utf-8', newline='') as f:
            text = f.read()
        try:
            if mode == 'check':
                for line, message in faults_of(text):
                    print('%s:%d: %s' % (path, line, message), file=out)
                    status = 1
            else:
                new = fixed(text)
                if new != text:
                    with open(path, 'w', encoding='utf-8', newline='') as f:
                        f.write(new)
                    print('rewrote %s' % path, file=out)
        except LexError as e:
            print('%s:%d: %s' % (path, e.line, e), file=out)
            status = 1
    return status


def self_test():
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append('%s: got %r, want %r' % (what, got, want))

    source = (
        '#include <unistd.h>\n'                                      # 1
        '#include <sys/stat.h>\n'                                    # 2
        '#include <cstring>\n'                                       # 3
        '#include "plat_test.h"\n'                                   # 4
        'const char* f = "%u"; const char* g = "%u\\"u";\n'          # 5
        '// u"in a comment" char16_t\n'                              # 6
        '/* u\'x\' PlatSetRoot()\n'                                  # 7
        '   u16string */ int n = 1\'000\'000u;\n'                    # 8
        'const WCHAR* w = u"wide\\"" u"x"; WCHAR c = u\'\\\'\';\n'  # 9
        'char16_t* p; std::u16string s; auto r = uR"d(a"b)d";\n'     # 10
        'auto a = u8"x"; auto b = U"y"; auto l = L"z"; auto m = menu"q";\n'  # 11
        'PlatSetRoot(x); Platform(); u; menu(u\'a\');\n'             # 12
        'auto t = TEXT("a%u") TEXT(\'b\');\n')                       # 13
    expect('faults', faults_of(source), [
        (1, 'includes the POSIX or Linux header unistd.h'),
        (2, 'includes the POSIX or Linux header sys/stat.h'),
        (4, 'includes the platform stand-in header plat_test.h'),
        (9, 'char16_t literal u": write TEXT(...)'),
        (9, 'char16_t literal u": write TEXT(...)'),
        (9, "char16_t literal u': write TEXT(...)"),
        (10, 'char16_t: write WCHAR or std::basic_string<WCHAR>'),
        (10, 'u16string: write WCHAR or std::basic_string<WCHAR>'),
        (10, 'char16_t literal uR: write TEXT(...)'),
        (12, 'PlatSetRoot is a name of the platform stand-in, not of Windows'),
        (12, "char16_t literal u': write TEXT(...)"),
    ])
    want = source.replace('u"wide\\"" u"x"', 'TEXT("wide\\"") TEXT("x")').replace("u'\\''", "TEXT('\\'')")
    want = want.replace('char16_t* p; std::u16string s', 'WCHAR* p; std::basic_string<WCHAR> s')
    want = want.replace("menu(u'a')", "menu(TEXT('a'))")
    expect('fix', fixed(source), want)
    expect('fix is idempotent', fixed(fixed(source)), fixed(source))
    # A fixed file has no literal or type faults left (raw strings stay for a person).
    left = [m for _, m in faults_of(fixed(source)) if 'literal u"' in m or "literal u'" in m or 'char16_t:' in m]
    expect('fixed faults', left, [])
    for bad, line in (('auto s = u"open;\n', 1), ("x;\nchar c = 'a;\n", 2), ('/* open\n\n', 1),
                      ('auto r = R"abc(no end";\n', 1)):
        try:
            tokens(bad)
            failures.append('no lex error for %r' % bad)
        except LexError as e:
            expect('error line of %r' % bad, e.line, line)
    if failures:
        for f in failures:
            print('FAIL', f)
        return 1
    print('wide_literals self-test: ok')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument('--check', action='store_true')
    group.add_argument('--fix', action='store_true')
    group.add_argument('--self-test', action='store_true')
    parser.add_argument('paths', nargs='*')
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    paths = args.paths
    if not paths:
        top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        paths = [os.path.relpath(os.path.join(top, d)) for d in PRODUCT_DIRS]
    return run('check' if args.check else 'fix', paths)


if __name__ == '__main__':
    sys.exit(main())
