#!/usr/bin/env bash
# Qt says nothing against Tolvan's windows: from the first start through the
# onboarding screens, the panel, each pane of the settings window and the
# About window, Tolvan's log holds no warning or critical message of Qt's
# (a size that cannot be, a layout set twice, a missing property).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
# Qt's messages marked with their kind, so that they stand out of the log.
export QT_MESSAGE_PATTERN='qt-%{type} %{category}: %{message}'
start_tray
started_pids+=("$tray_pid")

TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
started_pids+=("$tolvan_pid")
# The introduction, the setup screen, and on.
wait_for_onboarding
xdotool key Return
sleep 0.8
xdotool key Return
wait_for "the onboarding window to close" onboarding_gone
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
wait_for "the panel after onboarding" panel_shows
sleep 0.5
xdotool key --clearmodifiers Escape
wait_for "the panel to close" panel_gone

settings_windows() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null; }
settings_shows() { [[ -n "$(settings_windows)" ]]; }
"$TOLVAN_BINARY" tolvan://preferences >/dev/null 2>&1
wait_for "the settings window" settings_shows
settings="$(settings_windows | head -n 1)"
# The sidebar's Shortcuts and Rules rows, then General again.
for row_y in 103 137 69; do
  xdotool mousemove --window "$settings" 100 "$row_y" click 1
  sleep 0.5
done
"$TOLVAN_BINARY" tolvan://about >/dev/null 2>&1
wait_for "the About window" sh -c "xdotool search --onlyvisible --name '^About Tolvan$' | grep -q ."
sleep 0.5

warnings="$(grep -E '^qt-(warning|critical|fatal) ' "$log" || true)"
[[ -z "$warnings" ]] || fail "Qt warned: $warnings"
echo "qt warnings: ok"
