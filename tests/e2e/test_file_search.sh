#!/usr/bin/env bash
# A copy of several files is found by each of them: three files copied with
# xclip as a text/uri-list make one item; typed into the panel's search, a
# later file's name, that name with its extension, the last file's name and a
# file's whole path each find it, and Return, Return pastes exactly that copy
# (the clipboard then holds the three files) into the window the user came
# from. Each search starts from a text copied after the files, so a paste of
# anything else shows.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
top_line() { "$TOLVAN_STORE_DUMP" "$store" | head -n 1; }
top_starts() { [[ "$(top_line)" == "$1"* ]]; }
pastes() { grep -c '^paste ' "$recorder_out" || true; }
pastes_above() { [[ "$(pastes)" -gt "$1" ]]; }
as_uri() { python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$1"; }

write_defaults
start_recording_window Recorder
start_tolvan

# In a folder with a blank in its name, as users' folders often are.
files="$E2E_WORK/copied files"
mkdir -p "$files/report"
printf 'figures' >"$files/budget.ods"
printf 'Bring the quarterly figures.\n' >"$files/notes.txt"
uris="$(printf '%s\r\n%s\r\n%s\r\n' "$(as_uri "$files/budget.ods")" "$(as_uri "$files/notes.txt")" \
  "$(as_uri "$files/report")")"
xdotool windowactivate --sync "$window"
printf '%s' "$uris" | xclip -selection clipboard -t text/uri-list
wait_for "the copy of three files" top_starts "FileSnippet"

# Each search starts from the history: the text copied before it, made
# while the panel is closed, takes the panel back there from the search
# before (after a moment: the query's change comes through a debounce).
# last_list: what the panel last said it shows, the history before any.
last_list() {
  grep -E -- "MainView: The (panel opened on|list shows) " "$E2E_WORK/tolvan.log" | tail -n 1 \
    | sed -E 's/.*MainView: The (panel opened on|list shows) //'
}
shows_history() { [[ "$(last_list)" == "" || "$(last_list)" == "the history, "* ]]; }

round=0
for term in "notes" "notes.txt" "report" "$files/notes.txt"; do
  round=$((round + 1))
  printf 'filler %s' "$round" | xclip -selection clipboard
  wait_for "the text copied before searching $term" top_starts "TextSnippet"
  wait_for "the copy before searching $term to take the panel back to the history" shows_history
  before="$(pastes)"
  open_panel
  [[ "$panel_list" == "the history, "* ]] || fail "the panel opened on $panel_list, not the history"
  type_search "$term"
  xdotool key Return Return
  wait_for "a paste of what \"$term\" found" pastes_above "$before"
  pasted="$(xclip -o -selection clipboard -t text/uri-list 2>/dev/null | tr -d '\r')"
  for name in budget.ods notes.txt report; do
    grep -q "/copied%20files/$name\$" <<<"$pasted" \
      || fail "\"$term\" did not find the three files: the clipboard holds '$pasted', the recorder saw $(tail -n 1 "$recorder_out")"
  done
  wait_for "the panel to unmap after pasting what \"$term\" found" panel_gone
done
echo "file search: ok"
