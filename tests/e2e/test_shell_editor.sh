#!/usr/bin/env bash
# Quitting never loses an edit: a text item opened in its editor from the
# panel (Ctrl+E) and changed is in the store after Ctrl+Q, and again after
# SIGTERM (as at logout).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
write_defaults
start_recording_window Recorder

stored() { "$TOLVAN_STORE_DUMP" "$store" | grep -c -F -- "$1" || true; }
editor() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
# Notes the editor's id once it shows: a second search right after can miss
# a window the window manager is still taking in.
find_editor() { editor_window="$(editor "$1")"; [[ -n "$editor_window" ]]; }

# Opens the editor of the history's item found by `word`, from the panel.
edit_from_panel() {
  local word="$1" title="$2"
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers super+shift+v
  wait_for "the panel" panel_shows
  sleep 0.5
  xdotool type --delay 50 "$word"
  sleep 0.6
  xdotool key Return
  sleep 0.3
  xdotool key ctrl+e
  wait_for "the editor" find_editor "$title"
  xdotool windowactivate --sync "$editor_window"
  sleep 0.3
  xdotool key ctrl+End
  xdotool type --delay 30 " and more"
  sleep 0.3
}

start_tolvan
printf 'first draft' | xclip -selection clipboard
wait_for "the copy captured" history_top_is 'first draft'
edit_from_panel draft Text
xdotool key ctrl+q
wait "$tolvan_pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "Ctrl+Q ended with status $status"
[[ "$(stored 'first draft and more')" == 1 ]] || fail "the edit was lost at Ctrl+Q: $("$TOLVAN_STORE_DUMP" "$store")"

start_tolvan
edit_from_panel draft Text
kill -TERM "$tolvan_pid"
wait "$tolvan_pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "SIGTERM ended with status $status"
[[ "$(stored 'first draft and more and more')" == 1 ]] || fail "the edit was lost at SIGTERM: $("$TOLVAN_STORE_DUMP" "$store")"
echo "shell editor: ok"
