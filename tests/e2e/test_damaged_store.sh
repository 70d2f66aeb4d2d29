#!/usr/bin/env bash
# A damaged store does not stop the program: its files go aside into one
# dated folder and a fresh store starts. A store that cannot be reached (a
# folder in its place) moves nothing and ends the program with a message
# naming the path.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

folder="$XDG_DATA_HOME/Tolvan"
store="$folder/Tolvan.db"
log="$E2E_WORK/tolvan.log"
mkdir -p "$folder" "$XDG_CONFIG_HOME/Tolvan"
chmod 700 "$folder"
write_defaults
head -c 65536 /dev/urandom >"$store"
printf 'old index' >"$store-search"
mkdir "$store-external"
printf 'old content' >"$store-external/$(printf 'a%.0s' $(seq 1 64))"
damaged_hash="$(sha256sum "$store" | cut -d' ' -f1)"

"$TOLVAN_BINARY" >>"$log" 2>&1 &
tolvan_pid=$!
trap 'kill ${tolvan_pid:-} 2>/dev/null || true' EXIT
wait_for "tolvan to start" grep -q "AppDelegate: Tolvan .* started" "$log"
kill -0 "$tolvan_pid" || fail "tolvan ended on a damaged store"
wait_for "the move to be logged" grep -q "The store was damaged; its files were moved into Tolvan.db-damaged-" "$log"
# The user hears of it in a window of its own, which the keyboard closes.
notice() { xdotool search --onlyvisible --name '^Tolvan could not read its history$' 2>/dev/null | head -n 1; }
notice_shown() { [[ -n "$(notice)" ]]; }
notice_gone() { [[ -z "$(notice)" ]]; }
wait_for "the notice of the damaged store" notice_shown
xdotool windowactivate --sync "$(notice)" >/dev/null 2>&1 || true
xdotool key Return
wait_for "the notice to close" notice_gone
kill -0 "$tolvan_pid" || fail "tolvan ended with the notice"

aside=("$folder"/Tolvan.db-damaged-*)
[[ ${#aside[@]} -eq 1 && -d "${aside[0]}" ]] || fail "expected one folder of damaged files: ${aside[*]}"
[[ "$(sha256sum "${aside[0]}/Tolvan.db" | cut -d' ' -f1)" == "$damaged_hash" ]] || fail "the damaged file was changed"
[[ "$(cat "${aside[0]}/Tolvan.db-search")" == "old index" ]] || fail "the search index was not moved with it"
[[ -f "${aside[0]}/Tolvan.db-external/$(printf 'a%.0s' $(seq 1 64))" ]] || fail "the content folder was not moved with it"
"$TOLVAN_STORE_DUMP" "$store" >/dev/null || fail "the fresh store does not open"
kill "$tolvan_pid"
wait "$tolvan_pid" 2>/dev/null || true
unset tolvan_pid

# A folder where the store file should be: nothing moves, a clear exit.
rm -rf "$folder"
mkdir -p "$store"
set +e
output="$(timeout 30 "$TOLVAN_BINARY" 2>&1)"
status=$?
set -e
[[ $status -ne 0 && $status -ne 124 ]] || fail "expected a failing exit status, got $status"
(( status < 128 )) || fail "the program was killed by a signal ($status) instead of exiting"
grep -q "$store" <<<"$output" || fail "the message does not name the path: $output"
[[ -d "$store" ]] || fail "the folder in the store's place was moved"
compgen -G "$folder/Tolvan.db-damaged-*" >/dev/null && fail "something was moved aside"
echo "damaged store: ok"
