#!/usr/bin/env python3
"""Import the Windows encoding choices of the code pages from code-page files (c_NNN.nls).

    import_nls.py --origin TEXT --out FILE c_437.nls c_850.nls ...
                                     writes the record file (platform/data/codepage_fit.txt)
    import_nls.py --self-test        runs the importer on tiny files and checks its answers

Run by hand when the code pages change; the build reads only its output,
which is committed. The committed file was made from the files of
Debian's libwine package (built from the published Windows best-fit
tables), fetched and unpacked without installing it:

    apt-get download libwine && dpkg -x libwine_*.deb /tmp/libwine
    tools/import_nls.py --origin "the Debian package libwine 8.0~repack-4 (amd64), /usr/share/wine/nls" \\
        --out platform/data/codepage_fit.txt /tmp/libwine/usr/share/wine/nls/c_{437,850,932,1252}.nls

The code-page files are the binary tables of the Windows NLS format, one
per code page:

    13 words   header: size in words (13), code page, largest character in
               bytes, default byte(s), default UTF-16 character, the two
               translations of the defaults, lead-byte ranges (12 bytes,
               pairs of first and last, ended by 0 0)
    1 word     N: the UTF-16 -> bytes table starts N + 1 words further on
    256 words  byte -> UTF-16
    1 word     G: non-zero when a 256-word glyph table follows
    1 word     D: non-zero when double-byte tables follow: 256 words of
               offsets (in words, from the first of them; 0 for a byte that
               is no lead byte), then the 256-word trail tables they point to
    1 word     (unused)
    UTF-16 -> bytes: 65536 bytes (single-byte pages) or 65536 words (lead
               byte in the high byte)

Every UTF-16 character that the UTF-16 -> bytes table maps to bytes which
decode back to it is an exact mapping; one that it maps to the default byte
has none; any other is a best fit. The output keeps what the build cannot
derive from the byte -> UTF-16 direction alone:

    page CP LEADS DEFAULT_MB DEFAULT_WIDE DECODE   one per code page, before its rows;
        LEADS: lead-byte ranges (81-9F,E0-FC) or '-'; DEFAULT_MB: the
        default byte(s); DEFAULT_WIDE: the character of an undefined byte
        sequence; DECODE: decode_digest() of the byte -> UTF-16 tables,
        which tools/gen_codepages.py checks against its own
    fit CP WC MB     best fit: WC is written as the bytes MB, which stand for another character
    pick CP WC MB    WC decodes from more than one byte sequence and is written as MB

All numbers are hexadecimal; rows are sorted by code page, then WC.
Any fault is reported as FILE:OFFSET: message and nothing is written.
Python 3 standard library only; the output depends on the inputs alone.
"""

import argparse
import hashlib
import os
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_codepages  # noqa: E402 (tools/gen_codepages.py: decode_digest and the record format)
import gen_common  # noqa: E402 (tools/gen_common.py)

HEADER_WORDS = 13


class NlsFault(Exception):
    """A fault of one code-page file, at a byte offset."""

    def __init__(self, offset, message):
        super().__init__('%d: %s' % (offset, message))


class Page:
    """One code page read from its file."""

    def __init__(self):
        self.code_page = 0
        self.default_mb = 0      # default byte, or lead << 8 | trail
        self.default_wide = 0    # character of an undefined byte sequence
        self.leads = []          # lead bytes, ascending
        self.single = []         # [256] byte -> UTF-16 (lead bytes: unused)
        self.double = {}         # lead -> [256] trail -> UTF-16
        self.wc_table = []       # [65536] UTF-16 -> bytes


def parse_nls(data):
    """A Page from the bytes of a code-page file; NlsFault when they are not one."""
    if len(data) % 2:
        raise NlsFault(len(data) - 1, 'odd length')
    count = len(data) // 2
    words = struct.unpack('<%dH' % count, data)

    def need(end, what):
        if end > count:
            raise NlsFault(len(data), '%s runs past the end of the file' % what)

    need(HEADER_WORDS + 1 + 256 + 2, 'the header and byte table')
    if words[0] != HEADER_WORDS:
        raise NlsFault(0, 'header size %d words, expected %d' % (words[0], HEADER_WORDS))
    page = Page()
    page.code_page, max_char = words[1], words[2]
    page.default_mb, page.default_wide = words[3], words[4]
    if max_char not in (1, 2):
        raise NlsFault(4, 'largest character of %d bytes' % max_char)
    lead_bytes = data[14:26]
    ranges = []
    for i in range(0, 12, 2):
        lo, hi = lead_bytes[i], lead_bytes[i + 1]
        if lo == 0 and hi == 0:
            break
        if lo > hi:
            raise NlsFault(14 + i, 'lead-byte range %02X-%02X' % (lo, hi))
        ranges.append((lo, hi))
    wc_start = HEADER_WORDS + 1 + words[HEADER_WORDS]
    page.single = list(words[HEADER_WORDS + 1:HEADER_WORDS + 1 + 256])
    at = HEADER_WORDS + 1 + 256
    if words[at]:
        need(at + 1 + 256 + 1, 'the glyph table')
        at += 256
    at += 1
    has_double = words[at] != 0
    at += 1
    if has_double:
        need(at + 256, 'the lead-byte offsets')
        offsets = words[at:at + 256]
        end = at + 256
        for b in range(256):
            off = offsets[b]
            if off == 0:
                continue
            if off % 256 or off < 256:
                raise NlsFault(2 * (at + b), 'lead byte %02X: trail table offset %d' % (b, off))
            need(at + off + 256, 'the trail table of lead byte %02X' % b)
            page.double[b] = list(words[at + off:at + off + 256])
            end = max(end, at + off + 256)
        at = end
    page.leads = sorted(page.double)
    declared = sorted(b for lo, hi in ranges for b in range(lo, hi + 1))
    if declared != page.leads:
        raise NlsFault(14, 'lead-byte ranges do not match the trail tables')
    if (max_char == 2) != bool(page.leads):
        raise NlsFault(4, 'largest character of %d bytes with %d lead bytes' % (max_char, len(page.leads)))
    if wc_start != at + 1:
        raise NlsFault(2 * HEADER_WORDS, 'UTF-16 table at word %d, expected %d' % (wc_start, at + 1))
    if max_char == 1:
        size = 65536
        page.wc_table = list(data[2 * wc_start:2 * wc_start + size])
    else:
        size = 2 * 65536
        page.wc_table = list(words[wc_start:wc_start + 65536])
    if len(data) != 2 * wc_start + size:
        raise NlsFault(len(data), 'file of %d bytes, expected %d' % (len(data), 2 * wc_start + size))
    return page


def decode(page, mb):
    """The character of byte sequence mb, or None when it is none (a lone lead byte, an undefined pair)."""
    if mb < 0x100:
        return None if mb in page.double else page.single[mb]
    lead, trail = mb >> 8, mb & 0xFF
    if lead not in page.double:
        return None
    wc = page.double[lead][trail]
    # An undefined pair holds the default character; only the default's own bytes really stand for it.
    if wc == page.default_wide and page.wc_table[page.default_wide] != mb:
        return None
    return wc


def records(page):
    """The record lines of one page; NlsFault (offset 0) for a table the rules do not allow."""
    sequences = {}
    for b in range(256):
        if b not in page.double:
            sequences.setdefault(page.single[b], []).append(b)
    for lead in page.leads:
        for trail in range(256):
            mb = lead << 8 | trail
            wc = decode(page, mb)
            if wc is not None:
                sequences.setdefault(wc, []).append(mb)
    if decode(page, page.default_mb) is None:
        raise NlsFault(6, 'default bytes %X stand for no character' % page.default_mb)

    cp = page.code_page
    double = [[page.double[lead][t] for t in range(256)] for lead in page.leads]
    digest = gen_codepages.decode_digest(page.single, page.leads, double, page.default_wide)
    lines = ['page %d %s %02X %04X %s' % (cp, gen_codepages.format_leads(page.leads), page.default_mb,
                                       page.default_wide, digest)]
    for wc in range(0x10000):
        mb = page.wc_table[wc]
        own = sequences.get(wc, [])
        if mb in own:
            if len(own) > 1:
                lines.append('pick %d %04X %02X' % (cp, wc, mb))
            continue
        if own:
            raise NlsFault(0, 'U+%04X decodes from %s but is written as %X' %
                           (wc, ' '.join('%X' % s for s in own), mb))
        if mb == page.default_mb:
            continue  # no mapping: the default character
        if decode(page, mb) is None:
            raise NlsFault(0, 'U+%04X is written as %X, which is no character' % (wc, mb))
        lines.append('fit %d %04X %02X' % (cp, wc, mb))
    return lines


def import_files(paths, origin):
    """The record file's text for the code-page files, or (None, faults)."""
    pages = {}
    faults = []
    sources = []  # (code page, comment line)
    for path in paths:
        with open(path, 'rb') as f:
            data = f.read()
        try:
            page = parse_nls(data)
            if page.code_page in pages:
                raise NlsFault(2, 'code page %d read twice' % page.code_page)
            pages[page.code_page] = (page, records(page))
        except NlsFault as e:
            faults.append('%s:%s' % (path, e))
            continue
        sources.append((page.code_page, '#   %s  sha256 %s' % (os.path.basename(path), hashlib.sha256(data).hexdigest())))
    if faults:
        return None, faults
    head = ['# DO NOT EDIT. Generated by tools/import_nls.py from %s.' % origin,
            '# Code-page files read:']
    head += [line for _, line in sorted(sources)]
    head += ['# Records (hexadecimal numbers): see tools/import_nls.py.',
             '#   page CP LEADS DEFAULT_MB DEFAULT_WIDE DECODE',
             '#   fit CP WC MB     best fit: WC written as MB, which stands for another character',
             '#   pick CP WC MB    WC decodes from several byte sequences and is written as MB']
    body = []
    for cp in sorted(pages):
        body += pages[cp][1]
    return '\n'.join(head + body) + '\n', []


# ---------------------------------------------------------------- self-test


def tiny_nls(code_page, single, wc_table, double=None, default_wide=0x3F, lead_ranges=()):
    """The bytes of a code-page file: single [256], wc_table {wc: mb} (others: the default '?'),
    double {lead: {trail: wc}} (others: default_wide)."""
    two = double is not None
    header = [HEADER_WORDS, code_page, 2 if two else 1, 0x3F, default_wide, 0x3F, 0x3F]
    lead_bytes = b''.join(bytes([lo, hi]) for lo, hi in lead_ranges).ljust(12, b'\0')
    body = list(single) + [0]  # byte table, no glyph table
    if two:
        leads = sorted(double)
        offsets = [0] * 256
        tables = []
        for i, lead in enumerate(leads):
            offsets[lead] = 256 * (i + 1)
            tables += [double[lead].get(t, default_wide) for t in range(256)]
        body += [len(leads)] + offsets + tables
    else:
        body += [0]
    body += [0]
    out = struct.pack('<%dH' % len(header), *header) + lead_bytes
    out += struct.pack('<H', len(body)) + struct.pack('<%dH' % len(body), *body)
    if two:
        out += struct.pack('<65536H', *[wc_table.get(wc, 0x3F) for wc in range(65536)])
    else:
        out += bytes(wc_table.get(wc, 0x3F) for wc in range(65536))
    return out


def self_test():
    test = gen_common.SelfTest('import_nls')
    cases = 0
    # Single-byte page: bytes are their own characters but 0x80 is U+20AC;
    # U+0100 fits to 'A', U+017F has no mapping.
    single = list(range(256))
    single[0x80] = 0x20AC
    wc = {c: c for c in range(256) if c != 0x80}
    wc[0x20AC] = 0x80
    wc[0x0100] = 0x41
    sbcs = tiny_nls(9001, single, wc)
    # Double-byte page: lead 0x81; 0x8140 and 0x8150 both decode to U+3000, written as 0x8150;
    # 0x8145 is the default character itself; 0xA5 is U+FF61 and U+00A5 fits to 0x5C.
    dsingle = list(range(256))
    dsingle[0x81] = 0
    dwc = {c: c for c in range(256) if c != 0x81}
    dsingle[0xA5] = 0xFF61
    dwc.update({0x3000: 0x8150, 0x30FB: 0x8145, 0x00A5: 0x5C, 0xFF61: 0xA5})
    dbcs = tiny_nls(9002, dsingle, dwc, {0x81: {0x40: 0x3000, 0x50: 0x3000, 0x45: 0x30FB}}, 0x30FB,
                    [(0x81, 0x81)])
    with gen_common.TempData() as data:
        for name, blob in (('c_9001.nls', sbcs), ('c_9002.nls', dbcs)):
            with open(data.join(name), 'wb') as f:
                f.write(blob)
        text, faults = import_files([data.join('c_9002.nls'), data.join('c_9001.nls')], 'tiny files')
        test.check(not faults, 'tiny files fail: %s' % faults)
        rows = [line for line in (text or '').splitlines() if not line.startswith('#')]
        test.check(rows[1:2] == ['fit 9001 0100 41'] and rows[0].startswith('page 9001 - 3F 003F '),
                   'single-byte records: %s' % rows[:2])
        test.check(rows[3:] == ['fit 9002 00A5 5C', 'pick 9002 3000 8150'] and
                   rows[2].startswith('page 9002 81-81 3F 30FB '), 'double-byte records: %s' % rows[2:])
        test.check((text or '').startswith('# DO NOT EDIT. Generated by tools/import_nls.py from tiny files.'),
                   'first line wrong')
        again, _ = import_files([data.join('c_9001.nls'), data.join('c_9002.nls')], 'tiny files')
        test.check(again == text, 'output depends on the order of the files')

        # Faults, each naming the file and a byte offset.
        wc_bad = dict(wc)
        wc_bad[0x41] = 0x42  # a character of the page written as another one
        broken = [
            (sbcs[:100], 'runs past the end'),
            (b'\x0c' + sbcs[1:], 'header size 12 words'),
            (sbcs[:-1], 'odd length'),
            (sbcs[:-2], 'file of 66080 bytes'),
            (sbcs[:4] + b'\x03' + sbcs[5:], 'largest character of 3 bytes'),
            (tiny_nls(9003, single, wc_bad), 'U+0041 decodes from 41 but is written as 42'),
            (tiny_nls(9004, dsingle, dwc, {0x81: {0x40: 0x3000, 0x50: 0x3000}}, 0x30FB, [(0x81, 0x82)]),
             'lead-byte ranges do not match'),
            (tiny_nls(9005, dsingle, {**dwc, 0x4E00: 0x8160},
                      {0x81: {0x40: 0x3000, 0x50: 0x3000, 0x45: 0x30FB}}, 0x30FB, [(0x81, 0x81)]),
             'U+4E00 is written as 8160, which is no character'),
        ]
        for i, (blob, fragment) in enumerate(broken):
            name = data.join('bad%d.nls' % i)
            with open(name, 'wb') as f:
                f.write(blob)
            text, faults = import_files([name], 'x')
            test.check(text is None and any(fragment in f for f in faults),
                       'case %d: expected %r, got %s' % (i, fragment, faults))
            test.check(all(f.startswith(name + ':') and gen_common.FAULT_RE.match(f) for f in faults),
                       'case %d: fault without file and offset: %s' % (i, faults))
        cases += len(broken)
        text, faults = import_files([data.join('c_9001.nls'), data.join('c_9001.nls')], 'x')
        test.check(text is None and any('read twice' in f for f in faults), 'a page read twice: %s' % faults)
        cases += 1
    return test.finish(cases)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--self-test', action='store_true', help='run the importer on tiny files')
    ap.add_argument('--origin', help='where the files come from (package, version), for the first line')
    ap.add_argument('--out', help='the record file to write')
    ap.add_argument('files', nargs='*', help='code-page files (c_NNN.nls)')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.origin or not args.out or not args.files:
        ap.error('--origin, --out and at least one file are needed')
    text, faults = import_files(args.files, args.origin)
    if faults:
        gen_common.print_faults(faults)
        return 1
    gen_common.write_if_changed(args.out, text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
