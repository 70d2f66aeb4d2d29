#!/usr/bin/env bash
# Settings opened from a tolvan: link through the desktop: a second link
# raises the same window where the user left it. A shortcut recorded in the
# Shortcuts pane is stored and opens the panel at once, while the old one
# reaches the window in front again. In the Rules pane, opening the list of
# ignored applications changes nothing stored, a copy in an ignored
# application is passed over while other copies are stored, and once the
# application is deleted from the list its copies are stored.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

defaults="$XDG_CONFIG_HOME/Tolvan/defaults.json"
log="$E2E_WORK/tolvan.log"
# The stored ignore list as written, blanks left out.
ignored() { tr -d ' \n' <"$defaults" | grep -o '"kTLVPreferencesBlackAppsBundles":\[[^]]*\]' || true; }
ignored_is() { [[ "$(ignored)" == "\"kTLVPreferencesBlackAppsBundles\":$1" ]]; }

# An installed application, Vault, whose windows have the class Vault; and an
# ignored id no desktop file names.
write_defaults '"kTLVPreferencesBlackAppsBundles": ["org.example.Vault", "com.example.Missing"]'
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/org.example.Vault.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Vault
Exec=vault
StartupWMClass=Vault
ENTRY

start_recording_window Recorder
front="$window"
start_tolvan
register_desktop_file

# Where things are in the settings window (its content is 640 wide, its
# panes top-aligned): the sidebar's rows are 34 apart from 69 down, the
# recorders of the activation shortcut and of the next pinboard's are the
# first and third rows' controls on the right, and the rows of ignored
# applications are 40 high from 280 down.
sidebar_x=100
sidebar_shortcuts_y=103
sidebar_rules_y=137
activation_recorder=(530 73)
next_pinboard_recorder=(530 182)
ignored_row_x=320
ignored_second_row_y=340

settings_windows() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null; }
settings_shows() { [[ -n "$(settings_windows)" ]]; }
position() { xwininfo -id "$1" | sed -n 's/.*Absolute upper-left \([XY]\): *\([0-9-]*\).*/\1=\2/p' | tr '\n' ' '; }
settings_click() { xdotool mousemove --window "$settings" "$1" "$2" click 1; }
activate() { xdotool windowactivate --sync "$1"; wait_for "window $1 to be active" is_active "$1"; }

# A link opens the window; moved away and left behind another window, a
# second link brings the same window back to the front where it was.
xdg-open "tolvan://preferences" >/dev/null 2>&1
wait_for "the settings window" settings_shows
settings="$(settings_windows | head -n 1)"
wait_for "the settings window to be active" is_active "$settings"
xdotool windowmove --sync "$settings" 40 60
moved="$(position "$settings")"
activate "$front"
xdg-open "tolvan://preferences" >/dev/null 2>&1
wait_for "the settings window in front after the second link" is_active "$settings"
[[ "$(settings_windows | wc -l)" == 1 ]] || fail "two links made $(settings_windows | wc -l) settings windows"
[[ "$(position "$settings")" == "$moved" ]] || fail "the second link moved the window from $moved to $(position "$settings")"

# Super+Alt+V recorded for the activation shortcut. First Ctrl+Alt+N for
# the next pinboard: the file that holds it holds every change made before,
# and opening the settings and their Shortcuts pane made none.
settings_click "$sidebar_x" "$sidebar_shortcuts_y"
click_recorder "$settings" "${next_pinboard_recorder[@]}"
xdotool key --clearmodifiers ctrl+alt+n
wait_for "the next pinboard's shortcut to be stored" setting_stored preferences-tolvan-show-next-pinboard
grep -q '"kTLVPreferencesActivationShortcut"' "$defaults" && fail "the registered shortcut was written before any change"
click_recorder "$settings" "${activation_recorder[@]}"
xdotool key --clearmodifiers super+alt+v
wait_for "the recorded shortcut to be stored" \
  setting_is kTLVPreferencesActivationShortcut '{"keyCode":9,"internalModifiers":786432}'

# It opens the panel; Super+Shift+V now reaches the window in front.
activate "$front"
opened="$(log_lines "MainView: The panel opened on ")"
xdotool key --clearmodifiers super+alt+v
panel_ready_since "$opened"
xdotool key Escape
wait_for "the panel to close" panel_gone
wait_for "the keyboard back in the window in front" is_active "$front"
keys_before="$(grep -c '^key v ' "$recorder_out" || true)"
xdotool key --clearmodifiers super+shift+v
wait_for "Super+Shift+V in the window in front" sh -c "[ \"\$(grep -c '^key v ' '$recorder_out')\" -gt $keys_before ]"
panel_gone || fail "the old shortcut still opens the panel"

# Captures go on; a copy in Vault is passed over, and showing the ignored
# applications wrote nothing.
printf 'an ordinary copy' | xclip -selection clipboard
wait_for "the ordinary copy" history_top_is 'an ordinary copy'
activate "$settings"
cp "$defaults" "$E2E_WORK/defaults-before-rules.json"
settings_click "$sidebar_x" "$sidebar_rules_y"
"$TOLVAN_CLIPBOARD_OFFER" --show --class vault,Vault --text UTF8_STRING 'copied in the vault' >"$E2E_WORK/offer1.log" &
started_pids+=("$!")
wait_for "the copy in Vault to be passed over" \
  grep -q "Ignored application org.example.Vault, skipping pasteboard change" "$log"
history_top_is 'an ordinary copy' || fail "the copy in Vault was stored"

# Delete on Vault's row (the second: the list is sorted by name) leaves the
# id no desktop file names. The file that holds the deletion holds every
# change made before it: showing the rules made none. (Copies keep their
# count and change token there, and the panel its frame, each written a
# moment after: those may reach the file only now.)
activate "$settings"
settings_click "$ignored_row_x" "$ignored_second_row_y"
xdotool key Delete
wait_for "Vault to leave the ignore list" ignored_is '["com.example.Missing"]'
python3 - "$E2E_WORK/defaults-before-rules.json" "$defaults" <<'PY' || fail "showing the rules rewrote the defaults: $(diff "$E2E_WORK/defaults-before-rules.json" "$defaults")"
import json, sys
before, after = (json.load(open(path)) for path in sys.argv[1:])
for settings in (before, after):
    for key in ("kTLVPreferencesBlackAppsBundles", "pasteboard-change-token", "pasteboardSyncCount",
                "TolvanAppMainWindow_NSWindowFrameAutosaveName"):
        settings.pop(key, None)
sys.exit(before != after)
PY
"$TOLVAN_CLIPBOARD_OFFER" --show --class vault,Vault --text UTF8_STRING 'copied in the vault again' \
  >"$E2E_WORK/offer2.log" &
started_pids+=("$!")
wait_for "the copy in Vault to be stored" history_top_is 'copied in the vault again'
top="$("$TOLVAN_STORE_DUMP" "$XDG_DATA_HOME/Tolvan/Tolvan.db" | head -n 1)"
[[ "$top" == $'TextSnippet\torg.example.Vault\t1\tcopied in the vault again' ]] || fail "the copy in Vault is stored as: $top"
echo "settings: ok"
