#!/usr/bin/env bash
# xterm, which copies a selection to the clipboard when told to: a line
# selected there is kept as its UTF-8 text alone, without the facts about
# the selection and its owner xterm offers beside it (its length, host,
# address, user, class, window), under xterm's desktop id, whose icon exists
# only as SVG. Return and Shift+Return in the panel paste it back, with the
# terminal's paste keys, and Return on two selected cards pastes their texts
# joined: the terminal takes plain text only, never the joined RTF.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/apps_lib.sh"

line='Ünïcödé ✓ hello'
write_defaults '"link-previews": false'
start_tolvan

# What the terminal reads is written to a file as it comes, a last line
# without its line break too.
start_app '^xterm$' xterm -xrm 'XTerm*selectToClipboard: true' \
  -xrm 'XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)' \
  -e sh -c "stty -icanon; printf '%s\n' '$line'; exec cat >'$E2E_WORK/pasted.txt'"
terminal="$app_window"
wait_for "the terminal to read" test -e "$E2E_WORK/pasted.txt"
# A triple click on the first line selects it, its line break included.
xdotool mousemove --window "$terminal" 30 8 click --repeat 3 --delay 80 1
wait_for "the copy from xterm" top_is $'TextSnippet\tdebian-xterm\t1\t'"$line"'\n'
types="$(top_types)"
[[ "$types" == "public.utf8-plain-text=$(($(printf '%s\n' "$line" | wc -c)))" ]] || fail "kept as $types"

paste_with_panel "$terminal" Return
wait_for "the pasted line" file_is "$E2E_WORK/pasted.txt" "$line"
paste_with_panel "$terminal" shift+Return
wait_for "the line pasted as plain text" file_is "$E2E_WORK/pasted.txt" "$line"$'\n'"$line"

# Two more copies: Shift+Right adds the card after the newest to the
# selection, and Return pastes both, newest first, a line each.
for copy in 'second copy' 'third copy'; do
  printf '%s' "$copy" | xclip -selection clipboard
  wait_for "the copy \"$copy\"" history_top_is "$copy"
done
paste_with_panel "$terminal" shift+Right Return
wait_for "the two texts pasted joined" file_is "$E2E_WORK/pasted.txt" "$line"$'\n'"$line"$'\n'$'third copy\nsecond copy'
history_items --types
echo "terminal: ok"
