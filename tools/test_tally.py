#!/usr/bin/env python3
"""Prints the closing tally of a test run: 'N passed, N failed'.

Counts the GoogleTest cases in the XML results of every test executable of the given build
folders. An executable registered with CTest that left no results (it crashed or hung) counts
as one failed case. Skipped cases (a machine that cannot run them) count as neither and are
listed, with their reason, above the tally. Exits non-zero when anything failed.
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


def main():
    passed = failed = 0
    for build_dir in sys.argv[1:]:
        for name in tests_of(build_dir):
            path = os.path.join(build_dir, "test-results", name + ".xml")
            try:
                root = ET.parse(path).getroot()
            except (OSError, ET.ParseError):
                print(f"{build_dir}: {name}: no results (crashed or did not run)")
                failed += 1
                continue
            for case in root.iter("testcase"):
                skipped = case.find("skipped")
                if case.get("result", "completed") == "skipped" or skipped is not None:
                    reason = " ".join((skipped.get("message", "") if skipped is not None else "").split())
                    print(f"{build_dir}: {name}: {case.get('classname')}.{case.get('name')} skipped: {reason}")
                    continue
                if case.find("failure") is not None:
                    failed += 1
                    print(f"{build_dir}: {name}: {case.get('classname')}.{case.get('name')} FAILED")
                else:
                    passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
