#!/usr/bin/env bash
# The main road under sway, as a user takes it with Wayland windows in
# front: the desktop's key binding runs `tolvan`, and the second start shows
# the running one's panel, along the bottom of the output with the
# keyboard; typing searches; Return pastes the item into the Wayland window
# the user came from through the compositor's virtual keyboard: Ctrl+Shift+V
# into a terminal (foot), Ctrl+V into a native Qt window; Shift+Return pastes
# plain text; Escape hands the keyboard back.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[[ "$compositor" == sway ]] || fail "the key binding and the virtual keyboard are sway's"

paste_target="$(dirname "$TOLVAN_STORE_DUMP")/tolvan-paste-target"
[[ -x "$paste_target" ]] || fail "no paste target at $paste_target"

# sway runs its bindings' commands as the user it runs as, outside the
# test's session bus and home: the binding's command hands the press to the
# test's side through a pipe, and `tolvan` runs there as the user would.
relay="$E2E_WORK/binding-relay"
mkfifo -m 666 "$relay"
( while true; do
    if read -r _ <"$relay"; then
      echo "pressed" >>"$E2E_WORK/tolvan-binding.log"
      "$TOLVAN_BINARY" >>"$E2E_WORK/tolvan-binding.log" 2>&1 || true
    fi
  done ) &
started_pids+=("$!")
swaymsg "bindsym Mod4+Shift+v exec echo pressed >$relay" >/dev/null || fail "sway took no binding"

write_defaults
start_tolvan
grep -q "Keystrokes into Wayland windows: the compositor's virtual keyboard" "$E2E_WORK/tolvan.log" \
  || fail "the keys do not go through sway's virtual keyboard"

# A terminal in front whose program reads every byte as it comes (no line
# buffering), so a paste without a newline arrives too. Its app_id is foot's
# own, whose desktop entry says TerminalEmulator.
received="$E2E_WORK/terminal-received"
: >"$received"
foot sh -c "stty -icanon -echo; exec cat >'$received'" >>"$E2E_WORK/foot.log" 2>&1 &
started_pids+=("$!")
wait_for "foot to have the focus" focused_app_is foot
wtype -k Shift_L "typed" -k Return
wait_for "a typed line to reach foot" grep -q "^typed$" "$received"

for copied in "apple pie" "banana split" "cherry tart"; do
  wl_copy "$copied"
  wait_for "$copied kept" history_top_is "$copied"
done

# The panel: sway's focused window is Tolvan's.
panel_has_keyboard() { focused_app_is Tolvan; }

# press_binding: Super+Shift+V typed on sway's virtual keyboard, as the
# user's keyboard would; waits until the panel has the keyboard and shows
# its list.
press_binding() {
  local before
  before="$(log_lines "MainView: The panel opened on ")"
  wtype -M logo -M shift -k v -m shift -m logo
  wait_for "the panel to have the keyboard" panel_has_keyboard
  wait_for "the panel to show its list" log_lines_above "MainView: The panel opened on " "$before"
}

# wait_for_terminal_text <text>: what foot's program received ends with it.
terminal_ends_with() { [[ "$(cat "$received")" == *"$1" ]]; }

press_binding
# Along the bottom of the 1280 × 800 output, full width, floating where it
# was put: sway's own record of the window.
panel_rect() {
  swaymsg -t get_tree | jq -c 'first(.. | objects | select(.type == "floating_con" and .window_properties.class? == "Tolvan")) | .rect'
}
panel_along_bottom() {
  local rect
  rect="$(panel_rect)"
  [[ -n "$rect" ]] && jq -e '.x == 0 and .width == 1280 and .y + .height == 800' <<<"$rect" >/dev/null
}
wait_for "the panel along the bottom (sway has it at $(panel_rect))" panel_along_bottom

# Typing searches; Return, Return pastes the found item into foot, where
# the binding was pressed, with Ctrl+Shift+V.
found="MainView: The list shows a search of 6 characters, items: [1-9]"
before="$(log_lines "$found")"
wtype banana
wait_for "the search for banana to find something" log_lines_above "$found" "$before"
wtype -k Return
wtype -k Return
wait_for "banana split pasted into foot" terminal_ends_with $'typed\nbanana split'
wait_for "the panel to unmap after the paste" panel_gone
wait_for "foot to have the focus after the paste" focused_app_is foot

# Escape hands the keyboard back: what is typed next reaches foot. The
# panel reopens on the search made a moment ago: Escape clears it, Escape
# again hands the keyboard to the list, and Escape there closes the panel.
press_binding
panel_list="$(grep -- "MainView: The panel opened on " "$E2E_WORK/tolvan.log" | tail -n 1)"
[[ "$panel_list" == *"a search of 6 characters"* ]] || fail "the panel reopened on ${panel_list##*on }, not the search"
shown_history="$(log_lines "MainView: The list shows the history")"
wtype -k Escape
wait_for "Escape to clear the search" log_lines_above "MainView: The list shows the history" "$shown_history"
wtype -k Escape
wtype -k Escape
wait_for "the panel to unmap after Escape" panel_gone
wait_for "foot to have the focus after Escape" focused_app_is foot
wtype " after escape"
wait_for "typing to reach foot after Escape" terminal_ends_with " after escape"

# Shift+Return pastes plain text: of an HTML copy only its text goes on the
# clipboard, and that is what the terminal receives.
html="<p><b>Bold</b> words</p>"
wl_copy --type text/html "$html"
wait_for "the HTML copy kept" sh -c "\"$TOLVAN_STORE_DUMP\" --types \"$store\" | head -n 1 | grep -q 'public.html'"
press_binding
wtype -M shift -k Return -m shift
wait_for "the plain text pasted into foot" terminal_ends_with "$html"
! wl-paste --list-types | grep -qx text/html || fail "the plain-text paste put HTML on the clipboard: $(wl-paste --list-types)"

# A native Qt window pastes on Ctrl+V.
qt_received="$E2E_WORK/qt-received"
QT_QPA_PLATFORM=wayland "$paste_target" --app-id org.example.QtFront "$qt_received" >>"$E2E_WORK/qt.log" 2>&1 &
started_pids+=("$!")
wait_for "the Qt window to have the focus" focused_app_is org.example.QtFront
wl_copy "qt words"
wait_for "qt words kept" history_top_is "qt words"
press_binding
wtype -k Return
wait_for "the Qt window to receive the newest item" grep -q "qt words" "$qt_received"
wait_for "the Qt window to have the focus after the paste" focused_app_is org.example.QtFront
echo "wayland paste keys: ok"
