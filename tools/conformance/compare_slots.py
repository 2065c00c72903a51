#!/usr/bin/env python3
"""Compares the slot tables of the player's interfaces as MSVC lays them out with the component's
own declarations as mingw GCC lays them out, slot by slot, for x86 and x64.

Usage: compare_slots.py SOURCE_ROOT XML_OUT

MSVC side: clang in MSVC mode dumps the tables of tools/conformance/natural_sdk.h (through
slot_probe.cpp). GCC side: mingw g++ dumps the classes of every header in SOURCE_ROOT/sdk.
GCC's dump names a pure virtual only as __cxa_pure_virtual and gives no signature, so the headers
are compiled twice from a scratch copy: once with every pure specifier removed (the dump then
names each slot), once with only those of non-const methods removed (the slots still shown pure
are the const methods). Neither changes a slot. Classes are matched by their name without
namespace, slots by index, method name and const qualifier: the component keeps the player's
method names, and the qualifier tells apart the two get_data overloads whose order differs
between the compilers. Writes one result per interface and architecture in GoogleTest's XML
form and exits non-zero when a table differs.
"""
import os
import re
import subprocess
import sys
import tempfile
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
ARCHES = [("x86", "i686-pc-windows-msvc", "i686-w64-mingw32-g++-posix"),
          ("x64", "x86_64-pc-windows-msvc", "x86_64-w64-mingw32-g++-posix")]
# The interfaces the component must declare itself; any other interface both sides declare is
# compared too.
REQUIRED = ["service_base", "service_factory_base", "foobar2000_client", "foobar2000_api", "abort_callback",
            "string_base", "audio_chunk", "dsp_chunk_list", "dsp_preset", "dsp_chain_config", "dsp_entry",
            "dsp_entry_v2", "dsp", "dsp_v2", "initquit", "componentversion", "play_callback",
            "play_callback_static", "metadb_handle", "metadb_info_container", "file_info", "dsp_config_manager",
            "dsp_config_callback"]
PROBES = ("slot_probe", "factory_probe")


def short(name):
    """A class name without namespace (template arguments kept)."""
    return re.sub(r"^(\w+::)+", "", name)


def method_name(signature):
    """The method's own name in a printed signature (the identifier before the parameter list),
    with " const" for a const method."""
    head = signature.split("(", 1)[0]
    const = re.search(r"\)\s*const(\s*\[pure\])?$", signature) is not None
    return re.split(r"::|\s|\*|&", head)[-1] + (" const" if const else "")


def msvc_tables(triple):
    """{class: [(table name, [method per slot])]} from clang's MSVC dump of the natural declarations."""
    dump = subprocess.run(["clang++", f"--target={triple}", "-std=c++17", "-fno-rtti", "-fno-exceptions", "-S",
                           "-o", os.devnull, "-Xclang", "-fdump-vtable-layouts",
                           os.path.join(HERE, "slot_probe.cpp")], capture_output=True, text=True)
    if dump.returncode != 0:
        raise RuntimeError(f"clang failed:\n{dump.stderr}")
    classes = {}
    table = None
    for line in dump.stdout.splitlines():
        header = re.match(r"VFTable for (.*) \(\d+ entr(?:y|ies)\)\.$", line)
        if header:
            names = re.findall(r"'([^']+)'", header.group(1))
            owner = names[-1]
            table = None
            if owner in PROBES:
                continue
            tables = classes.setdefault(owner, [])
            if any(t[0] == names[0] for t in tables):
                continue  # printed again for another use
            table = (names[0], [])
            tables.append(table)
            continue
        slot = re.match(r"\s+(\d+) \| (.*)$", line)
        if slot and table is not None:
            assert int(slot.group(1)) == len(table[1])
            table[1].append(method_name(slot.group(2)))
        elif not line.strip() or line.startswith("VFTable indices"):
            table = None
    return classes


PURE = re.compile(r"\)(\s*(const\s*)?(?:noexcept\s*)?(?:override\s*)?)=\s*0\s*;")


def scratch_sdk(source_root, scratch, keep_const_pure):
    """Copies SOURCE_ROOT/sdk into scratch/sdk with the pure specifiers removed (but those of const
    methods when keep_const_pure); returns the headers."""
    def unpure(match):
        return match.group(0) if keep_const_pure and match.group(2) else f"){match.group(1)};"

    headers = []
    source = os.path.join(source_root, "sdk")
    os.makedirs(os.path.join(scratch, "sdk"), exist_ok=True)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if not os.path.isfile(path):
            continue
        text = open(path, encoding="utf-8").read()
        if name.endswith(".h"):
            text = PURE.sub(unpure, text)
            headers.append(name)
        with open(os.path.join(scratch, "sdk", name), "w", encoding="utf-8") as out:
            out.write(text)
    return headers


def is_function(value):
    return not re.fullmatch(r"-?\d+|\(& _ZTI\w+\)", value)


def gcc_tables(compiler, source_root, scratch):
    """{class: [(table name, [method per slot])]} from mingw g++'s class dumps of the sdk headers."""
    named = gcc_dump(compiler, source_root, scratch, keep_const_pure=False)
    const_shown = gcc_dump(compiler, source_root, scratch, keep_const_pure=True)
    for owner, tables in named.items():
        for (_, slots), (_, const_slots) in zip(tables, const_shown.get(owner, [])):
            for index, const_value in enumerate(const_slots[:len(slots)]):
                if const_value == "__cxa_pure_virtual":
                    slots[index] += " const"
    return named


def gcc_dump(compiler, source_root, scratch, keep_const_pure):
    """{class: [(table name, [dumped value per slot])]} from one mingw g++ class dump."""
    headers = scratch_sdk(source_root, scratch, keep_const_pure)
    unit = os.path.join(scratch, "all_headers.cpp")
    with open(unit, "w") as out:
        out.writelines(f'#include "sdk/{h}"\n' for h in headers)
    dump_path = os.path.join(scratch, "classes.txt")
    build = subprocess.run([compiler, "-std=c++20", "-DUNICODE", "-D_UNICODE", "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX",
                            "-D_WIN32_WINNT=0x0601", "-I", scratch, "-I", source_root, "-S", "-o", os.devnull,
                            f"-fdump-lang-class={dump_path}", unit], capture_output=True, text=True)
    if build.returncode != 0:
        raise RuntimeError(f"{compiler} failed:\n{build.stderr}")
    classes = {}
    lines = open(dump_path).read().splitlines()
    i = 0
    while i < len(lines):
        header = re.match(r"Vtable for (.+)$", lines[i])
        i += 1
        if not header:
            continue
        owner = header.group(1)
        entries = []
        i += 1  # the "NAME::_ZTV...: N entries" line
        while i < len(lines):
            entry = re.match(r"(\d+)\s+\(int \(\*\)\(\.\.\.\)\)(.*)$", lines[i])
            if not entry:
                break
            entries.append(entry.group(2).strip())
            i += 1
        tables = []
        previous_function = False
        for value in entries:
            function = is_function(value)
            if function and not previous_function:
                tables.append((owner if not tables else f"secondary table {len(tables)}", []))
            if function:
                tables[-1][1].append(value.split("::")[-1])
            previous_function = function
        classes[owner] = tables
    return classes


def compare(name, msvc, gcc):
    """Failure texts for one interface: each slot whose method differs, and differing table counts."""
    failures = []
    if len(msvc) != len(gcc):
        failures.append(f"{name}: MSVC has {len(msvc)} slot tables, the component {len(gcc)}")
    for (table, msvc_slots), (_, gcc_slots) in zip(msvc, gcc):
        for index in range(max(len(msvc_slots), len(gcc_slots))):
            expected = msvc_slots[index] if index < len(msvc_slots) else "(no slot)"
            actual = gcc_slots[index] if index < len(gcc_slots) else "(no slot)"
            if expected != actual:
                failures.append(f"{name}, table of {table}, slot {index}: MSVC has {expected}, the component {actual}")
    return failures


def main():
    source_root, xml_out = sys.argv[1:3]
    cases = []  # (suite, name, failures)
    for arch, triple, compiler in ARCHES:
        suite = f"slot_tables_{arch}"
        try:
            msvc = msvc_tables(triple)
            with tempfile.TemporaryDirectory() as scratch:
                gcc = gcc_tables(compiler, source_root, scratch)
        except (RuntimeError, OSError) as error:
            cases.append((suite, "dump", [str(error)]))
            continue
        gcc_by_short = {}
        for qualified, tables in gcc.items():
            gcc_by_short.setdefault(short(qualified), []).append((qualified, tables))
        for qualified in sorted(msvc, key=short):
            name = short(qualified)
            found = [t for q, t in gcc_by_short.get(name, []) if q == qualified] or \
                    [t for _, t in gcc_by_short.get(name, [])]
            if not found:
                if name in REQUIRED:
                    cases.append((suite, name, [f"{name}: not declared in sdk/"]))
                else:
                    print(f"{suite}: {name} is not declared in sdk/, not compared")
                continue
            cases.append((suite, name, compare(name, msvc[qualified], found[0])))
        missing = [r for r in REQUIRED if r not in {short(q) for q in msvc}]
        if missing:
            cases.append((suite, "natural declarations", [f"not declared: {', '.join(missing)}"]))
    failed = 0
    with open(xml_out, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n')
        for suite, name, failures in cases:
            out.write(f"  <testcase classname={quoteattr(suite)} name={quoteattr(name)} result=\"completed\">\n")
            for text in failures:
                out.write(f"    <failure message={quoteattr(text)}/>\n")
            out.write("  </testcase>\n")
            for text in failures:
                print(f"{suite}: FAILED {text}")
            failed += bool(failures)
        out.write("</testsuites>\n")
    print(f"{len(cases) - failed} interface tables match, {failed} differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
