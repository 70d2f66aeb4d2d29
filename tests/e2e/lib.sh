# Shared helpers of the whole-program tests.

fail() {
  echo "FAIL: $*" >&2
  # Every Tolvan's log: tolvan.log, and tolvan-<name>.log of a test that
  # runs more than one.
  local log
  for log in "${E2E_WORK:-/nonexistent}"/tolvan.log "${E2E_WORK:-/nonexistent}"/tolvan-*.log; do
    [[ -f "$log" ]] || continue
    echo "--- $(basename "$log" .log) log ---" >&2
    cat "$log" >&2
  done
  # What the window manager said at the time: a copy with no active window
  # is skipped by design, so a timeout often starts here.
  echo "--- window manager ---" >&2
  xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST _NET_SUPPORTING_WM_CHECK >&2 2>&1 || true
  exit 1
}

# wait_for <description> <command...>: polls the command for up to 20 s.
wait_for() {
  local description="$1"
  shift
  for _ in $(seq 1 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $description"
}

# The window the window manager names active, as 0x...; fails when the
# property is missing (no window manager yet) or names no window.
active_window() {
  local id
  id="$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')"
  [[ -n "$id" && "$id" != "0x0" ]] || return 1
  echo "$id"
}

# Whether the active window is the tests' xmessage window, the application
# every capture is stored under.
front_is_xmessage() {
  local id
  id="$(active_window)" || return 1
  xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"Xmessage"'
}

# Starts the xmessage window copies are made in front of and waits until the
# window manager has made it active; sets front_pid. A window mapped while
# the window manager is still starting may never be managed (openbox drops
# it even after announcing itself), so one not active within 3 s is closed
# and made anew. Copies made with no active window are skipped by design,
# so no test may copy before this returns.
start_front_window() {
  local attempt
  for attempt in $(seq 1 10); do
    xmessage -name front -geometry 300x80+20+20 "front" &
    front_pid=$!
    for _ in $(seq 1 30); do
      if front_is_xmessage; then return 0; fi
      sleep 0.1
    done
    kill "$front_pid" 2>/dev/null || true
    wait "$front_pid" 2>/dev/null || true
  done
  fail "the front window never became active"
}

# in_profile <folder> <command...>: runs the command as a profile of its own
# (HOME and the XDG folders under <folder>, which lies inside E2E_WORK so it
# goes with the test), on this test's display and session bus.
in_profile() {
  local folder="$1"
  shift
  mkdir -p "$folder/home" "$folder/config" "$folder/data"
  HOME="$folder/home" XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" "$@"
}

# start_in_profile <folder> <log>: starts Tolvan in the profile under <folder>
# (as in_profile) in the background, its output appended to <log>, and sets
# started_pid to Tolvan's own process (not a shell around it), so that a
# signal sent to it reaches Tolvan. Variables set before the call (DISPLAY,
# TOLVAN_LOG_LEVEL) reach Tolvan too.
start_in_profile() {
  local folder="$1" log="$2"
  mkdir -p "$folder/home" "$folder/config" "$folder/data"
  HOME="$folder/home" XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" "$TOLVAN_BINARY" >>"$log" 2>&1 &
  started_pid=$!
}

# profile_bus_name <data folder>: the session-bus name the Tolvan of the
# profile whose XDG_DATA_HOME is <data folder> holds.
profile_bus_name() {
  local store
  store="$(realpath -m "$1/Tolvan/Tolvan.db")"
  echo "app.tolvan.Tolvan.Profile_$(printf '%s' "$store" | sha256sum | cut -c1-16)"
}

# bus_owner <name>: the unique name that holds <name> on the session bus.
bus_owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:"$1" | tr -d '[:space:]'
}
