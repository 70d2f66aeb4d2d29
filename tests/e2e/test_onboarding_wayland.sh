#!/usr/bin/env bash
# In a Wayland session keys cannot be posted to other programs, so the
# direct-zorir screen follows Continue, and the choices wait for the end:
# Escape there ends onboarding and stores them (here open at login, turned
# on in the setup screen, and sync left off).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
autostart="$XDG_CONFIG_HOME/autostart/tolvan.desktop"
WAYLAND_DISPLAY=wayland-e2e TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
started_pids+=("$tolvan_pid")
wait_for_onboarding
onboarding_return_to 1
# Space turns open at login on; Return (Continue) comes after it and brings
# the direct-zorir screen, the window staying open.
xdotool key space
onboarding_return_to 2
# The choices are stored together, the autostart entry at once as they are:
# none is there while the last screen is in place.
[[ ! -e "$autostart" ]] || fail "choices stored before the last screen"
xdotool key Escape
wait_for "the window to close on Escape" onboarding_gone
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
[[ -f "$autostart" ]] || fail "open at login, turned on, was not stored"
wait_for "enable-sync to be stored as false" setting_is enable-sync false
echo "onboarding wayland: ok"
