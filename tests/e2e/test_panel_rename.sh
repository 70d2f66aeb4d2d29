#!/usr/bin/env bash
# Renaming a card from the keyboard: Ctrl+R in the panel edits the first
# card's title; Return stores the name and does nothing more (nothing is
# pasted into the window the user came from, the panel stays, the list has
# the keyboard again, so Ctrl+R works at once); Escape cancels a rename and
# the keyboard is the list's again, so Escape once more closes the panel.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
write_defaults
start_recording_window Recorder
start_tolvan

printf '%s' "milk, eggs, bread" | xclip -selection clipboard
wait_for "the copy captured" history_top_is "milk, eggs, bread"

# The title the first item of the history is stored with ("-" for none).
top_title() { "$TOLVAN_STORE_DUMP" --titles "$store" | head -n 1 | cut -f 5; }
top_title_is() { [[ "$(top_title)" == "$1" ]]; }
# The recording window says every key and paste it gets.
window_got_nothing() { ! grep -q '^\(key\|paste\) ' "$recorder_out"; }

open_panel
xdotool key ctrl+r
sleep 0.3
xdotool type --delay 50 Groceries
xdotool key Return
wait_for "the name stored" top_title_is Groceries
sleep 0.5
window_got_nothing || fail "Return ending the rename reached the window: $(cat "$recorder_out")"
panel_shows || fail "Return ending the rename closed the panel"
panel_is_active || fail "the panel lost the keyboard"

# The list has the keyboard: Ctrl+R renames again; Escape cancels it.
xdotool key ctrl+r
sleep 0.3
xdotool type --delay 50 Pantry
xdotool key Escape
sleep 0.5
panel_shows || fail "Escape cancelling the rename closed the panel"
top_title_is Groceries || fail "Escape stored the name $(top_title)"
xdotool key Escape
wait_for "the second Escape to close the panel" panel_gone
wait_for "the keyboard back in the window" is_active "$window"
top_title_is Groceries || fail "the name changed to $(top_title)"
window_got_nothing || fail "the window got keys from the panel: $(cat "$recorder_out")"
echo "panel rename: ok"
