#!/usr/bin/env bash
# Nothing saved is lost to sync when the program is killed. Two profiles, A
# and B, share one embedded sync server file, each Tolvan on an X server of
# its own. A receives a burst of AddItem calls over the session bus from
# eight callers at once while its upload waits for the server, and is
# killed with SIGKILL in the middle of it; once A has started again, B
# holds every item A holds.
#
# Then the server file is damaged (random bytes written into it): the next
# runs move it aside into a dated folder beside it, start a fresh one, and
# both profiles upload their history to it again, each item once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

server="$E2E_WORK/cloud/server.sqlite"
mkdir -p "$(dirname "$server")"
start_extra_display
make_profile a "file://$server"
make_profile b "file://$server" "$extra_display"
start_profile_tolvan a
a_pid=$started_pid
start_profile_tolvan b
b_pid=$started_pid

bus_of_a="$(profile_bus_name "$E2E_WORK/profiles/a/data")"
texts_of() { profile_items "$1" | cut -f4 | sort -u; }
# The items A holds that B lacks.
missing_on_b() { comm -23 <(texts_of a) <(texts_of b); }
b_holds_all_of_a() { [[ -z "$(missing_on_b)" ]]; }
# wait_long <description> <command...>: as wait_for, for up to 60 s by the
# clock (each try reads both stores, which takes a while itself).
wait_long() {
  local description="$1" deadline=$((SECONDS + 60))
  shift
  while ((SECONDS < deadline)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  fail "timed out waiting for $description"
}

# Some items synced before: the server file and its zone exist.
for index in 1 2 3; do
  as_profile a "$TOLVAN_BINARY" add-item sharedPasteboardHistory "before $index" || fail "add-item on A"
done
wait_long "A's first items on B" sh -c "'$TOLVAN_STORE_DUMP' '$E2E_WORK/profiles/b/data/Tolvan/Tolvan.db' | grep -qF 'before 3'"

# Another writer holds the server file while the burst comes, so A's upload
# waits (as a slow one does) and the saves of the burst queue up behind it.
python3 -c 'import sqlite3, sys, time
held = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
held.execute("BEGIN IMMEDIATE")
print("held", flush=True)
time.sleep(60)' "$server" >"$E2E_WORK/lock.out" 2>&1 &
lock_holder=$!
on_exit "kill $lock_holder 2>/dev/null"
wait_for "the server file's write lock" grep -q held "$E2E_WORK/lock.out"

# caller <index>: AddItem calls one after the other until stopped.
caller() {
  local index=0
  while true; do
    dbus-send --session --print-reply --reply-timeout=5000 --dest="$bus_of_a" /app/tolvan/Tolvan \
      app.tolvan.Tolvan.Automation.AddItem string:sharedPasteboardHistory string:"burst $1-$index" >/dev/null 2>&1 || true
    index=$((index + 1))
  done
}
callers=()
for index in 1 2 3 4 5 6 7 8; do
  caller "$index" &
  callers+=("$!")
done
on_exit "kill ${callers[*]} 2>/dev/null"
# In the middle of the burst: A has stored part of it, and its callers go on.
burst_stored_above() { [[ "$(texts_of a | grep -c '^burst ' || true)" -gt "$1" ]]; }
wait_long "A to store part of the burst" burst_stored_above 30
kill -KILL "$a_pid"
wait "$a_pid" 2>/dev/null || true
kill "${callers[@]}" 2>/dev/null || true
wait "${callers[@]}" 2>/dev/null || true
kill "$lock_holder" 2>/dev/null || true
wait "$lock_holder" 2>/dev/null || true
count="$(texts_of a | grep -c '^burst ' || true)"
(( count > 20 )) || fail "the burst stored only $count items in A before the kill"
echo "A stored $count items of the burst before the kill"

start_profile_tolvan a
a_pid=$started_pid
wait_long "B to hold every item of A's ($(missing_on_b | wc -l) missing)" b_holds_all_of_a
[[ -z "$(profile_items b | cut -f4 | sort | uniq -d)" ]] || fail "B holds items twice"

# The server file damaged: 800 KB of random bytes over everything past its
# first page, as both are stopped and the file holds all its pages (its log
# copied in); every request of theirs reads there.
kill -TERM "$a_pid" "$b_pid"
wait "$a_pid" 2>/dev/null || true
wait "$b_pid" 2>/dev/null || true
sqlite3 "$server" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null || fail "the server file's log was not copied in"
head -c 819200 /dev/urandom | dd of="$server" bs=4096 seek=1 conv=notrunc status=none
start_profile_tolvan a
start_profile_tolvan b
as_profile a "$TOLVAN_BINARY" add-item sharedPasteboardHistory "after the damage on A" || fail "add-item on A"
wait_for "the damaged file to be moved aside" grep -q \
  "The sync server file was damaged; its files were moved into server.sqlite-damaged-" \
  "$E2E_WORK/tolvan-a.log" "$E2E_WORK/tolvan-b.log"
aside=("$(dirname "$server")"/server.sqlite-damaged-*)
[[ ${#aside[@]} -eq 1 && -f "${aside[0]}/server.sqlite" ]] || fail "expected one folder with the damaged file: ${aside[*]}"
as_profile b "$TOLVAN_BINARY" add-item sharedPasteboardHistory "after the damage on B" || fail "add-item on B"
wait_long "A's item on B" sh -c "'$TOLVAN_STORE_DUMP' '$E2E_WORK/profiles/b/data/Tolvan/Tolvan.db' | grep -qF 'after the damage on A'"
wait_long "B's item on A" sh -c "'$TOLVAN_STORE_DUMP' '$E2E_WORK/profiles/a/data/Tolvan/Tolvan.db' | grep -qF 'after the damage on B'"
wait_long "B to hold every item of A's after the damage" b_holds_all_of_a
[[ -z "$(comm -13 <(texts_of a) <(texts_of b))" ]] || fail "B holds items A lacks"
for profile in a b; do
  [[ -z "$(profile_items "$profile" | cut -f4 | sort | uniq -d)" ]] || fail "$profile holds items twice"
done
[[ ${#aside[@]} -eq 1 ]] || fail "the file was moved aside more than once"
echo "sync kill: ok"
