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
    for rate in (96000, 192000):
        name = f"BM_Pipeline/channels:2/rate:{rate}/block:4096/real_time"
        print(f"stereo {rate // 1000} kHz: native {text(ns_per_frame(native, name))} ns per input frame")


if __name__ == "__main__":
    main()
