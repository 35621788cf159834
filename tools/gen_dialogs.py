#!/usr/bin/env python3
"""Read and check the dialog sources, common/data/dialogs/NNNN.dlg: one file per dialog template.

Not a command of its own: tools/gen_model_tables.py turns the sources into the control records and members of
the model tables, tools/gen_ui_strings.py into the dialog templates of the resource module (its resource script
and its Windows resource file). Both read the sources through load() here, so records and templates come from
one place and agree by construction.

A source is named after its dialog's template id (a row of dialogs.csv) and holds, one statement a line
('#' starts a comment line; words are split as a shell does, so quoted texts may hold blanks):

  template W H STYLE TEXT
      the dialog: size in dialog units, window style, caption; first statement of the file, once
  control ID TYPE SYMBOL NAME CLASS STYLE X Y W H TEXT [KEY=VALUE ...] ORIGIN
      a control served by the engine: a control record and a control of the template, in template order.
      TYPE the CTL_ type code, SYMBOL and NAME its symbol (a row of symbols.csv, both must agree); CLASS, STYLE,
      X Y W H (dialog units) and TEXT make the template's control. Keys, all optional: help (context id),
      tip (tooltip string), helpstr (help-button string), linked (control id or symbol), code (built-in
      function), member (a member's name), flags (CF_DISPLAY_UNITS only), lock (STRING/ITEM, 10204/10419..10425),
      at (the control id of an earlier control of the dialog whose place this one shares: the engine shows one of
      them at a time, as the size fields of each display unit).
      ORIGIN is given (the row's id, symbol and type are the design's) or invented
  label CLASS STYLE X Y W H TEXT [id=N]
      a control of the template only (labels, group boxes, the dialog's own buttons); id -1 unless given
  member NAME KIND VALUES...
      control data a record points to (member=NAME); names are unique across all sources:
        member NAME 1 C1 C2 C3 C4 C5 C6     six control ids whose items repaint a picture (0 = default item)
        member NAME 3 LINE PAGE BITMAP      slider steps (-32768..32767) and its track bitmap id (0 = none)
        member NAME 5 ID:STEP ...           a held button's rows: a control id of the dialog and its step, 1 to 16 rows
        member NAME 4 REFUSE PICTURE        list data: refuse flag (0/1), greyed-entry picture id
        member NAME 8 S1 ... S14            fourteen symbol names (or 0) of the items a preview draws
  summary NAME LABEL SWITCH VALUE
      one line of the settings summary that the kind-4 member NAME carries, in order: LABEL the string that
      begins the line (1..65535), SWITCH and VALUE the symbol names of its switch and value items, or '-' for none

STYLE is a number or style names joined by '|' (STYLE_BITS below); the generator adds WS_CHILD and WS_VISIBLE
to every control. TEXT is '-' for none or @N, string N of the resource module's string file
(models/sample/ui_strings.csv), so that every text a template shows is in the string table.

Checks (each fault as file:line): the window class fits the control type (CLASS_RULES); control ids are unique
within a dialog; controls lie inside the dialog and do not overlap (group boxes frame others; a combo box counts
with its field; a control at=ID may share the place of control ID, which must come before it); a control's symbol is in symbols.csv with that name; a spin's linked id is a control of its
dialog; a dialog has no more records than its control count in dialogs.csv; member names and kinds; a summary line
names a kind-4 member and symbols of symbols.csv.
"""
import os
import re
import shlex

TEXT_RE = re.compile(r'^@(\d+)$')
NAME_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
FILE_RE = re.compile(r'^(\d+)\.dlg$')
CONTROL_FIRST = 626
CF_DISPLAY_UNITS = 0x80000000
LOCK_STRING = 10204
LOCK_ITEMS = range(10419, 10426)
COMBO_FIELD = 14       # height of a combo box's field; its rectangle's height counts the dropped list
KEYS = ('help', 'tip', 'helpstr', 'linked', 'code', 'member', 'flags', 'lock', 'at')

# Window styles by name (Win32 values).
STYLE_BITS = {
    'WS_POPUP': 0x80000000, 'WS_CHILD': 0x40000000, 'WS_VISIBLE': 0x10000000, 'WS_DISABLED': 0x08000000,
    'WS_CAPTION': 0x00C00000, 'WS_BORDER': 0x00800000, 'WS_VSCROLL': 0x00200000, 'WS_HSCROLL': 0x00100000,
    'WS_SYSMENU': 0x00080000, 'WS_GROUP': 0x00020000, 'WS_TABSTOP': 0x00010000,
    'DS_SETFONT': 0x40, 'DS_MODALFRAME': 0x80, 'DS_CONTROL': 0x400, 'DS_CENTER': 0x800,
    'BS_PUSHBUTTON': 0x0, 'BS_DEFPUSHBUTTON': 0x1, 'BS_CHECKBOX': 0x2, 'BS_AUTOCHECKBOX': 0x3,
    'BS_RADIOBUTTON': 0x4, 'BS_3STATE': 0x5, 'BS_AUTO3STATE': 0x6, 'BS_GROUPBOX': 0x7,
    'BS_AUTORADIOBUTTON': 0x9, 'BS_OWNERDRAW': 0xB,
    'SS_LEFT': 0x0, 'SS_CENTER': 0x1, 'SS_RIGHT': 0x2, 'SS_OWNERDRAW': 0xD, 'SS_BITMAP': 0xE,
    'SS_ETCHEDFRAME': 0x12, 'SS_NOTIFY': 0x100, 'SS_SUNKEN': 0x1000,
    'ES_LEFT': 0x0, 'ES_MULTILINE': 0x4, 'ES_PASSWORD': 0x20, 'ES_AUTOVSCROLL': 0x40, 'ES_AUTOHSCROLL': 0x80,
    'ES_READONLY': 0x800, 'ES_NUMBER': 0x2000,
    'CBS_DROPDOWN': 0x2, 'CBS_DROPDOWNLIST': 0x3, 'CBS_OWNERDRAWFIXED': 0x10, 'CBS_HASSTRINGS': 0x200,
    'LBS_NOTIFY': 0x1, 'LBS_OWNERDRAWFIXED': 0x10, 'LBS_HASSTRINGS': 0x40, 'LBS_NOINTEGRALHEIGHT': 0x100,
    'SBS_HORZ': 0x0, 'SBS_VERT': 0x1,
    'LVS_REPORT': 0x1, 'LVS_SINGLESEL': 0x4, 'LVS_SHOWSELALWAYS': 0x8, 'LVS_OWNERDRAWFIXED': 0x400,
    'TVS_HASBUTTONS': 0x1, 'TVS_HASLINES': 0x2, 'TVS_LINESATROOT': 0x4,
}
CONTROL_DEFAULT = STYLE_BITS['WS_CHILD'] | STYLE_BITS['WS_VISIBLE']

TEXT_TYPES = (1, 5, 6, 44, 45, 46, 64, 65, 83, 101, 102)


def _button(kinds, what):
    return lambda cls, style: (cls == 'BUTTON' and (style & 0xF) in kinds) or 'a BUTTON with %s style' % what


def _static(cls, style):
    return cls == 'STATIC' or 'a STATIC'


def _list(cls, style):
    return cls == 'LISTBOX' or 'a LISTBOX'


def _combo(drop_list):
    def fits(cls, style):
        if cls != 'COMBOBOX':
            return 'a COMBOBOX'
        return not drop_list or (style & 3) == 3 or 'a COMBOBOX with CBS_DROPDOWNLIST'
    return fits


def _picture_list(cls, style):
    # A picture list is an owner-drawn list box, or an owner-drawn drop list.
    if cls == 'LISTBOX':
        return True
    return (cls == 'COMBOBOX' and (style & 3) == 3 and style & 0x10 != 0) or \
        'a LISTBOX or an owner-drawn COMBOBOX drop list'


def _scroll(vertical):
    return lambda cls, style: (cls == 'SCROLLBAR' and (style & 1) == vertical) or \
        'a SCROLLBAR with %s' % ('SBS_VERT' if vertical else 'SBS_HORZ')


def _named(name):
    return lambda cls, style: cls == name.upper() or 'a %s' % name


def _tree(cls, style):
    # A tree-type control is a tree view, or a report-style list view that its page fills itself.
    return cls in ('SYSTREEVIEW32', 'SYSLISTVIEW32') or 'a SysTreeView32 or a SysListView32'


def _group(cls, style):
    return cls == 'STATIC' or (cls == 'BUTTON' and (style & 0xF) == 7) or 'a STATIC or a BS_GROUPBOX BUTTON'


# Control type -> fits(CLASS in upper case, style): True, or what the type needs.
CLASS_RULES = dict(
    [(t, _static) for t in TEXT_TYPES] +
    [(2, _static), (3, _static), (4, _group),
     (21, _button((0x0, 0x1, 0xB), 'a push')), (24, _button((0x0, 0x1, 0xB), 'a push')),
     (22, _button((0x2, 0x3, 0x5, 0x6), 'a check box')), (41, _button((0x4, 0x9), 'a radio')),
     (42, _list), (49, _list), (50, _list), (47, _picture_list),
     (43, _combo(False)), (48, _combo(True)),
     (61, _named('EDIT')), (62, _named('EDIT')), (63, _named('EDIT')),
     (23, _scroll(1)), (81, _scroll(1)), (82, _scroll(0)), (84, _scroll(0)),
     (85, _named('msctls_trackbar32')), (104, _named('SysTabControl32')), (105, _tree)])
SPIN_TYPES = (23, 81)


class Control:
    """One control of a template; record is False for template-only controls."""

    def __init__(self, line, record):
        self.line, self.record = line, record
        self.id = -1
        self.type = self.symbol = 0
        self.symbol_name = ''
        self.cls, self.style, self.rect, self.text = 'STATIC', 0, (0, 0, 0, 0), None
        self.help = self.tip = self.helpstr = self.linked = self.code = self.flags = 0
        self.at = 0  # the control whose place this one shares (0: none)
        self.lockstr = self.lockitem = 0
        self.member = None
        self.origin = 'invented'


class Dialog:
    def __init__(self, did, shown):
        self.id, self.shown = did, shown
        self.size, self.style, self.text, self.line = None, 0, None, 0
        self.controls = []        # template order

    @property
    def records(self):
        return [c for c in self.controls if c.record]


class Member:
    def __init__(self, name, kind, values, where):
        self.name, self.kind, self.values, self.where = name, kind, values, where
        self.entries = []         # summary lines of a kind-4 member: (label, switch name or None, value name or None)


def shown_dir(folder):
    parts = os.path.normpath(folder).split(os.sep)
    return 'common/data/dialogs' if parts[-2:] == ['data', 'dialogs'] else folder


def parse_style(word):
    value = 0
    for part in word.split('|'):
        if part in STYLE_BITS:
            value |= STYLE_BITS[part]
            continue
        try:
            value |= int(part, 0)
        except ValueError:
            return None
    return value if value <= 0xFFFFFFFF else None


def parse_int(word, lo, hi):
    try:
        v = int(word, 0)
    except ValueError:
        return None
    return v if lo <= v <= hi else None


def parse_text(word):
    if word == '-':
        return None, True
    m = TEXT_RE.match(word)
    if m and int(m.group(1)) <= 0xFFFF:
        return int(m.group(1)), True
    return None, False


def parse_rect(words):
    vals = [parse_int(w, 0, 0x7FFF) for w in words]
    return None if None in vals else tuple(vals)


def load(folder, symbols, dialog_counts, errs):
    """({dialog id: Dialog}, {member name: Member}) from the sources of folder; faults added to errs.

    symbols: {symbol number: name} of symbols.csv; dialog_counts: {dialog id: control count} of dialogs.csv."""
    shown = shown_dir(folder)
    dialogs, members, member_uses, summaries = {}, {}, [], []
    if not os.path.isdir(folder):
        errs.add(shown + ':0', 'folder missing')
        return dialogs, members
    for name in sorted(os.listdir(folder)):
        if name.startswith('.'):
            continue
        where0 = '%s/%s' % (shown, name)
        m = FILE_RE.match(name)
        if not m:
            errs.add(where0 + ':0', 'a dialog source is named NNNN.dlg after its template id')
            continue
        did = int(m.group(1))
        if did not in dialog_counts:
            errs.add(where0 + ':0', 'dialog %d is not in dialogs.csv' % did)
            continue
        d = Dialog(did, where0)
        with open(os.path.join(folder, name), encoding='utf-8', newline='') as f:
            lines = f.read().split('\n')
        for number, text in enumerate(lines, 1):
            text = text.rstrip('\r')
            if not text.strip() or text.lstrip().startswith('#'):
                continue
            where = '%s:%d' % (where0, number)
            try:
                w = shlex.split(text)
            except ValueError as e:
                errs.add(where, 'cannot split the line: %s' % e)
                continue
            kw = w[0]
            if kw != 'template' and d.size is None:
                errs.add(where, 'the first statement must be the template line')
                d.size = (0, 0)
            if kw == 'template':
                if d.line:
                    errs.add(where, 'a second template line (first at line %d)' % d.line)
                    continue
                d.line = number
                size = parse_rect(w[1:3]) if len(w) == 5 else None
                style = parse_style(w[3]) if len(w) == 5 else None
                text_id, ok = parse_text(w[4]) if len(w) == 5 else (None, False)
                if size is None or style is None or not ok:
                    errs.add(where, 'expected: template W H STYLE TEXT')
                    d.size = (0, 0)
                    continue
                d.size, d.style, d.text = size, style, text_id
            elif kw == 'label':
                c = Control(number, False)
                opts = [x for x in w[8:] if x.startswith('id=')]
                if len(w) < 8 or len(w) - 8 != len(opts) or len(opts) > 1:
                    errs.add(where, 'expected: label CLASS STYLE X Y W H TEXT [id=N]')
                    continue
                c.cls, c.style, c.rect = w[1], parse_style(w[2]), parse_rect(w[3:7])
                c.text, ok = parse_text(w[7])
                if opts:
                    c.id = parse_int(opts[0][3:], -1, 0xFFFF)
                if c.style is None or c.rect is None or not ok or c.id is None:
                    errs.add(where, 'bad style, rectangle, text or id')
                    continue
                d.controls.append(c)
            elif kw == 'control':
                c = read_control(w, where, number, errs)
                if c is not None:
                    d.controls.append(c)
            elif kw == 'member':
                mem = read_member(w, where, errs)
                if mem is None:
                    continue
                if mem.name in members:
                    errs.add(where, 'member %s already defined at %s' % (mem.name, members[mem.name].where))
                    continue
                members[mem.name] = mem
            elif kw == 'summary':
                line = read_summary(w, where, errs)
                if line is not None:
                    summaries.append(line)
            else:
                errs.add(where, 'unknown statement "%s"' % kw)
        if d.size is None:
            errs.add(where0 + ':0', 'no template line')
            continue
        check_dialog(d, symbols, dialog_counts[did], errs, member_uses)
        dialogs[did] = d
    for where, name, d in member_uses:
        if name not in members:
            errs.add(where, 'member %s is defined nowhere' % name)
        elif members[name].kind == 5:
            for cid, _ in members[name].values:
                if cid not in {c.id for c in d.controls}:
                    errs.add(where, 'member %s steps %d, which is no control of dialog %d' % (name, cid, d.id))
    for where, name, entry in summaries:
        if name not in members or members[name].kind != 4:
            errs.add(where, 'summary line of %s, which is no kind-4 member' % name)
            continue
        for s in entry[1:]:
            if s is not None and s not in symbols.values():
                errs.add(where, 'symbol %s is not in symbols.csv' % s)
        members[name].entries.append(entry)
    for mem in members.values():
        if len(mem.entries) > 0x7FFF:
            errs.add(mem.where, 'member %s holds more than 32767 summary lines' % mem.name)
        if mem.kind == 8:
            for i, s in enumerate(mem.values):
                if s != '0' and s not in symbols.values():
                    errs.add(mem.where, 'slot %d: symbol %s is not in symbols.csv' % (i + 1, s))
    return dialogs, members


def read_control(w, where, number, errs):
    usage = 'expected: control ID TYPE SYMBOL NAME CLASS STYLE X Y W H TEXT [KEY=VALUE ...] ORIGIN'
    if len(w) < 13:
        errs.add(where, usage)
        return None
    c = Control(number, True)
    c.id = parse_int(w[1], 1, 0xFFFF)
    c.type = parse_int(w[2], 1, 0xFFFF)
    c.symbol = parse_int(w[3], 0, 0x7FFF)
    c.symbol_name = w[4]
    c.cls, c.style, c.rect = w[5], parse_style(w[6]), parse_rect(w[7:11])
    c.text, ok = parse_text(w[11])
    c.origin = w[-1]
    if None in (c.id, c.type, c.symbol, c.style, c.rect) or not ok or not NAME_RE.match(c.symbol_name):
        errs.add(where, usage)
        return None
    if c.origin not in ('given', 'invented'):
        errs.add(where, 'origin must be given or invented, not "%s"' % c.origin)
        return None
    for opt in w[12:-1]:
        key, eq, value = opt.partition('=')
        if not eq or key not in KEYS:
            errs.add(where, 'unknown option "%s" (keys: %s)' % (opt, ', '.join(KEYS)))
            return None
        if key == 'member':
            if not NAME_RE.match(value):
                errs.add(where, 'member: "%s" is not a name' % value)
                return None
            c.member = value
        elif key == 'lock':
            s, slash, i = value.partition('/')
            c.lockstr, c.lockitem = parse_int(s, 0, 0xFFFF), parse_int(i, 0, 0xFFFF) if slash else None
            if c.lockstr != LOCK_STRING or c.lockitem not in LOCK_ITEMS:
                errs.add(where, 'lock must be %d/ITEM with ITEM 10419..10425' % LOCK_STRING)
                return None
        else:
            lo, hi = {'linked': (-0x8000, 0x7FFF), 'code': (-0x8000, 0x7FFF),
                      'flags': (0, 0xFFFFFFFF)}.get(key, (0, 0xFFFF))
            v = parse_int(value, lo, hi)
            if v is None:
                errs.add(where, '%s: "%s" is no number in %d..%d' % (key, value, lo, hi))
                return None
            if key == 'flags' and v & ~CF_DISPLAY_UNITS:
                errs.add(where, 'flags may only hold CF_DISPLAY_UNITS (0x80000000)')
                return None
            setattr(c, key, v)
    return c


def read_member(w, where, errs):
    if len(w) < 4 or not NAME_RE.match(w[1]) or parse_int(w[2], 0, 0xFFFF) is None:
        errs.add(where, 'expected: member NAME KIND VALUES...')
        return None
    kind = int(w[2], 0)
    values = w[3:]
    if kind == 1:
        vals = [parse_int(v, 0, 0xFFFF) for v in values]
        if len(vals) != 6 or None in vals:
            errs.add(where, 'a kind-1 member holds six control ids')
            return None
        values = vals
    elif kind == 4:
        vals = [parse_int(v, 0, 0xFFFF) for v in values]
        if len(vals) != 2 or None in vals or vals[0] > 1:
            errs.add(where, 'a kind-4 member holds a refuse flag (0/1) and a picture id')
            return None
        values = vals
    elif kind == 3:
        vals = [parse_int(v, -0x8000, 0x7FFF) for v in values[:2]] + [parse_int(v, 0, 0xFFFF) for v in values[2:]]
        if len(vals) != 3 or None in vals:
            errs.add(where, 'a kind-3 member holds a line step, a page step and a bitmap id')
            return None
        values = vals
    elif kind == 5:
        rows = []
        for v in values:
            cid, colon, step = v.partition(':')
            row = (parse_int(cid, 1, 0xFFFF), parse_int(step, -0x8000, 0x7FFF)) if colon else (None, None)
            if None in row:
                break
            rows.append(row)
        if len(rows) != len(values) or not 1 <= len(rows) <= 16:
            errs.add(where, 'a kind-5 member holds 1 to 16 rows ID:STEP')
            return None
        values = rows
    elif kind == 8:
        if len(values) != 14 or any(v != '0' and not NAME_RE.match(v) for v in values):
            errs.add(where, 'a kind-8 member holds fourteen symbol names (or 0)')
            return None
    else:
        errs.add(where, 'member kind %d is not generated (kinds 1, 3, 4, 5, 8)' % kind)
        return None
    return Member(w[1], kind, values, where)


def read_summary(w, where, errs):
    label = parse_int(w[2], 1, 0xFFFF) if len(w) == 5 else None
    names = [None if v == '-' else v for v in w[3:5]]
    if label is None or not NAME_RE.match(w[1]) or any(n is not None and not NAME_RE.match(n) for n in names):
        errs.add(where, 'expected: summary NAME LABEL SWITCH VALUE (symbol names or -)')
        return None
    return where, w[1], (label, names[0], names[1])


def check_dialog(d, symbols, count, errs, member_uses):
    ids = {}
    w, h = d.size
    for c in d.controls:
        where = '%s:%d' % (d.shown, c.line)
        cls = c.cls.upper()
        if c.id != -1:
            if c.id in ids:
                errs.add(where, 'control id %d repeated in dialog %d (first at line %d)' % (c.id, d.id, ids[c.id]))
            else:
                ids[c.id] = c.line
        x, y, cw, ch = c.rect
        if cls == 'COMBOBOX':
            ch = min(ch, COMBO_FIELD)  # the dropped list may reach past the dialog
        if x + cw > w or y + ch > h:
            errs.add(where, 'control %d lies outside the dialog (%d x %d)' % (c.id, w, h))
        if not c.record:
            continue
        rule = CLASS_RULES.get(c.type)
        if rule is None:
            errs.add(where, 'type %d is no control type' % c.type)
        else:
            fits = rule(cls, c.style)
            if fits is not True:
                errs.add(where, 'window class %s (style 0x%X) does not fit type %d: it needs %s'
                         % (c.cls, c.style, c.type, fits))
        if symbols.get(c.symbol) != c.symbol_name:
            if c.symbol not in symbols:
                errs.add(where, 'symbol %d (%s) is not in symbols.csv' % (c.symbol, c.symbol_name))
            else:
                errs.add(where, 'symbol %d is %s in symbols.csv, not %s' % (c.symbol, symbols[c.symbol], c.symbol_name))
        elif c.symbol < CONTROL_FIRST:
            errs.add(where, 'control symbol %d is below %d' % (c.symbol, CONTROL_FIRST))
        if c.member is not None:
            member_uses.append((where, c.member, d))
    # Controls do not overlap, except what a group box frames (a combo box counts with its field only).
    placed = []
    for c in d.controls:
        if (c.cls.upper() == 'BUTTON' and (c.style & 0xF) == 7):
            continue
        x, y, cw, ch = c.rect
        if c.cls.upper() == 'COMBOBOX':
            ch = min(ch, COMBO_FIELD)
        if c.at and not any(o.id == c.at for o, _ in placed):
            errs.add('%s:%d' % (d.shown, c.line), 'at=%d names no earlier control of dialog %d' % (c.at, d.id))
        for o, (ox, oy, ow, oh) in placed:
            if c.at and (o.id == c.at or o.at == c.at):
                continue
            if x < ox + ow and ox < x + cw and y < oy + oh and oy < y + ch:
                errs.add('%s:%d' % (d.shown, c.line), 'control %d overlaps control %d of line %d'
                         % (c.id, o.id, o.line))
                break
        placed.append((c, (x, y, cw, ch)))
    for c in d.records:
        if c.type in SPIN_TYPES and c.linked not in ids:
            errs.add('%s:%d' % (d.shown, c.line),
                     'spin %d is linked to %d, which is no control of dialog %d' % (c.id, c.linked, d.id))
    if len(d.records) > count:
        extra = d.records[count]
        errs.add('%s:%d' % (d.shown, extra.line),
                 'dialog %d has %d records, more than its %d controls in dialogs.csv'
                 % (d.id, len(d.records), count))
