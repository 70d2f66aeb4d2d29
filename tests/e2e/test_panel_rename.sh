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

# The title the copy is stored with ("-" for none).
title() { "$TOLVAN_STORE_DUMP" --titles "$store" | awk -F '\t' '$4 == "milk, eggs, bread" { print $5 }'; }
title_is() { [[ "$(title)" == "$1" ]]; }
# rename_step <what> <count>: the card's title edit has <what> (began, was
# committed, was cancelled) that many times in all.
edits() { log_lines "ItemCellTitleLabel: A title edit $1"; }
rename_step() { wait_for "title edit number $2 to have $1" log_lines_above "ItemCellTitleLabel: A title edit $1" "$(($2 - 1))"; }

open_panel
xdotool key ctrl+r
rename_step began 1
xdotool type --delay 50 Groceries
xdotool key Return
rename_step "was committed" 1
wait_for "the name stored" title_is Groceries

# The list has the keyboard: Ctrl+R renames again, so Return ending the
# first rename neither closed the panel nor went on to paste. Escape
# cancels this one.
xdotool key ctrl+r
rename_step began 2
panel_is_active || fail "the panel lost the keyboard"
xdotool type --delay 50 Pantry
xdotool key Escape
rename_step "was cancelled" 1
[[ "$(edits "was committed")" == 1 ]] || fail "Escape committed the rename"

# The list has the keyboard again: one more rename begins, and Escape then
# Escape cancel it and close the panel.
xdotool key ctrl+r
rename_step began 3
xdotool key Escape
rename_step "was cancelled" 2
xdotool key Escape
wait_for "the last Escape to close the panel" panel_gone
wait_for "the keyboard back in the window" is_active "$window"

# A key of the window's own comes after any the panel let through.
xdotool key F12
wait_for "the window's own key" grep -q '^key f12 ' "$recorder_out"
[[ "$(grep -c '^\(key\|paste\) ' "$recorder_out")" == 1 ]] \
  || fail "the window got keys from the panel: $(cat "$recorder_out")"
title_is Groceries || fail "the name changed to $(title)"
echo "panel rename: ok"
