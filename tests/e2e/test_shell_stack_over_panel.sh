#!/usr/bin/env bash
# Super+Shift+C while the panel is on screen: in the panel it does nothing;
# pressed the moment another window has taken the keyboard back, before the
# panel has slid away, it copies that window's selection and opens the stack,
# and its letter never reaches the window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults
start_recording_window Recorder alpha
start_tolvan

stack_shows() { xdotool search --onlyvisible --name "^Tolvan Stack$" >/dev/null; }
stack_gone() { ! stack_shows; }
copies() { grep -c '^copy alpha$' "$recorder_out" || true; }
leaked() { grep -c '^key c ctrl=0' "$recorder_out" || true; }

# In the panel: nothing. A key typed afterwards reaching the search shows
# that the shortcut's press has been handled by then.
open_panel
searched="MainView: The list shows a search of 1 characters"
searches="$(log_lines "$searched")"
xdotool key --clearmodifiers super+shift+c
xdotool type x
wait_for "the key typed after the shortcut in the search" log_lines_above "$searched" "$searches"
stack_gone || fail "the stack opened from the panel"
[[ "$(copies)" == 0 && "$(leaked)" == 0 ]] || fail "the shortcut in the panel reached the window: $(cat "$recorder_out")"
xdotool windowactivate --sync "$window"
wait_for "the panel to close" panel_gone

for round in 1 2 3; do
  open_panel
  before="$(copies)"
  # The window takes the keyboard back and the shortcut follows at once,
  # while the panel is still on screen.
  xdotool windowactivate --sync "$window" key --clearmodifiers super+shift+c
  wait_for "the window's copy of its selection (round $round)" sh -c "[ \"\$(grep -c '^copy alpha$' '$recorder_out')\" -gt $before ]"
  wait_for "the stack (round $round)" stack_shows
  [[ "$(leaked)" == 0 ]] || fail "round $round: Super+Shift+C typed its letter into the window: $(grep '^key' "$recorder_out")"
  wait_for "the panel to close (round $round)" panel_gone
  xdotool key --clearmodifiers super+shift+c
  wait_for "the stack to close (round $round)" stack_gone
done
echo "stack over the panel: ok"
