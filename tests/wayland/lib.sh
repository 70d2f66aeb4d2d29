# Shared helpers of the Wayland tests, on top of the whole-program tests'
# (wait_for, start_tolvan, the store dump). with-sway.sh has started sway
# with XWayland; Tolvan's windows are X11 windows on that XWayland.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
[[ -x "${TOLVAN_WAYLAND_OFFER:-}" ]] || { echo "FAIL: no offer tool at ${TOLVAN_WAYLAND_OFFER:-(unset)}" >&2; exit 1; }

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"

# The compositor the test runs under: with-sway.sh's sway or with-kwin.sh's
# KWin.
if [[ -n "${KWIN_LOG:-}" ]]; then compositor=kwin; else compositor=sway; fi

# fail, as the whole-program tests' one, and what the compositor saw: under
# sway the windows it holds and which one has the focus, and its log.
fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$E2E_WORK"/tolvan.log "$E2E_WORK"/tolvan-*.log; do
    [[ -f "$log" ]] || continue
    echo "--- $(basename "$log" .log) log ---" >&2
    cat "$log" >&2
  done
  if [[ "$compositor" == sway ]]; then
    echo "--- sway's windows (app_id or X11 class, focused) ---" >&2
    swaymsg -t get_tree 2>&1 | jq -r '.. | objects | select(.type == "con" or .type == "floating_con")
      | "\(.app_id // .window_properties.class // "?") \(.name) focused=\(.focused)"' >&2 || true
  fi
  echo "--- $compositor log (last lines) ---" >&2
  tail -n 40 "${SWAY_LOG:-${KWIN_LOG:-/dev/null}}" >&2 || true
  exit 1
}

# wait_long <description> <command...>: as wait_for, for up to 90 s.
wait_long() {
  local description="$1"
  shift
  for _ in $(seq 1 900); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $description"
}

# The focused window's app_id (a Wayland window) or X11 class (an XWayland
# one), as sway names it; fails when no window has the focus.
focused_app() {
  local app
  app="$(swaymsg -t get_tree | jq -r 'first(.. | objects | select(.focused == true and (.type == "con" or .type == "floating_con")))
    | .app_id // .window_properties.class // empty')"
  [[ -n "$app" ]] || return 1
  echo "$app"
}
focused_app_is() { [[ "$(focused_app)" == "$1" ]]; }

# start_wayland_window: a native Wayland window in front, whose application
# copies are then kept under; sets front to its app_id and
# wayland_window_pid. Tolvan runs already.
#
# Under sway it is a foot terminal with an app_id of its own that has had
# keyboard input: wlroots refuses a clipboard write before the first input
# event of the session. It waits until sway gives the window the focus and
# a typed line has reached it. The window's keymap comes with wtype's first
# key, which it drops, so a key that types nothing goes first.
#
# KWin's virtual output makes foot divide by zero, and KWin has no virtual
# keyboard (nor needs input first): the window is Mousepad's, on GTK's
# Wayland back end, and in front once KWin has named it to Tolvan. Tolvan
# asks KWin from its first copy on, so a copy comes first; it stays in the
# history.
start_wayland_window() {
  if [[ "$compositor" == kwin ]]; then
    # GTK 3 gives its program name as the app_id; the resolver finds the
    # desktop file that runs it.
    front=org.xfce.mousepad
    GDK_BACKEND=wayland mousepad >>"$E2E_WORK/mousepad.log" 2>&1 &
    wayland_window_pid=$!
    started_pids+=("$wayland_window_pid")
    wl_copy "before KWin names the window"
    wait_for "KWin to name Mousepad's window to Tolvan" grep -q "KWin names the active window mousepad\$" \
      "$E2E_WORK/tolvan.log"
    return
  fi
  front=org.example.Front
  local typed="$E2E_WORK/typed-$front"
  foot --app-id="$front" --title="$front" sh -c "cat >'$typed'" >>"$E2E_WORK/foot.log" 2>&1 &
  wayland_window_pid=$!
  started_pids+=("$wayland_window_pid")
  wait_for "the Wayland window $front to have the focus" focused_app_is "$front"
  wtype -k Shift_L "typed into $front" -k Return
  wait_for "the typed line to reach $front" grep -q "^typed into $front\$" "$typed"
  # XWayland keeps the last keymap it was given, wtype's, which holds only
  # the keys it typed: xdotool's keys to X11 windows (Ctrl+C, Escape) need a
  # whole one.
  setxkbmap us || fail "setxkbmap could not give XWayland a keymap"
}

# wl_copy <wl-copy arguments...>: a copy by wl-copy that stays in the
# foreground until another copy replaces it (it ends with the test). What is
# copied comes from the arguments or from standard input, which is handed on
# explicitly: a command started in the background reads /dev/null else.
wl_copy() {
  wl-copy --foreground "$@" <&0 >>"$E2E_WORK/wl-copy.log" 2>&1 &
  started_pids+=("$!")
}

# The offer tool: several types at once from one Wayland source, or a source
# that never writes what it is asked for (tools/WaylandOffer.cpp). Started
# as "$wayland_offer" ... &, so that $! is the tool itself and not a shell.
wayland_offer="${TOLVAN_WAYLAND_OFFER:-}"

top_item() { "$TOLVAN_STORE_DUMP" "$store" | head -n 1; }
top_is() { [[ "$(top_item)" == "$1" ]]; }
top_types() { "$TOLVAN_STORE_DUMP" --types "$store" | head -n 1 | cut -f 5; }
count_of() { "$TOLVAN_STORE_DUMP" "$store" | grep -c -F -- "$1" || true; }
