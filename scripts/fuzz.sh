#!/usr/bin/env bash
# Builds every fuzz target with clang into ./build-fuzz (or $TOLVAN_BUILD_DIR)
# and runs each for a fixed time (FUZZ_SECONDS, default 60) from its layer's
# folder, over a scratch copy of its corpus. Not part of the test command.
# A finding stops the run with the fuzzer's crash file named in its output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TOLVAN_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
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
for target in "${targets[@]}"; do
  binary="$(find "$build_dir/platform" -name "$target" -type f -executable | head -n 1)"
  layer_dir="$root/platform/$(basename "$(dirname "$binary")")"
  corpus="$layer_dir/fuzz/corpus"
  [[ -d "$corpus/rtf" ]] && corpus="$corpus/rtf"
  dict=("$layer_dir"/fuzz/*.dict)
  mkdir -p "$scratch/$target"
  echo "fuzz: $target for ${seconds}s"
  (cd "$layer_dir" && "$binary" -dict="${dict[0]}" -max_total_time="$seconds" "$scratch/$target" "$corpus" 2>&1 | tail -n 8)
done
