#!/usr/bin/env bash
# A thousand copies in a row by wl-copy, each replacing the one before:
# Tolvan keeps answering the bus while they come and after, and the last
# one is kept at the top.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults '"link-previews": false'
start_tolvan
start_wayland_window

# The bus answers (an empty history is an answer too), not hangs.
answers() { timeout 20 "$TOLVAN_BINARY" get-item sharedPasteboardHistory 0 >/dev/null 2>&1 || [[ $? -ne 124 ]]; }
for round in $(seq 1 1000); do
  printf 'copy %d of many' "$round" | wl-copy
  if (( round % 250 == 0 )); then answers || fail "Tolvan did not answer the bus after $round copies"; fi
done
# The copies come faster than Tolvan reads them, and on a busy machine it
# may take a while to catch up with the last.
wait_long "the last copy at the top" top_is $'TextSnippet\t'"$front"$'\t1\tcopy 1000 of many'
answers || fail "Tolvan did not answer the bus after the copies"
echo "wayland many copies: ok"
