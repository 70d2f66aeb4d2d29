#!/usr/bin/env bash
# A GTK text editor, Mousepad: text beyond ASCII copied there is kept as its
# UTF-8 text, with its own line breaks, under Mousepad's desktop id (found
# from the window's class, which is all its window names), without
# GTK's ASCII rendering or its in-process pointer; Shift+Return in the panel
# pastes it back into Mousepad whole as plain text, and once a search for
# its letters has found the card, Return pastes it too.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/apps_lib.sh"

text=$'Ünïcödé ✓\nsecond line'
printf '%s' "$text" >"$E2E_WORK/source.txt"
: >"$E2E_WORK/pasted.txt"
write_defaults '"link-previews": false'
start_tolvan

# Each its own process without a session bus, as on a desktop that starts
# none: the windows then name no GTK application id, only their WM_CLASS.
mousepad() { env -u DBUS_SESSION_BUS_ADDRESS mousepad "$@"; }
start_app '^mousepad$' mousepad "$E2E_WORK/source.txt"
source_window="$app_window"
if xprop -id "$source_window" _GTK_APPLICATION_ID | grep -q '='; then fail "Mousepad's window names its id"; fi
wait_for "Mousepad to show the file" sh -c "xdotool getwindowname $source_window | grep -q source.txt"
xdotool key --clearmodifiers ctrl+a ctrl+c
wait_for "the copy from Mousepad" top_is $'TextSnippet\torg.xfce.mousepad\t1\tÜnïcödé ✓\\nsecond line'
types="$(top_types)"
[[ "$types" == *"public.utf8-plain-text="* ]] || fail "no UTF-8 text among the types: $types"
for unwanted in public.plain-text GTK_TEXT_BUFFER_CONTENTS COMPOUND_TEXT; do
  [[ "$types" != *"$unwanted="* ]] || fail "$unwanted was kept: $types"
done
[[ "$(history_item 0)" == "$text" ]] || fail "the command line gives $(history_item 0 | od -c | head -n 3)"

# Into a second document: the panel opens on the history, whose newest card
# is Mousepad's, and Shift+Return pastes it as plain text.
start_app '^mousepad$' mousepad "$E2E_WORK/pasted.txt"
target="$app_window"
wait_for "Mousepad to show the second file" sh -c "xdotool getwindowname $target | grep -q pasted.txt"
paste_with_panel "$target" shift+Return
[[ "$panel_list" == "the history, items: 1" ]] || fail "the panel opened on $panel_list"
wait_for "the plain text in the document" is_modified "$target"
xdotool key --clearmodifiers ctrl+s
wait_for "the plain text saved" file_is "$E2E_WORK/pasted.txt" "$text"

# Another copy on top, the document emptied and saved: a search for the
# letters as a US keyboard types them finds Mousepad's card (the search
# folds the marks; the escapes of GTK's ASCII rendering would hide the
# word), the first Return hands the keyboard to the list and the second
# pastes it.
printf 'a later note' | xclip -selection clipboard
wait_for "the later copy" history_top_is 'a later note'
xdotool key --clearmodifiers ctrl+a Delete ctrl+s
wait_for "the emptied document saved" file_is "$E2E_WORK/pasted.txt" ""
wait_for "the document unmodified" is_saved "$target"
window="$target"
open_panel
type_search unic
xdotool key Return Return
wait_for "the panel to close after the paste" panel_gone
wait_for "the keyboard back in Mousepad" is_active "$target"
wait_for "the pasted text in the document" is_modified "$target"
xdotool key --clearmodifiers ctrl+s
wait_for "the pasted document saved" file_is "$E2E_WORK/pasted.txt" "$text"
[[ "$(count_of 'Ünïcödé')" == 1 ]] || fail "the paste made a second item: $(history_items)"
history_items --types
echo "text editor: ok"
