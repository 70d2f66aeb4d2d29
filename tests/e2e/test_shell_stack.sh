#!/usr/bin/env bash
# The stack: Super+Shift+C in a window with a selection copies it and opens
# the stack holding it; two more copies join; three Ctrl+V paste them into
# that window once each, newest first, and the stack closes.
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
# The grabs are in place once the event loop has run past start-up.
sleep 1
xdotool windowactivate --sync "$window"

latest() { "$TOLVAN_BINARY" get-item sharedPasteboardHistory 0 2>/dev/null; }
stack_shows() { xdotool search --onlyvisible --name "^Tolvan Stack$" >/dev/null; }

xdotool key --clearmodifiers super+shift+c
wait_for "the window's copy" grep -q "^copy alpha$" "$E2E_WORK/recorder.out"
wait_for "the stack" stack_shows
wait_for "alpha captured" sh -c "[ \"\$(\"$TOLVAN_BINARY\" get-item sharedPasteboardHistory 0)\" = alpha ]"

printf 'beta' | xclip -selection clipboard
wait_for "beta captured" sh -c "[ \"\$(\"$TOLVAN_BINARY\" get-item sharedPasteboardHistory 0)\" = beta ]"
printf 'gamma' | xclip -selection clipboard
wait_for "gamma captured" sh -c "[ \"\$(\"$TOLVAN_BINARY\" get-item sharedPasteboardHistory 0)\" = gamma ]"

xdotool windowactivate --sync "$window"
for expected in gamma beta alpha; do
  xdotool key --clearmodifiers ctrl+v
  wait_for "the paste of $expected" grep -q "^paste $expected$" "$E2E_WORK/recorder.out"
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
