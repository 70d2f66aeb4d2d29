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
started_pids+=("$tray_pid")

TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
started_pids+=("$tolvan_pid")
wait_for_onboarding
geometry="$(xwininfo -id "$onboarding_id")"
grep -q "Width: 544$" <<<"$geometry" && grep -q "Height: 652$" <<<"$geometry" \
  || fail "onboarding window is not 544 × 652: $geometry"
wait_for "the introduction's event" grep -q '"onboarding_intro_presented"' "$analytics"

onboarding_return_to 1
# The setup screen starts with the keyboard on its first switch: Space turns
# open at login on, Tab and Space sync, which the embedded server answers
# can be used.
xdotool key space Tab space
wait_for "the embedded server's answer" grep -q "SetupViewModel: Sync availability answered: usable" "$log"
[[ -z "$(xdotool search --onlyvisible --name '^Sync is not available$' 2>/dev/null)" ]] || fail "sync alert on the embedded server"
recordings="$(log_lines "ShortcutRecorder: Recording a shortcut")"
xdotool key Tab space
wait_for "the recorder to record" log_lines_above "ShortcutRecorder: Recording a shortcut" "$recordings"
xdotool key super+alt+v
wait_for "the recording to end" grep -q "ShortcutRecorder: Recording ended" "$log"
xdotool key Return
wait_for "the onboarding window to close" onboarding_gone
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"

wait_for "enable-sync to be stored as true" setting_is enable-sync true
wait_for "Super+Alt+V to be stored as the activation shortcut" \
  setting_is kTLVPreferencesActivationShortcut '{"keyCode":9,"internalModifiers":786432}'
[[ -f "$XDG_CONFIG_HOME/autostart/tolvan.desktop" ]] || fail "no autostart entry"

panel_ready_since 0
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
started_pids+=("$tolvan_pid")
wait_for "the second start" grep -q "AppDelegate: Tolvan .* started" "$log"
# Onboarding is modal: had it opened, its introduction would have been in
# place, and its event logged, before the start line.
if onboarding_screen_in_place 0; then fail "onboarding shown on the second start"; fi
[[ "$(grep -c '"onboarding_intro_presented"' "$analytics")" == "$presented" ]] || fail "the second start logged the introduction"
echo "onboarding: ok"
