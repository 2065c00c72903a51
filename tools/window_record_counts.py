#!/usr/bin/env python3
"""Counts the functions of window/ (declarations and definitions, tests left out) by what they
take: the whole control-window record (RyngHandle) or one of its parts, and how many of each take
it const. A reading aid for reviews of how much of the record each function sees; not a check.

Usage: tools/window_record_counts.py [TYPE ...]   (default: RyngHandle and the part types)
Without types it also prints how many functions take parts (any type but RyngHandle) and how many
of those take at least one part const.
"""
import pathlib
import re
import sys

WINDOW = pathlib.Path(__file__).resolve().parent.parent / "window"
DEFAULT_TYPES = ["RyngHandle", "SkinView", "RyngProduct", "RyngChrome", "RyngSession", "RyngTimers",
                 "RyngMessageDialog", "RyngStartUp", "RyngLinks", "RyngRegisteredMessages", "RyngProcessing"]
# A function's name and parameter list, the list on one or more lines; then a body or a ';'.
SIGNATURE = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*(?:const\s*)?(?:\{|;|->)")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "static_cast", "reinterpret_cast"}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'L?"(?:\\.|[^"\\])*"', '""', text)


def count(type_name, any_const=False):
    takes = re.compile(r"(?:^|,)\s*(const\s+)?(?:%s)\s*(?:\*|&)" % type_name)
    total = constant = 0
    for path in sorted(list(WINDOW.glob("*.cpp")) + list(WINDOW.glob("*.h"))):
        for match in SIGNATURE.finditer(strip_comments(path.read_text())):
            if match.group(1) in KEYWORDS:
                continue
            params = [p for p in match.group(2).split(",")]
            hits = [p for p in params if takes.search("," + p)]
            if not hits:
                continue
            total += 1
            consts = [takes.search("," + p).group(1) for p in hits]
            if (any if any_const else all)(consts):
                constant += 1
    return total, constant


for name in sys.argv[1:] or DEFAULT_TYPES:
    total, constant = count(name)
    print(f"{name}: {total} functions, {constant} of them const")
if not sys.argv[1:]:
    total, constant = count("|".join(DEFAULT_TYPES[1:]), any_const=True)
    print(f"parts: {total} functions take parts, {constant} of them at least one part const")
