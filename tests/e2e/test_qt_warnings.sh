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
finish_onboarding
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
panel_ready_since 0
xdotool key --clearmodifiers Escape
wait_for "the panel to close" panel_gone

settings_windows() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null; }
settings_shows() { [[ -n "$(settings_windows)" ]]; }
"$TOLVAN_BINARY" tolvan://preferences >/dev/null 2>&1
wait_for "the settings window" settings_shows
settings="$(settings_windows | head -n 1)"
# What Qt says while painting a pane is said once the pane shows on the
# screen. The pane's part of the window, right of the sidebar: its colour
# count and checksum. Before its first paint it is the one colour of the
# screen behind it.
pane_picture() {
  import -window "$settings" -crop 400x560+220+0 +repage png:- 2>/dev/null | convert - -format '%k %#' info:-
}
pane_painted() { local picture; picture="$(pane_picture)" && [[ "${picture%% *}" -gt 1 ]]; }
pane_changed_from() { local picture; picture="$(pane_picture)" && [[ "$picture" != "$1" ]]; }
wait_for "the settings window's first pane to be painted" pane_painted
# The sidebar's Shortcuts and Rules rows, then General again.
for row_y in 103 137 69; do
  before="$(pane_picture)"
  xdotool mousemove --window "$settings" 100 "$row_y" click 1
  wait_for "the pane of the sidebar's row at $row_y to be painted" pane_changed_from "$before"
done
"$TOLVAN_BINARY" tolvan://about >/dev/null 2>&1
about_window() { xdotool search --onlyvisible --name '^About Tolvan$' 2>/dev/null | head -n 1; }
about_shows() { [[ -n "$(about_window)" ]]; }
wait_for "the About window" about_shows
about="$(about_window)"
# Tolvan paints a window as it hears it is exposed, which is before it hears
# the window manager's close: once the window is gone, it has been painted.
wait_for "the About window to have the keyboard" is_active "$about"
xdotool key --clearmodifiers alt+F4
wait_for "the About window to close" sh -c "! xwininfo -id $about | grep -q IsViewable"

warnings="$(grep -E '^qt-(warning|critical|fatal) ' "$log" || true)"
[[ -z "$warnings" ]] || fail "Qt warned: $warnings"
echo "qt warnings: ok"
