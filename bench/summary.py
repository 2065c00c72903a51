#!/usr/bin/env python3
"""The summary lines of ./ryn bench, from the JSON results of the native and the Wine runs.

Usage: summary.py RESULTS_FOLDER (holding native-pipeline_bench.json and wine-pipeline_bench.json)
"""
import json
import os
import sys


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {b["name"]: b for b in json.load(f)["benchmarks"]}


def figure(results, name, counter):
    entry = results.get(name)
    return None if entry is None or counter not in entry else float(entry[counter])


def ns_per_frame(results, name):
    """Google Benchmark stores the inverted rate in seconds per frame."""
    seconds = figure(results, name, "ns_per_frame")
    return None if seconds is None else seconds * 1e9


def text(value, digits=1):
    return "n/a" if value is None else f"{value:.{digits}f}"


def chunk_list_line(folder):
    """The block handler through the player's chunk list against the direct call (chunk_list_bench)."""
    path = os.path.join(folder, "native-chunk_list_callgrind.json")
    counts = json.load(open(path)) if os.path.exists(path) else {}
    frames, direct, listed = counts.get("frames"), counts.get("direct"), counts.get("chunk_list")
    if frames and direct and listed:
        instructions = (f"{direct / frames:.1f} against {listed / frames:.1f} instructions/frame "
                        f"({100.0 * (listed - direct) / direct:+.2f} %, callgrind)")
    else:
        instructions = "instructions n/a"
    native, wine = (load(folder, f"{flavour}-chunk_list_bench.json") for flavour in ("native", "wine"))
    times = []
    for name, results in (("native", native), ("wine", wine)):
        d = ns_per_frame(results, "BM_Handler/path:0/block:512/real_time")
        c = ns_per_frame(results, "BM_Handler/path:1/block:512/real_time")
        times.append(f"{name} {text(d)}/{text(c)} ns/frame")
    print(f"block handler 512 frames direct / through the chunk list: {instructions}; {', '.join(times)}")


def main():
    folder = sys.argv[1]
    native = load(folder, "native-pipeline_bench.json")
    wine = load(folder, "wine-pipeline_bench.json")
    overhead = "BM_PipelineOverhead/real_time"
    print(f"overhead512: native {text(figure(native, overhead, 'overhead_pct'))} % "
          f"wine {text(figure(wine, overhead, 'overhead_pct'))} %")
    calls = figure(native, "BM_PlatformCalls/iterations:1", "calls_per_block")
    print(f"playback-thread platform calls per block: {text(calls, 2) if calls is not None else 'n/a'}")
    for block in (512, 4096):
        name = f"BM_Pipeline/channels:2/rate:44100/block:{block}/real_time"
        n, w = ns_per_frame(native, name), ns_per_frame(wine, name)
        ratio = "n/a" if n is None or w is None else f"{100.0 * (w - n) / n:+.1f} %"
        print(f"block handler {block} frames stereo 44.1 kHz: native {text(n)} ns/frame, wine {text(w)} ns/frame "
              f"(wine against native {ratio})")
    chunk_list_line(folder)
    for rate in (96000, 192000):
        name = f"BM_Pipeline/channels:2/rate:{rate}/block:4096/real_time"
        print(f"stereo {rate // 1000} kHz: native {text(ns_per_frame(native, name))} ns per input frame")


if __name__ == "__main__":
    main()
