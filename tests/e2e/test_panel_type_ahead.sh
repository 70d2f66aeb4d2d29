#!/usr/bin/env bash
# What is typed right after Super+Shift+V, in the same breath, is the
# panel's search, every time: none of it reaches the window that had the
# keyboard while the panel was still on its way.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults
start_recording_window Recorder
start_tolvan
printf 'abc-item' | xclip -selection clipboard
wait_for "the copy to be kept" history_top_is abc-item

searched="MainView: The list shows a search of 2 characters"
history_shown="MainView: The list shows the history"
typed_into_window() { grep -c '^key [ab] ' "$recorder_out" || true; }
for round in $(seq 1 8); do
  xdotool windowactivate --sync "$window"
  wait_for "the window to have the keyboard (round $round)" is_active "$window"
  searches="$(log_lines "$searched")"
  # The keys follow the shortcut at once, before the panel can have mapped.
  xdotool key --clearmodifiers super+shift+v type ab
  wait_for "the search for the two keys typed after the shortcut (round $round)" log_lines_above "$searched" "$searches"
  [[ "$(typed_into_window)" == 0 ]] || fail "round $round: keys typed after the shortcut reached the window: $(grep '^key' "$recorder_out")"
  wait_for "the panel to have the keyboard (round $round)" panel_is_active
  # Escape empties the search, so the next round starts from the history;
  # the keyboard back in the window closes the panel.
  shown="$(log_lines "$history_shown")"
  xdotool key Escape
  wait_for "the search to be emptied (round $round)" log_lines_above "$history_shown" "$shown"
  xdotool windowactivate --sync "$window"
  wait_for "the panel to close (round $round)" panel_gone
done
echo "panel type-ahead: ok"
