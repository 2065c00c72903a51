#!/usr/bin/env python3
"""The summary lines of ./ryn bench, each with its target and a verdict ("ok" / "above target").

Usage: summary.py RESULTS_FOLDER (holding native-*.json and wine-*.json of the benchmark runs and
chain-cost.json of bench/chain_cost.py)
"""
import json
import os
import sys

# Instructions per input frame of the whole block handler (callgrind).
CHAIN_TARGETS = {"stereo44": 300, "headphones": 450, "5.1-48k": 750, "96k": 160}
# The handler's own instructions beside the chain's and the analyser's, share of a 512-frame block.
OVERHEAD_TARGET_PCT = 1.0
# ryn's chain in ffmpeg's lv2 filter against ffmpeg's own enhancer chain, filter time over filter time.
FFMPEG_RATIO_TARGET = 1.0
# The 64-bit Windows build under 64-bit Wine against the native build (the same code width, so
# the difference is Wine's), per frame of the block handler. The 32-bit build is shown beside it:
# with half the vector registers its code itself is slower, under Wine or not.
WINE_AGAINST_NATIVE_TARGET_PCT = 15.0
# The player's chunk list may add at most this to the handler's instructions per frame.
CHUNK_LIST_TARGET_PCT = 1.0


def load_json(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def load(folder, name):
    data = load_json(folder, name)
    return {} if data is None else {b["name"]: b for b in data["benchmarks"]}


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
    difference = 100.0 * (listed - direct) / direct if frames and direct and listed else None
    instructions = ("instructions n/a" if difference is None else
                    f"{direct / frames:.1f} against {listed / frames:.1f} instructions/frame "
                    f"({difference:+.2f} %, callgrind)")
    native, wine = (load(folder, f"{flavour}-chunk_list_bench.json") for flavour in ("native", "wine"))
    times = []
    for name, results in (("native", native), ("wine", wine)):
        d = ns_per_frame(results, "BM_Handler/path:0/block:512/real_time")
        c = ns_per_frame(results, "BM_Handler/path:1/block:512/real_time")
        times.append(f"{name} {text(d)}/{text(c)} ns/frame")
    print(f"block handler 512 frames direct / through the chunk list: {instructions}; {', '.join(times)} "
          f"| target <= +{CHUNK_LIST_TARGET_PCT:.0f} % | {verdict([difference], [CHUNK_LIST_TARGET_PCT])}")


def percent(value):
    return "n/a" if value is None else f"{value:+.1f} %"


def verdict(values, targets):
    if any(v is None for v in values):
        return "n/a"
    return "ok" if all(v <= t for v, t in zip(values, targets)) else "above target"


def main():
    folder = sys.argv[1]
    native = load(folder, "native-pipeline_bench.json")
    wine = load(folder, "wine-pipeline_bench.json")
    wine64 = load(folder, "wine64-pipeline_bench.json")
    lv2 = load(folder, "native-lv2_bench.json")
    cost = load_json(folder, "chain-cost.json") or {}

    chain = [cost.get(name) for name in CHAIN_TARGETS]
    print("chain Ir/frame: " + " ".join(f"{name} {text(v, 0)}" for name, v in zip(CHAIN_TARGETS, chain)) +
          " | target " + " / ".join(str(t) for t in CHAIN_TARGETS.values()) +
          f" | {verdict(chain, CHAIN_TARGETS.values())}")

    overhead = cost.get("overhead512_pct")
    print(f"overhead512 (the handler's own Ir share of a 512-frame block): {text(overhead, 2)} % "
          f"({text(cost.get('own512_ir_per_block'), 0)} of {text(cost.get('handler512_ir_per_block'), 0)} Ir) "
          f"| target <= {OVERHEAD_TARGET_PCT} % | {verdict([overhead], [OVERHEAD_TARGET_PCT])}")

    calls = figure(native, "BM_PlatformCalls/iterations:1", "calls_per_block")
    print(f"playback-thread platform calls per block: {text(calls, 2)} | target 0 | {verdict([calls], [0.0])}")

    for block in (512, 4096):
        name = f"BM_Pipeline/channels:2/rate:44100/block:{block}/real_time"
        n, w64, w32 = ns_per_frame(native, name), ns_per_frame(wine64, name), ns_per_frame(wine, name)
        ratio64, ratio32 = (None if n is None or w is None else 100.0 * (w - n) / n for w in (w64, w32))
        print(f"block handler {block} frames stereo 44.1 kHz: native {text(n)} ns/frame, "
              f"64-bit under wine {text(w64)} ({percent(ratio64)}), 32-bit under wine {text(w32)} ({percent(ratio32)}) "
              f"| target 64-bit under wine <= +{WINE_AGAINST_NATIVE_TARGET_PCT:.0f} % | "
              f"{verdict([ratio64], [WINE_AGAINST_NATIVE_TARGET_PCT])}")
    chunk_list_line(folder)

    # Decimated rates run the chain on every second (fourth) frame: per input frame they should
    # cost no more than 44.1 kHz does.
    full = ns_per_frame(native, "BM_Pipeline/channels:2/rate:44100/block:4096/real_time")
    for rate in (96000, 192000):
        n = ns_per_frame(native, f"BM_Pipeline/channels:2/rate:{rate}/block:4096/real_time")
        print(f"stereo {rate // 1000} kHz: native {text(n)} ns per input frame | target <= {text(full)} "
              f"(44.1 kHz) | {'n/a' if full is None else verdict([n], [full])}")

    ratio = figure(lv2, "BM_FfmpegAgainstItsOwnChain/iterations:1/real_time", "ratio")
    print(f"ffmpeg: ryn's lv2 chain / ffmpeg's aexciter,extrastereo,aecho,alimiter: {text(ratio, 2)} "
          f"| target <= {FFMPEG_RATIO_TARGET} | {verdict([ratio], [FFMPEG_RATIO_TARGET])}")


if __name__ == "__main__":
    main()
