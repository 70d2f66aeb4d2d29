# Helpers of the whole-program tests that copy from, and paste into, the
# programs people use (Debian 12's Mousepad, PCManFM, KeePassXC, xterm and
# GIMP).
# Sourced after lib.sh.

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"

# The history as tolvan-store-dump prints it, newest first; --types adds each
# item's stored types and sizes as the last field.
history_items() { "$TOLVAN_STORE_DUMP" "$@" "$store"; }
top_item() { history_items "$@" | head -n 1; }
top_is() { [[ "$(top_item)" == "$1" ]]; }
count_of() { history_items | grep -c -F -- "$1" || true; }
# The stored types of the newest item (the last field of --types).
top_types() { top_item --types | awk -F '\t' '{ print $NF }'; }

# The visible windows of a WM_CLASS (instance or class, a regular
# expression), in decimal.
windows_of() { xdotool search --onlyvisible --class "$1" 2>/dev/null || true; }

# new_window_of <class> <ids before>: succeeds, printing it, once a visible
# window of the class is mapped that was not among the ids before.
new_window_of() {
  local id
  for id in $(windows_of "$1"); do
    if ! grep -qx "$id" <<<"$2"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# wait_long <description> <command...>: as wait_for, for up to 90 s, for
# what a program's start takes on a busy machine (GIMP loads its plug-ins).
wait_long() {
  local description="$1"
  shift
  for _ in $(seq 1 900); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $description"
}

# start_app <class> <command...>: runs the program (its output into
# $E2E_WORK/apps.log), waits for a new window of the class and makes it the
# active one; sets app_window. A program that hands its arguments to a copy
# already running (Mousepad, PCManFM) opens the window from there.
start_app() {
  local class="$1" before
  shift
  before="$(windows_of "$class")"
  "$@" >>"$E2E_WORK/apps.log" 2>&1 &
  started_pids+=("$!")
  wait_long "a window of $class" new_window_of "$class" "$before"
  app_window="$(new_window_of "$class" "$before")"
  activate "$app_window"
}

# activate <window>: gives the window the keyboard, as a click would.
activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  wait_for "window $1 to be active" is_active "$1"
}

window_name() { xdotool getwindowname "$1" 2>/dev/null; }
# GTK editors put "*" before the document's name while it has unsaved changes.
is_modified() { [[ "$(window_name "$1")" == \** ]]; }
is_saved() { [[ -n "$(window_name "$1")" && "$(window_name "$1")" != \** ]]; }

file_is() { [[ -f "$1" && "$(cat "$1")" == "$2" ]]; }

# paste_with_panel <window> <keys...>: from the window, Super+Shift+V opens
# the panel; once it shows its list the keys are pressed there (Return
# pastes the chosen item, Shift+Return as plain text), and the panel closes
# and hands the keyboard back to the window, where the paste keystroke
# arrives.
paste_with_panel() {
  window="$1"
  shift
  open_panel
  xdotool key --clearmodifiers "$@"
  wait_for "the panel to close after $*" panel_gone
  wait_for "the keyboard back in window $window" is_active "$window"
}

# The log line of a copy passed over, as the history manager words it.
wait_for_skip() { wait_for "the copy to be passed over: $1" grep -q -F -- "$1, skipping pasteboard change" "$log"; }

# Until the bus has seen a Tolvan that quit go, a new one finds the name
# taken and hands over to it instead of running.
bus_name_free() {
  ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:app.tolvan.Tolvan
}

# restart_tolvan ['"key": value, ...']: quits the running Tolvan, writes the
# settings given (as write_defaults does) and starts it again.
restart_tolvan() {
  kill "$tolvan_pid"
  wait "$tolvan_pid" 2>/dev/null || true
  wait_for "the bus name of the Tolvan that quit to be free" bus_name_free
  write_defaults "$1"
  start_tolvan
}
