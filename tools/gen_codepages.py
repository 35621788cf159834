#!/usr/bin/env python3
"""Generates the code page tables of the platform stand-in.

    gen_codepages.py FIT_DATA OUT_HEADER OUT_SOURCE
                              writes the tables of the pages in PAGES
    gen_codepages.py --self-test
                              runs the generator on tiny record files and checks its answers

Bytes -> UTF-16 come from Python's standard codecs (cp437, cp850, cp932,
cp1252); the record file FIT_DATA (platform/data/codepage_fit.txt, written
by tools/import_nls.py from the Windows code-page files) gives each page's
lead bytes and default characters, a digest of the Windows byte -> UTF-16
tables, and the Windows choices for the other direction. The generator
checks that the codec decodes exactly as the digest says, then writes one
header and one source: for every code page a 256-entry byte -> UTF-16
table, for double-byte pages a lead-byte index and one 256-entry trail
table per lead byte, a reverse map (UTF-16 -> bytes) sorted for binary
search holding only exact round trips, and a best-fit map (sorted likewise)
holding only the page's own best fits.

Reverse map: a character with one byte sequence takes it; one with several
(932 has some characters twice) takes the sequence its "pick" record names.
Best fit: the "fit" records, nothing else; any other character has no
mapping and becomes the default character.
Bytes 0x81 0x8D 0x8F 0x90 0x9D, unassigned in the cp1252 codec, map to
U+0081 ... as they do on Windows (the digest checks it).

Any fault is reported as FILE:LINE: message and nothing is written.
Python 3 standard library only; the output depends on the inputs and the
Python version's codecs (named in the output).
"""

import argparse
import hashlib
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

# code page, codec. Lead bytes and default characters come from the record file.
PAGES = [
    (437, "cp437"),
    (850, "cp850"),
    (932, "cp932"),
    (1252, "cp1252"),
]

# 1252 bytes without a character; Windows passes them through unchanged.
CP1252_PASS_THROUGH = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


class GenFault(Exception):
    """A fault at one line of the record file."""

    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


# ---------------------------------------------------------------- shared with tools/import_nls.py


def decode_digest(single, leads, double, default_wide):
    """SHA-256 of a page's byte -> UTF-16 tables in one canonical text: 'BB UUUU' for every byte that
    is no lead byte, then 'LLTT UUUU' for every lead byte and every trail byte 00-FF, an undefined
    pair written as the default character. double[i] is the trail table of leads[i], 0 or
    default_wide where undefined."""
    lines = ['%02X %04X' % (b, single[b]) for b in range(256) if b not in leads]
    for lead, row in zip(leads, double):
        lines += ['%02X%02X %04X' % (lead, t, row[t] or default_wide) for t in range(256)]
    return hashlib.sha256('\n'.join(lines).encode('ascii')).hexdigest()


def format_leads(leads):
    """Lead bytes as ranges ('81-9F,E0-FC'), '-' for none."""
    ranges = []
    for b in leads:
        if ranges and ranges[-1][1] == b - 1:
            ranges[-1][1] = b
        else:
            ranges.append([b, b])
    return ','.join('%02X-%02X' % (lo, hi) for lo, hi in ranges) or '-'


def parse_leads(text):
    """The lead bytes of format_leads' text; ValueError when it is none."""
    if text == '-':
        return []
    leads = []
    for part in text.split(','):
        lo, hi = (int(x, 16) for x in part.split('-'))
        if not 0 <= lo <= hi <= 0xFF or (leads and lo <= leads[-1]):
            raise ValueError(part)
        leads += range(lo, hi + 1)
    return leads


# ---------------------------------------------------------------- record file


class PageData:
    """One page of the record file."""

    def __init__(self, line, leads, default_mb, default_wide, digest):
        self.line = line
        self.leads, self.default_mb, self.default_wide, self.digest = leads, default_mb, default_wide, digest
        self.fit = {}    # wc -> (mb, line)
        self.pick = {}   # wc -> (mb, line)


def read_fit_data(lines, report):
    """{code page: PageData} of the record file's lines; faults go to report (a FileFaults)."""
    pages = {}
    current = None
    for number, text in enumerate(lines, 1):
        text = text.rstrip('\r\n')
        if not text.strip() or text.startswith('#'):
            continue
        cells = text.split()
        try:
            if cells[0] == 'page' and len(cells) == 6:
                cp = int(cells[1])
                if cp in pages:
                    raise ValueError('code page %d twice' % cp)
                digest = cells[5]
                if len(digest) != 64 or any(c not in '0123456789abcdef' for c in digest):
                    raise ValueError('digest "%s"' % digest)
                current = pages[cp] = PageData(number, parse_leads(cells[2]), int(cells[3], 16),
                                               int(cells[4], 16), digest)
            elif cells[0] in ('fit', 'pick') and len(cells) == 4:
                cp, wc, mb = int(cells[1]), int(cells[2], 16), int(cells[3], 16)
                if current is None or cp not in pages or pages[cp] is not current:
                    raise ValueError('row of code page %d outside its page' % cp)
                if not 0 <= wc <= 0xFFFF or not 0 <= mb <= 0xFFFF:
                    raise ValueError('value out of range')
                table = current.fit if cells[0] == 'fit' else current.pick
                if wc in current.fit or wc in current.pick:
                    raise ValueError('U+%04X twice' % wc)
                table[wc] = (mb, number)
            else:
                raise ValueError('not a page, fit or pick record')
        except ValueError as e:
            report.add(number, str(e) if not str(e).startswith('invalid literal') else 'not a number')
    return pages


# ---------------------------------------------------------------- tables


def decode_or_none(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    if len(text) != 1 or ord(text) > 0xFFFF:
        return None
    return ord(text)


def build_page(code_page, codec, data):
    """(single, double, exact, best) of one page from its codec and its PageData; GenFault when they
    disagree."""
    leads = data.leads
    lead_set = set(leads)
    single = [0] * 256
    for b in range(256):
        if b in lead_set:
            continue
        u = decode_or_none(bytes([b]), codec)
        if u is None and code_page == 1252 and b in CP1252_PASS_THROUGH:
            u = b
        if u is None:
            raise GenFault(data.line, "%s: byte 0x%02X has no character" % (codec, b))
        if b != 0 and u == 0:
            raise GenFault(data.line, "%s: byte 0x%02X decodes to U+0000" % (codec, b))
        single[b] = u
    double = []
    for lead in leads:
        row = [0] * 256
        for trail in range(0x40, 0x100):
            u = decode_or_none(bytes([lead, trail]), codec)
            if u is not None:
                if u == 0:
                    raise GenFault(data.line, "%s: pair %02X%02X decodes to U+0000" % (codec, lead, trail))
                row[trail] = u
        double.append(row)
    if decode_digest(single, leads, double, data.default_wide) != data.digest:
        raise GenFault(data.line, "code page %d: the %s codec decodes otherwise than the imported tables"
                       % (code_page, codec))

    # Every byte sequence of each character.
    sequences = {}
    for b in range(256):
        if b not in lead_set:
            sequences.setdefault(single[b], []).append(b)
    for lead, row in zip(leads, double):
        for trail in range(256):
            if row[trail]:
                sequences.setdefault(row[trail], []).append(lead << 8 | trail)
    exact = {}
    for wc, seqs in sequences.items():
        if len(seqs) == 1:
            exact[wc] = seqs[0]
            continue
        pick = data.pick.get(wc)
        if pick is None:
            raise GenFault(data.line, "code page %d: U+%04X decodes from %s and has no pick record"
                           % (code_page, wc, " ".join("%X" % s for s in seqs)))
        if pick[0] not in seqs:
            raise GenFault(pick[1], "U+%04X is picked as %X, which is not one of its sequences" % (wc, pick[0]))
        exact[wc] = pick[0]
    for wc, (mb, line) in data.pick.items():
        if len(sequences.get(wc, [])) < 2:
            raise GenFault(line, "U+%04X is picked but has only one byte sequence" % wc)
    def defined(mb):
        if mb < 0x100:
            return mb not in lead_set
        return (mb >> 8) in lead_set and double[leads.index(mb >> 8)][mb & 0xFF] != 0

    if not defined(data.default_mb):
        raise GenFault(data.line, "code page %d: default bytes %X are no character" % (code_page, data.default_mb))
    best = {}
    for wc, (mb, line) in data.fit.items():
        if wc in sequences:
            raise GenFault(line, "U+%04X is a character of the page, not a best fit" % wc)
        if not defined(mb):
            raise GenFault(line, "U+%04X fits to %X, which is no character" % (wc, mb))
        best[wc] = mb
    return single, double, exact, best


def c_ident(code_page):
    return "kCp%d" % code_page


def emit_u16_rows(out, values, per_line=16):
    for i in range(0, len(values), per_line):
        out.append("    " + " ".join("0x%04X," % v for v in values[i:i + per_line]))


def emit_pairs(out, name, mapping):
    out.append("const CpPair %s[] = {" % name)
    items = sorted(mapping.items())
    for i in range(0, len(items), 8):
        out.append("    " + " ".join("{0x%04X, 0x%04X}," % kv for kv in items[i:i + 8]))
    if not items:
        out.append("    {0, 0},")
    out.append("};")
    return len(items)


FIT_DATA_NAME = "platform/data/codepage_fit.txt"


def generate(pages, data, header_name):
    """(header text, source text) of the tables of pages [(code page, codec)] from the record file's
    {code page: PageData}; GenFault when they disagree."""
    origin = "Python %d.%d codecs and %s" % (sys.version_info[0], sys.version_info[1], FIT_DATA_NAME)
    banner = gen_common.banner("gen_codepages.py", origin)

    hdr = [banner, "//",
           "// Code page tables: byte -> UTF-16, UTF-16 -> bytes (exact round trips),",
           "// best-fit UTF-16 -> bytes. Pairs are sorted by wc for binary search; mb",
           "// holds one byte (< 0x100) or a lead byte in the high byte and a trail byte.",
           "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "",
           "struct CpPair {", "    uint16_t wc;  // UTF-16 code unit", "    uint16_t mb;  // byte, or lead << 8 | trail", "};",
           "",
           "struct CpTable {",
           "    uint32_t codePage;",
           "    const uint16_t* single;       // [256] byte -> UTF-16; 0 for lead bytes (byte 0 is U+0000)",
           "    const uint8_t* leadIndex;     // [256] row in `pairs` of a lead byte, 0xFF otherwise; null for single-byte pages",
           "    const uint16_t (*pairs)[256]; // [lead row][trail] -> UTF-16, 0 when undefined",
           "    const CpPair* exact;          // UTF-16 -> bytes, round trip",
           "    size_t exactCount;",
           "    const CpPair* bestFit;        // UTF-16 -> bytes, the page's own best fits",
           "    size_t bestFitCount;",
           "    uint16_t defaultWide;         // character for an undefined byte sequence",
           "    uint16_t defaultMb;           // default character: a byte, or lead << 8 | trail",
           "};",
           "",
           "// Tables sorted by code page.",
           "extern const CpTable kCpTables[];",
           "extern const size_t kCpTableCount;",
           ""]

    src = [banner, "", '#include "%s"' % header_name, "", "namespace {", ""]
    rows = []
    for code_page, codec in sorted(pages):
        if code_page not in data:
            raise GenFault(0, "code page %d has no page record" % code_page)
        page = data[code_page]
        single, double, exact, best = build_page(code_page, codec, page)
        leads = page.leads
        ident = c_ident(code_page)
        src.append("// %s: byte -> UTF-16" % codec)
        src.append("const uint16_t %sSingle[256] = {" % ident)
        emit_u16_rows(src, single)
        src.append("};")
        lead_name = "nullptr"
        pairs_name = "nullptr"
        if leads:
            lead_index = [0xFF] * 256
            for i, b in enumerate(leads):
                lead_index[b] = i
            src.append("const uint8_t %sLeadIndex[256] = {" % ident)
            for i in range(0, 256, 16):
                src.append("    " + " ".join("0x%02X," % v for v in lead_index[i:i + 16]))
            src.append("};")
            src.append("// [lead row][trail byte] -> UTF-16")
            src.append("const uint16_t %sPairs[%d][256] = {" % (ident, len(leads)))
            for b, row in zip(leads, double):
                src.append("  { // lead 0x%02X" % b)
                emit_u16_rows(src, row)
                src.append("  },")
            src.append("};")
            lead_name = "%sLeadIndex" % ident
            pairs_name = "%sPairs" % ident
        n_exact = emit_pairs(src, "%sExact" % ident, exact)
        n_best = emit_pairs(src, "%sBestFit" % ident, best)
        src.append("")
        rows.append("    {%d, %sSingle, %s, %s, %sExact, %d, %sBestFit, %d, 0x%04X, 0x%04X},"
                    % (code_page, ident, lead_name, pairs_name, ident, n_exact, ident, n_best,
                       page.default_wide, page.default_mb))
    for code_page, page in sorted(data.items()):
        if code_page not in dict(pages):
            raise GenFault(page.line, "code page %d is not generated" % code_page)
    src.append("}  // namespace")
    src.append("")
    src.append("const CpTable kCpTables[] = {")
    src.extend(rows)
    src.append("};")
    src.append("const size_t kCpTableCount = sizeof(kCpTables) / sizeof(kCpTables[0]);")
    src.append("")
    return "\n".join(hdr) + "\n", "\n".join(src) + "\n"


def run(pages, data_lines, shown, header_name):
    """(header, source, faults) for the record file's lines, shown in faults as shown."""
    report = gen_common.FileFaults(shown)
    data = read_fit_data(data_lines, report)
    if report.faults:
        return None, None, report.faults
    try:
        hdr, src = generate(pages, data, header_name)
    except GenFault as e:
        report.add(e.line, str(e))
        return None, None, report.faults
    return hdr, src, []


# ---------------------------------------------------------------- self-test


def tiny_records(lines_437):
    """A record file for code page 437 alone, with the codec's own digest."""
    single = [decode_or_none(bytes([b]), "cp437") for b in range(256)]
    digest = decode_digest(single, [], [], 0x3F)
    return ["# tiny", "page 437 - 3F 003F %s" % digest] + lines_437


def self_test():
    test = gen_common.SelfTest("gen_codepages")
    cases = 0
    pages = [(437, "cp437")]
    hdr, src, faults = run(pages, tiny_records(["fit 437 00A4 0F", "fit 437 0100 41"]), "t.txt", "t.h")
    test.check(not faults, "tiny records fail: %s" % faults)
    src = src or ""
    test.check("{0x00A4, 0x000F}, {0x0100, 0x0041}," in src, "best fits not written")
    test.check("{437, kCp437Single, nullptr, nullptr, kCp437Exact, 256, kCp437BestFit, 2, 0x003F, 0x003F}," in src,
               "table row wrong")
    test.check((hdr or "").startswith("// DO NOT EDIT. Generated by tools/gen_codepages.py from Python "),
               "first line wrong")
    test.check(run(pages, tiny_records(["fit 437 00A4 0F", "fit 437 0100 41"]), "t.txt", "t.h")[1] == src,
               "output not deterministic")

    # 932 without its pick records: the codec's doubly encoded characters are a fault.
    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    page932 = PageData(1, leads, 0x3F, 0x30FB, "")
    single = [0 if b in leads else decode_or_none(bytes([b]), "cp932") for b in range(256)]
    double = [[decode_or_none(bytes([lead, t]), "cp932") or 0 if t >= 0x40 else 0 for t in range(256)]
              for lead in leads]
    page932.digest = decode_digest(single, leads, double, 0x30FB)
    try:
        build_page(932, "cp932", page932)
        test.fail("932 without pick records passes")
    except GenFault as e:
        test.check("has no pick record" in str(e), "932 fault: %s" % e)
    cases += 1

    breaks = [
        (["fit 437 0041 42"], "U+0041 is a character of the page"),
        (["pick 437 0041 41"], "has only one byte sequence"),
        (["fit 437 00A4 0F", "fit 437 00A4 0F"], "U+00A4 twice"),
        (["fit 437 00A4 1FF"], "U+00A4 fits to 1FF, which is no character"),
        (["fit 437 00A4"], "not a page, fit or pick record"),
        (["fit 437 zz 0F"], "not a number"),
        (["fit 850 00A4 0F"], "outside its page"),
        (["page 850 - 3F 003F " + "0" * 64], "code page 850 is not generated"),
    ]
    for extra, fragment in breaks:
        _, _, faults = run(pages, tiny_records(extra), "t.txt", "t.h")
        test.check(any(fragment in f for f in faults), "%s: expected %r, got %s" % (extra, fragment, faults))
        test.check(all(gen_common.FAULT_RE.match(f) for f in faults), "%s: fault without line: %s" % (extra, faults))
    cases += len(breaks)
    records = tiny_records([])
    records[1] = records[1][:-1] + ("0" if records[1][-1] != "0" else "1")
    _, _, faults = run(pages, records, "t.txt", "t.h")
    test.check(faults == ["t.txt:2: code page 437: the cp437 codec decodes otherwise than the imported tables"],
               "digest fault: %s" % faults)
    _, _, faults = run([(437, "cp437"), (850, "cp850")], tiny_records([]), "t.txt", "t.h")
    test.check(faults == ["t.txt:0: code page 850 has no page record"], "missing page: %s" % faults)
    cases += 2
    return test.finish(cases)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--self-test", action="store_true", help="run the generator on tiny record files")
    ap.add_argument("files", nargs="*", help="FIT_DATA OUT_HEADER OUT_SOURCE")
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if len(args.files) != 3:
        ap.error("usage: gen_codepages.py FIT_DATA OUT_HEADER OUT_SOURCE")
    fit_data, out_header, out_source = args.files
    with open(fit_data, encoding="ascii") as f:
        lines = f.read().split("\n")
    hdr, src, faults = run(PAGES, lines, fit_data, os.path.basename(out_header))
    if faults:
        gen_common.print_faults(faults)
        return 1
    gen_common.write_if_changed(out_header, hdr, encoding="ascii")
    gen_common.write_if_changed(out_source, src, encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
