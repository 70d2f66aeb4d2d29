# Shared helpers of the whole-program tests.

x11_probe="$(dirname "${BASH_SOURCE[0]}")/tools/x11_probe.py"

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
  # What the window manager said at the time: a copy made with no active
  # window has the clipboard's owner as its source (none for xclip), not the
  # window a test expected, so a timeout often starts here.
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

# log_lines <pattern>: how many lines of tolvan.log match the pattern (grep's);
# log_lines_above <pattern> <count>: more than that many do.
log_lines() { grep -c -- "$1" "$E2E_WORK/tolvan.log" 2>/dev/null || true; }
log_lines_above() { [[ "$(log_lines "$1")" -gt "$2" ]]; }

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

# Processes a test starts through these helpers are ended when it exits,
# and the test waits for them: a Tolvan still saving its settings while the
# harness removes the test's folders makes the removal fail. A test that
# sets its own EXIT trap ends its own.
started_pids=()
stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_started EXIT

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
# The panel's id, or nothing; the onboarding window shares its name.
panel() {
  local id onboarding
  onboarding="$(onboarding_window 2>/dev/null || true)"
  for id in $(xdotool search --onlyvisible --name '^Tolvan$' 2>/dev/null); do
    [[ "$id" == "$onboarding" ]] && continue
    echo "$id"
    return 0
  done
}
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

# From the recording window (start_recording_window), as the user works:
# Super+Shift+V opens the panel, which takes the keyboard. It is ready for
# keys once it is active and has said which list it opened on, and with how
# many items; that goes into panel_list ("the history, items: 3").
open_panel() {
  local opened="MainView: The panel opened on " before
  before="$(log_lines "$opened")"
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers super+shift+v
  wait_for "the panel" panel_shows
  panel_ready_since "$before"
  panel_list="$(grep -- "$opened" "$E2E_WORK/tolvan.log" | tail -n 1 | sed "s/.*$opened//")"
}

# panel_ready_since <count>: waits until the panel has the keyboard and has
# said which list it opened on since tolvan.log held <count> such lines, as
# open_panel does; for a panel shown another way (a first start's, another
# shortcut's).
panel_ready_since() {
  wait_for "the panel to have the keyboard" panel_is_active
  wait_for "the panel to show its list" log_lines_above "MainView: The panel opened on " "$1"
}

# type_search <text>: types the text into the open panel and waits until its
# list shows what a search of that many characters found (something).
type_search() {
  local found="MainView: The list shows a search of ${#1} characters, items: [1-9]" before
  before="$(log_lines "$found")"
  xdotool type --delay 50 "$1"
  wait_for "the search for \"$1\" to find something" log_lines_above "$found" "$before"
}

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
# and made anew. A copy made with no active window belongs to the
# clipboard's owner (none for xclip), so a test that expects the front
# window as a copy's source copies only once this has returned.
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

# Whether onboarding screen <index> (0 the introduction, 1 the setup, 2 what
# follows) is in place, as the debug log in $E2E_WORK/tolvan.log says: the
# only screen shown, so its keys are its own (during a slide both screens'
# Return shortcuts stand and neither fires). The log holds one first start.
onboarding_screen_in_place() { grep -q "NavigationView: Screen $1 is in place" "$E2E_WORK/tolvan.log"; }

# Waits for the first start's onboarding window, gives it the keyboard and
# sets onboarding_id; its introduction is in place.
wait_for_onboarding() {
  wait_for "the onboarding window" onboarding_window
  onboarding_id="$(onboarding_window)"
  xdotool windowactivate --sync "$onboarding_id" >/dev/null 2>&1 || true
  wait_for "the onboarding window to have the keyboard" is_active "$onboarding_id"
  wait_for "the introduction in place" onboarding_screen_in_place 0
}

# onboarding_return_to <index>: Return on the screen in place, then waits for
# screen <index> to take its place.
onboarding_return_to() {
  xdotool key Return
  wait_for "onboarding screen $1 in place" onboarding_screen_in_place "$1"
}

# Goes through onboarding as it comes: Get Started, then Continue; the
# window unmaps.
finish_onboarding() {
  wait_for_onboarding
  onboarding_return_to 1
  xdotool key Return
  wait_for "the onboarding window to close" onboarding_gone
}

# --- Light and dark ----------------------------------------------------------

# use_dark_colour_scheme: Tolvans started from now on read a dark KDE colour
# scheme (Breeze Dark's colours) the way Qt reads a KDE desktop's;
# use_light_colour_scheme undoes it.
use_dark_colour_scheme() {
  cat >"$XDG_CONFIG_HOME/kdeglobals" <<'KDE'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundVisited=155,89,182
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
KDE
  export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
}
use_light_colour_scheme() {
  rm -f "$XDG_CONFIG_HOME/kdeglobals"
  unset XDG_CURRENT_DESKTOP KDE_SESSION_VERSION
}

# start_trayer <trayer arguments...>: a tray host for the status icon that
# has announced itself before this returns; sets tray_pid. Qt makes its icon
# window anew when it hears a tray's announcement: a Tolvan started only now
# hears none, so its first icon window is the one the tray keeps.
start_trayer() {
  local heard="$E2E_WORK/tray-announcement.$RANDOM$RANDOM"
  python3 "$x11_probe" tray-announcement "$heard" &
  started_pids+=("$!")
  wait_for "the tray's announcement to be listened for" grep -q '^listening$' "$heard"
  trayer "$@" >/dev/null 2>&1 &
  tray_pid=$!
  wait_for "the tray to announce itself" grep -q '^announced$' "$heard"
}

# A tray host for the status icon; sets tray_pid, which the test ends.
start_tray() { start_trayer --expand false --widthtype request; }

# --- The tray icon and its menu ----------------------------------------------

# A tray along the top edge, where the panel, which spans the bottom of the
# screen, never covers the icon; ended with the test.
start_top_tray() {
  start_trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false
  started_pids+=("$tray_pid")
}

# Tolvan's icon: the window of class tolvan inside the tray's windows.
find_icon() {
  local tray found
  for tray in $(xdotool search --class trayer 2>/dev/null); do
    found="$(xwininfo -tree -id "$tray" 2>/dev/null \
      | sed -n 's/^ *\(0x[0-9a-fA-F]*\) .*("tolvan" "Tolvan").*/\1/p' | head -n 1)"
    if [[ -n "$found" ]]; then
      echo "$found"
      return 0
    fi
  done
  return 1
}
# The icon, embedded and shown in the tray; sets icon. Its window stays as
# long as the tray does when the tray announced itself before Tolvan started
# (start_trayer).
icon_settled() {
  icon="$(find_icon)" || return 1
  xwininfo -id "$icon" 2>/dev/null | grep -q "Map State: IsViewable"
}
# click_icon <button>: clicks the middle of the icon. Qt takes a press within
# the double-click time of the last one, with the pointer not moved further
# than a few pixels between them, for a double click, on which the icon
# opens no menu: the pointer comes in from a corner of the icon each time.
click_icon() { xdotool mousemove --window "$icon" 3 3 mousemove --window "$icon" 11 11 click "$1"; }

# The menu: a shown popup of Tolvan's other than the icon, taller than a
# tool tip.
menu() {
  local shown height
  for shown in $(xdotool search --onlyvisible --class '^tolvan$' 2>/dev/null); do
    [[ "$shown" == "$((icon))" ]] && continue
    xwininfo -id "$shown" | grep -q "Override Redirect State: yes" || continue
    height="$(xwininfo -id "$shown" | sed -n 's/.*Height: *//p')"
    if [[ "$height" -gt 100 ]]; then
      echo "$shown"
      return 0
    fi
  done
  return 1
}
menu_gone() { ! menu >/dev/null; }

# Opens the menu with a right click on the icon (icon_settled found it).
open_tray_menu() {
  click_icon 3
  wait_for "the tray menu" menu
}
# Whether a client holds the keyboard grab, as a shown popup menu does.
keyboard_grabbed() { python3 "$x11_probe" keyboard-grabbed; }

# choose_in_tray_menu <what> <keys...>: once the open menu has the keyboard
# (its grab; until then keys go to the window in front), presses the keys
# and waits for the menu to close. From no selection, Down goes to the
# first item and Up to the last.
choose_in_tray_menu() {
  local what="$1"
  shift
  wait_for "the tray menu to have the keyboard" keyboard_grabbed
  xdotool key "$@"
  wait_for "the tray menu to close on $what" menu_gone
}

# setting_is <key> <value>: the setting is stored with that value (as
# stored_setting gives it). The defaults are written a moment after a change,
# so a test waits for the value it expects.
setting_is() { [[ "$(stored_setting "$1")" == "$2" ]]; }
setting_stored() { [[ -n "$(stored_setting "$1")" ]]; }

# click_recorder <window> <x> <y>: clicks the shortcut recorder there and
# waits until it records (the keys typed next are its).
click_recorder() {
  local started="ShortcutRecorder: Recording a shortcut" before
  before="$(log_lines "$started")"
  xdotool mousemove --window "$1" "$2" "$3" click 1
  wait_for "the recorder at $2,$3 to record" log_lines_above "$started" "$before"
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

# --- Sync through a PostgreSQL server: server, keyring, profiles -------------
# The whole-program sync tests run several Tolvans of one user side by side,
# each a profile with folders of its own under $E2E_WORK/profiles/<name>.

# Commands to run when the test exits, last added first; fail() exits
# through them too.
exit_hooks=()
run_exit_hooks() {
  local index
  for ((index = ${#exit_hooks[@]} - 1; index >= 0; index--)); do
    eval "${exit_hooks[$index]}" || true
  done
}
on_exit() {
  [[ ${#exit_hooks[@]} -gt 0 ]] || trap run_exit_hooks EXIT
  exit_hooks+=("$1")
}

# Another X server with its window manager, for a profile of its own: sets
# extra_display. with-xvfb.sh starts both and takes them down when its
# command, a sleep here, ends at the test's exit; the HOME and session bus it
# makes for that command go unused.
start_extra_display() {
  local file="$E2E_WORK/display.$RANDOM$RANDOM" pid
  "$(dirname "${BASH_SOURCE[0]}")/with-xvfb.sh" bash -c 'echo "$DISPLAY $$" >"$1.new"; mv "$1.new" "$1"; exec sleep 600' _ "$file" \
    >>"$E2E_WORK/extra-displays.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    [[ -s "$file" ]] && break
    kill -0 "$pid" 2>/dev/null || fail "a second X server did not start: $(cat "$E2E_WORK/extra-displays.log")"
    sleep 0.1
  done
  [[ -s "$file" ]] || fail "a second X server did not start in time"
  read -r extra_display extra_sleeper <"$file"
  # Ending its command lets with-xvfb.sh take its servers down.
  on_exit "kill $extra_sleeper 2>/dev/null; wait $pid 2>/dev/null"
}

pg_bin=/usr/lib/postgresql/15/bin
# Runs a command as the server's system user: initdb and postgres refuse root.
as_pg_user() {
  if [[ $EUID -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}
# psql as the cluster's superuser over its Unix socket, on database tolvan.
pg_superuser() {
  PGPASSWORD="$pg_superuser_password" "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_dir" -p "$pg_port" \
    -U postgres -d "${pg_database:-tolvan}" "$@"
}

# A PostgreSQL 15 server of the test's own, set up as the README tells an
# administrator: TLS with a CA and a certificate for 127.0.0.1 made here,
# scram-sha-256 passwords, Tolvan users only over TLS from 127.0.0.1, database
# tolvan with the schema. Sets pg_dir, pg_port and pg_ca. The server is a
# child of the test (not a daemon), so it goes down with the test however the
# test ends.
start_postgres_tls() {
  local sql attempt
  sql="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../platform/cloud/sql" && pwd)"
  [[ -x "$pg_bin/initdb" ]] || fail "PostgreSQL 15 is not installed (postgresql-15)"
  pg_dir="$E2E_WORK/pg"
  pg_ca="$E2E_WORK/pg-ca.crt"
  pg_superuser_password="superuser-$RANDOM$RANDOM"
  mkdir -p "$pg_dir"
  if [[ $EUID -eq 0 ]]; then
    # The server's user only passes through the test's folder.
    chmod o+x "$E2E_WORK"
    chown postgres: "$pg_dir"
  fi
  chmod 700 "$pg_dir"
  (
    cd "$E2E_WORK"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout pg-ca.key -out pg-ca.crt -days 2 -subj "/CN=Tolvan e2e CA"
    openssl req -newkey rsa:2048 -nodes -keyout pg-server.key -out pg-server.csr -subj "/CN=Tolvan e2e server"
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >pg-server.ext
    openssl x509 -req -in pg-server.csr -CA pg-ca.crt -CAkey pg-ca.key -CAcreateserial -out pg-server.crt \
      -days 2 -extfile pg-server.ext
  ) >"$E2E_WORK/pg-openssl.log" 2>&1 || fail "openssl: $(cat "$E2E_WORK/pg-openssl.log")"
  install -m 600 "$E2E_WORK/pg-server.key" "$E2E_WORK/pg-server.crt" "$pg_ca" "$pg_dir/"
  [[ $EUID -ne 0 ]] || chown postgres: "$pg_dir"/*

  printf '%s\n' "$pg_superuser_password" >"$pg_dir/superuser.pw"
  [[ $EUID -ne 0 ]] || chown postgres: "$pg_dir/superuser.pw"
  as_pg_user "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth=scram-sha-256 --pwfile "$pg_dir/superuser.pw" \
    -E UTF8 --locale=C >"$E2E_WORK/pg-initdb.log" 2>&1 || fail "initdb: $(cat "$E2E_WORK/pg-initdb.log")"
  rm -f "$pg_dir/superuser.pw"
  cat >"$pg_dir/data/pg_hba.conf" <<HBA
local all postgres scram-sha-256
hostssl tolvan +tolvan_users 127.0.0.1/32 scram-sha-256
HBA

  # A port taken by someone else makes the server exit at once: try another.
  for attempt in 1 2 3 4 5; do
    pg_port=$((20000 + RANDOM % 30000))
    cat >"$pg_dir/data/postgresql.auto.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $pg_port
unix_socket_directories = '$pg_dir'
ssl = on
ssl_cert_file = '$pg_dir/pg-server.crt'
ssl_key_file = '$pg_dir/pg-server.key'
ssl_ca_file = '$pg_dir/pg-ca.crt'
fsync = off
CONF
    launch_postgres && break
  done
  [[ -n "$pg_pid" ]] || fail "the PostgreSQL server did not start: $(tail -n 20 "$E2E_WORK/pg-server.log")"
  on_exit 'stop_postgres immediate'

  pg_database=postgres pg_superuser -c "CREATE DATABASE tolvan" || fail "CREATE DATABASE failed"
  pg_superuser -f "$sql/postgres-schema.sql" >"$E2E_WORK/pg-schema.log" 2>&1 \
    || fail "the schema: $(cat "$E2E_WORK/pg-schema.log")"
}

# Starts the configured server as a child of the test and waits until it
# takes connections; sets pg_pid, or empties it and fails when the server
# exits first.
launch_postgres() {
  as_pg_user "$pg_bin/postgres" -D "$pg_dir/data" >>"$E2E_WORK/pg-server.log" 2>&1 &
  pg_pid=$!
  for _ in $(seq 1 200); do
    "$pg_bin/pg_isready" -q -h "$pg_dir" -p "$pg_port" -U postgres -d postgres && return 0
    kill -0 "$pg_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pg_pid" 2>/dev/null || true
  wait "$pg_pid" 2>/dev/null || true
  pg_pid=""
  return 1
}

# stop_postgres <fast|immediate>: stops the server, if it runs.
stop_postgres() {
  [[ -n "${pg_pid:-}" ]] || return 0
  as_pg_user "$pg_bin/pg_ctl" -D "$pg_dir/data" -m "$1" -w stop >/dev/null 2>&1 || true
  wait "$pg_pid" 2>/dev/null || true
  pg_pid=""
}

# The server goes down (fast: connections are ended) and comes back on its
# port, as after an administrator's restart.
restart_postgres() {
  stop_postgres fast
  launch_postgres || fail "the PostgreSQL server did not come back: $(tail -n 20 "$E2E_WORK/pg-server.log")"
}

# add_pg_user <name> <password>: a Tolvan user, added with the README's script.
add_pg_user() {
  local sql
  sql="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../platform/cloud/sql" && pwd)"
  pg_superuser -v user="$1" -v password="$2" -f "$sql/postgres-add-user.sql" || fail "adding user $1 failed"
}

# An unlocked GNOME Keyring on the test's session bus, with folders of its own,
# serving the Secret Service to every profile.
start_unlocked_keyring() {
  local folder="$E2E_WORK/keyring"
  mkdir -p "$folder/data" "$folder/run"
  chmod 700 "$folder/run"
  # The password on standard input makes the login keyring and unlocks it.
  printf 'e2e-keyring-password' | HOME="$folder" XDG_DATA_HOME="$folder/data" XDG_RUNTIME_DIR="$folder/run" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$E2E_WORK/keyring.log" 2>&1 &
  local pid=$!
  on_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
  wait_for "the login keyring" test -f "$folder/data/keyrings/login.keyring"
  # Ready once it keeps a secret without a prompt.
  wait_for "the keyring to take a secret" sh -c \
    "printf probe | timeout 5 secret-tool store --label=probe e2e probe && secret-tool clear e2e probe"
}

# make_profile <name> <sync-server URI> [display]: folders and settings of a
# profile under $E2E_WORK/profiles/<name> with sync on; its Tolvan shows on
# the display named, or on $DISPLAY.
make_profile() {
  local folder="$E2E_WORK/profiles/$1"
  mkdir -p "$folder/home" "$folder/config/Tolvan" "$folder/data"
  printf '%s\n' "${3:-$DISPLAY}" >"$folder/display"
  # A returning user (0.1.0 ran before): no first-launch panel takes the front.
  cat >"$folder/config/Tolvan/defaults.json" <<JSON
{"link-previews": false, "enable-sync": true, "sync-server": "$2",
 "lastLaunchedVersion": {"\$type": "data", "value": "eyJtYWpvciI6MCwibWlub3IiOjEsInBhdGNoIjowfQ=="}}
JSON
}

# as_profile <name> <command...>: runs the command as that profile (see
# in_profile), on the profile's display.
as_profile() {
  local folder="$E2E_WORK/profiles/$1"
  shift
  DISPLAY="$(cat "$folder/display")" in_profile "$folder" "$@"
}

# start_profile_tolvan <name>: starts that profile's Tolvan on its display,
# logging to $E2E_WORK/tolvan-<name>.log (which fail() prints), and waits for
# a start line of its own.
start_profile_tolvan() {
  local folder="$E2E_WORK/profiles/$1" log="$E2E_WORK/tolvan-$1.log" before
  before="$(grep -c "AppDelegate: Tolvan .* started" "$log" 2>/dev/null || true)"
  DISPLAY="$(cat "$folder/display")" TOLVAN_LOG_LEVEL=debug start_in_profile "$folder" "$log"
  on_exit "kill $started_pid 2>/dev/null; wait $started_pid 2>/dev/null"
  wait_for "$1 to start" sh -c "[ \"\$(grep -c 'AppDelegate: Tolvan .* started' '$log')\" -gt ${before:-0} ]"
}

# profile_items <name>: the profile's history as tolvan-store-dump prints it.
profile_items() {
  "$TOLVAN_STORE_DUMP" "$E2E_WORK/profiles/$1/data/Tolvan/Tolvan.db"
}
