#!/usr/bin/env bash
# Hostile content on the clipboard or behind a copied link costs the reader
# time linear in its size, off the main loop: after a page whose title is
# 2 MiB of "&", deeply nested HTML (under an RTF type and as HTML) and a
# progressive JPEG of thousands of scans, a plain copy is stored at once.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

store="$XDG_DATA_HOME/Tolvan/Tolvan.db"
log="$E2E_WORK/tolvan.log"
files="$E2E_WORK/files"
site="$E2E_WORK/site"
mkdir -p "$files" "$site" "$XDG_CONFIG_HOME/Tolvan"
write_defaults '"link-previews": true'

# The newest item's kind and text (its source application does not matter here).
top_item() { "$TOLVAN_STORE_DUMP" "$store" | head -n 1 | cut -f 1,4; }
top_is() { [[ "$(top_item)" == "$1" ]]; }

# The page: a title of 2 MiB of "&", served on loopback only.
python3 - "$site/amp.html" <<'PY'
import sys
with open(sys.argv[1], "wb") as page:
    page.write(b"<html><head><title>" + b"&" * (2 * 1024 * 1024) + b"</title></head><body>x</body></html>")
PY
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$E2E_WORK/http.log" 2>&1 &
http_pid=$!

# 64,000 nested <div> (320 KB): quadratic importing would take minutes.
python3 - "$files/nested.html" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    out.write(b"<div>" * 64000 + b"deep" + b"</div>" * 64000)
PY

# A progressive JPEG of 4096 by 4096 grey pixels in 10,000 scans: a DC scan
# of all-zero differences, then the same AC band again and again, each
# covering every block with end-of-band runs. Small in bytes; a decoder
# taking every scan passes over 16 megapixels each time.
python3 - "$files/scans.jpg" <<'PY'
import struct, sys
def segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload
def stuffed(data):
    return data.replace(b"\xff", b"\xff\x00")
side = 4096
blocks = (side // 8) ** 2
out = b"\xff\xd8"
out += segment(0xDB, b"\x00" + b"\x01" * 64)
out += segment(0xC2, struct.pack(">BHHB", 8, side, side, 1) + b"\x01\x11\x00")
# DC table 0: one code "0" for category 0. AC table 0: one code "0" for EOBRUN 2^14 + 14 bits.
out += segment(0xC4, b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00")
out += segment(0xC4, b"\x10" + b"\x01" + b"\x00" * 15 + b"\xe0")
out += segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + b"\x00" * (blocks // 8)
# 16 runs of 2^14 blocks each: code "0", then 14 extra bits of zero.
bits = ("0" + "0" * 14) * (blocks // 2 ** 14)
bits += "1" * (-len(bits) % 8)
ac = stuffed(int(bits, 2).to_bytes(len(bits) // 8, "big"))
for _ in range(10000):
    out += segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + ac
out += b"\xff\xd9"
with open(sys.argv[1], "wb") as f:
    f.write(out)
PY

start_front_window
trap 'kill $front_pid $http_pid ${tolvan_pid:-} ${offer_pid:-} 2>/dev/null || true' EXIT
wait_for "the web server" grep -q "Serving HTTP" "$E2E_WORK/http.log"
port="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$E2E_WORK/http.log" | head -n 1)"

# The project's own loopback server must be reachable for previews here;
# private ranges stay refused.
TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK=1 TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >>"$log" 2>&1 &
tolvan_pid=$!
wait_for "tolvan to start" grep -q "AppDelegate: Tolvan .* started" "$log"

# Each hostile copy is followed by a plain one, which must be stored within
# wait_for's time: a main loop stuck in a decoder would miss it.
plain_copy_is_stored() {
  printf '%s' "$1" | xclip -selection clipboard
  wait_for "the plain copy after $2" top_is $'TextSnippet\t'"$1"
  kill -0 "$tolvan_pid" || fail "tolvan died after $2"
}

link="http://127.0.0.1:$port/amp.html"
printf '%s' "$link" | xclip -selection clipboard
wait_for "the link item" top_is $'LinkSnippet\t'"$link"
wait_for "the page to be fetched" grep -q "GET /amp.html" "$E2E_WORK/http.log"
plain_copy_is_stored "after the title of ampersands" "the title of ampersands"

"$TOLVAN_CLIPBOARD_OFFER" --file text/rtf "$files/nested.html" --text UTF8_STRING 'nested under rtf' \
  >"$E2E_WORK/offer1.log" 2>&1 &
offer_pid=$!
wait_for "the nested RTF offer to be read" grep -q "served text/rtf" "$E2E_WORK/offer1.log"
plain_copy_is_stored "after nested html as rtf" "nested HTML under an RTF type"
kill "$offer_pid" 2>/dev/null || true

"$TOLVAN_CLIPBOARD_OFFER" --file text/html "$files/nested.html" --text UTF8_STRING 'nested as html' \
  >"$E2E_WORK/offer2.log" 2>&1 &
offer_pid=$!
wait_for "the nested HTML offer to be read" grep -q "served text/html" "$E2E_WORK/offer2.log"
plain_copy_is_stored "after nested html" "nested HTML"
kill "$offer_pid" 2>/dev/null || true

# In one piece (the chunk is larger than the file), so that once it is
# served Tolvan holds all of it.
"$TOLVAN_CLIPBOARD_OFFER" --chunk 4194304 --file image/jpeg "$files/scans.jpg" >"$E2E_WORK/offer3.log" 2>&1 &
offer_pid=$!
wait_for "the JPEG offer to be read" grep -q "served image/jpeg" "$E2E_WORK/offer3.log"
plain_copy_is_stored "after the jpeg of many scans" "a JPEG of 10,000 scans"
kill "$offer_pid" 2>/dev/null || true

kill "$tolvan_pid"
wait "$tolvan_pid" 2>/dev/null || true
"$TOLVAN_STORE_DUMP" "$store"
echo "hostile decoders: ok"
