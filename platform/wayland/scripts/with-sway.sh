#!/usr/bin/env bash
# Runs a command under a headless sway of its own, with WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR set to reach it:
#   with-sway.sh <command> [arguments...]
# sway refuses to run as root, so it runs as nobody; a private mount and
# network namespace keeps it apart from the other tests' displays. Needs
# root (for unshare and setpriv), as the test machines give it.
set -euo pipefail

if [[ "${TOLVAN_IN_SWAY_NAMESPACE:-}" != 1 ]]; then
  exec env TOLVAN_IN_SWAY_NAMESPACE=1 unshare --mount --net "$0" "$@"
fi

mount -t tmpfs tmpfs /tmp/.X11-unix 2>/dev/null || true
ip link set lo up
runtime="$(mktemp -d /tmp/tolvan-sway.XXXXXX)"
chown nobody:nogroup "$runtime"
chmod 700 "$runtime"
printf 'xwayland disable\n' >"$runtime/config"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i XDG_RUNTIME_DIR="$runtime" HOME="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
sway_pid=$!
cleanup() {
  kill "$sway_pid" 2>/dev/null || true
  wait "$sway_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

# The socket is there once sway listens.
for _ in $(seq 300); do
  socket="$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -print -quit)"
  [[ -n "$socket" ]] && break
  kill -0 "$sway_pid" 2>/dev/null || { cat "$runtime/sway.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$socket" ]] || { echo "sway did not start" >&2; cat "$runtime/sway.log" >&2; exit 1; }

export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
"$@"
