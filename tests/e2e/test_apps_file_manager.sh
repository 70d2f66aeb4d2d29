#!/usr/bin/env bash
# A GTK file manager, PCManFM: three files copied there, one named beyond
# ASCII, are kept as one file item of all three under PCManFM's desktop id
# (its desktop file names no StartupWMClass), and Return in the panel
# pastes them into another folder. With "pcmanfm" among the excluded
# applications, a copy there is passed over.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/apps_lib.sh"

files="$E2E_WORK/files"
into="$E2E_WORK/pasted into"
mkdir -p "$files" "$into"
printf 'one' >"$files/one.txt"
printf 'three' >"$files/three.txt"
printf 'two' >"$files/twö ünï.txt"
write_defaults '"link-previews": false'
start_tolvan

start_app '^pcmanfm$' pcmanfm -n "$files"
source_window="$app_window"
wait_for "PCManFM to show the folder" sh -c "xdotool getwindowname $source_window | grep -q files"
xdotool key --clearmodifiers ctrl+a ctrl+c
wait_for "the copy from PCManFM" top_is $'FileSnippet\tpcmanfm\t1\t'"$files/one.txt"
types="$(top_types)"
[[ "$(grep -o 'public.file-url=' <<<"$types" | wc -l)" == 3 ]] || fail "not three files: $types"
[[ "$types" == *" | public.file-url="*" | public.file-url="* ]] || fail "not one file to an item: $types"
for unwanted in text/uri-list x-special/gnome-copied-files; do
  [[ "$types" != *"$unwanted="* ]] || fail "$unwanted was kept as content: $types"
done

# Into the other folder: the panel opens on the history, whose newest card
# is the three files, and Return pastes them; PCManFM copies them there.
start_app '^pcmanfm$' pcmanfm -n "$into"
target="$app_window"
wait_for "PCManFM to show the other folder" sh -c "xdotool getwindowname $target | grep -q 'pasted into'"
paste_with_panel "$target" Return
for name in one.txt three.txt "twö ünï.txt"; do
  wait_for "$name pasted" cmp -s "$files/$name" "$into/$name"
done

# Quit, "pcmanfm" excluded, started again: a copy in PCManFM is passed over.
restart_tolvan '"link-previews": false, "kTLVPreferencesBlackAppsBundles": ["pcmanfm"]'
activate "$source_window"
xdotool key --clearmodifiers ctrl+a ctrl+c
wait_for_skip "Ignored application pcmanfm"
# A later copy elsewhere is stored, so the excluded one had its chance.
start_front_window
printf 'after the excluded copy' | xclip -selection clipboard
wait_for "the later copy" history_top_is 'after the excluded copy'
[[ "$(history_items | grep -c '^FileSnippet')" == 1 ]] || fail "the excluded copy was stored: $(history_items)"
history_items --types
echo "file manager: ok"
