#!/usr/bin/env bash
# Settings and About, each minimized, come back restored and with the
# keyboard from the tray's item and from a tolvan: link, as the same window;
# About closes with Escape and Ctrl+W, Settings with Ctrl+W, and Ctrl+Q in
# either quits, as the tray's Quit item says.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_top_tray
write_defaults
start_front_window
started_pids+=("$front_pid")
front="$(active_window_decimal)"
start_tolvan
wait_for "the icon in the tray" icon_settled

# shown_windows <title>: Tolvan's mapped windows of that title.
shown_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
all_windows() { xdotool search --name "^$1\$" 2>/dev/null; }
window_gone() { [[ -z "$(shown_windows "$1")" ]]; }
# The window manager has made the window an icon: unmapped, WM_STATE Iconic.
is_minimized() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Iconic" \
    && xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsUnMapped"
}
# Mapped, no longer an icon, and with the keyboard.
is_restored() {
  xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable" \
    && xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Normal" && is_active "$1"
}
# window_opened_by <title> <how>: one window of that title shows and has the
# keyboard; sets shown.
window_opened_by() {
  wait_for "the $1 window after $2" sh -c "xdotool search --onlyvisible --name '^$1\$' | grep -q ."
  shown="$(shown_windows "$1" | head -n 1)"
  wait_for "the $1 window to have the keyboard after $2" is_active "$shown"
}
# minimize <id>: as the window manager's minimize does; the keyboard goes
# back to the window in front.
minimize() {
  xdotool windowminimize "$1"
  wait_for "the window to become an icon" is_minimized "$1"
  wait_for "the keyboard back in the window in front" is_active "$front"
}
# comes_back <title> <id> <how> <command...>: the minimized window is shown
# again, restored, by the command, and no second one is made.
comes_back() {
  local title="$1" id="$2" how="$3"
  shift 3
  minimize "$id"
  "$@"
  wait_for "the minimized $title window to come back from $how" is_restored "$id"
  [[ "$(all_windows "$title" | wc -l)" == 1 ]] || fail "$how made a second $title window"
}
from_tray() {
  open_tray_menu
  choose_in_tray_menu "$1" "${@:2}"
}
link() { "$TOLVAN_BINARY" "$1" >/dev/null 2>&1; }
# close_with <title> <keys>: the keys close the active window of that title.
close_with() {
  xdotool key --clearmodifiers "$2"
  wait_for "$2 to close the $1 window" window_gone "$1"
  wait_for "the keyboard back in the window in front after $2" is_active "$front"
}
quits_with() {
  xdotool key --clearmodifiers ctrl+q
  wait_for "Ctrl+Q in $1 to quit Tolvan" sh -c "! kill -0 $tolvan_pid 2>/dev/null"
}

# About: from the tray's first item and from tolvan://about.
from_tray "About Tolvan" Down Return
window_opened_by "About Tolvan" "the tray's About Tolvan"
about="$shown"
comes_back "About Tolvan" "$about" "the tray" from_tray "About Tolvan" Down Return
comes_back "About Tolvan" "$about" "tolvan://about" link tolvan://about
close_with "About Tolvan" Escape
link tolvan://about
window_opened_by "About Tolvan" "tolvan://about once closed"
close_with "About Tolvan" ctrl+w

# Settings: from the tray's Settings… and from tolvan://preferences.
from_tray "Settings…" Down Down Return
window_opened_by Settings "the tray's Settings…"
settings="$shown"
comes_back Settings "$settings" "the tray" from_tray "Settings…" Down Down Return
comes_back Settings "$settings" "tolvan://preferences" link tolvan://preferences
close_with Settings ctrl+w
link tolvan://preferences
window_opened_by Settings "tolvan://preferences once closed"
quits_with Settings

start_tolvan
link tolvan://about
window_opened_by "About Tolvan" "tolvan://about after a restart"
quits_with About
echo "settings and about windows: ok"
