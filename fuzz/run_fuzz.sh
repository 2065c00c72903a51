#!/usr/bin/env bash
# Builds the fuzz targets for x86_64 and for 32-bit x86 and runs them, all in parallel.
#
#   fuzz/run_fuzz.sh [SECONDS]           fuzz every target for SECONDS (default 60); the corpus each
#                                        run finds is kept in build/fuzz-runs/ and grows run by run
#   fuzz/run_fuzz.sh --smoke [SECONDS]   replay the seed corpora, then fuzz every target for SECONDS
#                                        (default 10) from the seeds alone
#
# Prints per target and architecture the executions, the CPU time and the crashes (inputs that
# made a sanitizer or a check fail, ran out of the 256 MB allocation limit or timed out; they are
# saved in build/fuzz-runs/<arch>/<target>/artifacts/). Exits 1 when any run crashed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ="$ROOT/fuzz"
RUNS="$ROOT/build/fuzz-runs"
TARGETS=(preset_file_fuzz skin_definition_fuzz tags_check_fuzz settings_store_fuzz wav_fuzz dsp_setters_fuzz)
ARCHS=(x64 x86)

smoke=0
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
fi
seconds=${1:-$([ $smoke = 1 ] && echo 10 || echo 60)}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: fuzz/run_fuzz.sh [--smoke] [SECONDS]" >&2; exit 2; }

build() {
  local arch=$1 dir="$ROOT/build/fuzz-$1" extra=()
  [ "$arch" = x86 ] && extra=(-DRYN_FUZZ_32BIT=ON)
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$FUZZ" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ "${extra[@]}" >"$dir.configure.log" 2>&1 ||
      { cat "$dir.configure.log" >&2; echo "fuzz: configuring the $arch targets failed" >&2; exit 1; }
  fi
  ninja -C "$dir" >"$dir.build.log" 2>&1 ||
    { tail -40 "$dir.build.log" >&2; echo "fuzz: building the $arch targets failed" >&2; exit 1; }
}

# One run: replay (smoke mode) and fuzz; writes "<executions> <cpu seconds> <crashes> <note>" into
# the run's result file.
run_target() {
  local arch=$1 target=$2
  local bin="$ROOT/build/fuzz-$arch/$target" work="$RUNS/$arch/$target"
  local seeds="$FUZZ/corpus/$target" corpus note=""
  mkdir -p "$work/artifacts"
  local before
  before=$(find "$work/artifacts" -type f | wc -l)
  if [ $smoke = 1 ]; then
    "$bin" -runs=0 -malloc_limit_mb=256 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" "$seeds" \
      >"$work/replay.log" 2>&1 || true
    note="replayed $(find "$seeds" -type f | wc -l) seeds"
    corpus=$(mktemp -d)
  else
    corpus="$work/corpus"
    mkdir -p "$corpus"
  fi
  local TIMEFORMAT='%3U %3S' cpu
  { time "$bin" -max_total_time="$seconds" -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=30 \
      -print_final_stats=1 -dict="$FUZZ/dict/$target.dict" -artifact_prefix="$work/artifacts/" \
      "$corpus" "$seeds" >"$work/fuzz.log" 2>&1 || true; } 2>"$work/time"
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$work/time")
  [ $smoke = 1 ] && rm -rf "$corpus"
  local executions crashes
  executions=$(awk '/stat::number_of_executed_units/ { n = $NF } END { print n + 0 }' "$work/fuzz.log")
  crashes=$(( $(find "$work/artifacts" -type f | wc -l) - before ))
  echo "$executions $cpu $crashes $note" >"$work/result"
}

for arch in "${ARCHS[@]}"; do build "$arch"; done

# The file targets write a scratch file per input: in memory when the machine has a tmpfs.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

jobs=$(nproc 2>/dev/null || echo 2)
for arch in "${ARCHS[@]}"; do
  for target in "${TARGETS[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    rm -f "$RUNS/$arch/$target/result"
    run_target "$arch" "$target" &
  done
done
wait

failed=0
for arch in "${ARCHS[@]}"; do
  for target in "${TARGETS[@]}"; do
    read -r executions cpu crashes note <"$RUNS/$arch/$target/result"
    printf '%-4s %-22s %12s executions %9s s CPU %3s crashes%s\n' "$arch" "$target" "$executions" "$cpu" "$crashes" \
      "${note:+  ($note)}"
    if [ "$crashes" -ne 0 ] || [ "$executions" -eq 0 ]; then
      failed=1
      echo "     see $RUNS/$arch/$target/fuzz.log and $RUNS/$arch/$target/artifacts/"
    fi
  done
done
exit $failed
