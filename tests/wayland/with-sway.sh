#!/usr/bin/env bash
# Runs a command inside a headless sway, a Wayland desktop with XWayland:
#   with-sway.sh <command> [arguments...]
# The command gets WAYLAND_DISPLAY and DISPLAY (sway's XWayland), SWAYSOCK,
# fresh HOME and XDG folders and a session bus of its own; everything is torn
# down afterwards. Used by the Wayland tests, beside the X11 ones that run
# under with-xvfb.sh at the same time.
#
# sway runs in a private mount and network namespace: its XWayland takes the
# first X display without a lock file, and an Xvfb started with -displayfd
# writes none, so beside parallel Xvfb tests it would fail to bind. A tmpfs
# over /tmp/.X11-unix and a namespace of its own for the abstract X sockets
# give it a display of its own, and a process namespace ends whatever the
# command left running (wl-copy serves from the background). sway refuses to run as root: as root, it runs
# as nobody and lets root into its XWayland; as another user, it runs as
# that user (in a user namespace, which makes the mounts possible).
set -euo pipefail
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
ip_tool="$(command -v ip || echo /usr/sbin/ip)"

case "${TOLVAN_SWAY_STAGE:-outside}" in
  outside)
    if [[ $EUID -eq 0 ]]; then
      exec env TOLVAN_SWAY_STAGE=namespace unshare --mount --net --pid --fork --mount-proc --kill-child \
        --propagation private "$self" "$@"
    fi
    exec env TOLVAN_SWAY_STAGE=namespace TOLVAN_SWAY_UID="$(id -u)" TOLVAN_SWAY_GID="$(id -g)" \
      unshare --user --map-root-user --mount --net --pid --fork --mount-proc --kill-child --propagation private \
      "$self" "$@"
    ;;
  namespace)
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    "$ip_tool" link set lo up
    if [[ -n "${TOLVAN_SWAY_UID:-}" ]]; then
      # Back to the invoking user's own id, which sway accepts.
      exec env TOLVAN_SWAY_STAGE=inside unshare --user --map-user="$TOLVAN_SWAY_UID" \
        --map-group="$TOLVAN_SWAY_GID" "$self" "$@"
    fi
    export TOLVAN_SWAY_STAGE=inside
    ;;
  inside) ;;
  *) echo "with-sway: unknown stage $TOLVAN_SWAY_STAGE" >&2; exit 2 ;;
esac
unset TOLVAN_SWAY_STAGE TOLVAN_SWAY_UID TOLVAN_SWAY_GID

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# as_sway_user <command...>: runs the command as the user sway runs as.
sway_user=()
if [[ $EUID -eq 0 ]]; then
  sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
as_sway_user() { "${sway_user[@]}" "$@"; }

sway_run="$work/sway-run"
sway_home="$work/sway-home"
mkdir -p "$sway_run" "$sway_home"
chmod 700 "$sway_run"
if [[ $EUID -eq 0 ]]; then chown nobody:nogroup "$sway_run" "$sway_home"; fi
sock="$sway_run/sway-ipc.sock"

# Nothing of the user's own configuration: one output, XWayland up from the
# start (not on the first X client), no bar, no key bindings.
cat >"$work/sway.config" <<'CONFIG'
xwayland force
output HEADLESS-1 resolution 1280x800 position 0 0
focus_follows_mouse no
default_border normal
CONFIG

# wait_until <seconds> <description> <command...>: polls the command every
# 50 ms; fails with sway's log when it never succeeds or sway is gone.
wait_until() {
  local seconds="$1" description="$2" tick
  shift 2
  for tick in $(seq 1 $((seconds * 20))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$sway_pid" 2>/dev/null; then
      echo "with-sway: sway exited while waiting for $description" >&2
      cat "$work/sway.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "with-sway: timed out waiting for $description" >&2
  cat "$work/sway.log" >&2
  exit 1
}

wayland_socket() {
  local socket
  for socket in "$sway_run"/wayland-*; do
    [[ -S "$socket" ]] || continue
    basename "$socket"
    return 0
  done
  return 1
}
x_socket() {
  local socket
  for socket in /tmp/.X11-unix/X*; do
    [[ -S "$socket" ]] || continue
    basename "$socket"
    return 0
  done
  return 1
}
sway_answers() { swaymsg -s "$sock" -t get_outputs | grep -q HEADLESS-1; }

# Not through as_sway_user: a function run in the background is a subshell of
# its own, and its pid would not be sway's.
# scripts/stress-test.sh starves the window manager on purpose
# (TOLVAN_TEST_WM_NICE), as a busy machine does; here sway is that.
nice -n "${TOLVAN_TEST_WM_NICE:-0}" "${sway_user[@]}" env -i PATH="$PATH" HOME="$sway_home" XDG_RUNTIME_DIR="$sway_run" SWAYSOCK="$sock" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=("$sway_pid")

wait_until 60 "the Wayland socket" wayland_socket
wait_until 60 "sway to answer on its socket" sway_answers
wait_until 60 "XWayland's socket" x_socket
display=":$(x_socket | sed 's/^X//')"
if [[ $EUID -eq 0 ]]; then
  # XWayland admits only the user it runs as.
  wait_until 60 "XWayland to let root in" as_sway_user env DISPLAY="$display" xhost +si:localuser:root
fi
wait_until 60 "XWayland to answer" env DISPLAY="$display" xprop -root

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The socket under the command's own runtime folder, which it owns (Qt
# refuses a runtime folder of another user's).
wayland_name="$(wayland_socket)"
ln -s "$sway_run/$wayland_name" "$XDG_RUNTIME_DIR/$wayland_name"
export WAYLAND_DISPLAY="$wayland_name" DISPLAY="$display" SWAYSOCK="$sock"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
export TOLVAN_LOG=stderr E2E_WORK="$work" SWAY_LOG="$work/sway.log" QT_QPA_PLATFORM=xcb

set +e
dbus-run-session -- "$@"
status=$?
set -e
exit "$status"
