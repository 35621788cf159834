#!/usr/bin/env python3
"""Generate the option item table from the item catalogue and the item facts.

    gen_items.py CATALOGUE.csv --symbols SYMBOLS.csv --flags ITEM_FLAGS.csv --value-maps VALUE_MAPS.csv
                 --out-dir DIR         writes DIR/opt_item_ids.h and DIR/opt_item_table.cpp
    gen_items.py --self-test           runs the generator on tiny inputs and checks its answers

The catalogue (common/data/items.csv) has one row per option item; its header
comment gives the column legend.  The generator lays out value sections 2 and
3 by the alignment rule, builds each item's ItemType word and checks the
layout invariants the value block relies on (row count, id ranges, section
ends, no overlapping items, the device-mode gap bytes).

The other ItemDefinition fields have one source each, shared with
tools/gen_model_tables.py: the primary symbol (symbols.csv rows with
primary = 1), the flags template and special code (item_flags.csv; absent
items carry 0 and 0) and the value map (value_maps.csv: an item with rows
there points to g_valueMap<id>, the array that gen_model_tables.py defines and
declares in option/opt_value_maps.h).  Every item these files name must be in
the catalogue.

Any fault is reported as FILE:LINE: message and nothing is written, so the
build stops.

Python 3 standard library only; the output depends on the input alone.
"""

import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

GENERATED_BY = gen_common.banner("gen_items.py", "common/data/{items,symbols,item_flags,value_maps}.csv", stop="")

COLUMNS = ["id", "name", "named", "type", "section", "offset", "store", "ini", "key", "note"]

# Column lines of the item-fact files (the files' own header comments give the legend).
SYMBOL_COLUMNS = ["number", "item", "name", "primary", "origin"]
FLAG_COLUMNS = ["item", "flags", "special", "origin"]
VALUE_MAP_COLUMNS = ["item", "half", "stored", "ui", "origin"]

# ItemKind values (see common/option/opt_item_types.h).
KIND_I8, KIND_I16, KIND_I32, KIND_U8, KIND_U16, KIND_U32 = 1, 2, 3, 4, 5, 6
KIND_ANSI_TEXT, KIND_WIDE_TEXT = 10, 11
KIND_BIT0 = 16

INT_TYPES = {  # token: (kind, width in bytes)
    "i8": (KIND_I8, 1),
    "u8": (KIND_U8, 1),
    "i16": (KIND_I16, 2),
    "u16": (KIND_U16, 2),
    "i32": (KIND_I32, 4),
    "u32": (KIND_U32, 4),
}

STORE_NAMES = {0: "ITEM_STORE_NONE", 1: "ITEM_STORE_PRINTER_DATA", 2: "ITEM_STORE_INI"}
SECTION_CONSTANTS = {1: "VALUE_SECTION_DEVMODE_SIZE", 2: "VALUE_SECTION_PRINTER_SIZE",
                     3: "VALUE_SECTION_WORK_SIZE"}

IDENT_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
KEY_RE = re.compile(r"[A-Za-z0-9_.%\-]{1,64}\Z")


class Expect:
    """Invariants a catalogue must meet. Ranges are inclusive (first, last)."""

    def __init__(self, rows, ids, section_ids, section_sizes, section1_gaps, empty_bytes,
                 unnamed_ids, name_prefixes, stored_counts):
        self.rows = rows                    # row count
        self.ids = ids                      # id ranges, in table order
        self.section_ids = section_ids      # section: id ranges that belong to it
        self.section_sizes = section_sizes  # section: exact end of its last item
        self.section1_gaps = section1_gaps  # byte ranges of section 1 that carry no item
        self.empty_bytes = empty_bytes      # section: byte ranges that must carry no item
        self.unnamed_ids = unnamed_ids      # id ranges whose items have no name of their own
        self.name_prefixes = name_prefixes  # prefix: count of named items whose name has it
        self.stored_counts = stored_counts  # store kind: count of items stored by key


# The catalogue of this driver.
CATALOGUE = Expect(
    rows=1989,
    ids=[(1, 1555), (10001, 10434)],
    section_ids={
        1: [(1, 722)],
        2: [(1453, 1543), (10001, 10434)],
        3: [(723, 1452), (1544, 1555)],
    },
    section_sizes={1: 1236, 2: 5264, 3: 3580},
    section1_gaps=[(220, 223), (349, 367), (371, 371), (402, 403), (430, 431), (447, 447),
                   (453, 453), (537, 537), (545, 545), (549, 549), (553, 553), (565, 565),
                   (739, 739), (813, 815), (886, 887), (895, 895), (1014, 1015), (1061, 1061),
                   (1117, 1117), (1126, 1127), (1171, 1171), (1188, 1217)],
    empty_bytes={2: [(344, 859)]},
    unnamed_ids=[(704, 914), (1544, 1555)],
    name_prefixes={"dm": 34, "qdm": 1103, "wdm": 629},
    stored_counts={1: 102, 2: 28},
)


class Row:
    __slots__ = ("line", "id", "name", "named", "token", "kind", "width", "bit", "bits",
                 "section", "placement", "offset", "store", "ini", "key", "note")

    def is_bit(self):
        return self.bit is not None

    def type_word(self):
        kind = KIND_BIT0 + self.bit if self.is_bit() else self.kind
        return (self.section << 30) | (kind << 24) | self.width


# Collects FILE:LINE: message faults; reports of one run share their fault list.
Report = gen_common.FileFaults


def in_ranges(value, ranges):
    return any(first <= value <= last for first, last in ranges)


def expand(ranges):
    out = set()
    for first, last in ranges:
        out.update(range(first, last + 1))
    return out


def parse_int(text, lo, hi):
    """Decimal or 0x hexadecimal integer within lo..hi, else None."""
    if re.fullmatch(r"0|[1-9][0-9]*", text):
        value = int(text)
    elif re.fullmatch(r"0[xX][0-9A-Fa-f]+", text):
        value = int(text, 16)
    else:
        return None
    return value if lo <= value <= hi else None


def parse_type(row, token):
    """Sets kind, width and bit of row from a type token; returns an error text or None."""
    row.token, row.bit, row.bits = token, None, None
    if token in INT_TYPES:
        row.kind, row.width = INT_TYPES[token]
        return None
    m = re.fullmatch(r"([cw])([1-9][0-9]*)", token)
    if m:
        row.width = int(m.group(2))
        row.kind = KIND_ANSI_TEXT if m.group(1) == "c" else KIND_WIDE_TEXT
        if row.width > 0xFFFF:
            return "text width %d does not fit the type word" % row.width
        if row.kind == KIND_WIDE_TEXT and row.width % 2:
            return "UTF-16 text width %d is odd" % row.width
        return None
    m = re.fullmatch(r"b(0|[1-9][0-9]?)/(8|16|32)", token)
    if m:
        row.bit, row.bits = int(m.group(1)), int(m.group(2))
        if row.bit >= row.bits:
            return "bit %d does not lie in a %d-bit word" % (row.bit, row.bits)
        row.kind, row.width = None, row.bits // 8
        return None
    return "unknown type %r" % token


def parse(text, report):
    """Parses catalogue text into rows; faults go to report."""
    rows = []
    for number, cell in gen_common.read_rows(gen_common.text_lines(text), COLUMNS, report, strip=True, rest=True,
                                             words=gen_common.COLUMN_LINE_WORDS):
        row = Row()
        row.line = number
        faults_before = len(report.faults)

        row.id = parse_int(cell["id"], 1, 0xFFFF)
        if row.id is None:
            report.add(number, "id %r is not a number 1..65535" % cell["id"])
        row.name = cell["name"]
        if not IDENT_RE.match(row.name):
            report.add(number, "name %r is not an identifier" % row.name)
        row.named = parse_int(cell["named"], 0, 1)
        if row.named is None:
            report.add(number, "named must be 0 or 1, not %r" % cell["named"])
        error = parse_type(row, cell["type"])
        if error:
            report.add(number, error)
        row.section = parse_int(cell["section"], 1, 3)
        if row.section is None:
            report.add(number, "section must be 1, 2 or 3, not %r" % cell["section"])

        row.placement, row.offset = None, None
        offset_text = cell["offset"]
        if offset_text.startswith("="):
            target = parse_int(offset_text[1:], 1, 0xFFFF)
            if target is None:
                report.add(number, "offset %r does not name an item id" % offset_text)
            row.placement = ("share", target)
        elif offset_text:
            value = parse_int(offset_text, 0, 0xFFFF)
            if value is None:
                report.add(number, "offset %r is not a number 0..65535" % offset_text)
            row.placement = ("at", value)

        row.store = parse_int(cell["store"], 0, 2)
        if row.store is None:
            report.add(number, "store must be 0, 1 or 2, not %r" % cell["store"])
        row.ini, row.key = cell["ini"], cell["key"]
        for column in ("ini", "key"):
            if cell[column] and not KEY_RE.match(cell[column]):
                report.add(number, "%s %r has characters a key may not have" % (column, cell[column]))
        row.note = cell["note"]

        if len(report.faults) == faults_before:
            rows.append(row)
    return rows


def check_rows(rows, expect, report):
    """Row-level rules: order, uniqueness, sections, storage columns."""
    previous = None
    names = {}
    for row in rows:
        if previous is not None:
            if row.id == previous.id:
                report.add(row.line, "duplicate id %d (also on line %d)" % (row.id, previous.line))
            elif row.id < previous.id:
                report.add(row.line, "id %d comes after id %d: rows must be sorted by id"
                           % (row.id, previous.id))
        previous = row
        if row.name in names:
            report.add(row.line, "duplicate name %s (also on line %d)" % (row.name, names[row.name]))
        names.setdefault(row.name, row.line)

        wanted = [s for s, ranges in expect.section_ids.items() if in_ranges(row.id, ranges)]
        if wanted and row.section != wanted[0]:
            report.add(row.line, "item %d belongs to section %d, not %d" % (row.id, wanted[0], row.section))
        if row.section == 1:
            if row.placement is None or row.placement[0] != "at":
                report.add(row.line, "a device-mode item needs its offset")
        if row.placement and row.placement[0] == "share" and not row.is_bit():
            report.add(row.line, "only a bit item can share the byte or word of another item")

        unnamed = in_ranges(row.id, expect.unnamed_ids)
        if row.named == 1 and unnamed:
            report.add(row.line, "item %d has no name of its own: named must be 0" % row.id)
        if row.named == 0 and not unnamed:
            report.add(row.line, "item %d has a name of its own: named must be 1" % row.id)

        if row.store == 0 and (row.key or row.section != 3):
            report.add(row.line, "store kind 0 is for working values without a key")
        if row.store == 2 and not row.key:
            report.add(row.line, "an INI item needs its key")
        if row.store == 1 and row.key and row.section != 2:
            report.add(row.line, "a printer-data key is only used in section 2")
        if row.ini and not row.key:
            report.add(row.line, "an INI section without a key is never used")

    ids = [row.id for row in rows]
    expected_ids = sorted(expand(expect.ids))
    if len(rows) != expect.rows:
        report.add(rows[-1].line if rows else 1, "%d rows, expected %d" % (len(rows), expect.rows))
    missing = sorted(set(expected_ids) - set(ids))
    extra = sorted(set(ids) - set(expected_ids))
    if missing:
        report.add(rows[-1].line if rows else 1, "missing item ids: %s" % short_list(missing))
    for row in rows:
        if row.id in extra:
            report.add(row.line, "id %d lies outside the item id ranges" % row.id)

    named = [row.name for row in rows if row.named == 1]
    for prefix, count in expect.name_prefixes.items():
        have = sum(1 for name in named if name.startswith(prefix))
        if have != count:
            report.add(rows[-1].line if rows else 1,
                       "%d named items begin with %r, expected %d" % (have, prefix, count))
    for store, count in expect.stored_counts.items():
        have = sum(1 for row in rows if row.store == store and row.key)
        if have != count:
            report.add(rows[-1].line if rows else 1,
                       "%d items have store kind %d and a key, expected %d" % (have, store, count))


def short_list(values):
    text = ", ".join(str(v) for v in values[:12])
    return text + (" ... (%d in all)" % len(values) if len(values) > 12 else "")


class Facts:
    """The ItemDefinition fields taken from the item-fact files, by item id."""

    def __init__(self):
        self.symbol = {}          # item: primary symbol number (symbols.csv, primary = 1)
        self.flags = {}           # item: (flags template, special code) (item_flags.csv)
        self.value_maps = set()   # items with rows in value_maps.csv


def fact_lines(text, columns, report):
    """Yields (line number, {column: cell}) for the data lines of a fact file (CSV)."""
    return gen_common.read_rows(gen_common.text_lines(text), columns, report, strip=True,
                                words=gen_common.COLUMN_LINE_WORDS)


def fact_number(report, number, cell, column, lo, hi):
    value = parse_int(cell[column], lo, hi)
    if value is None:
        report.add(number, "%s %r is not a number %d..%d" % (column, cell[column], lo, hi))
    return value


def read_facts(fact_texts, rows, faults):
    """Reads symbols.csv, item_flags.csv and value_maps.csv ({kind: (path, text)}) into Facts.

    Each item a file names must be a row of the catalogue; an item has at most
    one primary symbol, a primary symbol names one item, and an item has at
    most one flags row.  Faults go to faults (a gen_common.Faults)."""
    facts = Facts()
    ids = {row.id for row in rows}

    def known(report, number, item):
        if item and item not in ids:
            report.add(number, "item %d is not in the item catalogue" % item)
            return False
        return True

    path, text = fact_texts["symbols"]
    report = Report(path, faults)
    owner = {}  # primary symbol: (item, line)
    lines = {}  # item: line of its primary symbol
    for number, cell in fact_lines(text, SYMBOL_COLUMNS, report):
        symbol = fact_number(report, number, cell, "number", 1, 0x7FFF)
        item = fact_number(report, number, cell, "item", 0, 0xFFFF)
        primary = fact_number(report, number, cell, "primary", 0, 1)
        if None in (symbol, item, primary) or not known(report, number, item) or not primary:
            continue
        if not item:
            report.add(number, "a primary symbol must name an item")
        elif item in facts.symbol:
            report.add(number, "item %d already has primary symbol %d (line %d)"
                       % (item, facts.symbol[item], lines[item]))
        elif symbol in owner:
            report.add(number, "symbol %d is already the primary symbol of item %d (line %d)"
                       % (symbol, owner[symbol][0], owner[symbol][1]))
        else:
            facts.symbol[item], lines[item], owner[symbol] = symbol, number, (item, number)

    path, text = fact_texts["flags"]
    report = Report(path, faults)
    lines = {}
    for number, cell in fact_lines(text, FLAG_COLUMNS, report):
        item = fact_number(report, number, cell, "item", 1, 0xFFFF)
        flags = parse_int(cell["flags"], 0, 0x3FF)
        if flags is None:
            report.add(number, "flags %r is not a number within bits 0-9" % cell["flags"])
        special = fact_number(report, number, cell, "special", 0, 0xFFFF)
        if None in (item, flags, special) or not known(report, number, item):
            continue
        if item in facts.flags:
            report.add(number, "item %d already has its flags on line %d" % (item, lines[item]))
            continue
        facts.flags[item], lines[item] = (flags, special), number

    path, text = fact_texts["value_maps"]
    report = Report(path, faults)
    for number, cell in fact_lines(text, VALUE_MAP_COLUMNS, report):
        item = fact_number(report, number, cell, "item", 1, 0xFFFF)
        if item is not None and known(report, number, item):
            facts.value_maps.add(item)
    return facts


def lay_out(rows, report):
    """Computes the offsets of sections 2 and 3 and takes those of section 1."""
    by_id = {row.id: row for row in rows}
    cursor = {2: None, 3: None}
    previous = {2: None, 3: None}
    for row in rows:
        if row.section == 1:
            row.offset = row.placement[1]
            continue
        s = row.section
        kind = row.placement[0] if row.placement else None
        if kind == "share":
            target = by_id.get(row.placement[1])
            if target is None or target.section != s or target.id >= row.id:
                report.add(row.line, "=%s must name an earlier item of the same section"
                           % row.placement[1])
                continue
            if target.offset is None:
                continue
            if target.width != row.width or target.kind in (KIND_ANSI_TEXT, KIND_WIDE_TEXT):
                report.add(row.line, "item %d is not a %d-bit integer word" % (target.id, row.bits))
                continue
            row.offset = target.offset
            previous[s] = None
            continue
        if kind == "at":
            cursor[s] = row.placement[1]
            previous[s] = None
        elif cursor[s] is None:
            cursor[s] = 0
        prev = previous[s]
        if (row.is_bit() and prev is not None and prev.is_bit() and prev.bits == row.bits
                and prev.bit < row.bit):
            row.offset = prev.offset
        elif row.is_bit() and row.bit != 0:
            report.add(row.line, "bit %d cannot start a word: a bit run starts at bit 0" % row.bit)
            continue
        else:
            # Text and 1-byte values at any offset; 2- and 4-byte values and words aligned.
            text = row.kind in (KIND_ANSI_TEXT, KIND_WIDE_TEXT)
            align = row.width if row.width in (2, 4) and not text else 1
            row.offset = (cursor[s] + align - 1) // align * align
            cursor[s] = row.offset + row.width
        previous[s] = row


def check_layout(rows, expect, report):
    """Overlaps, bit words, section ends, gap bytes."""
    by_id = {row.id: row for row in rows}
    for s, size in sorted(expect.section_sizes.items()):
        placed = [row for row in rows if row.section == s and row.offset is not None]
        owner = {}       # byte -> (owner key, row)
        bits_used = {}   # owner key -> {bit: row}
        for row in placed:
            if row.is_bit():
                share = row.placement and row.placement[0] == "share"
                key = ("item", row.placement[1]) if share else ("word", row.offset, row.bits)
                used = bits_used.setdefault(key, {})
                if row.bit in used:
                    report.add(row.line, "bit %d of the word at %d is also item %d"
                               % (row.bit, row.offset, used[row.bit].id))
                used[row.bit] = row
            else:
                key = ("item", row.id)
            for byte in range(row.offset, row.offset + row.width):
                if byte in owner and owner[byte][0] != key:
                    other = owner[byte][1]
                    report.add(row.line, "item %d at %d..%d overlaps item %d at byte %d"
                               % (row.id, row.offset, row.offset + row.width - 1, other.id, byte))
                    break
                owner.setdefault(byte, (key, row))
        # A word shared through =ID must be an item's own bytes, never a bit word of its own.
        for key in bits_used:
            if key[0] == "item" and key[1] in by_id and by_id[key[1]].is_bit():
                report.add(by_id[key[1]].line, "item %d is a bit item: no item can share it" % key[1])
        end = max((row.offset + row.width for row in placed), default=0)
        last = max(placed, key=lambda r: r.offset + r.width).line if placed else 1
        if end != size:
            report.add(last, "section %d ends at %d, expected %d" % (s, end, size))
        if s == 1:
            free = set(range(size)) - set(owner)
            gaps = expand(expect.section1_gaps)
            for byte in sorted(free - gaps):
                report.add(last, "device-mode byte %d carries no item but is not a gap byte" % byte)
            for byte in sorted(gaps & set(owner)):
                report.add(owner[byte][1].line, "device-mode gap byte %d is taken by item %d"
                           % (byte, owner[byte][1].id))
        for first, last_byte in expect.empty_bytes.get(s, []):
            for byte in range(first, last_byte + 1):
                if byte in owner:
                    report.add(owner[byte][1].line, "byte %d of section %d must carry no item (item %d)"
                               % (byte, s, owner[byte][1].id))
                    break


def wide_literal(text):
    return gen_common.wide_string(text) if text else "nullptr"


def value_map_name(item):
    """The value-map array of an item, as tools/gen_model_tables.py names it."""
    return "g_valueMap%d" % item


def emit(rows, expect, facts):
    """Returns {file name: text} for the generated header and table."""
    count = len(rows)
    ids = [GENERATED_BY, "//",
           "// Item ids of the option item table (one enumerator per row of",
           "// common/data/items.csv) and the row count. Ids are stable: the description",
           "// file, the restore files and both application interfaces use them.",
           "#pragma once",
           "",
           '#include "option/opt_item_types.h"',
           "",
           "enum ItemId : uint16_t {"]
    for row in rows:
        ids.append("    ITEM_%s = %d," % (row.name, row.id))
    ids += ["};",
            "",
            "constexpr uint16_t ITEM_COUNT = %d;" % count,
            "",
            "// The item table's rows in id order: ids 1..1555, then 10001..10434.",
            "extern const ItemDefinition g_itemDefinitions[ITEM_COUNT];",
            ""]

    table = [GENERATED_BY, "//",
             "// The ItemDefinition rows of every option item, in id order.",
             "// Columns: id, symbol, type, offset, store, iniSection, key, valueMap,",
             "// specialCode, flagsTemplate, name.",
             "",
             '#include "option/opt_item_ids.h"',
             '#include "option/opt_value_maps.h"',
             ""]
    for s, size in sorted(expect.section_sizes.items()):
        table.append('static_assert(%s == %d, "section %d ends at %d in the catalogue");'
                     % (SECTION_CONSTANTS[s], size, s, size))
    table += ["", "extern const ItemDefinition g_itemDefinitions[ITEM_COUNT] = {"]
    for row in rows:
        flags, special = facts.flags.get(row.id, (0, 0))
        value_map = value_map_name(row.id) if row.id in facts.value_maps else "nullptr"
        table.append("    {%d, %d, 0x%08X, %d, %s, %s, %s, %s, %d, 0x%X, %s}," % (
            row.id, facts.symbol.get(row.id, 0), row.type_word(), row.offset, STORE_NAMES[row.store],
            wide_literal(row.ini), wide_literal(row.key), value_map,
            special, flags, wide_literal(row.name) if row.named else "nullptr"))
    table += ["};", ""]
    return {"opt_item_ids.h": "\n".join(ids), "opt_item_table.cpp": "\n".join(table)}


def generate(text, path, expect, fact_texts):
    """Returns (files, faults): files is None when there is any fault.

    text is the catalogue read from path; fact_texts maps "symbols", "flags"
    and "value_maps" to (path, text) of the item-fact files."""
    report = Report(path)
    rows = parse(text, report)
    if not report.faults:
        check_rows(rows, expect, report)
    facts = None
    if not report.faults:
        facts = read_facts(fact_texts, rows, report.list)
    if not report.faults:
        lay_out(rows, report)
    if not report.faults:
        check_layout(rows, expect, report)
    if report.faults:
        return None, report.faults
    return emit(rows, expect, facts), []


def write_files(files, out_dir):
    for name, text in sorted(files.items()):
        gen_common.write_if_changed(os.path.join(out_dir, name), text)


# ---------------------------------------------------------------------------
# Self-test: a tiny catalogue and its faults.

TINY_EXPECT = Expect(
    rows=9,
    ids=[(1, 5), (20, 23)],
    section_ids={1: [(1, 3)], 2: [(20, 23)], 3: [(4, 5)]},
    section_sizes={1: 12, 2: 18, 3: 1},
    section1_gaps=[(6, 7)],
    empty_bytes={2: [(6, 11)]},
    unnamed_ids=[(5, 5)],
    name_prefixes={"dm": 1, "qdm": 6, "wdm": 1},
    stored_counts={1: 1, 2: 1},
)

TINY_HEAD = ",".join(COLUMNS)
TINY_ROWS = [
    "1,dmName,1,w6,1,0,1,,,a wide text",
    "2,qdmFlagA,1,b0/32,1,8,1,,,",
    "3,qdmFlagB,1,b31/32,1,8,2,,FlagB,",
    "4,wdmByte,1,u8,3,0,0,,,",
    "5,Shared,0,b6/8,3,=4,0,,,shares the byte of item 4",
    "20,qdmText,1,c3,2,0,1,OPTION,Text,",
    "21,qdmWord,1,u16,2,,1,,,",
    "22,qdmLate,1,u32,2,12,1,,,",
    "23,qdmBit,1,b0/16,2,,1,,,",
]


TINY_SYMBOLS = [
    "# tiny symbols",
    ",".join(SYMBOL_COLUMNS),
    "7,3,QPD_qdmFlagB,1,given",
    "8,3,QPD_FlagBLabel,0,invented",
    "9,0,QPD_Dialog,0,invented",
]
TINY_FLAGS = [
    ",".join(FLAG_COLUMNS),
    "1,0x0,1,given",
    "2,0x44,0,given",
]
TINY_VALUE_MAPS = [
    ",".join(VALUE_MAP_COLUMNS),
    "2,1,0,5,invented",
    "2,1,1,0xFFFF,invented",
]
TINY_FACTS = {"symbols": ("symbols.csv", TINY_SYMBOLS), "flags": ("flags.csv", TINY_FLAGS),
              "value_maps": ("maps.csv", TINY_VALUE_MAPS)}


def tiny(replace=None, drop=None, add=None):
    rows = list(TINY_ROWS)
    for index, text in (replace or {}).items():
        rows[index] = text
    if drop is not None:
        del rows[drop]
    if add:
        rows += add
    return "\n".join(["# tiny catalogue", TINY_HEAD] + rows) + "\n"


def tiny_facts(kind=None, replace=None, add=None):
    """The tiny fact files; for kind, lines (0-based index: text) replaced and lines added."""
    out = {}
    for name, (path, lines) in TINY_FACTS.items():
        lines = list(lines)
        if name == kind:
            for index, text in (replace or {}).items():
                lines[index] = text
            lines += add or []
        out[name] = (path, "\n".join(lines) + "\n")
    return out


def self_test():
    test = gen_common.SelfTest("gen_items")
    expect_true = test.check

    files, faults = generate(tiny(), "tiny.csv", TINY_EXPECT, tiny_facts())
    expect_true(not faults, "a valid catalogue is refused: %s" % faults)
    if files:
        header, table = files["opt_item_ids.h"], files["opt_item_table.cpp"]
        for text in (header, table):
            expect_true(text.split("\n")[0] == GENERATED_BY, "first line is not the generated mark")
        expect_true("    ITEM_dmName = 1," in header and "    ITEM_Shared = 5," in header,
                    "enumerators missing")
        expect_true("constexpr uint16_t ITEM_COUNT = 9;" in header, "row count missing")
        expected_rows = [
            # wide text, section 1: kind 11, width 6; special code 1 from the flags file
            '{1, 0, 0x4B000006, 0, ITEM_STORE_PRINTER_DATA, nullptr, nullptr, nullptr, 1, 0x0, TEXT("dmName")},',
            # bit 0 of a u32 word: kind 16, width 4; value map and flags from their files
            '{2, 0, 0x50000004, 8, ITEM_STORE_PRINTER_DATA, nullptr, nullptr, g_valueMap2, 0, 0x44, TEXT("qdmFlagA")},',
            # bit 31: kind 47; primary symbol 7 (symbol 8 of the same item is not primary)
            '{3, 7, 0x6F000004, 8, ITEM_STORE_INI, nullptr, TEXT("FlagB"), nullptr, 0, 0x0, TEXT("qdmFlagB")},',
            '{4, 0, 0xC4000001, 0, ITEM_STORE_NONE, nullptr, nullptr, nullptr, 0, 0x0, TEXT("wdmByte")},',
            # bit 6 in the byte of item 4, no name of its own
            '{5, 0, 0xD6000001, 0, ITEM_STORE_NONE, nullptr, nullptr, nullptr, 0, 0x0, nullptr},',
            '{20, 0, 0x8A000003, 0, ITEM_STORE_PRINTER_DATA, TEXT("OPTION"), TEXT("Text"), nullptr, 0, 0x0, TEXT("qdmText")},',
            # u16 after 3 bytes of text: aligned to 4
            '{21, 0, 0x85000002, 4, ITEM_STORE_PRINTER_DATA, nullptr, nullptr, nullptr, 0, 0x0, TEXT("qdmWord")},',
            # explicit run start
            '{22, 0, 0x86000004, 12, ITEM_STORE_PRINTER_DATA, nullptr, nullptr, nullptr, 0, 0x0, TEXT("qdmLate")},',
            # a 16-bit bit word after it, aligned to 2
            '{23, 0, 0x90000002, 16, ITEM_STORE_PRINTER_DATA, nullptr, nullptr, nullptr, 0, 0x0, TEXT("qdmBit")},',
        ]
        for line in expected_rows:
            expect_true("    " + line in table, "row missing or wrong: " + line)
        expect_true('#include "option/opt_value_maps.h"' in table, "value-map declarations not included")
        again, _ = generate(tiny(), "tiny.csv", TINY_EXPECT, tiny_facts())
        expect_true(again == files, "output is not deterministic")

    # Each case breaks one rule of the valid inputs above:
    # (what, catalogue text, fact files, file:line of the fault, words of the message).
    cases = [
        ("duplicate id", tiny(replace={2: "2,qdmFlagC,1,b1/32,1,8,1,,,"}), None, "tiny.csv:5", "duplicate id 2"),
        ("unsorted ids", tiny(replace={1: "3,qdmFlagA,1,b0/32,1,8,1,,,",
                                       2: "2,qdmFlagB,1,b31/32,1,8,2,,FlagB,"}), None, "tiny.csv:5",
         "must be sorted"),
        ("unknown type", tiny(replace={3: "4,wdmByte,1,u64,3,0,0,,,"}), None, "tiny.csv:6", "unknown type"),
        ("bit outside its word", tiny(replace={1: "2,qdmFlagA,1,b8/8,1,8,1,,,"}), None, "tiny.csv:4",
         "does not lie in a 8-bit word"),
        ("odd wide text", tiny(replace={0: "1,dmName,1,w5,1,0,1,,,"}), None, "tiny.csv:3", "is odd"),
        ("too few columns", tiny(replace={3: "4,wdmByte,1,u8,3"}), None, "tiny.csv:6", "expected 10 columns"),
        ("bad column line", "id,name\n", None, "tiny.csv:1", "expected the column line"),
        ("old column line", tiny().replace(TINY_HEAD, TINY_HEAD.replace("key,", "key,symbol,")), None,
         "tiny.csv:2", "expected the column line"),
        ("duplicate name", tiny(replace={7: "22,qdmWord,1,u32,2,12,1,,,"}), None, "tiny.csv:10", "duplicate name"),
        ("wrong section", tiny(replace={3: "4,wdmByte,1,u8,2,0,1,,,"}), None, "tiny.csv:6", "belongs to section 3"),
        ("overlap", tiny(replace={1: "2,qdmFlagA,1,u32,1,4,1,,,"}), None, "tiny.csv:4", "overlaps item 1"),
        ("same bit twice", tiny(replace={2: "3,qdmFlagB,1,b0/32,1,8,2,,FlagB,"}), None, "tiny.csv:5",
         "bit 0 of the word at 8"),
        ("gap byte taken", tiny(replace={0: "1,dmName,1,w8,1,0,1,,,"}), None, "tiny.csv:3", "gap byte 6"),
        ("byte not in gap list", tiny(replace={0: "1,dmName,1,w4,1,0,1,,,"}), None, "tiny.csv:4",
         "byte 4 carries no item"),
        ("section end", tiny(replace={8: "23,qdmBit,1,b0/32,2,,1,,,"}), None, "tiny.csv:11",
         "section 2 ends at 20, expected 18"),
        ("bit run not at bit 0", tiny(replace={8: "23,qdmBit,1,b3/16,2,,1,,,"}), None, "tiny.csv:11",
         "cannot start a word"),
        ("share of a later item", tiny(replace={4: "5,Shared,0,b6/8,3,=9,0,,,"}), None, "tiny.csv:7",
         "must name an earlier item"),
        ("share by a non-bit item", tiny(replace={4: "5,Shared,0,u8,3,=4,0,,,"}), None, "tiny.csv:7",
         "only a bit item"),
        ("empty range taken", tiny(replace={7: "22,qdmLate,1,u32,2,8,1,,,"}), None, "tiny.csv:10",
         "byte 8 of section 2 must carry no item"),
        ("row count", tiny(drop=8), None, "tiny.csv:10", "8 rows, expected 9"),
        ("section-1 item without offset", tiny(replace={0: "1,dmName,1,w6,1,,1,,,"}), None, "tiny.csv:3",
         "needs its offset"),
        ("named flag", tiny(replace={4: "5,Shared,1,b6/8,3,=4,0,,,"}), None, "tiny.csv:7", "named must be 0"),
        ("INI item without key", tiny(replace={2: "3,qdmFlagB,1,b31/32,1,8,2,,,"}), None, "tiny.csv:5",
         "needs its key"),
        ("stored count", tiny(replace={5: "20,qdmText,1,c3,2,0,1,,,"}), None, "tiny.csv:11",
         "0 items have store kind 1 and a key"),
        # The item-fact files.
        ("symbol of an unknown item", None, tiny_facts("symbols", {3: "8,6,QPD_FlagBLabel,0,invented"}),
         "symbols.csv:4", "item 6 is not in the item catalogue"),
        ("two primary symbols", None, tiny_facts("symbols", {3: "8,3,QPD_FlagBLabel,1,invented"}),
         "symbols.csv:4", "item 3 already has primary symbol 7 (line 3)"),
        ("primary symbol of two items", None, tiny_facts("symbols", {3: "7,4,QPD_wdmByte,1,invented"}),
         "symbols.csv:4", "symbol 7 is already the primary symbol of item 3"),
        ("primary symbol without item", None, tiny_facts("symbols", {4: "9,0,QPD_Dialog,1,invented"}),
         "symbols.csv:5", "a primary symbol must name an item"),
        ("symbol column line", None, tiny_facts("symbols", {1: "number,item,name,origin"}),
         "symbols.csv:2", "expected the column line"),
        ("flags of an unknown item", None, tiny_facts("flags", {2: "6,0x44,0,given"}),
         "flags.csv:3", "item 6 is not in the item catalogue"),
        ("flags above bit 9", None, tiny_facts("flags", {2: "2,0x400,0,given"}),
         "flags.csv:3", "within bits 0-9"),
        ("flags row twice", None, tiny_facts("flags", add=["1,0x4,0,invented"]),
         "flags.csv:4", "item 1 already has its flags on line 2"),
        ("special code not a number", None, tiny_facts("flags", {1: "1,0x0,x,given"}),
         "flags.csv:2", "special 'x' is not a number"),
        ("value map of an unknown item", None, tiny_facts("value_maps", {2: "6,1,1,0xFFFF,invented"}),
         "maps.csv:3", "item 6 is not in the item catalogue"),
        ("value map columns", None, tiny_facts("value_maps", {1: "2,1,0,invented"}),
         "maps.csv:2", "expected 5 columns, found 4"),
    ]
    for what, text, fact_texts, where, words in cases:
        files, faults = generate(text or tiny(), "tiny.csv", TINY_EXPECT, fact_texts or tiny_facts())
        hit = [f for f in faults if f.startswith(where + ": ") and words in f]
        expect_true(files is None and hit, "%s: expected %r: %s..., got %s" % (what, where, words, faults))

    return test.finish(len(cases))


def read_text(path, what):
    """The text of an input file, or None after printing PATH:0: why."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except (OSError, UnicodeDecodeError) as e:
        print("%s:0: cannot read the %s: %s" % (path, what, e), file=sys.stderr)
        return None


def main(argv):
    parser = argparse.ArgumentParser(description="Generate the option item table.")
    parser.add_argument("catalogue", nargs="?", help="the item catalogue (items.csv)")
    parser.add_argument("--symbols", help="the symbol table (symbols.csv): primary symbols")
    parser.add_argument("--flags", help="the item flags (item_flags.csv): flags templates and special codes")
    parser.add_argument("--value-maps", help="the value maps (value_maps.csv): which items have one")
    parser.add_argument("--out-dir", help="folder for opt_item_ids.h and opt_item_table.cpp")
    parser.add_argument("--self-test", action="store_true", help="run the generator's self-test")
    args = parser.parse_args(argv)
    if args.self_test:
        return self_test()
    inputs = (args.catalogue, args.symbols, args.flags, args.value_maps, args.out_dir)
    if not all(inputs):
        parser.error("give the catalogue, --symbols, --flags, --value-maps and --out-dir, or --self-test")
    text = read_text(args.catalogue, "item catalogue")
    fact_texts = {}
    for kind, path, what in (("symbols", args.symbols, "symbol table"), ("flags", args.flags, "item flags"),
                             ("value_maps", args.value_maps, "value maps")):
        fact_texts[kind] = (path, read_text(path, what))
    if text is None or any(t is None for _, t in fact_texts.values()):
        return 1
    files, faults = generate(text, args.catalogue, CATALOGUE, fact_texts)
    gen_common.print_faults(faults, limit=50, where=args.catalogue)
    if faults:
        return 1
    write_files(files, args.out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
