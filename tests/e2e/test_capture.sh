#!/usr/bin/env bash
# Copies made by real X clients become stored items at the top of the
# history with the application in front as their source, rich text offered
# alone (RTF or HTML) among them; an empty text is no copy; concealed
# content and copies in an excluded application are passed over with a
# reason in the log; a capture that was saved survives kill -9.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"
files="$E2E_WORK/files"
mkdir -p "$files" "$XDG_CONFIG_HOME/Tolvan"
# No link previews: the test machine may have no network.
# A returning user (0.1.0 ran before): no first-launch panel takes the front.
cat >"$XDG_CONFIG_HOME/Tolvan/defaults.json" <<'JSON'
{"link-previews": false, "kTLVPreferencesBlackAppsBundles": ["com.example.Vault"], "lastLaunchedVersion": {"$type": "data", "value": "eyJtYWpvciI6MCwibWlub3IiOjEsInBhdGNoIjowfQ=="}}
JSON

top_item() { "$TOLVAN_STORE_DUMP" "$store" | head -n 1; }
top_is() { [[ "$(top_item)" == "$1" ]]; }
count_of() { "$TOLVAN_STORE_DUMP" "$store" | grep -c -F -- "$1" || true; }

# Each start appends to the log: a restart waits for a start line of its own.
starts() { grep -c "AppDelegate: Tolvan .* started" "$log" 2>/dev/null || true; }
started_since() { [[ "$(starts)" -gt "$1" ]]; }
start_tolvan() {
  local before
  before="$(starts)"
  TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >>"$log" 2>&1 &
  tolvan_pid=$!
  wait_for "tolvan to start" started_since "${before:-0}"
}
# Until the bus has seen a killed Tolvan go, a new one finds the name taken
# and hands over to it instead of running.
bus_name_free() {
  ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:app.tolvan.Tolvan
}

# A window in front: the copies below name its application as their source.
start_front_window
trap 'kill $front_pid ${tolvan_pid:-} 2>/dev/null || true' EXIT

start_tolvan

printf 'hello from e2e' | xclip -selection clipboard
wait_for "the text item" top_is $'TextSnippet\tXmessage\t1\thello from e2e'

base64 -d >"$files/red.png" <<<"iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4o6QERwzEcQDE4xEBYJBBnwAAAABJRU5ErkJggg=="
xclip -selection clipboard -t image/png -i "$files/red.png"
wait_for "the image item" sh -c "\"$TOLVAN_STORE_DUMP\" \"$store\" | head -n 1 | grep -q '^ImageSnippet	Xmessage	1	'"

printf 'one' >"$files/one.txt"
printf 'two' >"$files/two.txt"
printf 'file://%s\r\nfile://%s\r\n' "$files/one.txt" "$files/two.txt" | xclip -selection clipboard -t text/uri-list
wait_for "the file item" top_is $'FileSnippet\tXmessage\t1\t'"$files/one.txt"

printf 'https://example.com/page' | xclip -selection clipboard
wait_for "the link item" top_is $'LinkSnippet\tXmessage\t1\thttps://example.com/page'

printf '#a1b2c3' | xclip -selection clipboard
wait_for "the colour item" top_is $'ColorSnippet\tXmessage\t1\t#a1b2c3'

# An editor that offers its text as rich text alone: a text item whose text
# comes from the RTF, with nothing dropped on the way.
printf '{\\rtf1\\ansi {\\b Bold} words}' | xclip -selection clipboard -t text/rtf
wait_for "the rich text item" top_is $'TextSnippet\tXmessage\t1\tBold words'
if grep -q "Unexpected pasteboard content checksum" "$log"; then fail "the rich text was dropped"; fi

# A program that offers its formatting as HTML alone: a text item whose text
# comes from the HTML, and which the command line gives as text.
printf '<p><b>Bold</b> html words</p>' | xclip -selection clipboard -t text/html
wait_for "the html item" top_is $'TextSnippet\tXmessage\t1\tBold html words'
[[ "$("$TOLVAN_BINARY" get-item sharedPasteboardHistory 0)" == "Bold html words" ]] \
  || fail "the command line did not give the html item's text"

# An owner offering an empty text, as a password tool leaves the clipboard
# when it clears it: an empty clipboard, no empty text item.
empties="$(log_lines "Empty pasteboard content")"
printf '' | xclip -selection clipboard
wait_for "the empty clipboard to be passed over" log_lines_above "Empty pasteboard content" "$empties"

# The same text again: no second item, the stored one moves to the top.
printf 'hello from e2e' | xclip -selection clipboard
wait_for "the text back on top" top_is $'TextSnippet\tXmessage\t1\thello from e2e'
[[ "$(count_of 'hello from e2e')" == 1 ]] || fail "a second copy of one text made a second item"
if "$TOLVAN_STORE_DUMP" "$store" | grep -q $'^TextSnippet\t[^\t]*\t[^\t]*\t$'; then fail "the empty clipboard was kept"; fi

# A password manager's copy carries the concealed hint.
"$TOLVAN_CLIPBOARD_OFFER" --text UTF8_STRING 'hunter2' --text x-kde-passwordManagerHint secret >"$E2E_WORK/offer1.log" &
offer_pid=$!
wait_for "the concealed copy to be passed over" \
  grep -q "Ignored pasteboard type org.nspasteboard.ConcealedType, skipping pasteboard change" "$log"
[[ "$(count_of hunter2)" == 0 ]] || fail "concealed content was stored"
if grep -q "served UTF8_STRING" "$E2E_WORK/offer1.log"; then fail "the concealed text was read"; fi
kill "$offer_pid" 2>/dev/null || true

# A copy made while an excluded application is in front.
"$TOLVAN_CLIPBOARD_OFFER" --show --class vault,com.example.Vault --text UTF8_STRING 'vault secret' \
  >"$E2E_WORK/offer2.log" &
offer_pid=$!
wait_for "the excluded application's copy to be passed over" \
  grep -q "Ignored application com.example.Vault, skipping pasteboard change" "$log"
[[ "$(count_of 'vault secret')" == 0 ]] || fail "a copy in an excluded application was stored"
kill "$offer_pid" 2>/dev/null || true

# kill -9 right after a capture was saved: the item is there on restart.
wait_for "the front window again" front_is_xmessage
printf 'saved before the crash' | xclip -selection clipboard
wait_for "the last item" top_is $'TextSnippet\tXmessage\t1\tsaved before the crash'
kill -9 "$tolvan_pid"
wait "$tolvan_pid" 2>/dev/null || true
wait_for "the killed Tolvan's bus name to be released" bus_name_free
start_tolvan
top_is $'TextSnippet\tXmessage\t1\tsaved before the crash' || fail "the last capture was lost: $(top_item)"
[[ "$("$TOLVAN_STORE_DUMP" "$store" | wc -l)" == 8 ]] || fail "expected 8 items after the restart"
kill "$tolvan_pid" || fail "the restarted Tolvan did not keep running"
wait "$tolvan_pid" 2>/dev/null || true
"$TOLVAN_STORE_DUMP" "$store"
echo "capture: ok"
