#!/usr/bin/env bash
# Copied file URIs that name things no one may read to the end (a FIFO that
# no one writes to, an endless device) become items without a picture, and
# the copy after them is still taken: capture never waits on them.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"
files="$E2E_WORK/files"
mkdir -p "$files" "$XDG_CONFIG_HOME/Tolvan"
# A returning user (0.1.0 ran before): no first-launch panel takes the front.
cat >"$XDG_CONFIG_HOME/Tolvan/defaults.json" <<'JSON'
{"link-previews": false, "lastLaunchedVersion": {"$type": "data", "value": "eyJtYWpvciI6MCwibWlub3IiOjEsInBhdGNoIjowfQ=="}}
JSON

top_item() { "$TOLVAN_STORE_DUMP" "$store" | head -n 1; }
top_is() { [[ "$(top_item)" == "$1" ]]; }

start_front_window
trap 'kill $front_pid ${tolvan_pid:-} 2>/dev/null || true' EXIT

TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >>"$log" 2>&1 &
tolvan_pid=$!
wait_for "tolvan to start" grep -q "AppDelegate: Tolvan .* started" "$log"

mkfifo "$files/pipe.png"
printf 'file://%s\r\n' "$files/pipe.png" | xclip -selection clipboard -t text/uri-list
wait_for "the FIFO's item" top_is $'FileSnippet\tXmessage\t1\t'"$files/pipe.png"

printf 'file:///dev/zero\r\n' | xclip -selection clipboard -t text/uri-list
wait_for "the device's item" top_is $'FileSnippet\tXmessage\t1\t/dev/zero'

# A link to the FIFO is followed to it and refused the same way.
ln -s "$files/pipe.png" "$files/link.png"
printf 'file://%s\r\n' "$files/link.png" | xclip -selection clipboard -t text/uri-list
wait_for "the link's item" top_is $'FileSnippet\tXmessage\t1\t'"$files/link.png"

# The next copy is stored: a capture stuck on a FIFO no one writes to or on
# an endless device would never get to it.
printf 'after the hostile files' | xclip -selection clipboard
wait_for "the copy after the hostile files" top_is $'TextSnippet\tXmessage\t1\tafter the hostile files'
kill -0 "$tolvan_pid" || fail "tolvan exited"
echo "hostile files: ok"
