#!/usr/bin/env bash
# A Wayland source that never writes what it is asked for, nor closes the
# pipe, holds back nothing: its copy is not kept, the reading gives up, and
# the copy made after it is kept with its application.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults '"link-previews": false'
start_tolvan
start_wayland_window

"$wayland_offer" --stall --text 'text/plain;charset=utf-8' 'never sent' >"$E2E_WORK/offer-stalled.log" &
started_pids+=("$!")
wait_for "Tolvan to ask the stalled source" grep -q "^stalled " "$E2E_WORK/offer-stalled.log"
wl_copy "after the stalled source"
wait_for "the copy after the stalled source" top_is $'TextSnippet\t'"$front"$'\t1\tafter the stalled source'
[[ "$(count_of 'never sent')" == 0 ]] || fail "the stalled copy was kept"
grep -q "^cancelled" "$E2E_WORK/offer-stalled.log" || fail "the stalled source was never replaced"
echo "wayland stalled owner: ok"
