#!/usr/bin/env bash
# The tray icon in a real tray: a left click shows the panel and a second one
# hides it again, handing the keyboard back; a right click opens the menu,
# where "Pause Tolvan" stops storing copies and "Resume Tolvan" stores them
# again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The tray runs along the top edge, where the panel, which spans the bottom
# of the screen, never covers the icon.
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  >/dev/null 2>&1 &
started_pids+=("$!")

# Tolvan's icon: the window of class tolvan inside the tray's windows.
find_icon() {
  local tray found
  for tray in $(xdotool search --class trayer 2>/dev/null); do
    found="$(xwininfo -tree -id "$tray" 2>/dev/null \
      | sed -n 's/^ *\(0x[0-9a-fA-F]*\) .*("tolvan" "Tolvan").*/\1/p' | head -n 1)"
    if [[ -n "$found" ]]; then
      echo "$found"
      return 0
    fi
  done
  return 1
}
# Qt may make the icon's window anew while it embeds: the icon is taken once
# the same window is found twice, half a second apart.
icon_settled() {
  local first
  first="$(find_icon)" || return 1
  sleep 0.5
  icon="$(find_icon)" || return 1
  [[ "$icon" == "$first" ]]
}
click_icon() { xdotool mousemove --window "$icon" 11 11 click "$1"; }

# The menu: a shown popup of Tolvan's other than the icon, taller than a
# tool tip.
menu() {
  local shown height
  for shown in $(xdotool search --onlyvisible --class '^tolvan$' 2>/dev/null); do
    [[ "$shown" == "$((icon))" ]] && continue
    xwininfo -id "$shown" | grep -q "Override Redirect State: yes" || continue
    height="$(xwininfo -id "$shown" | sed -n 's/.*Height: *//p')"
    if [[ "$height" -gt 100 ]]; then
      echo "$shown"
      return 0
    fi
  done
  return 1
}
menu_gone() { ! menu >/dev/null; }
# Opens the menu with a right click and chooses its second-last item, the
# one above "Quit Tolvan": "Pause Tolvan" while storing, else "Resume
# Tolvan". The menu takes the keyboard as it shows (given a moment to); Up
# from no selection goes to the last item.
choose_pause_or_resume() {
  click_icon 3
  wait_for "the tray menu" menu
  panel_gone || fail "a right click showed the panel"
  sleep 0.3
  xdotool key Up Up Return
  wait_for "the tray menu to close on $1" menu_gone
}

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
choose_pause_or_resume "Resume Tolvan"
wait_for "the front window after the menu" front_is_xmessage
printf 'copied after resuming' | xclip -selection clipboard
wait_for "the copy after resuming" history_top_is 'copied after resuming'
# The history is the copy after resuming on the one before the pause:
# nothing came between them, and nothing is older.
[[ "$(history_item 1)" == 'stored before the pause' ]] || fail "the history's second item is \"$(history_item 1)\", not the copy before the pause"
if history_item 2 >/dev/null; then fail "the history has a third item, \"$(history_item 2)\""; fi
echo "tray: ok"
