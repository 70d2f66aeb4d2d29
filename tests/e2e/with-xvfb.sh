#!/usr/bin/env bash
# Runs a command against a private X server with a window manager:
#   with-xvfb.sh <command> [arguments...]
# Starts Xvfb on a free display (-displayfd) with openbox, gives the command a
# fresh HOME and XDG folders and a session bus, and tears everything down
# afterwards. Used by
# the whole-program tests and by the unit tests that need a real X server.
set -euo pipefail

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Two servers started at the same moment can race for one display number;
# the loser exits at once, so try again a few times.
display=""
for attempt in 1 2 3 4 5; do
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if read -r -t 0.1 display <&"$display_fd" && [[ -n "$display" ]]; then break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
  done
  exec {display_fd}<&-
  # The number alone is not enough: under load a server has been seen to
  # name its display and be gone before the first client connected.
  if [[ -n "$display" ]] && xprop -display ":$display" -root >/dev/null 2>&1; then
    pids+=("$xvfb_pid")
    break
  fi
  display=""
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  sleep "0.$((RANDOM % 5 + 1))"
done
if [[ -z "$display" ]]; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export TOLVAN_LOG=stderr E2E_WORK="$work" QT_QPA_PLATFORM=xcb

# Windows mapped before the window manager runs are never managed, and
# xdotool refuses to activate a window until the manager lists
# _NET_ACTIVE_WINDOW among what it supports: wait until it has announced
# itself on the root window with that list (under load it takes seconds).
# While other servers start side by side, a connection to this display has
# been seen to fail for a moment (openbox then exits at once): start it again.
# The tests still check that their own windows are managed.
wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
    && xprop -root _NET_SUPPORTED 2>/dev/null | grep -qw "_NET_ACTIVE_WINDOW"
}
# scripts/stress-test.sh starves the window manager on purpose
# (TOLVAN_TEST_WM_NICE), as a busy machine does.
wm_nice="${TOLVAN_TEST_WM_NICE:-0}"
wm_up=""
for attempt in 1 2 3 4 5; do
  nice -n "$wm_nice" openbox >>"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  pids+=("$openbox_pid")
  for _ in $(seq 1 600); do
    if wm_ready; then wm_up=1; break; fi
    kill -0 "$openbox_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -n "$wm_up" ]] && break
  kill "$openbox_pid" 2>/dev/null || true
  wait "$openbox_pid" 2>/dev/null || true
  sleep "0.$((RANDOM % 5 + 1))"
done
if [[ -z "$wm_up" ]]; then
  echo "with-xvfb: the window manager did not come up" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

# Announcing itself is not yet managing windows: with the window manager
# starved, every window mapped within half a second of the announcement was
# measured to be dropped for good (never framed, never mapped), while windows
# mapped later were framed within tens of milliseconds. So it is ready once
# it manages a window: a probe window is mapped, and another each second
# while none is managed (a dropped one never will be). The probes are gone
# again, and the client list empty, before the command starts.
wm_client_count() {
  xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o "0x[0-9a-fA-F]*" | wc -l
}
probe_pids=()
wm_manages=""
for tick in $(seq 0 599); do
  if (( tick % 10 == 0 )); then
    xmessage -name tolvan-wm-probe -xrm "*input: false" -geometry 40x20+0+0 probe >/dev/null 2>&1 &
    probe_pids+=("$!")
  fi
  if (( $(wm_client_count) > 0 )); then wm_manages=1; break; fi
  sleep 0.1
done
for pid in "${probe_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${probe_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
if [[ -z "$wm_manages" ]]; then
  echo "with-xvfb: the window manager never managed a window" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi
wm_cleared=""
for _ in $(seq 1 600); do
  if (( $(wm_client_count) == 0 )); then wm_cleared=1; break; fi
  sleep 0.1
done
if [[ -z "$wm_cleared" ]]; then
  echo "with-xvfb: the window manager still lists the probe windows" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

# A session bus of its own: Tolvan claims one name per session, so tests run
# side by side must not share one.
set +e
if command -v dbus-run-session >/dev/null; then
  dbus-run-session -- "$@"
else
  "$@"
fi
status=$?
set -e
exit "$status"
