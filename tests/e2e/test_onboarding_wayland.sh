#!/usr/bin/env bash
# In a Wayland session keys cannot be posted to other programs, so the
# direct-zorir screen follows Continue; Escape there ends onboarding.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
trap 'kill ${tolvan_pid:-} 2>/dev/null || true' EXIT
WAYLAND_DISPLAY=wayland-e2e TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
wait_for_onboarding
xdotool key Return
sleep 0.6
xdotool key Return
sleep 0.8
onboarding_window >/dev/null || fail "the window closed without the direct-zorir screen"
[[ -z "$(stored_setting enable-sync)" ]] || fail "choices stored before the last screen"
xdotool key Escape
wait_for "the window to close on Escape" onboarding_gone
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
[[ "$(stored_setting enable-sync)" == "false" ]] || fail "enable-sync stored as '$(stored_setting enable-sync)'"
echo "onboarding wayland: ok"
