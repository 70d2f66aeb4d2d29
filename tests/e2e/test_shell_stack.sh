#!/usr/bin/env bash
# The stack: Super+Shift+C in a window with a selection copies it and opens
# the stack holding it; two more copies join; three Ctrl+V paste them into
# that window once each, newest first, and the stack closes. The stack's
# window grows with each copy and shrinks back with each paste.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults
start_recording_window Recorder alpha
xdotool windowactivate --sync "$window"
start_tolvan
xdotool windowactivate --sync "$window"

stack_shows() { xdotool search --onlyvisible --name "^Tolvan Stack$" >/dev/null; }
stack_gone() { ! stack_shows; }
# The stack window's height as the X server has it.
stack_height() {
  xwininfo -id "$(xdotool search --onlyvisible --name '^Tolvan Stack$' | head -n 1)" | sed -n 's/^ *Height: *//p'
}
stack_height_is() { [[ "$(stack_height)" == "$1" ]]; }
# stack_takes <rows>: the stack has said it shows that many rows and how high
# it is then, and its window has taken that height (the window follows a
# moment later); sets rows_height.
stack_takes() {
  local line="TolvanStack: The stack shows $1 rows, "
  wait_for "the stack to show $1 rows" log_lines_above "$line" 0
  rows_height="$(grep -- "$line" "$E2E_WORK/tolvan.log" | tail -n 1 | sed 's/.*rows, \([0-9]*\) pixels high.*/\1/')"
  wait_for "the stack window to take $rows_height pixels for $1 rows (it has $(stack_height))" \
    stack_height_is "$rows_height"
}
# holds_ctrl_v <count>: the stack has taken Ctrl+V that many times in all;
# each paste lets it go until its own keystroke is through.
holds_ctrl_v() { wait_for "the stack to hold Ctrl+V (time $1)" log_lines_above "TolvanStack: The stack holds Ctrl+V" "$(($1 - 1))"; }

# The shortcut is held once Tolvan has started.
xdotool key --clearmodifiers super+shift+c
wait_for "the stack" stack_shows
wait_for "the window's copy of its selection" grep -q "^copy alpha$" "$recorder_out"
wait_for "alpha captured" history_top_is alpha
# The window's height with one, two and three rows: it grows with each copy.
stack_takes 1
heights=("$rows_height")
printf 'beta' | xclip -selection clipboard
wait_for "beta captured" history_top_is beta
stack_takes 2
heights+=("$rows_height")
printf 'gamma' | xclip -selection clipboard
wait_for "gamma captured" history_top_is gamma
stack_takes 3
heights+=("$rows_height")
[[ "${heights[0]}" -lt "${heights[1]}" && "${heights[1]}" -lt "${heights[2]}" ]] \
  || fail "the stack did not grow with its rows: ${heights[*]}"

xdotool windowactivate --sync "$window"
rows=3
pasted=0
for expected in gamma beta alpha; do
  holds_ctrl_v $((pasted + 1))
  xdotool key --clearmodifiers ctrl+v
  wait_for "the paste of $expected" grep -q "^paste $expected$" "$recorder_out"
  pasted=$((pasted + 1))
  rows=$((rows - 1))
  # Each paste takes a row away, and the window shrinks back to the height
  # it had with that many rows: no empty band is left below them.
  if [[ "$rows" -gt 0 ]]; then
    wait_for "the stack to shrink to $rows rows (${heights[$((rows - 1))]} pixels, it is $(stack_height))" \
      stack_height_is "${heights[$((rows - 1))]}"
  fi
done
wait_for "the stack to close" stack_gone
[[ "$(grep '^paste ' "$recorder_out" | tr '\n' ' ')" == "paste gamma paste beta paste alpha " ]] \
  || fail "expected three pastes, newest first: $(grep '^paste ' "$recorder_out")"

# With the stack gone Ctrl+V is the window's own again.
wait_for "the stack to let go of Ctrl+V" log_lines_above "TolvanStack: The stack lets go of Ctrl+V" 2
printf 'delta' | xclip -selection clipboard
wait_for "delta on the clipboard" sh -c '[ "$(xclip -o -selection clipboard)" = delta ]'
xdotool key --clearmodifiers ctrl+v
wait_for "the window's own paste" grep -q "^paste delta$" "$recorder_out"
echo "shell stack: ok"
