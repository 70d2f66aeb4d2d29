#!/usr/bin/env bash
# Builds Tolvan with the address and undefined-behaviour sanitizers into
# ./build-sanitize (or $TOLVAN_BUILD_DIR) and runs the unit and X11 tests
# there. Not part of the test command: a sanitized build takes its own time.
#   bash scripts/sanitize.sh               # address + undefined
#   TOLVAN_SANITIZE=thread bash scripts/sanitize.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TOLVAN_BUILD_DIR="${TOLVAN_BUILD_DIR:-$root/build-sanitize}"
sanitizers="${TOLVAN_SANITIZE:-address;undefined}"
bash "$root/scripts/install-deps.sh" --with-tests
as_user=(bash "$root/scripts/as-invoking-user.sh")
"${as_user[@]}" bash "$root/scripts/build.sh" -DTOLVAN_BUILD_TESTS=ON -DTOLVAN_BUILD_BENCH=OFF \
  "-DTOLVAN_SANITIZE=$sanitizers"
# Qt and the X libraries keep some allocations for the life of the process;
# leaks are a separate hunt from memory errors.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
exec "${as_user[@]}" dbus-run-session -- ctest --test-dir "$TOLVAN_BUILD_DIR" --output-on-failure \
  --no-tests=error -L 'unit|x11' -j "$(nproc)"
