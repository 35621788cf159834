#!/usr/bin/env python3
"""Generate the option model's larger fixed tables from common/data/*.csv.

Usage:
  gen_const_tables.py --data DIR --out FILE.cpp   write the tables (only when the text changes)
  gen_const_tables.py --self-test                 run the generator on tiny inputs and check outputs and errors

Reads items.csv (item names to ids), pjl_variables.csv and pjl_values.csv (the PJL variable table and its value
lists), allowed_values.csv (the allowed-value index) and bidi_value_maps.csv (the device value maps of the
bidirectional query). Every error is reported as file:line: message; any error leaves the output untouched and
exits with status 1.

Output (option/opt_const_tables.h declares it): g_pjlVariableTable with its rows, g_pjlValueLists and
g_pjlValueListCount, g_allowedValueIndex with g_allowedValueIndexRows (rows sorted by item id, identical value lists shared, a zero row at the
end), g_bidiValueMapA/B/C (rows in file order, a zero row at the end). Condition and link lists become arrays of
PjlCondition entries chained through their next pointers; identical lists are emitted once.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

U32 = 0xFFFFFFFF
NAME_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
PJL_NAME_RE = re.compile(r'^[A-Z][A-Z0-9]*$')
PJL_TEXT_RE = re.compile(r'^[\x21-\x7E]+$')
TERM_RE = re.compile(r'^([A-Za-z_][A-Za-z0-9_]*)=(-?\d+)(?:/(\d+))?$')
SLOT_COUNT = 724
CLASS_BITS = 0x1 | 0x2 | 0x100 | 0x800 | 0x1000 | 0x10000
OP_BITS = 0x1 | 0x2 | 0x4
VALUE_TYPES = (0x1, 0x4, 0x8, 0x10)
VALUE_FLAG_BITS = 0x1 | 0x10 | 0x100
BIDI_MAPS = (('paper_a', 'g_bidiValueMapA'), ('paper_b', 'g_bidiValueMapB'), ('media', 'g_bidiValueMapC'))
INPUTS = ('items.csv', 'pjl_variables.csv', 'pjl_values.csv', 'allowed_values.csv', 'bidi_value_maps.csv')


def read_csv(data, name, header, errs):
    """Rows of one data file, cells trimmed: '#' lines and blank lines skipped, the first other line must be the
    header."""
    return gen_common.read_table(data, name, header, errs, strip=True) or []


number = gen_common.number


def load_items(data, errs):
    """Item names of items.csv: {name: id}, in id order."""
    rows = gen_common.read_item_names(os.path.join(data, 'items.csv'))
    if rows is None:
        errs.add(gen_common.shown_path(data, 'items.csv') + ':0', 'file missing')
    return {name: iid for iid, name in rows or []}


class Loader:
    def __init__(self, data):
        self.data = data
        self.errs = gen_common.Faults()
        self.items = load_items(data, self.errs)
        self.by_id = {v: k for k, v in self.items.items()}

    def item(self, row, col, name):
        if name not in self.items:
            self.errs.add(row.where, '%s: item %s is not in items.csv' % (col, name))
            return None
        return self.items[name]

    def terms(self, row, col):
        """Condition or link terms: 'item=value[/flags]' separated by blanks -> [(item name, value, flags)]."""
        out = []
        for token in row.f[col].split():
            m = TERM_RE.match(token)
            if not m:
                self.errs.add(row.where, '%s: "%s" is not item=value or item=value/flags' % (col, token))
                continue
            name, value, flags = m.group(1), int(m.group(2)), int(m.group(3) or '0')
            if self.item(row, col, name) is None:
                continue
            if not -0x80000000 <= value <= 0x7FFFFFFF:
                self.errs.add(row.where, '%s: value %d of %s outside the 32-bit range' % (col, value, name))
                continue
            if flags > U32:
                self.errs.add(row.where, '%s: flags %d of %s outside 32 bits' % (col, flags, name))
                continue
            out.append((name, value, flags))
        return tuple(out)

    def number_list(self, row, col, lo, hi):
        """Blank-separated numbers and 'a..b' ranges, strictly ascending -> [int]."""
        out = []
        for token in row.f[col].split():
            first, sep, last = token.partition('..')
            a = number(first, row, col, self.errs, lo, hi)
            b = number(last, row, col, self.errs, lo, hi) if sep else a
            if a is None or b is None:
                return None
            if b < a:
                self.errs.add(row.where, '%s: range %s runs backwards' % (col, token))
                return None
            if out and a <= out[-1]:
                self.errs.add(row.where, '%s: values must be strictly ascending (%d after %d)' % (col, a, out[-1]))
                return None
            out.extend(range(a, b + 1))
        if not out:
            self.errs.add(row.where, '%s: no values' % col)
            return None
        return out

    def item_list(self, row, col):
        """Blank-separated item names and 'first..last' ranges by id -> [id]."""
        out = []
        for token in row.f[col].split():
            first, sep, last = token.partition('..')
            a = self.item(row, col, first)
            b = self.item(row, col, last) if sep else a
            if a is None or b is None:
                continue
            if b < a:
                self.errs.add(row.where, '%s: range %s runs backwards' % (col, token))
                continue
            out.extend(i for i in range(a, b + 1) if i in self.by_id)
        if not out:
            self.errs.add(row.where, '%s: no items' % col)
        return out


# ---------------------------------------------------------------- loading and checks

def load(data):
    ld = Loader(data)
    errs = ld.errs
    m = {}

    # value lists
    lists, order, last_list = {}, [], None
    for r in read_csv(data, 'pjl_values.csv', ['list', 'text', 'value', 'flags', 'links', 'condition'], errs):
        name = r.f['list']
        if not NAME_RE.match(name):
            errs.add(r.where, 'list: "%s" is not a plain identifier' % name)
            continue
        if name in lists and name != last_list:
            errs.add(r.where, 'rows of list %s must be contiguous' % name)
            continue
        if not PJL_TEXT_RE.match(r.f['text']):
            errs.add(r.where, 'text: "%s" must be printable ASCII without blanks' % r.f['text'])
        value = number(r.f['value'], r, 'value', errs, 0, U32)
        flags = number(r.f['flags'], r, 'flags', errs, 0, U32)
        if flags is not None and flags & ~VALUE_FLAG_BITS:
            errs.add(r.where, 'flags: 0x%X has bits other than 0x1, 0x10 and 0x100' % flags)
        links, condition = ld.terms(r, 'links'), ld.terms(r, 'condition')
        if name not in lists:
            lists[name] = {'rows': [], 'row': r}
            order.append(name)
        lists[name]['rows'].append((r.f['text'], value or 0, flags or 0, links, condition))
        last_list = name
    m['lists'], m['list_order'] = lists, order

    # variables
    variables, names, used_lists, unused_lists = [], set(), set(), []
    header = ['number', 'name', 'item', 'class', 'ops', 'type', 'values', 'links', 'numeric', 'condition']
    for r in read_csv(data, 'pjl_variables.csv', header, errs):
        n = number(r.f['number'], r, 'number', errs, 1, 0x7FFFFFFF)
        if n is not None and n != len(variables) + 1:
            errs.add(r.where, 'number: expected %d, found %d' % (len(variables) + 1, n))
        name = r.f['name']
        if not PJL_NAME_RE.match(name):
            errs.add(r.where, 'name: "%s" must be upper-case letters and digits' % name)
        elif name in names:
            errs.add(r.where, 'name %s repeated' % name)
        names.add(name)
        cls = number(r.f['class'], r, 'class', errs, 1, U32)
        ops = number(r.f['ops'], r, 'ops', errs, 1, U32)
        vtype = number(r.f['type'], r, 'type', errs, 1, U32)
        if cls is not None and cls & ~CLASS_BITS:
            errs.add(r.where, 'class: 0x%X has unknown bits' % cls)
        if ops is not None and ops & ~OP_BITS:
            errs.add(r.where, 'ops: 0x%X has bits other than 1, 2 and 4' % ops)
        if vtype is not None and vtype not in VALUE_TYPES:
            errs.add(r.where, 'type: %d is not 1, 4, 8 or 0x10' % vtype)
        item_text, item = r.f['item'], None
        if item_text == 'none':
            item = ('none', 0)
            if cls is not None and not cls & 0x10000:
                errs.add(r.where, 'item: only a special row (class 0x10000) may have no item')
        elif item_text.startswith('slot:'):
            slot = number(item_text[5:], r, 'item', errs, 1, SLOT_COUNT)
            if slot is not None:
                item = ('slot', slot)
        else:
            iid = ld.item(r, 'item', item_text)
            if iid is not None:
                item = ('item', item_text)
        values, numeric = r.f['values'], r.f['numeric']
        own_list = cls is not None and cls & 0x1
        if values:
            unused = values.startswith('unused:')
            list_name = values[7:] if unused else values
            if not NAME_RE.match(list_name):
                errs.add(r.where, 'values: "%s" is not a list name' % values)
            elif unused:
                if list_name in lists:
                    errs.add(r.where, 'values: list %s has rows, it cannot be unused' % list_name)
                elif list_name not in unused_lists:
                    unused_lists.append(list_name)
            elif list_name not in lists:
                errs.add(r.where, 'values: list %s is not in pjl_values.csv' % list_name)
            else:
                used_lists.add(list_name)
            if not own_list:
                errs.add(r.where, 'values: only a row of class 0x1 has a value list')
        elif own_list:
            errs.add(r.where, 'values: a row of class 0x1 needs a value list')
        numeric_terms = ld.terms(r, 'numeric')
        if numeric and vtype != 0x8:
            errs.add(r.where, 'numeric: only a number row (type 8) has a numeric record')
        if numeric and values:
            errs.add(r.where, 'numeric: a row has a value list or a numeric record, not both')
        variables.append({'name': name, 'item': item, 'class': cls or 0, 'ops': ops or 0, 'type': vtype or 0,
                          'values': values, 'links': ld.terms(r, 'links'), 'numeric': numeric_terms if numeric else None,
                          'condition': ld.terms(r, 'condition'), 'row': r})
    for name in order:
        if name not in used_lists:
            errs.add(lists[name]['row'].where, 'list %s is used by no variable' % name)
    m['variables'], m['unused_lists'] = variables, unused_lists

    # allowed values
    index, seen = {}, {}
    for r in read_csv(data, 'allowed_values.csv', ['items', 'values'], errs):
        items = ld.item_list(r, 'items')
        values = ld.number_list(r, 'values', 0, U32)
        if values is None:
            continue
        for iid in items:
            if iid in seen:
                errs.add(r.where, 'item %s already has a list (line %d)' % (ld.by_id[iid], seen[iid]))
                continue
            seen[iid] = r.line
            index[iid] = tuple(values)
    m['allowed'] = index

    # device value maps
    maps = {key: [] for key, _ in BIDI_MAPS}
    for r in read_csv(data, 'bidi_value_maps.csv', ['map', 'device', 'value'], errs):
        if r.f['map'] not in maps:
            errs.add(r.where, 'map: "%s" is not one of %s' % (r.f['map'], ', '.join(k for k, _ in BIDI_MAPS)))
            continue
        pairs = []
        for col in ('device', 'value'):
            first, sep, last = r.f[col].partition('..')
            a = number(first, r, col, errs, 0, U32)
            b = number(last, r, col, errs, 0, U32) if sep else a
            if a is None or b is None:
                break
            if b < a:
                errs.add(r.where, '%s: range %s runs backwards' % (col, r.f[col]))
                break
            pairs.append(list(range(a, b + 1)))
        if len(pairs) != 2:
            continue
        if len(pairs[0]) != len(pairs[1]):
            errs.add(r.where, 'device and value ranges differ in length (%d and %d)' % (len(pairs[0]), len(pairs[1])))
            continue
        if 0 in pairs[1]:
            errs.add(r.where, 'value: 0 would end the map early')
            continue
        maps[r.f['map']].extend(zip(pairs[1], pairs[0]))
    m['maps'] = maps
    m['item_names'] = ld.by_id
    return m, errs


# ---------------------------------------------------------------- rendering

cstr = gen_common.c_string


class Conditions:
    """Condition and link lists, each emitted once as an array of chained PjlCondition entries."""

    def __init__(self):
        self.names = {}
        self.order = []

    def ref(self, terms):
        if not terms:
            return 'nullptr'
        if terms not in self.names:
            self.names[terms] = 'k_cond%d' % len(self.order)
            self.order.append(terms)
        return self.names[terms]

    def render(self, w):
        for terms in self.order:
            name = self.names[terms]
            w('const PjlCondition %s[] = {' % name)
            for k, (item, value, flags) in enumerate(terms):
                nxt = '&%s[%d]' % (name, k + 1) if k + 1 < len(terms) else 'nullptr'
                w('    {%s, %du, ITEM_%s, %du},' % (nxt, flags, item, value & U32))
            w('};')


def render(m):
    o = []
    w = o.append
    w(gen_common.banner('gen_const_tables.py',
                        'common/data/{pjl_variables,pjl_values,allowed_values,bidi_value_maps}.csv'))
    w('//')
    w('// The PJL variable table with its value lists, the allowed-value index and the device value maps of the')
    w('// bidirectional query. Declared in option/opt_const_tables.h.')
    w('')
    w('#include "option/opt_const_tables.h"')
    w('')
    w('namespace {')
    w('')

    conds = Conditions()
    body = []
    b = body.append

    # value lists
    list_index = {}
    all_lists = list(m['list_order']) + list(m['unused_lists'])
    for k, name in enumerate(all_lists):
        list_index[name] = k
    for name in m['list_order']:
        b('// %s' % name)
        b('const PjlValueRow k_values_%s[] = {' % name)
        b('    // flags, value, text, name, links, condition, extra')
        for text, value, flags, links, condition in m['lists'][name]['rows']:
            b('    {0x%Xu, %du, %s, nullptr, %s, %s, nullptr},' % (flags, value, cstr(text), conds.ref(links),
                                                                   conds.ref(condition)))
        b('};')
        b('')

    numerics = []
    for k, v in enumerate(m['variables']):
        if v['numeric'] is not None:
            numerics.append((k, conds.ref(v['numeric'])))
    for k, cond in numerics:
        b('// %s: only the condition is given; the scale words are the identity.' % m['variables'][k]['name'])
        b('const PjlNumericSpec k_numeric%d = {0, 0, 1u, 1u, %s};' % (k + 1, cond))
    if numerics:
        b('')

    rows = []
    r = rows.append
    r('const PjlVarRow k_variables[] = {')
    r('    // item, variant, class, operations, type, name, links, values, condition')
    for k, v in enumerate(m['variables']):
        kind, what = v['item']
        if kind == 'none':
            item = '0u'
        elif kind == 'slot':
            item = 'PJL_BOOKLET_SLOT' if what == 724 else '%du' % what
        else:
            item = 'ITEM_%s' % what
        if v['values']:
            values = '{.list = &g_pjlValueLists[%d]}' % list_index[v['values'].split(':')[-1]]
        elif v['numeric'] is not None:
            values = '{.numeric = &k_numeric%d}' % (k + 1)
        else:
            values = '{nullptr}'
        r('    {%s, 0, 0x%Xu, %du, 0x%Xu, %s, %s, %s, nullptr},  // %d' % (
            item, v['class'], v['ops'], v['type'], cstr(v['name']), conds.ref(v['links']), values, k + 1))
    r('};')

    conds.render(w)
    w('')
    o.extend(body)

    # allowed values: one array per distinct list
    arrays = {}
    for iid in sorted(m['allowed']):
        values = m['allowed'][iid]
        if values not in arrays:
            arrays[values] = 'k_allowed%d' % len(arrays)
    for values, name in arrays.items():
        w('const uint32_t %s[] = {' % name)
        for k in range(0, len(values), 16):
            w('    ' + ', '.join('%du' % x for x in values[k:k + 16]) + ',')
        w('};')
    w('')
    w('}  // namespace')
    w('')

    w('const PjlValueList g_pjlValueLists[] = {')
    for name in all_lists:
        if name in m['lists']:
            w('    {%d, 0, k_values_%s},' % (len(m['lists'][name]['rows']), name))
        else:
            w('    {0, 0, nullptr},  // %s: no rows in use' % name)
    w('};')
    w('const int32_t g_pjlValueListCount = %d;' % len(all_lists))
    w('')
    w('namespace {')
    w('')
    o.extend(rows)
    w('')
    w('}  // namespace')
    w('')
    w('const PjlVarTable g_pjlVariableTable = {%d, 0, k_variables};' % len(m['variables']))
    w('')

    w('const AllowedValueList g_allowedValueIndex[] = {')
    for iid in sorted(m['allowed']):
        values = m['allowed'][iid]
        w('    {ITEM_%s, %d, %s},' % (m['item_names'][iid], len(values), arrays[values]))
    w('    {0, 0, nullptr},')
    w('};')
    w('const uint32_t g_allowedValueIndexRows = %d;' % len(m['allowed']))
    for key, symbol in BIDI_MAPS:
        w('')
        w('const BidiCodeMapEntry %s[] = {' % symbol)
        w('    // value, device code')
        for value, device in m['maps'][key]:
            w('    {%du, %du},' % (value, device))
        w('    {0, 0},')
        w('};')
    return '\n'.join(o) + '\n'


def generate(data, out, report=True):
    m, errs = load(data)
    if errs.items:
        if report:
            gen_common.print_faults(errs.items)
        return 1
    gen_common.write_if_changed(out, render(m))
    return 0


# ---------------------------------------------------------------- self-test

TINY = {
    'items.csv': '# catalogue\nid,name,named\n7,dmOrientation,1\n8,dmPaperSize,1\n9,dmPaperLength,1\n'
                 '58,qdmFuncSelectDuplex,1\n94,qdmDuplexType,1\n',
    'pjl_variables.csv': '# legend\nnumber,name,item,class,ops,type,values,links,numeric,condition\n'
                         '1,APLPAGESIZE,dmPaperSize,0x1,1,1,page,,,\n'
                         '2,APLPAGELAYOUT,dmOrientation,0x1,1,1,unused:layout,qdmFuncSelectDuplex=1/1 qdmDuplexType=2,,\n'
                         '3,SCALE,dmPaperLength,0x2,1,8,,,qdmDuplexType=1,\n'
                         '4,BOOKLET,slot:724,0x11001,1,1,page,,,\n'
                         '5,FORCEFEED,none,0x10100,1,1,,,,\n',
    'pjl_values.csv': 'list,text,value,flags,links,condition\npage,A4,9,0,,qdmFuncSelectDuplex=1\n'
                      'page,OFF,0,0x1,qdmFuncSelectDuplex=0,\n',
    'allowed_values.csv': 'items,values\ndmOrientation..dmPaperLength,1..3 7\nqdmDuplexType,0 17..18\n'
                          'qdmFuncSelectDuplex,0..1\n',
    'bidi_value_maps.csv': 'map,device,value\npaper_a,0,2048\npaper_a,275..276,553..554\npaper_b,1,2049\nmedia,4,263\n',
}

# (file, text to find, replacement, expected error fragment)
BREAKS = [
    ('pjl_variables.csv', '2,APLPAGELAYOUT', '3,APLPAGELAYOUT', 'pjl_variables.csv:4: number: expected 2, found 3'),
    ('pjl_variables.csv', '2,APLPAGELAYOUT', '2,APLPAGESIZE', 'name APLPAGESIZE repeated'),
    ('pjl_variables.csv', 'dmOrientation,0x1', 'dmOrient,0x1', 'item dmOrient is not in items.csv'),
    ('pjl_variables.csv', 'slot:724', 'slot:725', 'item: 725 outside 1..724'),
    ('pjl_variables.csv', '0x1,1,1,page,,,', '0x1,1,1,pages,,,', 'list pages is not in pjl_values.csv'),
    ('pjl_variables.csv', '0x1,1,1,page,,,', '0x1,1,1,,,,', 'a row of class 0x1 needs a value list'),
    ('pjl_variables.csv', '0x2,1,8,', '0x2,1,1,', 'only a number row (type 8) has a numeric record'),
    ('pjl_variables.csv', '0x10100,1,1', '0x100,1,1', 'only a special row'),
    ('pjl_variables.csv', '1/1 qdmDuplexType=2', '1/1 qdmDuplexType:2', '"qdmDuplexType:2" is not item=value'),
    ('pjl_variables.csv', 'unused:layout', 'unused:page', 'list page has rows, it cannot be unused'),
    ('pjl_variables.csv', '0x1,1,1,page', '0x1,8,1,page', 'ops: 0x8 has bits other than'),
    ('pjl_values.csv', 'page,OFF,0,0x1', 'page,OFF,0,0x2', 'flags: 0x2 has bits other than'),
    ('pjl_values.csv', 'page,A4,9', 'page,A 4,9', 'must be printable ASCII without blanks'),
    ('pjl_values.csv', 'page,OFF,0,0x1,qdmFuncSelectDuplex=0,\n',
     'page,OFF,0,0x1,qdmFuncSelectDuplex=0,\nother,X,1,0,,\npage,Y,2,0,,\n', 'rows of list page must be contiguous'),
    ('pjl_values.csv', 'page,OFF,0,0x1,qdmFuncSelectDuplex=0,\n',
     'page,OFF,0,0x1,qdmFuncSelectDuplex=0,\nstray,X,1,0,,\n', 'list stray is used by no variable'),
    ('allowed_values.csv', 'qdmDuplexType,0 17..18', 'qdmDuplexType,17..18 0', 'strictly ascending (0 after 18)'),
    ('allowed_values.csv', 'qdmFuncSelectDuplex,0..1', 'qdmDuplexType,0..1', 'item qdmDuplexType already has a list'),
    ('allowed_values.csv', 'qdmDuplexType,0 17..18', 'qdmDuplexType,0 18..17', 'range 18..17 runs backwards'),
    ('allowed_values.csv', 'items,values', 'item,values', 'allowed_values.csv:1: header must be items,values'),
    ('bidi_value_maps.csv', '275..276,553..554', '275..277,553..554', 'ranges differ in length (3 and 2)'),
    ('bidi_value_maps.csv', 'media,4,263', 'media,4,0', 'value: 0 would end the map early'),
    ('bidi_value_maps.csv', 'media,4,263', 'tray,4,263', 'map: "tray" is not one of'),
    ('bidi_value_maps.csv', 'paper_b,1,2049', 'paper_b,1', 'expected 3 columns, found 2'),
]


def self_test():
    test = gen_common.SelfTest('gen_const_tables')
    with gen_common.TempData() as data:
        tmp = data.path
        data.write(TINY)
        out = data.join('tables.cpp')
        _, errs = load(tmp)
        if errs.items:
            test.fail('tiny input rejected: %s' % errs.items)
        elif generate(tmp, out) != 0:
            test.fail('generate failed on the tiny input')
        else:
            text = data.read('tables.cpp')
            test.check(text.startswith('// DO NOT EDIT. Generated by tools/gen_const_tables.py from '),
                       'output does not start with the generated-file line')
            expect = [
                'const PjlCondition k_cond0[] = {\n    {nullptr, 0u, ITEM_qdmFuncSelectDuplex, 1u},\n};',
                'const PjlCondition k_cond3[] = {\n    {&k_cond3[1], 1u, ITEM_qdmFuncSelectDuplex, 1u},\n'
                '    {nullptr, 0u, ITEM_qdmDuplexType, 2u},\n};',
                '    {0x0u, 9u, "A4", nullptr, nullptr, k_cond0, nullptr},',
                '    {0x1u, 0u, "OFF", nullptr, k_cond1, nullptr, nullptr},',
                'const PjlNumericSpec k_numeric3 = {0, 0, 1u, 1u, k_cond2};',
                '    {2, 0, k_values_page},\n    {0, 0, nullptr},  // layout: no rows in use\n};',
                'const int32_t g_pjlValueListCount = 2;',
                '    {ITEM_dmPaperSize, 0, 0x1u, 1u, 0x1u, "APLPAGESIZE", nullptr, {.list = &g_pjlValueLists[0]}, '
                'nullptr},  // 1',
                '{ITEM_dmOrientation, 0, 0x1u, 1u, 0x1u, "APLPAGELAYOUT", k_cond3, {.list = &g_pjlValueLists[1]}',
                '{ITEM_dmPaperLength, 0, 0x2u, 1u, 0x8u, "SCALE", nullptr, {.numeric = &k_numeric3}, nullptr},',
                '{PJL_BOOKLET_SLOT, 0, 0x11001u',
                '{0u, 0, 0x10100u, 1u, 0x1u, "FORCEFEED", nullptr, {nullptr}, nullptr},',
                'const PjlVarTable g_pjlVariableTable = {5, 0, k_variables};',
                'const uint32_t k_allowed0[] = {\n    1u, 2u, 3u, 7u,\n};',
                '    {ITEM_dmOrientation, 4, k_allowed0},\n    {ITEM_dmPaperSize, 4, k_allowed0},\n'
                '    {ITEM_dmPaperLength, 4, k_allowed0},\n    {ITEM_qdmFuncSelectDuplex, 2, k_allowed1},\n'
                '    {ITEM_qdmDuplexType, 3, k_allowed2},\n    {0, 0, nullptr},\n};\nconst uint32_t g_allowedValueIndexRows = 5;',
                'const BidiCodeMapEntry g_bidiValueMapA[] = {\n    // value, device code\n    {2048u, 0u},\n'
                '    {553u, 275u},\n    {554u, 276u},\n    {0, 0},\n};',
                'const BidiCodeMapEntry g_bidiValueMapC[] = {\n    // value, device code\n    {263u, 4u},',
            ]
            for e in expect:
                test.check(e in text, 'output lacks: %r' % e)
            generate(tmp, data.join('again.cpp'))
            test.check(data.read('again.cpp') == text, 'output is not deterministic')

        def faults_of(files):
            data.write(files)
            return load(tmp)[1].items
        gen_common.check_breaks(test, TINY, BREAKS, faults_of)
        data.write(TINY)
        before = data.read('tables.cpp')
        broken = dict(TINY)
        broken['pjl_values.csv'] = TINY['pjl_values.csv'].replace('page,A4,9', 'page,A4,x')
        data.write(broken)
        failed = generate(tmp, out, report=False) != 0
        test.check(failed and data.read('tables.cpp') == before, 'a failed run changed the output or reported success')
        os.remove(data.join('bidi_value_maps.csv'))
        _, errs = load(tmp)
        test.check(any('bidi_value_maps.csv:0: file missing' in e for e in errs.items),
                   'a missing file is not reported: %s' % errs.items)
    return test.finish(len(BREAKS))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--data')
    ap.add_argument('--out')
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.data or not args.out:
        ap.error('--data and --out are required')
    return generate(args.data, args.out)


if __name__ == '__main__':
    sys.exit(main())
