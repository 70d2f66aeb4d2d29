#!/usr/bin/env bash
# The tray icon in a real tray: a left click shows the panel and a second one
# hides it again, handing the keyboard back; a right click opens the menu,
# where "Pause Tolvan" stops storing copies and "Resume Tolvan" stores them
# again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Opens the menu with a right click and chooses its second-last item, the
# one above "Quit Tolvan": "Pause Tolvan" while storing, else "Resume
# Tolvan".
choose_pause_or_resume() {
  open_tray_menu
  panel_gone || fail "a right click showed the panel"
  choose_in_tray_menu "$1" Up Up Return
}

start_top_tray
write_defaults
start_front_window
started_pids+=("$front_pid")
start_tolvan
wait_for "the icon in the tray" icon_settled

printf 'stored before the pause' | xclip -selection clipboard
wait_for "the first copy" history_top_is 'stored before the pause'

# A left click shows the panel with the keyboard; another hides it and the
# window in front has the keyboard again.
click_icon 1
wait_for "the panel after a left click" panel_is_active
click_icon 1
wait_for "the panel to unmap after a second left click" panel_gone
wait_for "the keyboard back in the front window" front_is_xmessage

# Paused, a copy is passed over; Resume takes the copies made from then on
# (the one made while paused stays out: resuming starts from the clipboard
# as it is).
choose_pause_or_resume "Pause Tolvan"
wait_for "the front window after the menu" front_is_xmessage
printf 'copied while paused' | xclip -selection clipboard
# xclip takes the clipboard from a process of its own a moment later: the
# copy is made only once the clipboard gives its text.
wait_for "the copy made while paused on the clipboard" sh -c '[ "$(xclip -o -selection clipboard)" = "copied while paused" ]'
choose_pause_or_resume "Resume Tolvan"
wait_for "the front window after the menu" front_is_xmessage
printf 'copied after resuming' | xclip -selection clipboard
wait_for "the copy after resuming" history_top_is 'copied after resuming'
# The history is the copy after resuming on the one before the pause:
# nothing came between them, and nothing is older.
[[ "$(history_item 1)" == 'stored before the pause' ]] || fail "the history's second item is \"$(history_item 1)\", not the copy before the pause"
if history_item 2 >/dev/null; then fail "the history has a third item, \"$(history_item 2)\""; fi
echo "tray: ok"
