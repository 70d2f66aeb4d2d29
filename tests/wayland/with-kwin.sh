#!/usr/bin/env bash
# Runs a command inside a headless KWin (KDE Plasma's compositor, virtual
# output) with its XWayland and its session bus:
#   with-kwin.sh <command> [arguments...]
# As with-sway.sh does for sway: a private mount, network and process
# namespace gives its XWayland a display of its own beside parallel Xvfb
# tests, and the command gets WAYLAND_DISPLAY, DISPLAY, fresh HOME and XDG
# folders. KWin and the command share one session bus: KWin's scripting
# interface lives there. kwin_wayland carries a file capability that an
# unprivileged start cannot take, so a copy of it runs (KWin looks for its
# own name at the end of its path, so the copy keeps it).
set -euo pipefail
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
ip_tool="$(command -v ip || echo /usr/sbin/ip)"

case "${TOLVAN_KWIN_STAGE:-outside}" in
  outside)
    command -v kwin_wayland >/dev/null || { echo "with-kwin: kwin_wayland is not installed (kwin-wayland)" >&2; exit 1; }
    user_namespace=()
    [[ $EUID -eq 0 ]] || user_namespace=(--user --map-root-user)
    exec env TOLVAN_KWIN_STAGE=namespace unshare "${user_namespace[@]}" --mount --net --pid --fork --mount-proc \
      --kill-child --propagation private "$self" "$@"
    ;;
  namespace)
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    "$ip_tool" link set lo up
    work="$(mktemp -d)"
    export TOLVAN_KWIN_WORK="$work"
    set +e
    env TOLVAN_KWIN_STAGE=bus dbus-run-session -- "$self" "$@"
    status=$?
    set -e
    rm -rf "$work"
    exit "$status"
    ;;
  bus) ;;
  *) echo "with-kwin: unknown stage $TOLVAN_KWIN_STAGE" >&2; exit 2 ;;
esac
unset TOLVAN_KWIN_STAGE
work="$TOLVAN_KWIN_WORK"
unset TOLVAN_KWIN_WORK

mkdir -p "$work/bin" "$work/kwin-home" "$work/kwin-run"
chmod 700 "$work/kwin-run"
cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/kwin-home" XDG_RUNTIME_DIR="$work/kwin-run" \
  XDG_CONFIG_HOME="$work/kwin-home/config" QT_QPA_PLATFORM=offscreen \
  nice -n "${TOLVAN_TEST_WM_NICE:-0}" "$work/bin/kwin_wayland" --virtual --xwayland --socket wayland-kwin \
  --no-lockscreen --no-global-shortcuts --no-kactivities >"$work/kwin.log" 2>&1 &
kwin_pid=$!
pids+=("$kwin_pid")

wait_until() {
  local seconds="$1" description="$2" tick
  shift 2
  for tick in $(seq 1 $((seconds * 20))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$kwin_pid" 2>/dev/null; then
      echo "with-kwin: KWin exited while waiting for $description" >&2
      cat "$work/kwin.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "with-kwin: timed out waiting for $description" >&2
  cat "$work/kwin.log" >&2
  exit 1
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
kwin_scripting_answers() {
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.freedesktop.DBus.Introspectable.Introspect \
    | grep -q org.kde.kwin.Scripting
}

wait_until 60 "the Wayland socket" test -S "$work/kwin-run/wayland-kwin"
wait_until 60 "KWin's scripting interface" kwin_scripting_answers
wait_until 60 "XWayland's socket" x_socket
display=":$(x_socket | sed 's/^X//')"
wait_until 60 "XWayland to answer" env DISPLAY="$display" xprop -root

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ln -s "$work/kwin-run/wayland-kwin" "$XDG_RUNTIME_DIR/wayland-kwin"
export WAYLAND_DISPLAY=wayland-kwin DISPLAY="$display"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
export TOLVAN_LOG=stderr E2E_WORK="$work" KWIN_LOG="$work/kwin.log" QT_QPA_PLATFORM=xcb
"$@"
