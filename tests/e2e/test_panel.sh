#!/usr/bin/env bash
# The panel from the keyboard: copies fill the history; Super+Shift+V maps
# the panel across the bottom of the screen; typing a word finds its card;
# Return moves to the list and Return again pastes that item into the window
# the user came from, which is active again once the panel has unmapped.
# Reopened, Escape clears the search and Ctrl+1 pastes the first item; the
# shortcut, Escape and Ctrl+W each close the panel and hand the keyboard
# back, and so does the panel losing the keyboard to no window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults
start_recording_window Recorder
start_tolvan

for copied in "apple pie" "banana split" "cherry tart"; do
  printf '%s' "$copied" | xclip -selection clipboard
  wait_for "$copied captured" history_top_is "$copied"
done

closes_and_hands_back() {
  wait_for "the panel to unmap after $1" panel_gone
  wait_for "the keyboard back in the window after $1" is_active "$window"
}

# Across the bottom edge, full width, 332 high (the screen is 1280 × 800).
open_panel
geometry="$(xwininfo -id "$(panel)")"
x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")"
y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")"
width="$(sed -n 's/.*Width: *//p' <<<"$geometry")"
height="$(sed -n 's/.*Height: *//p' <<<"$geometry")"
[[ "$x" == 0 && "$width" == 1280 && "$height" == 332 && "$((y + height))" == 800 ]] \
  || fail "panel at x=$x y=$y ${width}x$height, not across the bottom"

# A word finds its card; Return, Return pastes it where the user was (the
# first Return hands the keyboard to the list before the second is read).
type_search banana
xdotool key Return Return
wait_for "the paste of the found item" grep -q "^paste banana split$" "$recorder_out"
closes_and_hands_back "the paste"

# Reopened within 10 s the search is still there: Escape clears it and the
# panel stays, Escape again ends the search; then Ctrl+1 pastes the first
# item of the history, which only the open panel can do.
first="$(history_item 0)"
open_panel
[[ "$panel_list" == "a search of 6 characters, items: 1" ]] || fail "the panel reopened on $panel_list, not the search"
shown_history="$(log_lines "MainView: The list shows the history")"
xdotool key Escape
wait_for "Escape to clear the search" log_lines_above "MainView: The list shows the history" "$shown_history"
panel_is_active || fail "Escape with a search shown closed the panel"
# The emptied field keeps the keyboard; Escape there ends the search and
# hands the keyboard to the list.
xdotool key Escape
xdotool key --clearmodifiers ctrl+1
wait_for "the quick paste of $first" sh -c "grep -c '^paste ' '$recorder_out' | grep -qx 2"
[[ "$(grep '^paste ' "$recorder_out" | tail -n 1)" == "paste $first" ]] \
  || fail "Ctrl+1 pasted $(grep '^paste ' "$recorder_out" | tail -n 1), not $first"
closes_and_hands_back "Ctrl+1"

# The shortcut again, Escape and Ctrl+W each close it.
open_panel
xdotool key --clearmodifiers super+shift+v
closes_and_hands_back "the shortcut"
open_panel
xdotool key Escape
closes_and_hands_back "Escape"
open_panel
xdotool key --clearmodifiers ctrl+w
closes_and_hands_back "Ctrl+W"

# The keyboard goes to no window while the panel shows: a window the window
# manager never manages (override-redirect) takes the input focus, so it
# names no active window. The panel closes on losing the keyboard, and the
# keyboard goes back to the window the user was in rather than staying
# with no window in front.
"$TOLVAN_CLIPBOARD_OFFER" --class taker,Taker --text UTF8_STRING unused >"$E2E_WORK/taker.log" 2>&1 &
started_pids+=("$!")
wait_for "the focus taker's window" grep -q "^ready " "$E2E_WORK/taker.log"
taker="$(sed -n 's/^ready //p' "$E2E_WORK/taker.log")"
xdotool set_window --overrideredirect 1 "$taker"
open_panel
xdotool windowmap --sync "$taker"
xdotool windowfocus --sync "$taker"
closes_and_hands_back "the keyboard went to no window"
echo "panel: ok"
