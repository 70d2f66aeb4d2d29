#!/usr/bin/env bash
# The panel's menu is the running program's from its start: the shortcut
# recorder in Settings refuses the keys of its items (Ctrl+Z, Ctrl+Shift+Z,
# Ctrl+M) with an alert, and Ctrl+W ends the recording and goes on to the
# window, which it closes; none of them is stored (a shortcut recorded after
# them is), and each still reaches the window in front instead of being
# taken by a global grab.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults
start_recording_window Recorder
front="$window"
start_tolvan

settings_windows() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null; }
settings_shows() { [[ -n "$(settings_windows)" ]]; }
# Any other shown window of Tolvan's is the recorder's alert.
alert_window() {
  local shown
  for shown in $(xdotool search --onlyvisible --class '^tolvan$' 2>/dev/null); do
    [[ "$shown" == "$settings" ]] && continue
    echo "$shown"
    return 0
  done
  return 1
}
alert_gone() { ! alert_window >/dev/null; }
stored_activation() { stored_setting kTLVPreferencesActivationShortcut; }

# Where things are in the settings window (content 640 wide): the sidebar's
# Shortcuts row, and the recorders of the activation shortcut and of the
# next pinboard's.
open_shortcuts_pane() {
  "$TOLVAN_BINARY" tolvan://preferences >/dev/null 2>&1
  wait_for "the settings window" settings_shows
  settings="$(settings_windows | head -n 1)"
  wait_for "the settings window to be active" is_active "$settings"
  xdotool mousemove --window "$settings" 100 103 click 1
}
open_shortcuts_pane
record() {
  click_recorder "$settings" 530 73
  xdotool key --clearmodifiers "$1"
}

for keys in ctrl+z ctrl+shift+z ctrl+m; do
  record "$keys"
  wait_for "the recorder to refuse $keys" alert_window
  # Window-modal: a key reaches the alert once it has the keyboard, and a
  # click the settings window once it has it back.
  wait_for "the alert on $keys to have the keyboard" is_active "$(alert_window)"
  xdotool key Return
  wait_for "the alert on $keys to close" alert_gone
  wait_for "the settings window to have the keyboard again" is_active "$settings"
done
# Ctrl+W ends the recording without asking, and closes the window as it
# does outside a recording.
ended="$(log_lines "ShortcutRecorder: Recording ended")"
record ctrl+w
wait_for "Ctrl+W to end the recording" log_lines_above "ShortcutRecorder: Recording ended" "$ended"
wait_for "Ctrl+W to close the settings window" sh -c "! xdotool search --onlyvisible --name '^Settings\$' | grep -q ."
open_shortcuts_pane
# Then Ctrl+Alt+N for the next pinboard: the recorder takes the click only
# with no alert over the window, and the file that holds the shortcut holds
# every change made before it.
click_recorder "$settings" 530 182
xdotool key --clearmodifiers ctrl+alt+n
wait_for "the next pinboard's shortcut to be stored" setting_stored preferences-tolvan-show-next-pinboard
alert_gone || fail "Ctrl+W was answered with an alert"
[[ -z "$(stored_activation)" ]] || fail "a refused key was stored as the activation shortcut: $(stored_activation)"

# Nothing grabbed them: each reaches the window in front.
xdotool windowactivate --sync "$front"
wait_for "the window in front to be active" is_active "$front"
for row in "ctrl+w|key w ctrl=1 shift=0" "ctrl+z|key z ctrl=1 shift=0" "ctrl+shift+z|key z ctrl=1 shift=1" \
  "ctrl+m|key m ctrl=1 shift=0"; do
  xdotool key --clearmodifiers "${row%%|*}"
  wait_for "${row%%|*} in the window in front" grep -qx "${row#*|}" "$recorder_out"
done
echo "settings menu keys: ok"
