#!/usr/bin/env bash
# Runs one whole-program test script against a private X server:
#   run-e2e.sh <test script> <path of tolvan>
# Starts Xvfb on a free display with a window manager, gives the test a fresh
# HOME and XDG folders, and tears everything down afterwards.
set -euo pipefail
test_script="$1"
export TOLVAN_BINARY="$2"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=("$!")
display=""
for _ in $(seq 1 100); do
  if read -r -t 0.1 display <&"$display_fd" && [[ -n "$display" ]]; then break; fi
done
if [[ -z "$display" ]]; then
  echo "run-e2e: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export TOLVAN_LOG=stderr E2E_WORK="$work"

openbox >"$work/openbox.log" 2>&1 &
pids+=("$!")

bash "$test_script"
