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
# minimize <id>: as the window manager's minimize does.
minimize() {
  xdotool windowminimize "$1"
  wait_for "the window to become an icon" is_minimized "$1"
}
restored_once() {
  wait_for "the minimized $1 window to come back from $3" is_restored "$2"
  [[ "$(all_windows "$1" | wc -l)" == 1 ]] || fail "$3 made a second $1 window"
}
# comes_back_from_link <title> <id> <link>: the minimized window is shown
# again, restored, by the link, and no second one is made.
comes_back_from_link() {
  minimize "$2"
  wait_for "the keyboard back in the window in front" is_active "$front"
  link "$3"
  restored_once "$1" "$2" "$3"
}
# comes_back_from_tray <title> <id> <keys...>: the same from the tray menu's
# item. Qt makes the loss of the keyboard the application's a moment after
# the window's, and closes an open menu as it does: the menu opens once
# Tolvan has said it is inactive.
app_state_is() {
  [[ "$(grep -E 'AppDelegate: The application is (in)?active' "$E2E_WORK/tolvan.log" | tail -n 1)" == *"is $1" ]]
}
comes_back_from_tray() {
  local title="$1" id="$2"
  shift 2
  wait_for "Tolvan to be active with its $title window" app_state_is active
  minimize "$id"
  wait_for "Tolvan to be inactive" app_state_is inactive
  from_tray "$title" "$@"
  restored_once "$title" "$id" "the tray"
}
from_tray() {
  local title="$1" id="$2"
  shift 2
  open_tray_menu
  wait_for "the tray menu to have the keyboard" keyboard_grabbed
  minimize "$id"
  choose_in_tray_menu "$title" "$@"
  restored_once "$title" "$id" "the tray"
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
comes_back_from_tray "About Tolvan" "$about" Down Return
comes_back_from_link "About Tolvan" "$about" tolvan://about
close_with "About Tolvan" Escape
link tolvan://about
window_opened_by "About Tolvan" "tolvan://about once closed"
close_with "About Tolvan" ctrl+w

# Settings: from the tray's Settings… and from tolvan://preferences.
from_tray "Settings…" Down Down Return
window_opened_by Settings "the tray's Settings…"
settings="$shown"
comes_back_from_tray Settings "$settings" Down Down Return
comes_back_from_link Settings "$settings" tolvan://preferences
close_with Settings ctrl+w
link tolvan://preferences
window_opened_by Settings "tolvan://preferences once closed"
quits_with Settings

start_tolvan
link tolvan://about
window_opened_by "About Tolvan" "tolvan://about after a restart"
quits_with About
echo "settings and about windows: ok"
