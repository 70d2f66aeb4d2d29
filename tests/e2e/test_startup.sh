#!/usr/bin/env bash
# The program starts in an X11 session, logs at info but drops its debug line,
# and without a display exits with a clear message instead of aborting.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
write_defaults
"$TOLVAN_BINARY" >"$log" 2>&1 &
pid=$!
wait_for "info line" grep -q "\[info\] AppDelegate: Tolvan .* started" "$log"
kill -0 "$pid" || fail "tolvan exited early"
if grep -q "Logging initialized" "$log"; then fail "debug line reached the log"; fi
kill "$pid"; wait "$pid" 2>/dev/null || true

set +e
output="$(env -u DISPLAY "$TOLVAN_BINARY" 2>&1)"
status=$?
set -e
[[ $status -eq 1 ]] || fail "expected exit status 1 without a display, got $status"
grep -q "DISPLAY is not set" <<<"$output" || fail "no clear message without a display: $output"

set +e
output="$(DISPLAY=:987 "$TOLVAN_BINARY" 2>&1)"
status=$?
set -e
[[ $status -eq 1 ]] || fail "expected exit status 1 for an unreachable display, got $status"
grep -q "cannot connect to the X11 display" <<<"$output" || fail "no clear message: $output"
echo "startup: ok"
