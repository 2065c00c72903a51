#!/usr/bin/env python3
"""Runs every check of the conformance host against a component DLL under Wine, each in a process
of its own, and writes the results in GoogleTest's XML form.

Usage: run_checks.py HOST_EXE COMPONENT_DLL XML_OUT SUITE BARE_PREFIX

The Wine prefix is the caller's (WINEPREFIX, with the component installed); the check
no_installation runs in BARE_PREFIX instead, a prefix without the installation (made on first
use). Some checks first prepare the prefix (PREPARATIONS). Each check gets a profile folder of its
own and a message-box log (the component writes its boxes there instead of showing them). A check
passes when the host exits with 0 after saying so; a crash, an exception escaping the component or
a hang fails only that check. A message box in the installed prefix fails the check too: there the
component has nothing to complain about.
"""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import quoteattr

CHECK_TIMEOUT_S = 300
BARE_CHECKS = {"no_installation"}
# What the prefix needs before a check: first_run starts from a component that never ran.
PREPARATIONS = {"first_run": ["reg", "delete", r"HKCU\SOFTWARE\Ryn\10\18\first_time_enable", "/f"]}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(args, env, timeout):
    return subprocess.run(["wine", *args], env=env, capture_output=True, text=True, errors="replace",
                          timeout=timeout, stdin=subprocess.DEVNULL)


def bare_prefix_env(prefix):
    env = dict(os.environ, WINEPREFIX=os.path.abspath(prefix))
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        os.makedirs(prefix, exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=600)
        subprocess.run(["wineserver", "-w"], env=env, timeout=600)
    return env


def run_check(host, dll, check, env, expect_quiet):
    """Failure texts of one check (empty when it passed), and its output."""
    with tempfile.TemporaryDirectory() as scratch:
        profile = os.path.join(scratch, "profile")
        os.makedirs(profile)
        boxes = os.path.join(scratch, "message-boxes.log")
        check_env = dict(env, RYN_MSGBOX_LOG=windows_path(boxes))
        try:
            result = wine([host, check, windows_path(dll), windows_path(profile)], check_env, CHECK_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            return [f"no result within {CHECK_TIMEOUT_S} s (hung)"], ""
        output = result.stdout.replace("\r", "")
        box_lines = open(boxes, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(boxes) else []
    failures = [line[len("FAIL: "):] for line in output.splitlines() if line.startswith("FAIL: ")]
    passed_line = f"conformance check {check} passed"
    if result.returncode != 0 and not failures:
        tail = " | ".join((output + result.stderr.replace("\r", "")).strip().splitlines()[-5:])
        failures.append(f"the host ended with exit code {result.returncode} (a crash or an escaped exception): {tail}")
    elif result.returncode == 0 and passed_line not in output:
        failures.append("the host ended early without a result (the component ended the process?)")
    if expect_quiet:
        failures += [f"the component showed a message box: {line}" for line in box_lines]
    report = output + "".join(f"message box: {line}\n" for line in box_lines)
    return failures, report


def main():
    host, dll, xml_out, suite, bare_prefix = sys.argv[1:6]
    env = dict(os.environ)
    listing = wine([host, "--list"], env, 120)
    checks = listing.stdout.replace("\r", "").split()
    cases = []
    if listing.returncode != 0 or not checks:
        cases.append(("list", [f"the host lists no checks (exit code {listing.returncode}): {listing.stderr.strip()}"]))
    if not os.path.isfile(dll):
        cases.append(("component", [f"no component DLL at {dll}"]))
        checks = []
    for check in checks:
        bare = check in BARE_CHECKS
        if check in PREPARATIONS:
            wine(PREPARATIONS[check], env, 120)
        failures, report = run_check(host, dll, check, bare_prefix_env(bare_prefix) if bare else env, not bare)
        print(f"== {suite}.{check}: {'FAILED' if failures else 'passed'}\n{report}", flush=True)
        cases.append((check, failures))
    if os.path.isfile(os.path.join(bare_prefix, "system.reg")):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.abspath(bare_prefix)))
    failed = sum(1 for _, failures in cases if failures)
    with open(xml_out, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n')
        for name, failures in cases:
            out.write(f"  <testcase classname={quoteattr(suite)} name={quoteattr(name)} result=\"completed\">\n")
            out.writelines(f"    <failure message={quoteattr(text)}/>\n" for text in failures)
            out.write("  </testcase>\n")
        out.write("</testsuites>\n")
    print(f"{len(cases) - failed} checks passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
