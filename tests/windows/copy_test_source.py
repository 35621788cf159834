#!/usr/bin/env python3
"""Copies a test source of a Linux suite for the Windows build.

    copy_test_source.py IN OUT

The copy starts with a #line marker, so that failures name the original
file and line, and its UTF-16 text is written the Windows way: the u prefix
of string and character literals becomes L, std::u16string becomes
std::basic_string<WCHAR> and char16_t becomes WCHAR (on Windows WCHAR is
wchar_t, which char16_t literals do not convert to). The text is lexed, so
comments, string contents ("%u") and longer identifiers are left alone.

A test whose body calls a test control of the Linux stand-in (Plat...) or
starts a process with fork keeps its name but its body becomes a GTEST_SKIP
naming what it needs, with the body's line count kept. Writes OUT only when its text changes.
"""
import os
import re
import sys

IDENT = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
RENAMES = {"u16string": "basic_string<WCHAR>", "char16_t": "WCHAR"}


def skip_literal(text, i, quote):
    """Index after the literal whose opening quote is at i."""
    i += 1
    while i < len(text) and text[i] != quote:
        i += 2 if text[i] == "\\" else 1
    return i + 1


def rewrite(text):
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(text[i:end])
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(text[i:end])
            i = end
        elif c in "\"'":
            end = skip_literal(text, i, c)
            out.append(text[i:end])
            i = end
        elif c in IDENT:
            j = i
            while j < n and text[j] in IDENT:
                j += 1
            word = text[i:j]
            if word == "u" and j < n and text[j] in "\"'":
                out.append("L")
            elif word in ("uR",) and j < n and text[j] == '"':
                raise SystemExit("raw UTF-16 literals are not converted")
            else:
                out.append(RENAMES.get(word, word))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def code_only(text):
    """The text with comments and literals blanked (same length, newlines kept)."""
    out = list(text)
    i = 0
    n = len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif text[i] in "\"'" and not (i > 0 and text[i - 1] in IDENT and text[i] == "'" and text[i - 1].isdigit()):
            end = skip_literal(text, i, text[i])
        else:
            i += 1
            continue
        for k in range(i, min(end, n)):
            if out[k] != "\n":
                out[k] = " "
        i = end
    return "".join(out)


TEST_HEAD = re.compile(r"\b(?:TEST|TEST_F|TEST_P)\s*\(")
CONTROL = re.compile(r"\bPlat(?!Test\b)[A-Z]\w*|\bfork(?=\s*\()")


def skip_control_tests(text):
    code = code_only(text)
    pieces = []
    at = 0
    for head in TEST_HEAD.finditer(code):
        if head.start() < at:
            continue
        depth, i = 1, head.end()
        while i < len(code) and depth:
            depth += {"(": 1, ")": -1}.get(code[i], 0)
            i += 1
        while i < len(code) and code[i].isspace():
            i += 1
        if i >= len(code) or code[i] != "{":
            continue
        start, depth = i, 0
        while i < len(code):
            depth += {"{": 1, "}": -1}.get(code[i], 0)
            i += 1
            if depth == 0:
                break
        body = code[start:i]
        control = CONTROL.search(body)
        if control is None:
            continue
        lines = body.count("\n")
        pieces.append(text[at:start])
        what = ("fork, a POSIX call" if control.group(0) == "fork"
                else control.group(0) + ", a test control of the Linux stand-in")
        pieces.append('{ GTEST_SKIP() << "needs %s";%s}' % (what, "\n" * lines))
        at = i
    pieces.append(text[at:])
    return "".join(pieces)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    with open(src, encoding="utf-8") as f:
        text = f.read()
    result = '#line 1 "%s"\n%s' % (src, rewrite(skip_control_tests(text)))
    try:
        with open(dst, encoding="utf-8") as f:
            if f.read() == result:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    with open(dst + ".tmp", "w", encoding="utf-8") as f:
        f.write(result)
    os.replace(dst + ".tmp", dst)


if __name__ == "__main__":
    main()
