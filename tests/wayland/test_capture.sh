#!/usr/bin/env bash
# Copies made by native Wayland clients while a Wayland window is in front
# are kept with the right kind and types, and with that window's
# application as their source: a text, an HTML with a plain text beside it,
# a PNG, three files (one named with non-ASCII letters); a copy carrying the
# password managers' hint is passed over without its text being read.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

files="$E2E_WORK/files"
mkdir -p "$files"
write_defaults '"link-previews": false'
start_tolvan
start_wayland_window
items_before="$("$TOLVAN_STORE_DUMP" "$store" | wc -l)"

# has_types <pattern...>: the top item's stored types hold every pattern
# (public.html=24 and the like, as tolvan-store-dump --types prints them).
has_types() {
  local types pattern
  types="$(top_types)"
  for pattern in "$@"; do
    grep -qE -- "$pattern" <<<"$types" || fail "the top item's types '$types' lack $pattern"
  done
}

base64 -d >"$files/red.png" <<<"iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4o6QERwzEcQDE4xEBYJBBnwAAAABJRU5ErkJggg=="
printf 'one' >"$files/Grüße.txt"
printf 'two' >"$files/two.txt"
printf 'three' >"$files/three.txt"
uris="file://$files/Gr%C3%BC%C3%9Fe.txt"$'\r\n'"file://$files/two.txt"$'\r\n'"file://$files/three.txt"$'\r\n'

wl_copy "plain text from Wayland"
wait_for "the text" top_is $'TextSnippet\t'"$front"$'\t1\tplain text from Wayland'
has_types '(^| )public.utf8-plain-text='

"$wayland_offer" --text text/html '<p><b>Bold</b> html words</p>' --text 'text/plain;charset=utf-8' 'Bold html words' \
  >"$E2E_WORK/offer-html.log" &
started_pids+=("$!")
wait_for "the HTML with its text" top_is $'TextSnippet\t'"$front"$'\t1\tBold html words'
has_types '(^| )public.html=' '(^| )public.utf8-plain-text='

wl_copy --type image/png <"$files/red.png"
wait_for "the PNG" sh -c "\"$TOLVAN_STORE_DUMP\" \"$store\" | head -n 1 | grep -q '^ImageSnippet	$front	1	'"
has_types "(^| )public.png=$(stat -c %s "$files/red.png")( |\$)"

printf '%s' "$uris" | wl_copy --type text/uri-list
wait_for "the three files" top_is $'FileSnippet\t'"$front"$'\t1\t'"$files/Grüße.txt"
# One pasteboard item per file.
[[ "$(top_types | grep -o 'public.file-url=' | wc -l)" == 3 ]] || fail "expected three file items: $(top_types)"

# A password manager's copy: passed over, its text never asked for.
"$wayland_offer" --text 'text/plain;charset=utf-8' 'hunter2' --text x-kde-passwordManagerHint secret \
  >"$E2E_WORK/offer-secret.log" &
started_pids+=("$!")
wait_for "the password manager's copy to be passed over" \
  grep -q "Ignored pasteboard type org.nspasteboard.ConcealedType, skipping pasteboard change" "$E2E_WORK/tolvan.log"
# A later copy is kept: by then the hinted one had its chance to be stored.
wl_copy "after the password"
wait_for "the copy after the password" top_is $'TextSnippet\t'"$front"$'\t1\tafter the password'
[[ "$(count_of hunter2)" == 0 ]] || fail "the password manager's copy was kept"
if grep -q "served text/plain;charset=utf-8" "$E2E_WORK/offer-secret.log"; then fail "the hinted text was read"; fi
[[ "$("$TOLVAN_STORE_DUMP" "$store" | wc -l)" == $((items_before + 5)) ]] \
  || fail "expected five new items: $("$TOLVAN_STORE_DUMP" "$store")"
echo "wayland capture: ok"
