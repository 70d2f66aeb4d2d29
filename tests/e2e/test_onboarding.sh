#!/usr/bin/env bash
# The first start opens the onboarding window (client 544 × 652) and logs the
# introduction. From the keyboard: Return (Get Started); Space turns open at
# login on, Tab and Space sync; the recorder takes Super+Alt+V; Return
# (Continue). The window unmaps, the choices are stored, the panel maps and
# the new shortcut toggles it. A second start shows no onboarding.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
analytics="$E2E_WORK/analytics.jsonl"
mkdir -p "$XDG_CONFIG_HOME/Tolvan"
printf '{"analytics-log-file": "%s"}\n' "$analytics" >"$XDG_CONFIG_HOME/Tolvan/defaults.json"
start_tray
trap 'kill $tray_pid ${tolvan_pid:-} 2>/dev/null || true' EXIT

TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
wait_for_onboarding
geometry="$(xwininfo -id "$onboarding_id")"
grep -q "Width: 544$" <<<"$geometry" && grep -q "Height: 652$" <<<"$geometry" \
  || fail "onboarding window is not 544 × 652: $geometry"
wait_for "the introduction's event" grep -q '"onboarding_intro_presented"' "$analytics"

xdotool key Return
sleep 0.6
# The setup screen starts with the keyboard on its first switch.
xdotool key space
sleep 0.2
xdotool key Tab space
sleep 0.5
xdotool key Tab space
sleep 0.3
xdotool key super+alt+v
sleep 0.3
[[ -z "$(xdotool search --onlyvisible --name '^Sync is not available$' 2>/dev/null)" ]] || fail "sync alert on the embedded server"
xdotool key Return
wait_for "the onboarding window to close" onboarding_gone
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"

[[ "$(stored_setting enable-sync)" == "true" ]] || fail "enable-sync stored as '$(stored_setting enable-sync)'"
[[ "$(stored_setting kTLVPreferencesActivationShortcut)" == '{"keyCode":9,"internalModifiers":786432}' ]] \
  || fail "activation shortcut stored as '$(stored_setting kTLVPreferencesActivationShortcut)'"
[[ -f "$XDG_CONFIG_HOME/autostart/tolvan.desktop" ]] || fail "no autostart entry"

wait_for "the panel after onboarding" panel_shows
sleep 0.5
xdotool key --clearmodifiers super+alt+v
wait_for "the panel to close on the new shortcut" panel_gone
xdotool key --clearmodifiers super+alt+v
wait_for "the panel to open on the new shortcut" panel_shows

kill "$tolvan_pid"
wait "$tolvan_pid" 2>/dev/null || true
presented="$(grep -c '"onboarding_intro_presented"' "$analytics")"
: >"$log"
TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
wait_for "the second start" grep -q "AppDelegate: Tolvan .* started" "$log"
sleep 1
onboarding_gone || fail "onboarding shown on the second start"
[[ "$(grep -c '"onboarding_intro_presented"' "$analytics")" == "$presented" ]] || fail "the second start logged the introduction"
echo "onboarding: ok"
