#!/usr/bin/env bash
# Records the selection fuzzer's corpus from real clipboard owners (xclip and
# tolvan-clipboard-offer) on a private X server:
#   tests/e2e/with-xvfb.sh platform/pasteboard/fuzz/record-corpus.sh build-fuzz/platform/pasteboard
# Each seed asks for the targets in the order the reader would: TARGETS, the
# password hint, the URI lists, then the items' types.
set -euo pipefail
tools="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
corpus="$here/corpus/selection"
work="$(mktemp -d)"
owner=""
cleanup() {
  [[ -n "$owner" ]] && kill "$owner" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$corpus"

stop_owner() {
  kill "$owner" 2>/dev/null || true
  wait "$owner" 2>/dev/null || true
  owner=""
}

# offer NAME TARGETS-TO-ASK -- OFFER-ARGUMENTS...: an owner of several targets.
offer() {
  local name="$1"; shift
  local ask=()
  while [[ "$1" != "--" ]]; do ask+=("$1"); shift; done
  shift
  "$tools/tolvan-clipboard-offer" "$@" >"$work/offer.out" &
  owner=$!
  for _ in $(seq 1 100); do grep -q '^ready' "$work/offer.out" && break; sleep 0.05; done
  "$tools/tolvan-selection-recorder" "$corpus/$name" "${ask[@]}"
  stop_owner
}

# xclip_offer NAME TYPE FILE TARGETS-TO-ASK...: xclip owning one type.
xclip_offer() {
  local name="$1" type="$2" file="$3"; shift 3
  xclip -selection clipboard -quiet -t "$type" -i "$file" 2>/dev/null &
  owner=$!
  for _ in $(seq 1 100); do xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1 && break; sleep 0.05; done
  "$tools/tolvan-selection-recorder" "$corpus/$name" "$@"
  stop_owner
}

printf 'Hello, clipboard' >"$work/text"
xclip_offer xclip-utf8-text UTF8_STRING "$work/text" TARGETS UTF8_STRING
printf 'caf\xe9' >"$work/latin1"
xclip_offer xclip-latin1-string STRING "$work/latin1" TARGETS STRING
xclip_offer xclip-refused-type UTF8_STRING "$work/text" TARGETS text/html
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\10\6\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\5\0\1\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$work/png"
xclip_offer xclip-png image/png "$work/png" TARGETS image/png

offer password-hint TARGETS x-kde-passwordManagerHint text/plain\;charset=utf-8 -- \
  --text x-kde-passwordManagerHint secret --text 'text/plain;charset=utf-8' 'hunter2'
offer file-list TARGETS text/uri-list x-special/gnome-copied-files -- \
  --text text/uri-list $'file:///tmp/a%20b.txt\r\nfile:///home/user/notes\r\n' \
  --text x-special/gnome-copied-files $'copy\nfile:///tmp/a%20b.txt\nfile:///home/user/notes'
offer web-link TARGETS text/uri-list text/x-moz-url text/html -- \
  --text text/uri-list $'https://example.org/page?q=1\r\n' \
  --text text/html '<a href="https://example.org/page?q=1">Example</a>'
offer rich-text TARGETS 'text/plain;charset=utf-8' text/html text/rtf 'text/plain;charset=utf-16' -- \
  --text 'text/plain;charset=utf-8' 'bold words' --text text/html '<b>bold</b> words' \
  --text text/rtf '{\rtf1\ansi{\b bold} words}' --text 'text/plain;charset=utf-16' $'b\0o\0l\0d\0'
# Incremental transfers: parts of 8 bytes for a list and a page.
offer incremental-html TARGETS text/html -- --chunk 8 \
  --text text/html '<p>A page sent in parts of eight bytes each.</p>'
offer incremental-uri-list TARGETS text/uri-list -- --chunk 8 \
  --text text/uri-list $'file:///srv/share/report%202026.pdf\r\n'
# Over the fuzzer's 4096-byte limit of one type.
head -c 5000 /dev/zero | tr '\0' 'x' >"$work/large"
offer too-large TARGETS text/html -- --file text/html "$work/large"
ls -l "$corpus"
