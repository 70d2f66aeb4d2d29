#!/usr/bin/env bash
# A desktop that already uses Super+Shift+V: Tolvan says so in a window of
# its own once start-up is over, which the keyboard closes, and not again
# when the shortcut is tried anew (the panel's coming and going grabs the
# stack's shortcut again); it keeps the stored shortcut. Started once the
# other program has let go, it says nothing and the shortcut opens the panel.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
write_defaults
# "v" is keycode 55 in Xvfb's evdev keymap; Shift is 1 and Super Mod4 (64).
python3 "$x11_probe" hold-key "$E2E_WORK/holder" 55 65 &
holder_pid=$!
started_pids+=("$holder_pid")
wait_for "the other program to hold Super+Shift+V" grep -q '^holding$' "$E2E_WORK/holder"

notices() { xdotool search --onlyvisible --name '^A Tolvan shortcut does not work$' 2>/dev/null || true; }
notice_shown() { [[ -n "$(notices)" ]]; }
notice_gone() { [[ -z "$(notices)" ]]; }

start_recording_window Recorder
front="$window"
start_tolvan
wait_for "the notice of the held shortcut" notice_shown
grep -q "Could not register the global shortcut key code 9 with modifiers 393216: Another application already uses" "$log" \
  || fail "the refusal was not logged"
[[ "$(notices | wc -l)" == 1 ]] || fail "$(notices | wc -l) notices"
notice="$(notices)"
xdotool windowactivate --sync "$notice" >/dev/null 2>&1 || true
wait_for "the notice to be active" is_active "$notice"
xdotool key Return
wait_for "the notice to close" notice_gone
kill -0 "$tolvan_pid" || fail "tolvan ended with the notice"

# A second start shows the panel; closed again, the stack's shortcut is
# grabbed anew. The user was told once.
refusals="$(log_lines "Could not register the global shortcut")"
opened="$(log_lines "MainView: The panel opened on ")"
"$TOLVAN_BINARY" >"$E2E_WORK/second.log" 2>&1
panel_ready_since "$opened"
xdotool key Escape
wait_for "the panel to close" panel_gone
notice_gone || fail "the notice came again"
[[ "$(stored_setting kTLVPreferencesActivationShortcut)" == "" ]] || fail "the activation shortcut was written"

# The other program lets go; the next start tells nothing, and the
# shortcut opens the panel from the window in front.
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
kill "$tolvan_pid"
wait "$tolvan_pid" 2>/dev/null || true
start_tolvan
grep -c "Could not register the global shortcut" "$log" | grep -qx "$refusals" \
  || fail "a free shortcut was refused: $(grep "Could not register" "$log" | tail -n 2)"
xdotool windowactivate --sync "$front" >/dev/null 2>&1 || true
wait_for "the window in front to be active" is_active "$front"
opened="$(log_lines "MainView: The panel opened on ")"
xdotool key --clearmodifiers super+shift+v
panel_ready_since "$opened"
notice_gone || fail "a notice with a free shortcut"
echo "shortcut held: ok"
