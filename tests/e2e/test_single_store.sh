#!/usr/bin/env bash
# One Tolvan per profile: a second start on the same store says that another
# Tolvan runs and exits 0 without touching the store, and a copy made while
# both were started is stored once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"
mkdir -p "$XDG_CONFIG_HOME/Tolvan"
# A returning user (0.1.0 ran before): no first-launch panel takes the front.
cat >"$XDG_CONFIG_HOME/Tolvan/defaults.json" <<'JSON'
{"link-previews": false, "lastLaunchedVersion": {"$type": "data", "value": "eyJtYWpvciI6MCwibWlub3IiOjEsInBhdGNoIjowfQ=="}}
JSON

count_of() { "$TOLVAN_STORE_DUMP" "$store" | grep -c -F -- "$1" || true; }
top_is() { [[ "$("$TOLVAN_STORE_DUMP" "$store" | head -n 1)" == "$1" ]]; }

start_front_window
trap 'kill $front_pid ${tolvan_pid:-} ${second_pid:-} 2>/dev/null || true' EXIT

"$TOLVAN_BINARY" >>"$log" 2>&1 &
tolvan_pid=$!
wait_for "tolvan to start" grep -q "AppDelegate: Tolvan .* started" "$log"

set +e
second_output="$(timeout 20 "$TOLVAN_BINARY" 2>&1)"
second_status=$?
set -e
[[ $second_status -eq 0 ]] || fail "the second start exited with $second_status: $second_output"
grep -q "another Tolvan is already running" <<<"$second_output" || fail "no message from the second start: $second_output"
if grep -q "started" <<<"$second_output"; then fail "the second start went on: $second_output"; fi
kill -0 "$tolvan_pid" || fail "the first tolvan ended"
# The second start showed the first one's panel; the copy below is made
# with the other window in front again, which the panel gives way to.
wait_for "the first Tolvan's panel to have the keyboard" panel_is_active
front_window="$(xdotool search --onlyvisible --classname '^front$' | head -n 1)"
xdotool windowactivate "$front_window"
wait_for "the front window again" front_is_xmessage
wait_for "the panel to give way" panel_gone

printf 'one copy only' | xclip -selection clipboard
wait_for "the new clip" top_is $'TextSnippet\tXmessage\t1\tone copy only'
# A later copy is stored after any second storing of the first.
printf 'the copy after' | xclip -selection clipboard
wait_for "the copy after" top_is $'TextSnippet\tXmessage\t1\tthe copy after'
[[ "$(count_of 'one copy only')" == 1 ]] || fail "the clip was stored more than once"
lock="$store.lock"
[[ "$(stat -c %a "$lock")" == 600 ]] || fail "the lock file is not private"

kill "$tolvan_pid"
wait "$tolvan_pid" 2>/dev/null || true
echo "single store: ok"
