#!/usr/bin/env python3
"""Generate the sample model's constant tables from common/data/*.csv.

Usage:
  gen_model_tables.py --data DIR --out FILE.cpp --header FILE.h
                                                  write the tables and the value-map declarations (each file only
                                                  when its text changes)
  gen_model_tables.py --self-test                 run the generator on tiny inputs and check outputs and errors

Reads symbols.csv, enumerators.csv, resource_ids.csv, messages.csv, value_maps.csv, item_flags.csv,
model_description.csv, dialogs.csv, dialogs/*.dlg (through tools/gen_dialogs.py), resolutions.csv and custom_media.csv, and items.csv when it is
present (item ids must exist there, BF_ names must name the item). Every error is reported as file:line: message;
any error leaves the output untouched and exits with status 1.

Sorted outputs (binary-searchable): the symbol table and the message table by symbol number, the value-map
index, the item-flags index and the item-symbol index by item id, the custom media table by media number.
The enumerator, resource-id, dialog and resolution tables keep file order (first match wins).

The value map of item N is the array g_valueMapN (external linkage), declared with its length in the header
(option/opt_value_maps.h). The value-map index points to these arrays, and tools/gen_items.py points each
ItemDefinition.valueMap to the same array by that name, so both see one copy.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)
import gen_dialogs  # noqa: E402 (tools/gen_dialogs.py)

U16 = 0xFFFF
U32 = 0xFFFFFFFF
U64 = 0xFFFFFFFFFFFFFFFF
TWO_HALF_ITEMS = (92, 94, 120, 121)
DIALOG_COUNT = 79
SLOT_COUNT = 65
MESSAGE_FIRST, MESSAGE_LAST = 482, 546
DIALOG_FIRST, DIALOG_LAST = 547, 625
FLAG_BITS = 0x4 | 0x10 | 0x40
NAME_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')


# Rows of one data file (cells as written): '#' lines and blank lines skipped, the first other line must be
# the header; None when the file is missing.
read_csv = gen_common.read_table


def num(row, col, errs, lo, hi):
    return gen_common.number(row.f[col].strip(), row, col, errs, lo, hi)


def origin(row, errs):
    if row.f['origin'] not in ('given', 'invented'):
        errs.add(row.where, 'origin must be given or invented')


def ident(row, col, errs):
    text = row.f[col]
    if not NAME_RE.match(text):
        errs.add(row.where, '%s: "%s" is not a plain identifier' % (col, text))
        return None
    return text


# ---------------------------------------------------------------- loading and checks

def load(data):
    errs = gen_common.Faults()
    m = {}

    item_names = gen_common.read_item_names(os.path.join(data, 'items.csv'))
    if item_names is not None:
        item_names = dict(item_names)

    def item_ok(row, item):
        if item and item_names is not None and item not in item_names:
            errs.add(row.where, 'item %d is not in items.csv' % item)

    # symbols
    symbols, by_number, by_name, primary = [], {}, {}, {}
    for r in read_csv(data, 'symbols.csv', ['number', 'item', 'name', 'primary', 'origin'], errs) or []:
        origin(r, errs)
        number = num(r, 'number', errs, 1, 0x7FFF)
        item = num(r, 'item', errs, 0, U16)
        name = ident(r, 'name', errs)
        prim = num(r, 'primary', errs, 0, 1)
        if None in (number, item, name, prim):
            continue
        item_ok(r, item)
        if number in by_number:
            errs.add(r.where, 'symbol number %d repeated (first at line %d)' % (number, by_number[number].line))
            continue
        if symbols and number < symbols[-1][0]:
            errs.add(r.where, 'symbols must be sorted by number')
        if name in by_name:
            errs.add(r.where, 'symbol name %s repeated' % name)
        if prim and not item:
            errs.add(r.where, 'a primary symbol must name an item')
        if prim and item in primary:
            errs.add(r.where, 'item %d already has primary symbol %d' % (item, primary[item]))
        elif prim:
            primary[item] = number
        by_number[number] = r
        by_name[name] = number
        symbols.append((number, item, name))
    m['symbols'], m['primary'] = symbols, primary

    def symbol_named(row, number, name, lo, hi, what):
        if number is None:
            return
        if not lo <= number <= hi:
            errs.add(row.where, '%s symbol %d outside %d..%d' % (what, number, lo, hi))
        s = by_number.get(number)
        if s is None:
            errs.add(row.where, '%s symbol %d is not in symbols.csv' % (what, number))
        elif s.f['name'] != name:
            errs.add(row.where, '%s symbol %d is named %s in symbols.csv, not %s' % (what, number, s.f['name'], name))
        elif s.f['item'].strip() not in ('0',):
            errs.add(row.where, '%s symbol %d must name no item' % (what, number))

    # messages
    messages, message_symbols = [], set()
    for r in read_csv(data, 'messages.csv', ['symbol', 'text', 'name', 'origin'], errs) or []:
        origin(r, errs)
        symbol = num(r, 'symbol', errs, 0, U16)
        text = num(r, 'text', errs, 1, U16)
        name = ident(r, 'name', errs)
        if None in (symbol, text, name):
            continue
        symbol_named(r, symbol, name, MESSAGE_FIRST, MESSAGE_LAST, 'message')
        if symbol in message_symbols:
            errs.add(r.where, 'message symbol %d repeated' % symbol)
        if messages and symbol < messages[-1][0]:
            errs.add(r.where, 'messages must be sorted by symbol')
        message_symbols.add(symbol)
        messages.append((symbol, text, name))
    m['messages'] = messages

    # dialogs
    dialogs, dialog_ids, dialog_template = [], {}, {}
    drows = read_csv(data, 'dialogs.csv', ['id', 'symbol', 'name', 'flags', 'help', 'template', 'origin'], errs)
    for k, r in enumerate(drows or []):
        origin(r, errs)
        did = num(r, 'id', errs, 1, U16)
        symbol = num(r, 'symbol', errs, 0, U16)
        name = ident(r, 'name', errs)
        flags = num(r, 'flags', errs, 0, U16)
        hid = num(r, 'help', errs, 0, U32)
        template = num(r, 'template', errs, 0, 0x7FFF)
        if None in (did, symbol, name, flags, hid, template):
            continue
        symbol_named(r, symbol, name, DIALOG_FIRST, DIALOG_LAST, 'dialog')
        if symbol != DIALOG_FIRST + k:
            errs.add(r.where, 'dialog symbols run from %d in row order: expected %d' % (DIALOG_FIRST, DIALOG_FIRST + k))
        if did in dialog_ids:
            errs.add(r.where, 'dialog id %d repeated' % did)
        dialog_ids[did] = r
        dialog_template[did] = template
        dialogs.append((did, symbol, name, flags, hid))
    if drows is not None and len(drows) != DIALOG_COUNT:
        errs.add('common/data/dialogs.csv:0', 'expected %d dialog rows, found %d' % (DIALOG_COUNT, len(drows)))
    m['dialogs'] = dialogs

    for number, r in by_number.items():
        if MESSAGE_FIRST <= number <= MESSAGE_LAST and number not in message_symbols:
            errs.add(r.where, 'symbol %d lies in the message range but is no message' % number)
        if DIALOG_FIRST <= number <= DIALOG_LAST and not any(d[1] == number for d in dialogs):
            errs.add(r.where, 'symbol %d lies in the dialog range but is no dialog' % number)

    # controls: the dialog sources
    m['dialog_sources'], m['members'] = gen_dialogs.load(
        os.path.join(data, 'dialogs'), {n: r.f['name'] for n, r in by_number.items()}, dialog_template, errs)
    m['controls'] = {did: d.records for did, d in m['dialog_sources'].items() if d.records}
    m['dialog_counts'] = dialog_template

    # enumerators and resource ids
    def load_enums(name):
        out, names = [], set()
        for r in read_csv(data, name, ['item', 'symbol', 'value', 'tied', 'name', 'public', 'origin'], errs) or []:
            origin(r, errs)
            item = num(r, 'item', errs, 0, U16)
            symbol = num(r, 'symbol', errs, 0, U16)
            value = num(r, 'value', errs, 0, U32)
            tied = num(r, 'tied', errs, 0, 1)
            ename = ident(r, 'name', errs)
            public = num(r, 'public', errs, 0, U64)
            if None in (item, symbol, value, tied, ename, public):
                continue
            item_ok(r, item)
            if ename in names:
                errs.add(r.where, 'name %s repeated in %s' % (ename, name))
            names.add(ename)
            if item == 0:
                if symbol or tied:
                    errs.add(r.where, 'a row without item has symbol 0 and tied 0')
            elif item not in primary:
                errs.add(r.where, 'item %d has no primary symbol in symbols.csv' % item)
            elif symbol != primary[item]:
                errs.add(r.where, 'symbol %d is not the primary symbol %d of item %d' % (symbol, primary[item], item))
            if ename.startswith('BF_') and item_names is not None and item in item_names:
                if ename != 'BF_%s_%d' % (item_names[item], value):
                    errs.add(r.where, 'a BF_ name is BF_<item name>_<value>: expected BF_%s_%d' % (item_names[item], value))
            out.append((item, symbol, value, tied, ename, public))
        return out
    m['enumerators'] = load_enums('enumerators.csv')
    m['resource_ids'] = load_enums('resource_ids.csv')
    named_values = {(e[0], e[2]) for e in m['enumerators'] + m['resource_ids']}

    # value maps
    maps, order = {}, []
    for r in read_csv(data, 'value_maps.csv', ['item', 'half', 'stored', 'ui', 'origin'], errs) or []:
        origin(r, errs)
        item = num(r, 'item', errs, 1, U16)
        half = num(r, 'half', errs, 1, 2)
        stored = num(r, 'stored', errs, 0, U32)
        ui = num(r, 'ui', errs, 1, U16)
        if None in (item, half, stored, ui):
            continue
        item_ok(r, item)
        if item not in maps:
            maps[item] = {1: [], 2: []}
            order.append(item)
        elif order[-1] != item:
            errs.add(r.where, 'rows of item %d must be contiguous' % item)
        if half == 2 and item not in TWO_HALF_ITEMS:
            errs.add(r.where, 'only items %s have a second half' % ', '.join(map(str, TWO_HALF_ITEMS)))
        if half == 1 and maps[item][2]:
            errs.add(r.where, 'half 1 rows of item %d must come before its half 2 rows' % item)
        entries = maps[item][half]
        if any(e[0] == stored for e in entries):
            errs.add(r.where, 'stored value %d repeated in half %d of item %d' % (stored, half, item))
        if ui != U16 and (item, ui) not in named_values:
            errs.add(r.where, 'UI id %d of item %d has no enumerator or resource-id row' % (ui, item))
        entries.append((stored, ui))
    for item in order:
        if item in TWO_HALF_ITEMS and not (maps[item][1] and maps[item][2]):
            errs.add('common/data/value_maps.csv:0', 'item %d needs both halves' % item)
    m['value_maps'] = maps

    # item flags
    flags_rows = []
    for r in read_csv(data, 'item_flags.csv', ['item', 'flags', 'special', 'origin'], errs) or []:
        origin(r, errs)
        item = num(r, 'item', errs, 1, U16)
        flags = num(r, 'flags', errs, 0, 0x3FF)
        special = num(r, 'special', errs, 0, 13)
        if None in (item, flags, special):
            continue
        item_ok(r, item)
        if flags & ~FLAG_BITS:
            errs.add(r.where, 'flags may hold only 0x4, 0x10 and 0x40')
        if flags_rows and item <= flags_rows[-1][0]:
            errs.add(r.where, 'items must be sorted ascending and unique')
        if not flags and not special:
            errs.add(r.where, 'a row with flags 0 and special 0 says nothing')
        flags_rows.append((item, flags, special))
    m['item_flags'] = flags_rows

    # model description and model list
    slots, models, slot_names = [], [], set()
    mrows = read_csv(data, 'model_description.csv', ['record', 'index', 'name', 'kind', 'value', 'origin'], errs)
    for r in mrows or []:
        origin(r, errs)
        index = num(r, 'index', errs, 1, U16)
        if index is None:
            continue
        if r.f['record'] == 'slot':
            name = ident(r, 'name', errs)
            kind = r.f['kind']
            if index != len(slots) + 1:
                errs.add(r.where, 'slot %d out of order: expected %d' % (index, len(slots) + 1))
            if name in slot_names:
                errs.add(r.where, 'slot name %s repeated' % name)
            slot_names.add(name)
            if kind == 'num':
                value = num(r, 'value', errs, 0, U32)
            elif kind == 'text':
                value = r.f['value']
                if any(ord(c) < 0x20 for c in value):
                    errs.add(r.where, 'control character in text')
            elif kind == 'models':
                value = None
                if r.f['value']:
                    errs.add(r.where, 'the models slot has no value')
            else:
                errs.add(r.where, 'kind must be num, text or models')
                continue
            slots.append((index, name, kind, value))
        elif r.f['record'] == 'model':
            if index != len(models) + 1:
                errs.add(r.where, 'model %d out of order: expected %d' % (index, len(models) + 1))
            if r.f['kind'] != 'flags':
                errs.add(r.where, 'a model row has kind flags')
            flags = num(r, 'value', errs, 0, U64)
            name = r.f['name']
            if not name or any(ord(c) < 0x20 for c in name):
                errs.add(r.where, 'model name empty or with a control character')
            if any(x[0] == name for x in models):
                errs.add(r.where, 'model name %s repeated' % name)
            models.append((name, flags or 0))
        else:
            errs.add(r.where, 'record must be slot or model')
    if mrows is not None:
        if len(slots) != SLOT_COUNT:
            errs.add('common/data/model_description.csv:0', 'expected %d slots, found %d' % (SLOT_COUNT, len(slots)))
        if [s[2] for s in slots].count('models') != 1:
            errs.add('common/data/model_description.csv:0', 'exactly one slot points to the model list')
        if not models:
            errs.add('common/data/model_description.csv:0', 'the model list is empty')
    m['slots'], m['models'] = slots, models

    # resolutions
    res = []
    for r in read_csv(data, 'resolutions.csv', ['code', 'xdpi', 'ydpi', 'origin'], errs) or []:
        origin(r, errs)
        vals = (num(r, 'code', errs, 1, U16), num(r, 'xdpi', errs, 1, U16), num(r, 'ydpi', errs, 1, U16))
        if None in vals:
            continue
        if any(x[0] == vals[0] for x in res):
            errs.add(r.where, 'resolution code %d repeated' % vals[0])
        res.append(vals)
    m['resolutions'] = res

    # custom media
    media = []
    for r in read_csv(data, 'custom_media.csv', ['media', 'string', 'quot', 'name', 'charset', 'origin'], errs) or []:
        origin(r, errs)
        vals = tuple(num(r, c, errs, 1, U16) for c in ('media', 'string', 'quot', 'name', 'charset'))
        if None in vals:
            continue
        n = vals[0]
        if n != len(media) + 1:
            errs.add(r.where, 'media %d out of order: expected %d' % (n, len(media) + 1))
        if vals[1:] != (13707 + n, 1495 + n, 1511 + n, 1527 + n):
            errs.add(r.where, 'row %d breaks the formula %d,%d,%d,%d' % (n, 13707 + n, 1495 + n, 1511 + n, 1527 + n))
        media.append(vals)
    m['custom_media'] = media

    for name, limit in (('symbols', U16), ('enumerators', U16), ('resource_ids', U16)):
        if len(m[name]) > limit:
            errs.add('common/data/%s.csv:0' % name, 'more than %d rows' % limit)
    return m, errs


# ---------------------------------------------------------------- output

MEMBER_TYPES = {1: 'ControlMemberItems', 3: 'ControlMemberSlider', 4: 'ControlMemberList', 5: 'ControlMemberSteps',
                8: 'ControlMemberPreview'}


def render_members(m, w):
    """The control members, one constant each (layouts: option/opt_model_tables.h)."""
    by_name = {name: number for number, _, name in m['symbols']}
    for name in sorted(m['members']):
        mem = m['members'][name]
        if mem.kind == 1:
            body = '{1}, {0, 0}, {%s}' % ', '.join(str(v) for v in mem.values)
        elif mem.kind == 3:
            body = '{3}, %d, %d, %d' % tuple(mem.values)
        elif mem.kind == 4 and mem.entries:
            w('const SummaryEntry k_member_%s_entries[] = {' % name)
            for label, switch, value in mem.entries:
                w('    {%d, %d, %d},' % (label, by_name.get(switch, 0), by_name.get(value, 0)))
            w('};')
            body = '{4}, 0, %du, %d, %d, k_member_%s_entries' % (mem.values[0], mem.values[1], len(mem.entries), name)
        elif mem.kind == 4:
            body = '{4}, 0, %du, %d, 0, nullptr' % (mem.values[0], mem.values[1])
        elif mem.kind == 5:
            w('const ControlStepRow k_member_%s_rows[] = {%s};' % (
                name, ', '.join('{%d, {}, %d, {}}' % (cid, step) for cid, step in mem.values)))
            body = '{5}, %d, k_member_%s_rows' % (len(mem.values), name)
        else:
            body = '{8}, {%s}' % ', '.join(str(by_name.get(v, 0)) for v in mem.values)
        w('const %s k_member_%s = {%s};' % (MEMBER_TYPES[mem.kind], name, body))
    if m['members']:
        w('')


def filled_report(m):
    """One line per dialog of the table: how many of its controls have records."""
    lines = []
    for did, _, name, _, _ in m['dialogs']:
        lines.append('dialog %d %s: filled %d of %d' % (did, name, len(m['controls'].get(did, [])),
                                                        m['dialog_counts'][did]))
    return lines

cstr = gen_common.c_string
wstr = gen_common.wide_string


SOURCES = ('symbols.csv', 'enumerators.csv', 'resource_ids.csv', 'messages.csv', 'value_maps.csv',
           'item_flags.csv', 'model_description.csv', 'dialogs.csv', 'dialogs/*.dlg', 'resolutions.csv',
           'custom_media.csv')


def value_map_name(item):
    """The value-map array of an item; tools/gen_items.py uses the same name."""
    return 'g_valueMap%d' % item


def value_map_length(halves):
    """Entries of an item's array including the terminator of each half."""
    return len(halves[1]) + 1 + (len(halves[2]) + 1 if halves[2] else 0)


def render_header(m):
    o = [gen_common.banner('gen_model_tables.py', 'common/data/value_maps.csv'),
         '//',
         '// The value map of each item that has one: g_valueMap<item id>, defined in opt_model_tables_gen.cpp. The',
         '// value-map index (g_valueMapIndex) and the item table (ItemDefinition.valueMap) point to these arrays.',
         '// Lengths count the terminator of each half (qdmNUPType, qdmDuplexType, qdmPunchType and qdmStapleType',
         '// have two halves).',
         '#pragma once',
         '',
         '#include "option/opt_item_types.h"',
         '']
    for item in sorted(m['value_maps']):
        o.append('extern const ValueMapEntry %s[%d];' % (value_map_name(item), value_map_length(m['value_maps'][item])))
    return '\n'.join(o) + '\n'


def render(m):
    o = []
    w = o.append
    w(gen_common.banner('gen_model_tables.py', 'common/data/{%s}' % ','.join(SOURCES)))
    w('#include "option/opt_model_tables.h"')
    w('#include "option/opt_value_maps.h"')
    w('')
    w('// The value maps, one array per item (declared in option/opt_value_maps.h; the item table points to them too).')
    for item in sorted(m['value_maps']):
        halves = m['value_maps'][item]
        w('const ValueMapEntry %s[] = {' % value_map_name(item))
        for half in (1, 2):
            if not halves[half]:
                continue
            for stored, ui in halves[half]:
                w('    {0x%Xu, 0x%Xu},' % (stored, ui))
            w('    {0, 0},')
        w('};')
    w('')
    w('namespace {')
    w('')
    w('const SymbolEntry k_symbols[] = {')
    for number, item, name in m['symbols']:
        w('    {%d, %d, %s},' % (item, number, cstr(name)))
    w('};')
    for tag, rows in (('enumerators', m['enumerators']), ('resourceIds', m['resource_ids'])):
        w('')
        w('const EnumeratorEntry k_%s[] = {' % tag)
        for item, symbol, value, tied, name, public in rows:
            w('    {%d, %d, %du, %d, 0, %s, 0x%Xull},' % (item, symbol, value, tied, cstr(name), public))
        w('};')
    w('')
    w('const MessageEntry k_messages[] = {')
    for symbol, text, name in m['messages']:
        w('    {%d, %d, 0, 0, %s, 0},' % (symbol, text, cstr(name)))
    w('};')
    w('')
    w('const ValueMapRef k_valueMapRefs[] = {')
    for item in sorted(m['value_maps']):
        w('    {%d, %d, %s},' % (item, value_map_length(m['value_maps'][item]), value_map_name(item)))
    w('};')
    w('')
    w('const ItemFlagsEntry k_itemFlags[] = {')
    for item, flags, special in m['item_flags']:
        w('    {%d, 0x%X, %d},' % (item, flags, special))
    w('};')
    w('')
    w('const ItemSymbolEntry k_itemSymbols[] = {')
    for item in sorted(m['primary']):
        w('    {%d, %d},' % (item, m['primary'][item]))
    w('};')
    w('')
    render_members(m, w)
    for did in sorted(m['controls']):
        w('const ControlRecord k_controls%d[] = {' % did)
        for c in m['controls'][did]:
            member = '&k_member_%s.head' % c.member if c.member else 'nullptr'
            lock = c.lockstr, c.lockitem
            w('    {%d, %d, %d, 0, %d, %d, %d, %d, %d, nullptr, nullptr, nullptr, %s, 0x%Xu, 0, nullptr, 0, %d, %d},'
              % ((c.symbol, c.id, c.type, c.help, c.tip, c.helpstr, c.linked, c.code, member, c.flags) + lock))
        w('};')
    w('')
    w('// Never written: a context copies the rows and the control arrays before it writes into them.')
    w('const DialogRecord k_dialogs[] = {')
    for did, symbol, name, flags, hid in m['dialogs']:
        if did in m['controls']:
            ctl = 'const_cast<ControlRecord*>(k_controls%d), %d' % (did, len(m['controls'][did]))
        else:
            ctl = 'nullptr, 0'
        w('    {%d, %d, 0x%04X, %s, %du, %s, nullptr},' % (did, symbol, flags, cstr(name), hid, ctl))
    w('};')
    w('')
    w('const ModelNameEntry k_models[] = {')
    for name, flags in m['models']:
        w('    {%s, 0, %du},' % (wstr(name), flags))
    w('};')
    w('')
    w('}  // namespace')
    w('')
    w('const SymbolTable g_symbolTable = {%d, k_symbols};' % len(m['symbols']))
    w('const EnumeratorTable g_enumeratorTable = {%d, k_enumerators};' % len(m['enumerators']))
    w('const EnumeratorTable g_resourceIdTable = {%d, k_resourceIds};' % len(m['resource_ids']))
    w('const MessageTable g_messageTable = {%d, k_messages};' % len(m['messages']))
    w('const DialogTable g_dialogTable = {%d, const_cast<DialogRecord*>(k_dialogs)};' % len(m['dialogs']))
    w('const ModelNameTable g_modelNameTable = {%d, k_models};' % len(m['models']))
    w('const ValueMapIndex g_valueMapIndex = {%d, k_valueMapRefs};' % len(m['value_maps']))
    w('const ItemFlagsIndex g_itemFlagsIndex = {%d, k_itemFlags};' % len(m['item_flags']))
    w('const ItemSymbolIndex g_itemSymbolIndex = {%d, k_itemSymbols};' % len(m['primary']))
    w('')
    w('const ModelDescription g_modelDescription = {{')
    for index, name, kind, value in m['slots']:
        if kind == 'num':
            w('    {.number = 0x%Xu},  // %d %s' % (value, index, name))
        elif kind == 'text':
            w('    {.text = %s},  // %d %s' % (wstr(value), index, name))
        else:
            w('    {.models = &g_modelNameTable},  // %d %s' % (index, name))
    w('}};')
    w('')
    for index, name, _, _ in m['slots']:
        w('static_assert(MODEL_SLOT_%s == %d, "slot index differs from model_description.csv");' % (name, index - 1))
    w('')
    w('const ResolutionEntry g_resolutionTable[] = {')
    for code, x, y in m['resolutions']:
        w('    {%d, %d, %d},' % (code, x, y))
    w('    {0, 0, 0},')
    w('};')
    w('')
    w('const CustomMediaEntry g_customMediaTable[] = {')
    for row in m['custom_media']:
        w('    {%d, %d, %d, %d, %d},' % row)
    w('    {0, 0, 0, 0, 0},')
    w('};')
    return '\n'.join(o) + '\n'


def generate(data, out, header, report=True, report_filled=True):
    m, errs = load(data)
    if errs.items:
        if report:
            gen_common.print_faults(errs.items)
        return 1
    gen_common.write_if_changed(header, render_header(m))
    gen_common.write_if_changed(out, render(m))
    if report_filled:
        print("\n".join(filled_report(m)))
    return 0


# ---------------------------------------------------------------- self-test

TINY = {
    'symbols.csv': 'number,item,name,primary,origin\n1,8,QPD_PaperSize,1,given\n2,55,QPD_qdmFuncSelectScale,1,given\n'
                   '482,0,QPD_TestMessage,0,invented\n' +
                   ''.join('%d,0,QPD_IDD_T%d,0,invented\n' % (547 + k, k) for k in range(79)) +
                   '626,8,QPD_IDC_T_PAPER,0,invented\n',
    'messages.csv': '# legend\nsymbol,text,name,origin\n482,10001,QPD_TestMessage,invented\n',
    'dialogs.csv': 'id,symbol,name,flags,help,template,origin\n' +
                   ''.join('%d,%d,QPD_IDD_T%d,0x0004,0,2,invented\n' % (1001 + k, 547 + k, k) for k in range(79)),
    'dialogs/1001.dlg': '# tiny\ntemplate 100 60 WS_CHILD|WS_CAPTION @1\n'
                        'member lists 4 1 7005\n'
                        'label STATIC SS_LEFT 2 2 40 10 @2\n'
                        'control 2017 48 626 QPD_IDC_T_PAPER COMBOBOX CBS_DROPDOWNLIST 44 2 50 40 - member=lists invented\n'
                        'control 2018 23 626 QPD_IDC_T_PAPER SCROLLBAR SBS_VERT 44 20 10 12 - linked=2017 flags=0x80000000 '
                        'lock=10204/10419 invented\n'
                        'member slider 3 1 10 6162\n'
                        'member steps 5 2017:-1 2018:1\n'
                        'member status 4 0 0\n'
                        'summary status 240 - QPD_PaperSize\n'
                        'summary status 241 QPD_qdmFuncSelectScale -\n',
    'enumerators.csv': 'item,symbol,value,tied,name,public,origin\n8,1,48,1,IDS_PAPERSIZE_LETTER,1,given\n'
                       '55,2,0,1,BF_qdmFuncSelectScale_0,0,invented\n',
    'resource_ids.csv': 'item,symbol,value,tied,name,public,origin\n8,1,48,1,IDS_PAPER_LETTER_TEXT,1,invented\n',
    'value_maps.csv': 'item,half,stored,ui,origin\n8,1,1,48,given\n8,1,2,0xFFFF,given\n',
    'item_flags.csv': 'item,flags,special,origin\n8,0x4,0,invented\n118,0x44,0,given\n',
    'model_description.csv': 'record,index,name,kind,value,origin\n' +
                             ''.join('slot,%d,S%d,num,%d,given\n' % (k, k, k) for k in range(1, 65)) +
                             'slot,65,MODELS,models,,given\nmodel,1,Tiny \u00c9,flags,1,invented\n',
    'resolutions.csv': 'code,xdpi,ydpi,origin\n6,200,200,given\n',
    'custom_media.csv': 'media,string,quot,name,charset,origin\n1,13708,1496,1512,1528,given\n',
    'items.csv': 'id,name\n8,dmPaperSize\n55,qdmFuncSelectScale\n118,qdmWmID\n',
}

# (file, text to find, replacement, expected error fragment)
BREAKS = [
    ('symbols.csv', '2,55,', '1,55,', 'symbols.csv:3: symbol number 1 repeated'),
    ('symbols.csv', 'QPD_qdmFuncSelectScale,1', 'QPD_PaperSize,1', 'symbol name QPD_PaperSize repeated'),
    ('symbols.csv', '2,55,QPD_qdmFuncSelectScale,1', '2,8,QPD_qdmFuncSelectScale,1', 'item 8 already has primary'),
    ('messages.csv', '482,10001', '547,10001', 'message symbol 547 outside 482..546'),
    ('dialogs.csv', '1079,625,QPD_IDD_T78,0x0004,0,2,invented\n', '', 'expected 79 dialog rows, found 78'),
    ('dialogs/1001.dlg', '2018 23 626 QPD_IDC_T_PAPER', '2018 23 9 QPD_IDC_T_X', 'symbol 9 (QPD_IDC_T_X) is not in symbols.csv'),
    ('dialogs/1001.dlg', '2018 23 626 QPD_IDC_T_PAPER', '2018 23 626 QPD_IDC_T_X', 'symbol 626 is QPD_IDC_T_PAPER in'),
    ('dialogs/1001.dlg', 'control 2018', 'control 2017', '1001.dlg:6: control id 2017 repeated in dialog 1001'),
    ('dialogs/1001.dlg', 'SCROLLBAR SBS_VERT', 'EDIT SBS_VERT', 'window class EDIT (style 0x1) does not fit type 23'),
    ('dialogs/1001.dlg', 'SCROLLBAR SBS_VERT', 'SCROLLBAR SBS_HORZ', 'it needs a SCROLLBAR with SBS_VERT'),
    ('dialogs/1001.dlg', 'COMBOBOX CBS_DROPDOWNLIST', 'COMBOBOX CBS_DROPDOWN', 'needs a COMBOBOX with CBS_DROPDOWNLIST'),
    ('dialogs/1001.dlg', 'linked=2017', 'linked=2019', 'spin 2018 is linked to 2019, which is no control of dialog 1001'),
    ('dialogs/1001.dlg', 'lock=10204/10419 invented\n', 'lock=10204/10419 invented\n'
     'control 2019 1 626 QPD_IDC_T_PAPER STATIC SS_LEFT 2 40 20 10 - invented\n',
     '1001.dlg:7: dialog 1001 has 3 records, more than its 2 controls in dialogs.csv'),
    ('dialogs/1001.dlg', 'member=lists', 'member=other', 'member other is defined nowhere'),
    ('dialogs/1001.dlg', 'member lists 4 1 7005', 'member lists 4 2 7005', 'a kind-4 member holds a refuse flag'),
    ('dialogs/1001.dlg', 'slider 3 1 10 6162', 'slider 3 1 10', 'a kind-3 member holds a line step'),
    ('dialogs/1001.dlg', 'slider 3 1 10 6162', 'slider 3 1 40000 6162', 'a kind-3 member holds a line step'),
    ('dialogs/1001.dlg', 'steps 5 2017:-1 2018:1', 'steps 5 2017 2018:1', 'a kind-5 member holds 1 to 16 rows'),
    ('dialogs/1001.dlg', 'member=lists invented', 'member=bad invented\nmember bad 5 2019:1',
     'member bad steps 2019, which is no control of dialog 1001'),
    ('dialogs/1001.dlg', 'summary status 240', 'summary slider 240', 'summary line of slider, which is no kind-4'),
    ('dialogs/1001.dlg', '240 - QPD_PaperSize', '240 - QPD_Paper', 'symbol QPD_Paper is not in symbols.csv'),
    ('dialogs/1001.dlg', '241 QPD_qdmFuncSelectScale -', '0 QPD_qdmFuncSelectScale -', 'expected: summary NAME LABEL'),
    ('dialogs/1001.dlg', '44 20 10 12', '95 20 10 12', 'control 2018 lies outside the dialog (100 x 60)'),
    ('dialogs/1001.dlg', '44 20 10 12', '44 15 10 12', '1001.dlg:6: control 2018 overlaps control 2017 of line 5'),
    ('dialogs/1001.dlg', '2 2 40 10 @2', '2 2 43 30 @2', '1001.dlg:5: control 2017 overlaps control -1 of line 4'),
    ('dialogs/1001.dlg', 'flags=0x80000000', 'flags=0x1', 'flags may only hold CF_DISPLAY_UNITS'),
    ('dialogs/1001.dlg', 'lock=10204/10419', 'lock=10205/10419', 'lock must be 10204/ITEM'),
    ('dialogs/1001.dlg', '# tiny\ntemplate', '# tiny\ntemplat', 'the first statement must be the template line'),
    ('dialogs/1001.dlg', ' invented\n', ' made-up\n', 'origin must be given or invented'),
    ('enumerators.csv', '8,1,48,1,IDS', '8,2,48,1,IDS', 'symbol 2 is not the primary symbol 1 of item 8'),
    ('enumerators.csv', 'BF_qdmFuncSelectScale_0', 'BF_qdmFuncSelectScale_1', 'expected BF_qdmFuncSelectScale_0'),
    ('enumerators.csv', 'IDS_PAPERSIZE_LETTER,1,given\n', 'IDS_PAPERSIZE_LETTER,1,given\n0,0,1,0,IDS_PAPERSIZE_LETTER,1,given\n',
     'name IDS_PAPERSIZE_LETTER repeated'),
    ('value_maps.csv', '8,1,1,48', '8,1,1,49', 'UI id 49 of item 8 has no enumerator'),
    ('value_maps.csv', '8,1,2,0xFFFF,given\n', '8,1,2,0xFFFF,given\n8,2,1,48,given\n', 'only items 92, 94, 120, 121'),
    ('value_maps.csv', '8,1,2,0xFFFF', '8,1,2,0', 'ui: 0 outside 1..65535'),
    ('item_flags.csv', '8,0x4', '8,0x8', 'flags may hold only'),
    ('model_description.csv', 'slot,65,MODELS,models,,given\n', '', 'expected 65 slots, found 64'),
    ('model_description.csv', 'slot,3,S3,num,3', 'slot,3,S3,num,x', 'value: not a number: "x"'),
    ('custom_media.csv', '1,13708', '1,13709', 'breaks the formula'),
    ('symbols.csv', 'number,item', 'num,item', 'symbols.csv:1: header must be'),
    ('symbols.csv', '626,8,QPD_IDC_T_PAPER,0,invented\n', '626,8,QPD_IDC_T_PAPER,0,invented\n500,0,QPD_Stray,0,invented\n',
     'symbols must be sorted by number'),
]


def self_test():
    test = gen_common.SelfTest('gen_model_tables')
    with gen_common.TempData() as data:
        tmp = data.path
        os.mkdir(data.join('dialogs'))
        data.write(TINY)
        out = data.join('tables.cpp')
        out_h = data.join('maps.h')
        m, errs = load(tmp)
        if errs.items:
            test.fail('tiny input rejected: %s' % errs.items)
        else:
            test.check(generate(tmp, out, out_h, report_filled=False) == 0, 'generate failed on the tiny input')
            lines = filled_report(m)
            test.check(len(lines) == 79 and lines[0] == 'dialog 1001 QPD_IDD_T0: filled 2 of 2' and
                       lines[1] == 'dialog 1002 QPD_IDD_T1: filled 0 of 2', 'filled report wrong: %s' % lines[:2])
            text = data.read('tables.cpp') or ''
            header = data.read('maps.h') or ''
            for e in ('// DO NOT EDIT. Generated by tools/gen_model_tables.py from common/data/value_maps.csv.',
                      '#include "option/opt_item_types.h"', 'extern const ValueMapEntry g_valueMap8[3];'):
                test.check(e in header, 'header lacks: %r' % e)
            expect = [
                '// DO NOT EDIT. Generated by tools/gen_model_tables.py from common/data/',
                '    {8, 1, "QPD_PaperSize"},',
                '    {8, 1, 48u, 1, 0, "IDS_PAPERSIZE_LETTER", 0x1ull},',
                '#include "option/opt_value_maps.h"',
                'const ValueMapEntry g_valueMap8[] = {\n    {0x1u, 0x30u},\n    {0x2u, 0xFFFFu},\n    {0, 0},\n};\n\nnamespace {',
                '    {8, 3, g_valueMap8},',
                '    {626, 2017, 48, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &k_member_lists.head, 0x0u, 0, nullptr, 0, 0, 0},',
                '    {626, 2018, 23, 0, 0, 0, 0, 2017, 0, nullptr, nullptr, nullptr, nullptr, 0x80000000u, 0, nullptr, 0, 10204, 10419},',
                'const ControlMemberList k_member_lists = {{4}, 0, 1u, 7005, 0, nullptr};',
                'const ControlMemberSlider k_member_slider = {{3}, 1, 10, 6162};',
                'const SummaryEntry k_member_status_entries[] = {\n    {240, 0, 1},\n    {241, 2, 0},\n};\n'
                'const ControlMemberList k_member_status = {{4}, 0, 0u, 0, 2, k_member_status_entries};',
                'const ControlStepRow k_member_steps_rows[] = {{2017, {}, -1, {}}, {2018, {}, 1, {}}};\n'
                'const ControlMemberSteps k_member_steps = {{5}, 2, k_member_steps_rows};',
                '{1001, 547, 0x0004, "QPD_IDD_T0", 0u, const_cast<ControlRecord*>(k_controls1001), 2, nullptr},',
                '{1002, 548, 0x0004, "QPD_IDD_T1", 0u, nullptr, 0, nullptr},',
                '    {TEXT("Tiny \\u00C9"), 0, 1u},',
                '    {.models = &g_modelNameTable},  // 65 MODELS',
                'const DialogTable g_dialogTable = {79, const_cast<DialogRecord*>(k_dialogs)};',
                '    {118, 0x44, 0},',
                '    {0, 0, 0},\n};',
            ]
            for e in expect:
                test.check(e in text, 'output lacks: %r' % e)
            generate(tmp, data.join('again.cpp'), data.join('again.h'), report_filled=False)
            test.check(data.read('again.cpp') == text and data.read('again.h') == header,
                       'output is not deterministic')

        def faults_of(files):
            data.write(files)
            return load(tmp)[1].items
        gen_common.check_breaks(test, TINY, BREAKS, faults_of)
        data.write(TINY)
        before = data.read('tables.cpp'), data.read('maps.h')
        # A fault in a table or in a dialog source: nothing written.
        for name, old, new in (('value_maps.csv', '8,1,1,48', '8,1,1,49'),
                               ('dialogs/1001.dlg', 'control 2018', 'control 2017')):
            broken = dict(TINY)
            broken[name] = TINY[name].replace(old, new)
            data.write(broken)
            failed = generate(tmp, out, out_h, report=False) != 0
            test.check(failed and (data.read('tables.cpp'), data.read('maps.h')) == before,
                       'a failed run (%s) changed the outputs or reported success' % name)
    return test.finish(len(BREAKS))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--data')
    ap.add_argument('--out')
    ap.add_argument('--header')
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.data or not args.out or not args.header:
        ap.error('--data, --out and --header are required')
    return generate(args.data, args.out, args.header)


if __name__ == '__main__':
    sys.exit(main())
