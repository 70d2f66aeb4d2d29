#!/usr/bin/env bash
# A clean quit leaves nothing in the logs beside Tolvan's SQLite files (the
# store and its search index): after the tray menu's "Quit Tolvan" and after
# a SIGTERM, every -wal file is empty or gone, and what was copied before is
# there at the next start.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

files="$E2E_WORK/files"
mkdir -p "$files"

# Every -wal file Tolvan's profile holds with something in it.
filled_logs() { find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -name '*-wal' -size +0c 2>/dev/null; }
some_log_filled() { [[ -n "$(filled_logs)" ]]; }
tolvan_ended() { ! kill -0 "$tolvan_pid" 2>/dev/null; }
images_stored_are() { [[ "$("$TOLVAN_STORE_DUMP" "$XDG_DATA_HOME/Tolvan/Tolvan.db" | grep -c '^ImageSnippet')" == "$1" ]]; }

# copy_images <first> <count>: image copies of noise (each one new, so each is
# stored), the last one waited for; then a text copy on top.
copy_images() {
  local index
  for ((index = $1; index < $1 + $2; index++)); do
    python3 - "$files/image-$index.png" "$index" <<'PY'
import random, struct, sys, zlib
random.seed(int(sys.argv[2]))
width = height = 96
rows = b"".join(b"\0" + bytes(random.getrandbits(8) for _ in range(width * 3)) for _ in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
    xclip -selection clipboard -t image/png -i "$files/image-$index.png"
    # Each copy is stored before the next replaces it.
    wait_for "image $index stored" images_stored_are $((index + 1))
  done
  printf 'after image %d' "$index" | xclip -selection clipboard
  wait_for "the text after the images" history_top_is "after image $index"
}

# The logs fill while Tolvan runs, and are emptied by the quit.
expect_logs_emptied_by() {
  wait_for "a log with content while Tolvan runs" some_log_filled
  "$@"
  wait_for "Tolvan to end" tolvan_ended
  wait "$tolvan_pid" 2>/dev/null || true
  [[ -z "$(filled_logs)" ]] || fail "logs left with content after the quit: $(filled_logs | xargs ls -l)"
}

# Up from no selection goes to the last item, "Quit Tolvan".
quit_from_tray() {
  open_tray_menu
  choose_in_tray_menu "Quit Tolvan" Up Return
}

write_defaults
start_top_tray
start_front_window
started_pids+=("$front_pid")

start_tolvan
wait_for "the icon in the tray" icon_settled
copy_images 0 20
expect_logs_emptied_by quit_from_tray

start_tolvan
history_top_is "after image 20" || fail "the last copy before the quit is not on top: $(history_item 0)"
copy_images 20 10
expect_logs_emptied_by kill -TERM "$tolvan_pid"

start_tolvan
history_top_is "after image 30" || fail "the last copy before SIGTERM is not on top: $(history_item 0)"
echo "quit logs: ok"
