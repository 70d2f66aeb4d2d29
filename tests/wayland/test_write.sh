#!/usr/bin/env bash
# What Tolvan puts on the clipboard reaches Wayland clients with a Wayland
# window in front, every type of the item: a kept HTML with its text, a PNG
# and three files, each copied from the panel after its own source is gone.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

files="$E2E_WORK/files"
mkdir -p "$files"
write_defaults '"link-previews": false'
start_tolvan
start_wayland_window

base64 -d >"$files/red.png" <<<"iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4o6QERwzEcQDE4xEBYJBBnwAAAABJRU5ErkJggg=="
printf 'one' >"$files/Grüße.txt"
printf 'two' >"$files/two.txt"
printf 'three' >"$files/three.txt"
html='<p><b>Bold</b> html words</p>'
uris="file://$files/Gr%C3%BC%C3%9Fe.txt"$'\r\n'"file://$files/two.txt"$'\r\n'"file://$files/three.txt"$'\r\n'
printf '%s' "$html" >"$files/html"
printf '%s' "$uris" >"$files/uris"
printf 'Bold html words' >"$files/text"

no_selection() { ! wl-paste --list-types; }
top_text_is() { [[ "$(top_item | cut -f 4)" == "$1" ]]; }

# Once the panel has gone, Tolvan learns a moment later that the Wayland
# window is in front again; a copy made before then is kept as the panel's.
# Copies are made until one is kept as the Wayland window's.
probes=0
wait_until_front_is_the_wayland_window() {
  local attempt
  for attempt in $(seq 1 20); do
    probes=$((probes + 1))
    wl_copy "probe $probes"
    wait_for "probe $probes to be kept" top_text_is "probe $probes"
    top_is $'TextSnippet\t'"$front"$'\t1\tprobe '"$probes" && return 0
  done
  fail "Tolvan never saw the Wayland window in front again"
}
pastes_back() { wl-paste --no-newline -t "$1" | cmp -s - "$2"; }

# write_case <name> <kind> <offer arguments> -- <mime> <expected file>...: the
# copy is made by the offer tool, kept, and its source ended, which leaves
# the clipboard empty; Ctrl+C in the panel copies the item back, and with
# the Wayland window in front again every MIME type pastes its content.
write_case() {
  local name="$1" kind="$2" offer=() offer_pid before
  shift 2
  while [[ "$1" != "--" ]]; do offer+=("$1"); shift; done
  shift
  "$wayland_offer" "${offer[@]}" >"$E2E_WORK/offer-$name.log" &
  offer_pid=$!
  wait_for "the $name to be kept" sh -c "\"$TOLVAN_STORE_DUMP\" \"$store\" | head -n 1 | grep -q '^$kind	$front	'"
  kill "$offer_pid"
  wait "$offer_pid" 2>/dev/null || true
  wait_for "the clipboard to empty after the $name's source" no_selection

  before="$(log_lines "MainView: The panel opened on ")"
  "$TOLVAN_BINARY" || fail "the second start did not exit 0"
  wait_for "the panel to take the focus" focused_app_is Tolvan
  panel_ready_since "$before"
  xdotool key --clearmodifiers ctrl+c
  wait_for "the $name on the clipboard" wl-paste --list-types
  xdotool key Escape
  wait_for "the Wayland window in front after the $name" focused_app_is "$front"
  local listed
  listed="$(wl-paste --list-types)"
  while [[ $# -gt 0 ]]; do
    grep -qxF -- "$1" <<<"$listed" || fail "the $name's write lacks $1: $listed"
    wait_for "the $name's $1 to paste back" pastes_back "$1" "$2"
    shift 2
  done
  wait_until_front_is_the_wayland_window
}

write_case html TextSnippet --text text/html "$html" --text 'text/plain;charset=utf-8' 'Bold html words' -- \
  text/html "$files/html" 'text/plain;charset=utf-8' "$files/text"
write_case png ImageSnippet --file image/png "$files/red.png" -- image/png "$files/red.png"
write_case files FileSnippet --file text/uri-list "$files/uris" -- text/uri-list "$files/uris"
echo "wayland write: ok"
