# Shared helpers of the whole-program tests.

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${E2E_WORK:-}" && -f "$E2E_WORK/tolvan.log" ]]; then
    echo "--- tolvan log ---" >&2
    cat "$E2E_WORK/tolvan.log" >&2
  fi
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
