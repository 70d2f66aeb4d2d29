#!/usr/bin/env bash
# Two profiles of one user (own HOME and XDG folders) share one embedded sync
# server file and one session bus, sync switched on in both. A copy made on
# profile A's display reaches profile B's history, carried by the server's
# bus notice; a text added on B reaches A; B's pinboard reaches A, and an
# item pinned on it on A shows on B's. B runs on an X display of its own,
# where nothing is copied, so whatever B holds came through sync. A's
# analytics log shows sync on and an account.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

server="$E2E_WORK/cloud/server.db"
mkdir -p "$(dirname "$server")"
a="$E2E_WORK/profile-a"
b="$E2E_WORK/profile-b"
a_log="$E2E_WORK/tolvan.log" # the name fail() prints
b_log="$E2E_WORK/tolvan-b.log"
a_analytics="$E2E_WORK/analytics-a.jsonl"

# A is a returning user (0.1.0 ran before) with sync on: no first-launch
# panel takes the front of its display.
mkdir -p "$a/config/Tolvan" "$b/config/Tolvan"
cat >"$a/config/Tolvan/defaults.json" <<JSON
{"enable-sync": true, "sync-server": "file://$server", "link-previews": false, "analytics-log-file": "$a_analytics", "lastLaunchedVersion": {"\$type": "data", "value": "eyJtYWpvciI6MCwibWlub3IiOjEsInBhdGNoIjowfQ=="}}
JSON
# B first runs as a new user (through onboarding, sync off) and makes its
# first-run pinboard then; sync is switched on for its next start, whose
# import brings that pinboard up.
cat >"$b/config/Tolvan/defaults.json" <<JSON
{"sync-server": "file://$server", "link-previews": false}
JSON
switch_sync_on() {
  python3 - "$1/config/Tolvan/defaults.json" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    settings = json.load(f)
settings["enable-sync"] = True
with open(sys.argv[1], "w") as f:
    json.dump(settings, f)
PY
}

# B's own display: a bare X server with no window manager and no copies.
# A server has been seen to name its display and be gone before the first
# client came: it counts once a client got an answer from it. -noreset: B's
# restart must not meet the server resetting after B's first run left.
start_display_of_b() {
  local attempt
  for attempt in 1 2 3 4 5; do
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 800x600x24 -nolisten tcp -noreset >>"$E2E_WORK/xvfb-b.log" 2>&1 &
    b_xvfb_pid=$!
    b_display=""
    for _ in $(seq 1 100); do
      if read -r -t 0.1 b_display <&"$display_fd" && [[ -n "$b_display" ]]; then break; fi
      kill -0 "$b_xvfb_pid" 2>/dev/null || break
    done
    exec {display_fd}<&-
    if [[ -n "$b_display" ]] && xprop -display ":$b_display" -root >/dev/null 2>&1; then return 0; fi
    kill "$b_xvfb_pid" 2>/dev/null || true
    wait "$b_xvfb_pid" 2>/dev/null || true
  done
  fail "B's X server did not start: $(cat "$E2E_WORK/xvfb-b.log")"
}
start_display_of_b

start_front_window
trap 'kill $front_pid ${a_pid:-} ${b_pid:-} $b_xvfb_pid 2>/dev/null || true' EXIT

b_first_log="$E2E_WORK/tolvan-b-first-run.log"
TOLVAN_LOG_LEVEL=debug DISPLAY=":$b_display" start_in_profile "$b" "$b_first_log"
# A first start opens the onboarding window: Get Started, then Continue with
# sync left off, each pressed once its screen is in place. B's display has
# no window manager, so the window is given the keyboard directly.
DISPLAY=":$b_display" wait_for "B's onboarding window" onboarding_window
DISPLAY=":$b_display" xdotool windowfocus --sync "$(DISPLAY=":$b_display" onboarding_window)"
wait_for "B's introduction" grep -q "NavigationView: Screen 0 is in place" "$b_first_log"
DISPLAY=":$b_display" xdotool key Return
wait_for "B's setup screen" grep -q "NavigationView: Screen 1 is in place" "$b_first_log"
DISPLAY=":$b_display" xdotool key Return
DISPLAY=":$b_display" wait_for "B's onboarding window to close" onboarding_gone
wait_for "B's first run" grep -q "AppDelegate: Tolvan .* started" "$b_first_log"
kill -TERM "$started_pid"
wait "$started_pid" || fail "B's first run did not end cleanly"
switch_sync_on "$b"

# One after the other: the first start makes the server file.
TOLVAN_LOG_LEVEL=debug start_in_profile "$a" "$a_log"
a_pid=$started_pid
wait_for "A to start" grep -q "AppDelegate: Tolvan .* started" "$a_log"
TOLVAN_LOG_LEVEL=debug DISPLAY=":$b_display" start_in_profile "$b" "$b_log"
b_pid=$started_pid
wait_for "B to start" grep -q "AppDelegate: Tolvan .* started" "$b_log"
if grep -q "Sync is disabled" "$a_log" "$b_log"; then fail "sync is off in a profile"; fi

a_store="$a/data/Tolvan/Tolvan.db"
b_store="$b/data/Tolvan/Tolvan.db"
holds() { "$TOLVAN_STORE_DUMP" "$1" | grep -q -F -- "$2"; }
in_a() { in_profile "$a" "$TOLVAN_BINARY" "$@"; }
in_b() { in_profile "$b" "$TOLVAN_BINARY" "$@"; }
history_of_b_holds() {
  local index
  for index in 0 1 2 3 4; do
    [[ "$(in_b get-item sharedPasteboardHistory "$index" 2>/dev/null)" == "$1" ]] && return 0
  done
  return 1
}

# A copy on A's display: A stores it, B receives it.
printf 'copied on A' | xclip -selection clipboard
wait_for "A's capture" holds "$a_store" "copied on A"
wait_for "the copy in B's history" history_of_b_holds "copied on A"
holds "$b_store" $'TextSnippet\tXmessage' || fail "B's item lost its source application: $("$TOLVAN_STORE_DUMP" "$b_store")"
grep -q "Received remote notification" "$b_log" || fail "B was not told by the server's notice: $(cat "$b_log")"

# A text added on B reaches A.
in_b add-item sharedPasteboardHistory "added on B" || fail "add-item on B"
wait_for "B's item on A" sh -c "[ \"\$(HOME='$a/home' XDG_CONFIG_HOME='$a/config' XDG_DATA_HOME='$a/data' \
  '$TOLVAN_BINARY' get-latest sharedPasteboardHistory text)\" = 'added on B' ]"

# B's pinboard reaches A, and an item A pins on it shows on B's.
pinboards_of_a() { in_a list-pinboards | grep -v '^sharedPasteboardHistory	' || true; }
wait_for "B's pinboard on A" sh -c "[ -n \"\$(HOME='$a/home' XDG_CONFIG_HOME='$a/config' XDG_DATA_HOME='$a/data' \
  '$TOLVAN_BINARY' list-pinboards | grep -v '^sharedPasteboardHistory	')\" ]"
pinboard="$(pinboards_of_a | head -n 1 | cut -f1)"
[[ "$(pinboards_of_a | wc -l)" == 1 ]] || fail "A holds other pinboards than B's: $(pinboards_of_a)"
[[ "$(in_b list-pinboards | grep -c "^$pinboard	")" == 1 ]] || fail "A's pinboard is not B's: $(in_b list-pinboards)"
in_a add-item "$pinboard" "pinned on A" || fail "add-item to the pinboard on A"
wait_for "A's pinned item on B's pinboard" sh -c "HOME='$b/home' XDG_CONFIG_HOME='$b/config' XDG_DATA_HOME='$b/data' \
  '$TOLVAN_BINARY' get-item '$pinboard' 0 | grep -qx 'pinned on A'"

# Nothing came twice.
[[ "$("$TOLVAN_STORE_DUMP" "$b_store" | grep -c -F "copied on A")" == 1 ]] || fail "B holds the copy twice"
[[ "$("$TOLVAN_STORE_DUMP" "$a_store" | grep -c -F "added on B")" == 1 ]] || fail "A holds B's item twice"

# The last value A gave a user property, as its analytics log shows it.
user_property_of_a() {
  python3 - "$a_analytics" "$1" <<'PY'
import json, sys
values = [entry.get("value") for entry in map(json.loads, open(sys.argv[1]))
          if entry.get("call") == "set_user_property" and entry.get("name") == sys.argv[2]]
print(values[-1] if values else "")
PY
}
[[ "$(user_property_of_a sync_enabled)" == "true" ]] || fail "A's analytics log: $(cat "$a_analytics")"
[[ "$(user_property_of_a sync_available)" == "true" ]] || fail "A's analytics log: $(cat "$a_analytics")"

kill -TERM "$a_pid" "$b_pid"
wait "$a_pid" || fail "A did not end cleanly"
wait "$b_pid" || fail "B did not end cleanly"
echo "sync two profiles: ok"
