#!/usr/bin/env bash
# The panel's menu is the running program's from its start: the shortcut
# recorder in Settings refuses the keys of its items (Ctrl+Z, Ctrl+Shift+Z,
# Ctrl+M) with an alert, and Ctrl+W ends the recording; none of them is
# stored, and each still reaches the window in front instead of being taken
# by a global grab.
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

# Where things are in the settings window (content 640 × 538): the sidebar's
# Shortcuts row, and the activation shortcut's recorder.
"$TOLVAN_BINARY" tolvan://preferences >/dev/null 2>&1
wait_for "the settings window" settings_shows
settings="$(settings_windows | head -n 1)"
wait_for "the settings window to be active" is_active "$settings"
xdotool mousemove --window "$settings" 100 103 click 1
sleep 0.3
record() {
  xdotool mousemove --window "$settings" 530 73 click 1
  sleep 0.3
  xdotool key --clearmodifiers "$1"
}

for keys in ctrl+z ctrl+shift+z ctrl+m; do
  record "$keys"
  wait_for "the recorder to refuse $keys" alert_window
  xdotool key Return
  wait_for "the alert on $keys to close" alert_gone
  [[ -z "$(stored_activation)" ]] || fail "$keys was stored as the activation shortcut: $(stored_activation)"
done
# Ctrl+W ends the recording without asking.
record ctrl+w
sleep 0.5
alert_gone || fail "Ctrl+W was answered with an alert"
[[ -z "$(stored_activation)" ]] || fail "Ctrl+W was stored as the activation shortcut: $(stored_activation)"

# Nothing grabbed them: each reaches the window in front.
xdotool windowactivate --sync "$front"
wait_for "the window in front to be active" is_active "$front"
for row in "ctrl+w|key w ctrl=1 shift=0" "ctrl+z|key z ctrl=1 shift=0" "ctrl+shift+z|key z ctrl=1 shift=1" \
  "ctrl+m|key m ctrl=1 shift=0"; do
  xdotool key --clearmodifiers "${row%%|*}"
  wait_for "${row%%|*} in the window in front" grep -qx "${row#*|}" "$recorder_out"
done
echo "settings menu keys: ok"
