#!/usr/bin/env bash
# Share ▸ Save to File… from a card's menu, as a user goes there: a right
# click on the card, the menu and its Share submenu by the keyboard. The
# save dialog opens over the panel (the panel stays above other windows) in
# the home folder, not in Tolvan's working folder; cancelled, it writes
# nothing and Tolvan lives on; a save writes the card's text for the user
# alone; the keyboard is back in the panel each time; and the next dialog
# starts in the folder of the last save.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults '"link-previews": false'
start_recording_window Recorder
# Started elsewhere than the home folder, where a dialog without a folder
# of its own would open.
mkdir -p "$E2E_WORK/elsewhere"
pushd "$E2E_WORK/elsewhere" >/dev/null
start_tolvan
popd >/dev/null
mkdir -p "$HOME/Notes"

text='shared from the card'
printf '%s' "$text" | xclip -selection clipboard
wait_for "the copy" history_top_is "$text"

dialog() { xdotool search --onlyvisible --name '^Save to File…$' 2>/dev/null | head -n 1; }
dialog_gone() { [[ -z "$(dialog)" ]]; }
# The windows the window manager stacks, bottom first, in decimal.
stacking() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-fA-F]*'); do printf '%d\n' "$id"; done
}
dialog_above_panel() {
  local order shown
  order="$(stacking)"
  shown="$(dialog)"
  [[ -n "$shown" ]] || return 1
  [[ "$(grep -nx "$shown" <<<"$order" | cut -d: -f1)" -gt "$(grep -nx "$(panel)" <<<"$order" | cut -d: -f1)" ]]
}
# A shown popup menu holds the keyboard grab.
keyboard_grabbed() { python3 "$x11_probe" keyboard-grabbed; }
# How many of Tolvan's popups (menus, which the window manager never frames)
# are shown.
popup_count() {
  local id count=0
  for id in $(xdotool search --onlyvisible --class '^tolvan$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes" && count=$((count + 1))
  done
  echo "$count"
}
popups_shown() { [[ "$(popup_count)" == "$1" ]]; }
saved_files() { find "$HOME" -name 'Text *.txt' | sort; }
# Asked anew each try: the file is written once the dialog has closed.
any_saved() { [[ -n "$(saved_files)" ]]; }

# From the panel: a right click on the first card, then Up to the last
# entry (Share), Right into its submenu and Up to its last entry (Save to
# File…), each once the menu before it holds the keyboard.
open_save_dialog() {
  open_panel
  xdotool mousemove --window "$(panel)" 140 200 click 3
  wait_for "the card's menu" popups_shown 1
  wait_for "the card's menu to have the keyboard" keyboard_grabbed
  xdotool key Up Right
  wait_for "the Share submenu" popups_shown 2
  xdotool key Up Return
  wait_for "the save dialog" dialog
  wait_for "the dialog to have the keyboard" is_active "$(dialog)"
  wait_for "the save dialog above the panel" dialog_above_panel
}

tolvan_gone() { ! kill -0 "$tolvan_pid" 2>/dev/null; }
back_in_panel_or_gone() { panel_is_active || tolvan_gone; }
closed_back_in_panel() {
  wait_for "the dialog to close after $1" dialog_gone
  wait_for "the keyboard back in the panel after $1" back_in_panel_or_gone
  if tolvan_gone; then fail "Tolvan is gone after $1"; fi
}

# Cancelled: nothing written, and Tolvan still answers.
open_save_dialog
xdotool key Escape
closed_back_in_panel "a cancel"
[[ -z "$(saved_files)" ]] || fail "a cancel wrote $(saved_files)"

# Saved under the name it suggests: in the home folder.
xdotool key Escape
wait_for "the panel to close" panel_gone
open_save_dialog
xdotool key Return
closed_back_in_panel "a save"
wait_for "the saved file" any_saved
saved="$(saved_files)"
[[ "$(dirname "$saved")" == "$HOME" ]] || fail "saved into $(dirname "$saved"), not the home folder"
[[ "$(cat "$saved")" == "$text" && "$(stat -c %a "$saved")" == 600 ]] \
  || fail "saved $(od -c "$saved" | head -n 2) with mode $(stat -c %a "$saved")"
[[ -z "$(ls -A "$E2E_WORK/elsewhere")" ]] || fail "the working folder holds $(ls -A "$E2E_WORK/elsewhere")"

# Saved into another folder, then the next dialog starts there.
xdotool key Escape
wait_for "the panel to close" panel_gone
open_save_dialog
xdotool key ctrl+a
xdotool type --delay 20 'Notes/chosen.txt'
xdotool key Return
closed_back_in_panel "a save into Notes"
wait_for "the file in Notes" test -f "$HOME/Notes/chosen.txt"
xdotool key Escape
wait_for "the panel to close" panel_gone
open_save_dialog
xdotool key Return
closed_back_in_panel "a save in the last folder"
wait_for "a second file in Notes" sh -c "find '$HOME/Notes' -name 'Text *.txt' | grep -q ."
echo "panel share: ok"
