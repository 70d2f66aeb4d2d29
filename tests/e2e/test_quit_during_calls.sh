#!/usr/bin/env bash
# A quit that comes in the middle of a flood of automation calls ends the
# program as cleanly as any other quit: SIGTERM while callers keep adding
# items over the session bus ends Tolvan with the status of a clean quit and
# no fatal error or fault logged, the store is sound and holds every item
# the calls were answered as added, and the next start runs on it. Several rounds, as the quit lands at another point
# of the work each time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
rounds="${TOLVAN_QUIT_ROUNDS:-3}"

# caller <round> <index>: AddItem calls one after the other until stopped.
# Each waits for its answer (the caller must still be on the bus when its
# call is checked); the texts answered as added go to answered-<round>.
caller() {
  local index=0 text reply
  while true; do
    text="flood $1-$2-$index"
    reply="$(dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=app.tolvan.Tolvan \
      /app/tolvan/Tolvan app.tolvan.Tolvan.Automation.AddItem string:sharedPasteboardHistory string:"$text" \
      2>/dev/null)" || true
    [[ "$reply" =~ ^[[:space:]]*int64[[:space:]]4 ]] && echo "$text" >>"$E2E_WORK/answered-$1"
    index=$((index + 1))
  done
}
# answered_above <round> <count>: more than that many calls of the round
# were answered as added.
answered_above() { [[ "$(cat "$E2E_WORK/answered-$1" 2>/dev/null | wc -l)" -gt "$2" ]]; }
callers=()
stop_callers() {
  [[ ${#callers[@]} -gt 0 ]] || return 0
  kill "${callers[@]}" 2>/dev/null || true
  wait "${callers[@]}" 2>/dev/null || true
  callers=()
}
trap 'stop_callers; stop_started' EXIT

# Sync on, to a server file of its own: every save starts a sync run, so
# runs are under way when the quit comes, as well as the search indexing.
mkdir -p "$E2E_WORK/cloud"
write_defaults "\"link-previews\": false, \"enable-sync\": true, \"sync-server\": \"file://$E2E_WORK/cloud/server.sqlite\""
for round in $(seq 1 "$rounds"); do
  log="$E2E_WORK/tolvan-round-$round.log"
  TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
  tolvan_pid=$!
  started_pids+=("$tolvan_pid")
  wait_for "Tolvan to start (round $round)" grep -q "AppDelegate: Tolvan .* started" "$log"
  for index in $(seq 1 16); do
    caller "$round" "$index" &
    callers+=("$!")
  done
  # Until items are being stored, then on into the flood: every caller has
  # been answered a few times.
  wait_for "the flood to be stored (round $round)" sh -c "'$TOLVAN_STORE_DUMP' '$store' | grep -q '^TextSnippet.*flood $round-'"
  wait_for "the flood to go on (round $round)" answered_above "$round" 48
  kill -TERM "$tolvan_pid"
  status=0
  wait "$tolvan_pid" || status=$?
  stop_callers
  if grep -qi "fatal" "$log"; then
    fail "round $round: a fatal error at the quit: $(grep -i fatal "$log")"
  fi
  # Work still writing once the store's files were finished is refused
  # ("attempt to write a readonly database") and logged as a fault.
  if grep -q "\[fault\]" "$log"; then
    fail "round $round: a fault at the quit: $(grep "\[fault\]" "$log")"
  fi
  [[ "$status" -eq 0 ]] || fail "round $round: the quit ended Tolvan with status $status"
  [[ "$(sqlite3 "$store" 'PRAGMA integrity_check')" == ok ]] || fail "round $round: the store is damaged"
  "$TOLVAN_STORE_DUMP" "$store" | cut -f4 | sort -u >"$E2E_WORK/stored"
  answered="$(sort -u "$E2E_WORK/answered-$round" | wc -l)"
  ((answered > 0)) || fail "round $round: no call was answered before the quit"
  lost="$(sort -u "$E2E_WORK/answered-$round" | comm -23 - "$E2E_WORK/stored")"
  [[ -z "$lost" ]] || fail "round $round: items answered as added are not stored: $(wc -l <<<"$lost")"
  echo "round $round: $answered items answered and stored"
done

# The next start runs on the store the quits left.
start_tolvan
"$TOLVAN_BINARY" add-item sharedPasteboardHistory "after the floods" >/dev/null || fail "add-item after the floods"
history_top_is "after the floods" || fail "the item added after the floods is not on top: $(history_item 0)"
echo "quit during calls: ok"
