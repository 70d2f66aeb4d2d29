#!/usr/bin/env bash
# Two logins of one user: two profiles share one embedded sync server file,
# each Tolvan on a session bus and an X server of its own, so the server's
# bus notice of one never reaches the other. While both run, a copy on A's
# display reaches B's history and a text added on B reaches A, each told by
# a remote notification rather than found at a later start.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

server="$E2E_WORK/cloud/server.sqlite"
mkdir -p "$(dirname "$server")"
start_extra_display

# B's login: a session bus of its own until the test ends (ending its
# command lets dbus-run-session take the bus down).
bus_file="$E2E_WORK/bus-of-b"
dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS $$" >"$1.new"; mv "$1.new" "$1"; exec sleep 600' _ "$bus_file" \
  >>"$E2E_WORK/bus-of-b.log" 2>&1 &
bus_session=$!
wait_for "B's session bus" test -s "$bus_file"
read -r bus_of_b bus_sleeper <"$bus_file"
on_exit "kill $bus_sleeper 2>/dev/null; wait $bus_session 2>/dev/null"
[[ "$bus_of_b" != "$DBUS_SESSION_BUS_ADDRESS" ]] || fail "B's bus is A's"

make_profile a "file://$server"
make_profile b "file://$server" "$extra_display"
a_log="$E2E_WORK/tolvan-a.log"
b_log="$E2E_WORK/tolvan-b.log"
on_b() { DBUS_SESSION_BUS_ADDRESS="$bus_of_b" "$@"; }
in_a() { as_profile a "$TOLVAN_BINARY" "$@"; }
in_b() { on_b as_profile b "$TOLVAN_BINARY" "$@"; }

notices() { grep -c "Received remote notification" "$1" 2>/dev/null || true; }
notices_above() { [[ "$(notices "$1")" -gt "$2" ]]; }
# history_holds <text> <command...>: one of the five newest items of the
# history that the command's get-item reads is the text.
history_holds() {
  local text="$1" index
  shift
  for index in 0 1 2 3 4; do
    [[ "$("$@" get-item sharedPasteboardHistory "$index" 2>/dev/null)" == "$text" ]] && return 0
  done
  return 1
}
a_history_holds() { history_holds "$1" in_a; }
b_history_holds() { history_holds "$1" in_b; }

start_front_window
on_exit "kill $front_pid 2>/dev/null"
start_profile_tolvan a
in_a add-item sharedPasteboardHistory "before B" || fail "add-item on A"
on_b start_profile_tolvan b
b_name="$(profile_bus_name "$E2E_WORK/profiles/b/data")"
on_b bus_owner "$b_name" >/dev/null || fail "B holds no name on its own bus"
if bus_owner "$b_name" >/dev/null 2>&1; then fail "B is on A's bus too"; fi
# B's first sync has brought what A held: whatever comes later is news.
wait_for "B's first sync" b_history_holds "before B"

b_notices="$(notices "$b_log")"
printf 'copied on A' | xclip -selection clipboard
wait_for "A's capture" a_history_holds "copied on A"
wait_for "the copy in B's history" b_history_holds "copied on A"
notices_above "$b_log" "$b_notices" || fail "B was not told of A's copy"

a_notices="$(notices "$a_log")"
in_b add-item sharedPasteboardHistory "added on B" || fail "add-item on B"
wait_for "B's item in A's history" a_history_holds "added on B"
notices_above "$a_log" "$a_notices" || fail "A was not told of B's item"

[[ "$(profile_items b | grep -c -F "copied on A")" == 1 ]] || fail "B holds the copy twice"
[[ "$(profile_items a | grep -c -F "added on B")" == 1 ]] || fail "A holds B's item twice"
echo "sync two buses: ok"
