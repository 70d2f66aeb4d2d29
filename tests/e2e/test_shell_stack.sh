#!/usr/bin/env bash
# The stack: Super+Shift+C in a window with a selection copies it and opens
# the stack holding it; two more copies join; three Ctrl+V paste them into
# that window once each, newest first, and the stack closes. The stack's
# window grows with each copy and shrinks back with each paste.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
mkdir -p "$XDG_CONFIG_HOME/Tolvan"
# Not a first launch: no panel slides in to take the keyboard.
version="$(printf '{"major":0,"minor":1,"patch":0}' | base64 -w0)"
cat >"$XDG_CONFIG_HOME/Tolvan/defaults.json" <<JSON
{"link-previews": false, "lastLaunchedVersion": {"\$type": "data", "value": "$version"}}
JSON

recorder="$(dirname "$TOLVAN_BINARY")/tolvan-recording-window"
[[ -x "$recorder" ]] || fail "no recording window at $recorder"
"$recorder" Recorder "alpha" >"$E2E_WORK/recorder.out" 2>&1 &
recorder_pid=$!
trap 'kill $recorder_pid ${tolvan_pid:-} 2>/dev/null || true' EXIT
wait_for "the recording window" grep -q "^window " "$E2E_WORK/recorder.out"
window="$(sed -n 's/^window //p' "$E2E_WORK/recorder.out" | head -n 1)"
xdotool windowactivate --sync "$window"

TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
xdotool windowactivate --sync "$window"

latest() { "$TOLVAN_BINARY" get-item sharedPasteboardHistory 0 2>/dev/null; }
stack_shows() { xdotool search --onlyvisible --name "^Tolvan Stack$" >/dev/null; }
# The stack window's height as the X server has it.
stack_height() {
  xwininfo -id "$(xdotool search --onlyvisible --name '^Tolvan Stack$' | head -n 1)" | sed -n 's/^ *Height: *//p'
}
# stack_height_is <pixels>: the window has taken that height (it follows its
# rows a moment after they change).
stack_height_is() { [[ "$(stack_height)" == "$1" ]]; }
# The height once it has held still for a moment.
settled_stack_height() {
  local before
  before="$(stack_height)"
  sleep 0.5
  while [[ "$(stack_height)" != "$before" ]]; do before="$(stack_height)"; sleep 0.5; done
  echo "$before"
}

# The first press right after start-up can come before the grab holds:
# press again until the stack opens.
for _ in $(seq 1 10); do
  xdotool key --clearmodifiers super+shift+c
  for _ in $(seq 1 20); do stack_shows && break; sleep 0.1; done
  stack_shows && break
done
stack_shows || fail "the stack shortcut opened nothing: $(cat "$E2E_WORK/recorder.out")"
for _ in $(seq 1 100); do grep -q "^copy alpha$" "$E2E_WORK/recorder.out" && break; sleep 0.1; done
grep -q "^copy alpha$" "$E2E_WORK/recorder.out" \
  || fail "the window never copied; it saw: $(tr '\n' '|' <"$E2E_WORK/recorder.out"); active: $(xprop -root _NET_ACTIVE_WINDOW)"
wait_for "the stack" stack_shows
wait_for "alpha captured" sh -c "[ \"\$(\"$TOLVAN_BINARY\" get-item sharedPasteboardHistory 0)\" = alpha ]"
# The window's height with one, two and three rows: it grows with each copy.
heights=("$(settled_stack_height)")

printf 'beta' | xclip -selection clipboard
wait_for "beta captured" sh -c "[ \"\$(\"$TOLVAN_BINARY\" get-item sharedPasteboardHistory 0)\" = beta ]"
heights+=("$(settled_stack_height)")
printf 'gamma' | xclip -selection clipboard
wait_for "gamma captured" sh -c "[ \"\$(\"$TOLVAN_BINARY\" get-item sharedPasteboardHistory 0)\" = gamma ]"
heights+=("$(settled_stack_height)")
[[ "${heights[0]}" -lt "${heights[1]}" && "${heights[1]}" -lt "${heights[2]}" ]] \
  || fail "the stack did not grow with its rows: ${heights[*]}"

xdotool windowactivate --sync "$window"
rows=3
for expected in gamma beta alpha; do
  xdotool key --clearmodifiers ctrl+v
  wait_for "the paste of $expected" grep -q "^paste $expected$" "$E2E_WORK/recorder.out"
  rows=$((rows - 1))
  # Each paste takes a row away, and the window shrinks back to the height
  # it had with that many rows: no empty band is left below them.
  if [[ "$rows" -gt 0 ]]; then
    wait_for "the stack to shrink to $rows rows (${heights[$((rows - 1))]} pixels, it is $(stack_height))" \
      stack_height_is "${heights[$((rows - 1))]}"
  fi
  sleep 0.5
done
wait_for "the stack to close" sh -c "! xdotool search --onlyvisible --name '^Tolvan Stack$' >/dev/null"

pastes="$(grep -c '^paste ' "$E2E_WORK/recorder.out" || true)"
[[ "$pastes" == "3" ]] || fail "expected three pastes, got: $(grep '^paste ' "$E2E_WORK/recorder.out")"
[[ "$(grep '^paste ' "$E2E_WORK/recorder.out" | tr '\n' ' ')" == "paste gamma paste beta paste alpha " ]] \
  || fail "pastes out of order: $(grep '^paste ' "$E2E_WORK/recorder.out")"

# With the stack gone Ctrl+V is the window's own again.
printf 'delta' | xclip -selection clipboard
xdotool key --clearmodifiers ctrl+v
wait_for "the window's own paste" grep -q "^paste delta$" "$E2E_WORK/recorder.out"
echo "shell stack: ok"
