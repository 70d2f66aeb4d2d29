#!/usr/bin/env bash
# Copied file URIs that name things no one may read to the end (a FIFO that
# no one writes to, an endless device) become items without a picture, and
# the copy after them is still taken at once: capture never waits on them.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"
files="$E2E_WORK/files"
mkdir -p "$files" "$XDG_CONFIG_HOME/Tolvan"
cat >"$XDG_CONFIG_HOME/Tolvan/defaults.json" <<'JSON'
{"link-previews": false}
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

# The next copy is stored within 2 s of the poll that sees it (0.25 s poll,
# 0.3 s read delay).
printf 'after the hostile files' | xclip -selection clipboard
for _ in $(seq 1 26); do
  if top_is $'TextSnippet\tXmessage\t1\tafter the hostile files'; then
    kill -0 "$tolvan_pid" || fail "tolvan exited"
    exit 0
  fi
  sleep 0.1
done
fail "the copy after the hostile files was not stored within 2 s"
