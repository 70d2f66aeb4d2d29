#!/usr/bin/env bash
# Installs what is missing, builds Tolvan with its tests and runs every test:
# unit and widget tests (offscreen) and the whole-program tests under Xvfb,
# all inside one private session bus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TOLVAN_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh" --with-tests
as_user=(bash "$root/scripts/as-invoking-user.sh")
"${as_user[@]}" bash "$root/scripts/build.sh" -DTOLVAN_BUILD_TESTS=ON -DTOLVAN_BUILD_BENCH=ON
jobs="$(nproc)"
exec "${as_user[@]}" dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs"
