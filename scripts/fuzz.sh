#!/usr/bin/env bash
# Builds every fuzz target with clang into ./build-fuzz (or $TOLVAN_BUILD_DIR)
# and runs each for a fixed time (FUZZ_SECONDS, default 60) under address and
# undefined-behaviour sanitizers, from its layer's folder, over a scratch copy
# of its corpus. Not part of the test command.
#
# A target platform_<layer>_<name>_fuzzer takes its seeds from
# platform/<layer>/fuzz/corpus/<name> and its dictionary from
# platform/<layer>/fuzz/<name>.dict; a layer's only target may use
# fuzz/corpus and fuzz/*.dict themselves. FUZZ_JOBS targets run at once
# (default 1). Every target runs; findings are written to
# <build dir>/fuzz-findings, each target's whole log to <build dir>/fuzz-logs,
# and the script fails when any target found something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TOLVAN_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"
bash "$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is needed (apt-get install clang)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVAN_BUILD_FUZZERS=ON -DTOLVAN_BUILD_TESTS=OFF -DTOLVAN_BUILD_BENCH=OFF >/dev/null
mapfile -t targets < <(cmake --build "$build_dir" --target help | sed -n 's/^\(platform_[a-z_]*fuzzer\):.*/\1/p')
cmake --build "$build_dir" --target "${targets[@]}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
findings="$build_dir/fuzz-findings"
logs="$build_dir/fuzz-logs"
mkdir -p "$findings" "$logs"

# run_target TARGET: fuzzes one target and prints its summary.
run_target() {
  local target="$1" binary layer layer_dir name corpus dict status=0
  binary="$(find "$build_dir/platform" -name "$target" -type f -executable | head -n 1)"
  layer="$(basename "$(dirname "$binary")")"
  layer_dir="$root/platform/$layer"
  name="${target#platform_"$layer"}"
  name="${name%_fuzzer}"
  name="${name#_}"
  corpus="$layer_dir/fuzz/corpus"
  [[ -n "$name" && -d "$corpus/$name" ]] && corpus="$corpus/$name"
  dict="$layer_dir/fuzz/$name.dict"
  if [[ -z "$name" || ! -f "$dict" ]]; then
    local dicts=("$layer_dir"/fuzz/*.dict)
    dict="${dicts[0]}"
  fi
  mkdir -p "$scratch/$target"
  (cd "$layer_dir" && "$binary" -dict="$dict" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$scratch/$target" "$corpus") >"$logs/$target.log" 2>&1 || status=$?
  {
    echo "fuzz: $target ($seconds s, seeds from ${corpus#"$root"/})"
    grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$logs/$target.log" | tail -n 1
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$logs/$target.log"
    if [[ $status -ne 0 ]]; then
      echo "fuzz: $target FOUND A FAULT (exit $status):"
      grep -E 'ERROR|runtime error|Fuzzer: |SUMMARY|Test unit written' "$logs/$target.log" | head -n 8
    fi
  } >"$logs/$target.summary"
  return $status
}

failed=()
pids=()
names=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=("$!")
  names+=("$target")
  if (( ${#pids[@]} >= jobs )); then
    wait "${pids[0]}" || failed+=("${names[0]}")
    cat "$logs/${names[0]}.summary"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for index in "${!pids[@]}"; do
  wait "${pids[$index]}" || failed+=("${names[$index]}")
  cat "$logs/${names[$index]}.summary"
done
if (( ${#failed[@]} > 0 )); then
  echo "fuzz: findings in ${failed[*]} (see $findings)" >&2
  exit 1
fi
