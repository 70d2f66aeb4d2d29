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

# Processes a test starts through these helpers are ended when it exits; a
# test that sets its own EXIT trap ends its own.
started_pids=()
stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_started EXIT

# write_defaults ['"key": value, ...']: the defaults of a returning user
# (0.1.0 ran before, so no first-launch panel takes the front) with no link
# previews (the machine may have no network), and the members given.
write_defaults() {
  local version
  version="$(printf '{"major":0,"minor":1,"patch":0}' | base64 -w0)"
  mkdir -p "$XDG_CONFIG_HOME/Tolvan"
  printf '{"link-previews": false, %s"lastLaunchedVersion": {"$type": "data", "value": "%s"}}\n' \
    "${1:+$1, }" "$version" >"$XDG_CONFIG_HOME/Tolvan/defaults.json"
}

# Starts Tolvan with debug logging into $E2E_WORK/tolvan.log and waits for
# its start line; sets tolvan_pid. The log is appended to, so a restart
# waits for a start line of its own.
tolvan_starts() { grep -c "AppDelegate: Tolvan .* started" "$E2E_WORK/tolvan.log" 2>/dev/null || true; }
tolvan_started_since() { [[ "$(tolvan_starts)" -gt "$1" ]]; }
start_tolvan() {
  local before
  before="$(tolvan_starts)"
  TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >>"$E2E_WORK/tolvan.log" 2>&1 &
  tolvan_pid=$!
  started_pids+=("$tolvan_pid")
  wait_for "Tolvan to start" tolvan_started_since "${before:-0}"
}

# start_recording_window <class> [selection]: the test program's window that
# says what it receives (app/testtools/RecordingWindow.cpp), with the
# WM_CLASS class given; sets recorder_out (its output) and window (its id,
# in decimal).
start_recording_window() {
  local recorder
  recorder="$(dirname "$TOLVAN_BINARY")/tolvan-recording-window"
  [[ -x "$recorder" ]] || fail "no recording window at $recorder"
  recorder_out="$E2E_WORK/recorder-$1.out"
  "$recorder" "$@" >"$recorder_out" 2>&1 &
  started_pids+=("$!")
  wait_for "the recording window $1" grep -q "^window " "$recorder_out"
  window="$(sed -n 's/^window //p' "$recorder_out" | head -n 1)"
}

# The panel: the shown window titled Tolvan, empty when there is none.
panel() { xdotool search --onlyvisible --name '^Tolvan$' 2>/dev/null | head -n 1; }
panel_shows() { [[ -n "$(panel)" ]]; }
panel_gone() { [[ -z "$(panel)" ]]; }

# The active window in decimal, as xdotool names windows.
active_window_decimal() {
  local id
  id="$(active_window)" || return 1
  printf '%d\n' "$id"
}
is_active() { [[ "$(active_window_decimal)" == "$1" ]]; }
panel_is_active() { local shown; shown="$(panel)"; [[ -n "$shown" ]] && is_active "$shown"; }

# Puts tolvan.desktop into the private XDG_DATA_HOME and makes it the
# handler of tolvan: links, as an installation does.
register_desktop_file() {
  bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/register-desktop-file.sh" "$TOLVAN_BINARY"
  [[ "$(xdg-mime query default x-scheme-handler/tolvan)" == "tolvan.desktop" ]] || fail "the scheme has no handler"
}

# The history's item at the index as the command line prints it; fails past
# the end.
history_item() { "$TOLVAN_BINARY" get-item sharedPasteboardHistory "$1" 2>/dev/null; }
history_top_is() { [[ "$(history_item 0)" == "$1" ]]; }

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

# write_defaults [json members]: the user's settings file, as a returning
# user's: "lastLaunchedVersion" is set, so no onboarding window opens. The
# members given join it ('"link-previews": false').
write_defaults() {
  local version members="${1:-}"
  version="$(printf '{"major":0,"minor":1,"patch":0}' | base64 -w0)"
  mkdir -p "$XDG_CONFIG_HOME/Tolvan"
  printf '{%s%s"lastLaunchedVersion": {"$type": "data", "value": "%s"}}\n' \
    "$members" "${members:+, }" "$version" >"$XDG_CONFIG_HOME/Tolvan/defaults.json"
}

# The onboarding window's id: a visible "Tolvan" window of client 544 × 652
# (the panel shares the name); fails when none is mapped.
onboarding_window() {
  local id geometry
  for id in $(xdotool search --onlyvisible --name '^Tolvan$' 2>/dev/null); do
    geometry="$(xwininfo -id "$id" 2>/dev/null)" || continue
    if grep -q "Width: 544$" <<<"$geometry" && grep -q "Height: 652$" <<<"$geometry"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
onboarding_gone() { ! onboarding_window >/dev/null; }

# Waits for the first start's onboarding window, gives it the keyboard and
# sets onboarding_id.
wait_for_onboarding() {
  wait_for "the onboarding window" onboarding_window
  onboarding_id="$(onboarding_window)"
  xdotool windowactivate --sync "$onboarding_id" >/dev/null 2>&1 || true
  wait_for "the onboarding window to have the keyboard" sh -c \
    "[ \"\$(printf '%d' \"\$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')\")\" = \"$onboarding_id\" ]"
  # The screens take their places (a slide lasts 0.3 s).
  sleep 0.5
}

# Goes through onboarding as it comes: Get Started, then Continue; the
# window unmaps.
finish_onboarding() {
  wait_for_onboarding
  xdotool key Return
  sleep 0.6
  xdotool key Return
  wait_for "the onboarding window to close" onboarding_gone
}

# A tray host for the status icon, ended with the test; sets tray_pid.
start_tray() {
  trayer --expand false --widthtype request >/dev/null 2>&1 &
  tray_pid=$!
}

# The stored value of a setting in defaults.json, as JSON ("" when absent).
stored_setting() {
  python3 - "$XDG_CONFIG_HOME/Tolvan/defaults.json" "$1" <<'PY'
import base64, json, sys
try:
    settings = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    sys.exit(0)
value = settings.get(sys.argv[2])
if isinstance(value, dict) and value.get("$type") == "data":
    value = base64.b64decode(value["value"]).decode()
    print(value)
elif value is not None:
    print(json.dumps(value))
PY
}
