#!/usr/bin/env python3
"""Generates the code page tables of the platform stand-in.

Usage: gen_codepages.py OUT_HEADER OUT_SOURCE

Reads Python's standard codecs (cp437, cp850, cp932, cp1252) and writes one
header and one source: for every code page a 256-entry byte -> UTF-16 table,
for double-byte pages a lead-byte index and one 256-entry trail table per
lead byte, a reverse map (UTF-16 -> bytes) sorted for binary search holding
only exact round trips, and a best-fit map (sorted likewise) for characters
that the page shows approximately.

Best fit: for the single-byte pages a character whose compatibility
decomposition, without its combining marks, is one character of the page;
for 932 the one-way mappings the cp932 codec encodes but decodes otherwise.
Bytes 0x81 0x8D 0x8F 0x90 0x9D, unassigned in 1252, map to U+0081 ... as
they do on Windows. Output depends only on the Python version's codecs and
Unicode database (named in the output).
"""

import os
import sys
import unicodedata

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_common  # noqa: E402 (tools/gen_common.py)

# code page, codec, lead-byte ranges (inclusive), default UTF-16 character
# for an undefined byte sequence.
PAGES = [
    (437, "cp437", [], 0x003F),
    (850, "cp850", [], 0x003F),
    (932, "cp932", [(0x81, 0x9F), (0xE0, 0xFC)], 0x30FB),
    (1252, "cp1252", [], 0x003F),
]

# 1252 bytes without a character; Windows passes them through unchanged.
CP1252_PASS_THROUGH = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


def fail(msg):
    sys.stderr.write("gen_codepages.py: error: %s\n" % msg)
    sys.exit(1)


def decode_or_none(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    if len(text) != 1 or ord(text) > 0xFFFF:
        return None
    return ord(text)


def encode_or_none(cp, codec):
    try:
        return chr(cp).encode(codec)
    except UnicodeEncodeError:
        return None


def build_page(code_page, codec, lead_ranges):
    leads = [b for lo, hi in lead_ranges for b in range(lo, hi + 1)]
    lead_set = set(leads)
    single = [0] * 256
    for b in range(256):
        if b in lead_set:
            continue
        u = decode_or_none(bytes([b]), codec)
        if u is None and code_page == 1252 and b in CP1252_PASS_THROUGH:
            u = b
        if u is None:
            fail("%s: byte 0x%02X has no character" % (codec, b))
        if b != 0 and u == 0:
            fail("%s: byte 0x%02X decodes to U+0000" % (codec, b))
        single[b] = u
    double = []
    for lead in leads:
        row = [0] * 256
        for trail in range(0x40, 0x100):
            u = decode_or_none(bytes([lead, trail]), codec)
            if u is not None:
                if u == 0:
                    fail("%s: pair %02X%02X decodes to U+0000" % (codec, lead, trail))
                row[trail] = u
        double.append(row)

    # Reverse map: the codec's own encoding of each character, kept only
    # when it decodes back to the same character.
    exact = {}
    best = {}
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        enc = encode_or_none(cp, codec)
        if enc is None and code_page == 1252 and cp in CP1252_PASS_THROUGH:
            enc = bytes([cp])
        if enc is None:
            continue
        if len(enc) == 1:
            back = single[enc[0]]
            mb = enc[0]
        elif len(enc) == 2 and enc[0] in lead_set:
            back = double[leads.index(enc[0])][enc[1]]
            mb = (enc[0] << 8) | enc[1]
        else:
            fail("%s: U+%04X encodes to %d bytes" % (codec, cp, len(enc)))
        if back == cp:
            exact[cp] = mb
        else:
            best[cp] = mb
    # Every defined byte sequence must have a way back for its character.
    for b in range(256):
        if b not in lead_set and single[b] not in exact:
            fail("%s: U+%04X (byte 0x%02X) has no reverse mapping" % (codec, single[b], b))

    if not lead_ranges:
        for cp in range(0x80, 0x10000):
            if cp in exact or cp in best or 0xD800 <= cp <= 0xDFFF:
                continue
            base = "".join(ch for ch in unicodedata.normalize("NFKD", chr(cp))
                           if unicodedata.combining(ch) == 0)
            if len(base) == 1 and ord(base) in exact and ord(base) >= 0x20 and ord(base) != 0x7F:
                best[cp] = exact[ord(base)]
    return leads, single, double, exact, best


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


def main(argv):
    if len(argv) != 3:
        fail("usage: gen_codepages.py OUT_HEADER OUT_SOURCE")
    out_header, out_source = argv[1], argv[2]
    origin = "Python %d.%d codecs, Unicode %s" % (sys.version_info[0], sys.version_info[1],
                                                    unicodedata.unidata_version)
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
           "    const CpPair* bestFit;        // UTF-16 -> bytes, approximate",
           "    size_t bestFitCount;",
           "    uint16_t defaultWide;         // character for an undefined byte sequence",
           "};",
           "",
           "// Tables sorted by code page.",
           "extern const CpTable kCpTables[];",
           "extern const size_t kCpTableCount;",
           ""]

    src = [banner, "", '#include "%s"' % os.path.basename(out_header), "", "namespace {", ""]
    rows = []
    for code_page, codec, lead_ranges, default_wide in PAGES:
        leads, single, double, exact, best = build_page(code_page, codec, lead_ranges)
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
        rows.append("    {%d, %sSingle, %s, %s, %sExact, %d, %sBestFit, %d, 0x%04X},"
                    % (code_page, ident, lead_name, pairs_name, ident, n_exact, ident, n_best, default_wide))
    src.append("}  // namespace")
    src.append("")
    src.append("const CpTable kCpTables[] = {")
    src.extend(rows)
    src.append("};")
    src.append("const size_t kCpTableCount = sizeof(kCpTables) / sizeof(kCpTables[0]);")
    src.append("")

    for path, lines in ((out_header, hdr), (out_source, src)):
        gen_common.write_if_changed(path, "\n".join(lines) + "\n", encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
