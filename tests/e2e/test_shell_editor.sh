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

# edit_from_panel <word> <title> <text>: opens the editor of the history's
# item found by the word, from the panel, and adds " and more" to its text,
# which then is the text given.
edit_from_panel() {
  local word="$1" title="$2" edited="The edited text has ${#3} characters" before
  before="$(log_lines "$edited")"
  open_panel
  type_search "$word"
  # Return hands the keyboard to the list, whose selected card Ctrl+E opens.
  xdotool key Return ctrl+e
  wait_for "the editor" find_editor "$title"
  xdotool windowactivate "$editor_window"
  wait_for "the editor to have the keyboard" is_active "$editor_window"
  xdotool key ctrl+End
  xdotool type --delay 30 " and more"
  wait_for "the editor to hold \"$3\"" log_lines_above "$edited" "$before"
}

start_tolvan
printf 'first draft' | xclip -selection clipboard
wait_for "the copy captured" history_top_is 'first draft'
edit_from_panel draft Text 'first draft and more'
xdotool key ctrl+q
wait "$tolvan_pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "Ctrl+Q ended with status $status"
[[ "$(stored 'first draft and more')" == 1 ]] || fail "the edit was lost at Ctrl+Q: $("$TOLVAN_STORE_DUMP" "$store")"

start_tolvan
edit_from_panel draft Text 'first draft and more and more'
kill -TERM "$tolvan_pid"
wait "$tolvan_pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "SIGTERM ended with status $status"
[[ "$(stored 'first draft and more and more')" == 1 ]] || fail "the edit was lost at SIGTERM: $("$TOLVAN_STORE_DUMP" "$store")"
echo "shell editor: ok"
