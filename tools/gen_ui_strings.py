#!/usr/bin/env python3
"""Generate the C++ source of a UI resource module from its string file.

Usage:
  gen_ui_strings.py --strings FILE.csv --out FILE.cpp   write the module source (only when the text changes)
  gen_ui_strings.py --strings FILE.csv --rc FILE.rc     write the module's resource script for the Windows build
      [--dialogs DIR --data DIR --resources FILE]       with the dialog templates of DIR (tools/gen_dialogs.py, checked
                                                        against DIR's symbols.csv and dialogs.csv) and the pictures,
                                                        cursors and menus of FILE
      [--bitmaps FILE]                                  and the pictures drawn from FILE (tools/gen_bitmaps.py)
  gen_ui_strings.py --self-test                         run the generator on tiny inputs and check outputs and errors

The string file (models/sample/ui_strings.csv) has the columns id, text, origin: id 0..65535, unique; text of 1 to
1024 UTF-16 characters, taken as written (quoted when it has commas or blanks at its ends) except for two escapes,
as in a Windows resource file: "\\n" is a line break (LF) and "\\\\" one backslash; any other backslash is an
error, and so is a line break in a text that a dialog template shows; origin "invented". A
'%' in a text must start "%s", "%u" or "%%": the driver fills label formats (text fields) and message formats (text
or number fields) itself and knows no other conversion. Every
error is reported as file:line: message; any error leaves the output untouched and exits with status 1.

Output: one table of PlatResourceString rows in id order, exported as PlatResourceStringTable (the layout and the
symbol are platform/include/plat_resource_module.h's), which LoadStringW reads. With dialogs, the module also
exports PlatResourceScript: the resource file's lines and one dialog template per dialog source, in the resource-
script language of the platform's window system (plat_user_test.h), every @N text replaced by string N, and each
picture of the bitmap source as "bitmap ID bmp HEX" (the bytes of its .bmp file), in place of a resource-file
bitmap line of the same id.
Resource script (--rc): the same strings as one STRINGTABLE in English (United States), for windres; each text is
written as it is in the table: '"' doubled, '\\' escaped, every character outside printable ASCII as \\xHHHH per
UTF-16 unit. With dialogs, one DIALOGEX per dialog source and the resource file's menus follow; its bitmaps and
cursors are left out (a Windows resource file takes them from binary files only).
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)
import gen_bitmaps  # noqa: E402 (tools/gen_bitmaps.py)
import gen_dialogs  # noqa: E402 (tools/gen_dialogs.py)

COLUMNS = ['id', 'text', 'origin']
ORIGINS = ('invented',)
MAX_ID = 0xFFFF
MAX_CCH = 1024
TABLE_SYMBOL = 'PlatResourceStringTable'
SCRIPT_SYMBOL = 'PlatResourceScript'
CONTROL_DEFAULT = gen_dialogs.CONTROL_DEFAULT
DIALOG_FONT = (8, 'MS Shell Dlg')  # every dialog's font: point size, face
RESOURCE_WORDS = ('bitmap', 'cursor', 'icon', 'menu', 'popup', 'item', 'separator', 'end')


def utf16_units(text):
    return len(text.encode('utf-16-le')) // 2


def unescape(text):
    """(text with "\\n" made LF and "\\\\" one backslash, None) or (None, index of a bad backslash)."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\\':
            nxt = text[i + 1] if i + 1 < len(text) else ''
            if nxt not in ('n', '\\'):
                return None, i
            out.append('\n' if nxt == 'n' else '\\')
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out), None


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
        text, bad = unescape(cells['text'])
        origin = cells['origin'].strip()
        if origin not in ORIGINS:
            report.add(line, 'origin: "%s" is not one of %s' % (origin, ', '.join(ORIGINS)))
        if bad is not None:
            report.add(line, 'text: the backslash at %d starts neither \\n (a line break) nor \\\\' % bad)
            continue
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


# ---------------------------------------------------------------- dialogs, pictures, cursors and menus

class Resources:
    """What the module holds beside its strings: dialog templates and the resource file's lines."""

    def __init__(self):
        self.dialogs = {}           # {template id: gen_dialogs.Dialog}
        self.lines = []             # the resource file's statements as word lists, texts resolved
        self.pictures = []          # gen_bitmaps.Picture of the bitmap source


def script_text(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def read_resources(args_dialogs, args_data, args_resources, strings, faults, args_bitmaps=None):
    """Resources of the module, faults added for every bad line; None without dialogs."""
    if not args_dialogs:
        return None
    res = Resources()
    table = dict(strings)
    symbols, counts = {}, {}
    for r in gen_common.read_table(args_data, 'symbols.csv', ['number', 'item', 'name', 'primary', 'origin'],
                                   faults) or []:
        n = gen_common.number(r.f['number'], r, 'number', faults, 0, 0x7FFF)
        if n is not None:
            symbols[n] = r.f['name']
    for r in gen_common.read_table(args_data, 'dialogs.csv',
                                   ['id', 'symbol', 'name', 'flags', 'help', 'template', 'origin'], faults) or []:
        did = gen_common.number(r.f['id'], r, 'id', faults, 1, 0xFFFF)
        n = gen_common.number(r.f['template'], r, 'template', faults, 0, 0x7FFF)
        if did is not None and n is not None:
            counts[did] = n
    res.dialogs, _ = gen_dialogs.load(args_dialogs, symbols, counts, faults)

    def text_of(sid, where):
        if sid is None:
            return ''
        if sid not in table:
            faults.add(where, 'string %d is not in the string file' % sid)
            return ''
        if '\n' in table[sid]:
            faults.add(where, 'string %d has a line break, which a dialog template cannot show' % sid)
            return ''
        return table[sid]
    for d in res.dialogs.values():
        d.caption = text_of(d.text, '%s:%d' % (d.shown, d.line))
        for c in d.controls:
            c.shown_text = text_of(c.text, '%s:%d' % (d.shown, c.line))
    if args_bitmaps:
        shown = gen_common.shown_path(os.path.dirname(args_bitmaps), os.path.basename(args_bitmaps))
        res.pictures = gen_bitmaps.load(args_bitmaps, shown, args_data, faults)
    if args_resources:
        shown = gen_common.shown_path(os.path.dirname(args_resources), os.path.basename(args_resources))
        if not os.path.exists(args_resources):
            faults.add(shown + ':0', 'file missing')
            return res
        with open(args_resources, encoding='utf-8', newline='') as f:
            for number, line in enumerate(gen_common.text_lines(f.read()), 1):
                words = line.split()
                if not words or words[0].startswith('#'):
                    continue
                if words[0] not in RESOURCE_WORDS:
                    faults.add('%s:%d' % (shown, number), 'unknown statement "%s"' % words[0])
                    continue
                out = []
                for w in words:
                    sid, ok = gen_dialogs.parse_text(w) if w.startswith('@') else (None, False)
                    out.append(('text', text_of(sid, '%s:%d' % (shown, number))) if ok and sid is not None else w)
                res.lines.append(out)
    return res


def script_of(res):
    """The module's resource script in the window system's language."""
    lines = []
    drawn = {p.id for p in res.pictures}
    for words in res.lines:
        if words[0] == 'bitmap' and words[1].isdigit() and int(words[1]) in drawn:
            continue
        lines.append(' '.join(script_text(w[1]) if isinstance(w, tuple) else w for w in words))
    lines += gen_bitmaps.script_lines(res.pictures)
    for did in sorted(res.dialogs):
        d = res.dialogs[did]
        # The font of the resource file's FONT statement, which sizes the dialog units.
        lines.append('dialog %d 0 0 %d %d 0x%X %s %d %s' % (did, d.size[0], d.size[1], d.style, script_text(d.caption),
                                                            DIALOG_FONT[0], script_text(DIALOG_FONT[1])))
        for c in d.controls:
            x, y, w, h = c.rect
            lines.append('control %s %d %d %d %d %d 0x%X %s' % (c.cls, c.id & 0xFFFF, x, y, w, h,
                                                                c.style | CONTROL_DEFAULT, script_text(c.shown_text)))
        lines.append('end')
    return '\n'.join(lines) + '\n'


def emit(strings, shown, res=None):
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
    if res is not None:
        lines += ['// The resource script: pictures, cursors, menus and dialog templates (plat_user_test.h).',
                  'PLAT_RESOURCE_EXPORT const char %s[] =' % SCRIPT_SYMBOL]
        lines += ['    %s' % gen_common.c_string(line + '\n') for line in script_of(res).split('\n')[:-1]]
        lines[-1] += ';'
        lines.append('')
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


def rc_menu(words, out):
    """The menu statements of the resource file as MENU blocks."""
    depth = 0
    for w in words:
        text = lambda v: rc_string(v[1]) if isinstance(v, tuple) else rc_string(v)  # noqa: E731
        pad = '    ' * depth
        if w[0] == 'menu':
            out += ['%s MENU' % w[1], 'BEGIN']
            depth = 1
        elif depth == 0:
            continue
        elif w[0] == 'popup':
            out += [pad + 'POPUP ' + text(w[1]), pad + 'BEGIN']
            depth += 1
        elif w[0] == 'item':
            flags = {'grayed': ', GRAYED', 'disabled': ', INACTIVE'}.get(w[3] if len(w) > 3 else '', '')
            out.append(pad + 'MENUITEM %s, %s%s' % (text(w[2]), w[1], flags))
        elif w[0] == 'separator':
            out.append(pad + 'MENUITEM SEPARATOR')
        elif w[0] == 'end':
            depth -= 1
            out.append('    ' * depth + 'END')
            if depth == 0:
                out.append('')


def emit_rc(strings, shown, res=None):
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
    if res is not None:
        rc_menu(res.lines, lines)
        for did in sorted(res.dialogs):
            d = res.dialogs[did]
            lines += ['%d DIALOGEX 0, 0, %d, %d' % (did, d.size[0], d.size[1]), 'STYLE 0x%X' % d.style]
            if d.caption:
                lines.append('CAPTION ' + rc_string(d.caption))
            lines += ['FONT %d, "%s"' % DIALOG_FONT, 'BEGIN']
            for c in d.controls:
                x, y, w, h = c.rect
                lines.append('    CONTROL %s, %d, "%s", 0x%X, %d, %d, %d, %d'
                             % (rc_string(c.shown_text), c.id, c.cls, c.style | CONTROL_DEFAULT, x, y, w, h))
            lines += ['END', '']
    return '\n'.join(lines)


def generate(path, shown, emitter=emit, dialogs=None, data=None, resources=None, bitmaps=None):
    """(output text, faults)."""
    faults = gen_common.Faults()
    strings = read_strings(path, shown, faults)
    if not strings and not faults.items:
        faults.add(shown + ':0', 'no strings')
    res = read_resources(dialogs, data, resources, strings, faults, bitmaps)
    return (None if faults.items else emitter(strings, shown, res)), faults.items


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
        data.write({'s.csv': TINY.replace('Width', 'Wi"d\\\\th\\n')})
        text, faults = generate(data.join('s.csv'), 's.csv', emit_rc)
        test.check(not faults, 'the tiny file has faults for the resource script: %s' % faults)
        if text is not None:
            test.check(text.splitlines()[3:7] == ['LANGUAGE 0x09, 0x01', '', 'STRINGTABLE', 'BEGIN'],
                       'resource script header wrong')
            rows = [line.strip() for line in text.splitlines() if line.startswith('    ')]
            test.check(rows == ['3, L"Wi""d\\\\th\\x000A (%s - %s) 100%%"',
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
            ('s.csv', 'Width', 'Wi\\th', 'backslash at 2 starts neither'),
            ('s.csv', ' 100%%', ' 100%%\\', 'backslash at 21 starts neither'),
            ('s.csv', 'invented\n3', 'given\n3', 'origin: "given"'),
            ('s.csv', 'id,text,origin', 'id,text', 'header must be'),
            ('s.csv', '7,"Size, small ",invented', '7,x', 'expected 3 columns'),
        ]
        gen_common.check_breaks(test, {'s.csv': TINY}, breaks, faults_of)
        test.check(faults_of({'s.csv': 'id,text,origin\n'}) == ['s.csv:0: no strings'], 'an empty file is no fault')
        os.remove(data.join('s.csv'))
        test.check(generate(data.join('s.csv'), 's.csv')[1] == ['s.csv:0: file missing'], 'a missing file is no fault')
        dialog_breaks = dialogs_self_test(test, data)
    return test.finish(len(breaks) + 2 + dialog_breaks)


DIALOG_FILES = {
    's.csv': 'id,text,origin\n1,Page,invented\n2,"Say ""hi""",invented\n3,Open,invented\n',
    'symbols.csv': 'number,item,name,primary,origin\n626,8,QPD_IDC_T_PAPER,0,invented\n',
    'dialogs.csv': 'id,symbol,name,flags,help,template,origin\n1001,547,QPD_IDD_T0,0x0001,0,3,invented\n',
    'dialogs/1001.dlg': 'template 100 60 DS_SETFONT|WS_CHILD|WS_CAPTION @1\n'
                        'label STATIC SS_LEFT 2 2 40 10 @2\n'
                        'control 2017 48 626 QPD_IDC_T_PAPER COMBOBOX CBS_DROPDOWNLIST 44 2 50 40 - invented\n',
    'res.txt': '# pictures\nbitmap 7005 16 16 4 0xC0C0C0\ncursor 8000\nmenu 20001\npopup @1\nitem 20002 @3\nend\nend\n',
}


def dialogs_self_test(test, data):
    """The templates and the resource file in the module's script and in the Windows resource file."""
    os.makedirs(data.join('dialogs'), exist_ok=True)
    data.write(DIALOG_FILES)

    def run(emitter):
        return generate(data.join('s.csv'), 's.csv', emitter, data.join('dialogs'), data.path, data.join('res.txt'))
    text, faults = run(emit)
    test.check(not faults, 'the tiny dialog files have faults: %s' % faults)
    script = ['"bitmap 7005 16 16 4 0xC0C0C0\\012"', '"cursor 8000\\012"', '"menu 20001\\012"',
              '"popup \\"Page\\"\\012"', '"item 20002 \\"Open\\"\\012"', '"end\\012"', '"end\\012"', '"dialog 1001 0 0 100 60 0x40C00040 \\"Page\\" 8 \\"MS Shell Dlg\\"\\012"',
              '"control STATIC 65535 2 2 40 10 0x50000000 \\"Say \\\\\\"hi\\\\\\"\\"\\012"',
              '"control COMBOBOX 2017 44 2 50 40 0x50000003 \\"\\"\\012"', '"end\\012";']
    rows = [line.strip() for line in (text or '').splitlines() if line.startswith('    "')]
    test.check(rows == script and 'PLAT_RESOURCE_EXPORT const char PlatResourceScript[] =' in (text or ''),
               'module script wrong: %s' % rows)
    text, faults = run(emit_rc)
    for line in ('20001 MENU', '    POPUP L"Page"', '        MENUITEM L"Open", 20002', '1001 DIALOGEX 0, 0, 100, 60',
                 'STYLE 0x40C00040', 'CAPTION L"Page"', '    CONTROL L"Say ""hi""", -1, "STATIC", 0x50000000, 2, 2, 40, 10',
                 '    CONTROL L"", 2017, "COMBOBOX", 0x50000003, 44, 2, 50, 40'):
        test.check(line in (text or '').splitlines(), 'resource file lacks %r' % line)
    test.check('bitmap' not in (text or '') and 'cursor' not in (text or ''), 'resource file holds pictures')
    # A drawn picture takes the place of the resource file's bitmap of the same id, as a .bmp file's bytes.
    data.write({'pics.txt': 'picture 7005 2 1 4\npixel 1 0 0x000000\nend\n'})
    text, faults = generate(data.join('s.csv'), 's.csv', emit, data.join('dialogs'), data.path, data.join('res.txt'),
                            data.join('pics.txt'))
    rows = [line.strip() for line in (text or '').splitlines() if line.startswith('    "bitmap')]
    test.check(not faults and len(rows) == 1 and rows[0].startswith('"bitmap 7005 bmp 424D') and
               gen_bitmaps.decode(bytes.fromhex(rows[0].split()[3][:-5]))[2] == [[0xFFFFFF, 0]],
               'drawn picture not in the module script: %s %s' % (faults, rows))
    breaks = [
        ('dialogs/1001.dlg', '@2', '@9', '1001.dlg:2: string 9 is not in the string file'),
        ('res.txt', 'item 20002 @3', 'item 20002 @8', 'res.txt:6: string 8 is not in the string file'),
        ('res.txt', 'cursor 8000', 'pointer 8000', 'res.txt:3: unknown statement "pointer"'),
        ('dialogs/1001.dlg', 'COMBOBOX CBS', 'LISTBOX CBS', 'does not fit type 48'),
    ]

    def faults_of(files):
        data.write(files)
        return run(emit)[1]
    gen_common.check_breaks(test, DIALOG_FILES, breaks, faults_of)
    return len(breaks)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--strings', help='the string file (CSV)')
    ap.add_argument('--shown', help='how faults and the banner name the string file')
    ap.add_argument('--out', help='the C++ source to write')
    ap.add_argument('--rc', help='the resource script to write')
    ap.add_argument('--dialogs', help='the folder of dialog sources')
    ap.add_argument('--data', help='the folder of symbols.csv and dialogs.csv')
    ap.add_argument('--resources', help='the pictures, cursors and menus of the module')
    ap.add_argument('--bitmaps', help='the source of the pictures the module draws (tools/gen_bitmaps.py)')
    ap.add_argument('--self-test', action='store_true', help='run the self-test')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.strings or not (args.out or args.rc):
        ap.error('--strings and --out or --rc are required')
    if bool(args.dialogs) != bool(args.data):
        ap.error('--dialogs and --data go together')
    if args.bitmaps and not args.dialogs:
        ap.error('--bitmaps goes with --dialogs')
    for out, emitter in ((args.out, emit), (args.rc, emit_rc)):
        if not out:
            continue
        text, faults = generate(args.strings, args.shown or args.strings, emitter, args.dialogs, args.data,
                                args.resources, args.bitmaps)
        if faults:
            gen_common.print_faults(faults, limit=50, where=args.shown or args.strings)
            return 1
        gen_common.write_if_changed(out, text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
