#!/usr/bin/env python3
"""Instruction counts of the block handler under callgrind, for ./ryn bench.

Usage: chain_cost.py CHAIN_COST_PROGRAM OUT_JSON

Runs bench/chain_cost under callgrind for each layout (4096-frame blocks, 86016 frames) and once
for stereo 44.1 kHz in 512-frame blocks, and writes a JSON object: Ir per input frame of each
layout, and the handler's own instructions per 512-frame block (the handler less the front
engine's comProcessWaveBuffer and the analyser's spectrumProcess) as a share of the block's.
Instruction counts do not depend on the machine's load.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

FRAMES = 86016
# Name, channels, rate, headphones.
LAYOUTS = [("stereo44", 2, 44100, 0), ("headphones", 2, 44100, 1), ("5.1-48k", 6, 48000, 0), ("96k", 2, 96000, 0)]


def callgrind(program, args, out):
    subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}", program,
                    *map(str, args)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def total(out):
    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise RuntimeError(f"no instruction total in {out}")


def inclusive(out, functions):
    """Inclusive Ir of each named function (its first listing)."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out], check=True,
                          capture_output=True, text=True).stdout
    found = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \(.*?\)\s+\S*?:(\w+)\(", line)
        if m and m.group(2) in functions and m.group(2) not in found:
            found[m.group(2)] = int(m.group(1).replace(",", ""))
    missing = [f for f in functions if f not in found]
    if missing:
        raise RuntimeError(f"callgrind lists no {', '.join(missing)}")
    return found


def main():
    program, result_path = sys.argv[1], sys.argv[2]
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        for name, channels, rate, headphones in LAYOUTS:
            callgrind(program, [channels, rate, headphones, 4096, FRAMES // 4096], out)
            results[name] = total(out) / FRAMES
        blocks = FRAMES // 512
        callgrind(program, [2, 44100, 0, 512, blocks], out)
        ir = inclusive(out, ["rynpProcessBlock", "comProcessWaveBuffer", "spectrumProcess"])
        handler = ir["rynpProcessBlock"]
        own = handler - ir["comProcessWaveBuffer"] - ir["spectrumProcess"]
        results["handler512_ir_per_block"] = handler / blocks
        results["own512_ir_per_block"] = own / blocks
        results["overhead512_pct"] = 100.0 * own / handler
    with open(result_path, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
