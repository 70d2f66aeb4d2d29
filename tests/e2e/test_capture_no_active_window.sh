#!/usr/bin/env bash
# Copies made while no window is active (nothing is open, or the last window
# closed and the desktop has the focus) are stored all the same: each
# belongs to the application owning the clipboard, or to none when its
# window names none, and an excluded application owning the clipboard is
# still passed over.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"
write_defaults '"link-previews": false, "kTLVPreferencesBlackAppsBundles": ["com.example.Vault"]'

top_is() { [[ "$("$TOLVAN_STORE_DUMP" "$store" | head -n 1)" == "$1" ]]; }
count_of() { "$TOLVAN_STORE_DUMP" "$store" | grep -c -F -- "$1" || true; }
# No window is active: the property names none, or (as openbox leaves it
# once the last window has gone) a window that no longer exists.
no_active_window() {
  local id
  id="$(active_window)" || return 0
  ! xwininfo -id "$id" >/dev/null 2>&1
}
# offer <log> <arguments...>: the offer tool owns the clipboard in the
# background, its window never mapped; sets offer_pid.
offer() {
  local out="$1"
  shift
  "$TOLVAN_CLIPBOARD_OFFER" "$@" >"$out" 2>&1 &
  offer_pid=$!
  started_pids+=("$offer_pid")
  wait_for "the offer tool to own the clipboard" grep -q "^ready " "$out"
}

# A program whose desktop entry names it: the copies its window owns are its.
mkdir -p "$XDG_DATA_HOME/applications"
base64 -d >"$E2E_WORK/notes.png" <<<"iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4o6QERwzEcQDE4xEBYJBBnwAAAABJRU5ErkJggg=="
printf '[Desktop Entry]\nType=Application\nName=Notes\nIcon=%s\nStartupWMClass=Notes\n' "$E2E_WORK/notes.png" \
  >"$XDG_DATA_HOME/applications/org.example.Notes.desktop"

start_tolvan
no_active_window || fail "a window is active before any was opened"

# xclip's window names no application: the copy has no source.
printf 'copied with nothing open' | xclip -selection clipboard
wait_for "the copy made with no window" top_is $'TextSnippet\t-\t1\tcopied with nothing open'

# The notes program's window (never mapped, so never active) owns the copy:
# the copy is that program's, named by its desktop entry.
offer "$E2E_WORK/offer-notes.log" --class notes,Notes --text UTF8_STRING 'a note of its own'
wait_for "the owner's copy" top_is $'TextSnippet\torg.example.Notes\t1\ta note of its own'
no_active_window || fail "the offer tool's window became active"

# An excluded application owning the clipboard is still passed over.
offer "$E2E_WORK/offer-vault.log" --class vault,com.example.Vault --text UTF8_STRING 'vault secret'
wait_for "the excluded owner's copy to be passed over" \
  grep -q "Ignored application com.example.Vault owns the clipboard, skipping pasteboard change" "$log"
[[ "$(count_of 'vault secret')" == 0 ]] || fail "an excluded application's copy was stored"
if grep -q "served UTF8_STRING" "$E2E_WORK/offer-vault.log"; then fail "the excluded copy was read"; fi

# A window was active and closed: the desktop has the focus.
start_front_window
printf 'copied in front' | xclip -selection clipboard
wait_for "the copy in front" top_is $'TextSnippet\tXmessage\t1\tcopied in front'
kill "$front_pid"
wait "$front_pid" 2>/dev/null || true
wait_for "no window to be active" no_active_window
printf 'copied on the desktop' | xclip -selection clipboard
wait_for "the copy made on the desktop" top_is $'TextSnippet\t-\t1\tcopied on the desktop'

if grep -q "Undefined frontmost application" "$log"; then fail "a copy was skipped for want of a window"; fi
"$TOLVAN_STORE_DUMP" "$store"
echo "capture with no active window: ok"
