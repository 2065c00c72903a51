#!/usr/bin/env python3
"""Prints the closing tally of a test run: 'N passed, N failed'.

Usage: test_tally.py BUILD_FOLDER... [--results FILE...]

Counts the GoogleTest cases in the XML results of every test executable of the given build
folders, and in the result files named after --results (from test runners outside CTest, in the
same form). An executable registered with CTest, or a result file, that left no results (it
crashed or hung) counts as one failed case. Skipped cases (a machine that cannot run them) count
as neither and are listed, with their reason, above the tally. Exits non-zero when anything failed.
"""
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET


def tests_of(build_dir):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True)
    return [t["name"] for t in json.loads(listing.stdout).get("tests", [])]


def count(label, path):
    """(passed, failed) of one XML result file; its skipped and failed cases are listed."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        print(f"{label}: no results (crashed or did not run)")
        return 0, 1
    passed = failed = 0
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if case.get("result", "completed") == "skipped" or skipped is not None:
            reason = " ".join((skipped.get("message", "") if skipped is not None else "").split())
            print(f"{label}: {case.get('classname')}.{case.get('name')} skipped: {reason}")
            continue
        if case.find("failure") is not None:
            failed += 1
            print(f"{label}: {case.get('classname')}.{case.get('name')} FAILED")
        else:
            passed += 1
    return passed, failed


def main():
    args = sys.argv[1:]
    split = args.index("--results") if "--results" in args else len(args)
    sources = [(f"{build_dir}: {name}", os.path.join(build_dir, "test-results", name + ".xml"))
               for build_dir in args[:split] for name in tests_of(build_dir)]
    sources += [(path, path) for path in args[split + 1:]]
    passed = failed = 0
    for label, path in sources:
        p, f = count(label, path)
        passed += p
        failed += f
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
