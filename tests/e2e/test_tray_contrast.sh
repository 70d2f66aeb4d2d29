#!/usr/bin/env bash
# The tray icon stands out on the tray it sits in, whatever the desktop's own
# colours say: Tolvan in a dark colour scheme on a light tray draws a dark
# glyph, Tolvan in light colours on a dark, tinted tray a light one.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The contrast of the icon's darkest and lightest pixels, as a ratio of
# their relative luminances (1 to 21), times ten.
icon_contrast() {
  import -window "$icon" "$E2E_WORK/icon.png" 2>/dev/null || return 1
  convert "$E2E_WORK/icon.png" -format "%[fx:minima.r] %[fx:minima.g] %[fx:minima.b] %[fx:maxima.r] %[fx:maxima.g] %[fx:maxima.b]" info: \
    | awk 'function lin(c) { return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
           function lum(r, g, b) { return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b) }
           { printf "%d\n", 10 * (lum($4, $5, $6) + 0.05) / (lum($1, $2, $3) + 0.05) }'
}
# Whether the glyph reaches 3 : 1 on the tray, as a control's outline must.
icon_stands_out() { [[ "$(icon_contrast)" -ge 30 ]]; }

# check <what>: waits for the icon, then for it to stand out.
check() {
  wait_for "the icon in the $1" icon_settled
  if ! wait_for_quietly icon_stands_out; then
    fail "the icon in the $1 stands out only $(icon_contrast)/10 : 1"
  fi
}
# As wait_for (up to 20 s), leaving the failure to the caller.
wait_for_quietly() {
  for _ in $(seq 1 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

write_defaults

# A dark Tolvan (Qt reads KDE's colour scheme) on trayer's light tray.
use_dark_colour_scheme
start_trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false
started_pids+=("$tray_pid")
start_tolvan
check "light tray of a dark desktop"
kill "$tolvan_pid" "$tray_pid"
wait "$tolvan_pid" "$tray_pid" 2>/dev/null || true

# A light Tolvan on a tray tinted near-black.
use_light_colour_scheme
start_trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent true \
  --alpha 0 --tint 0x202020
started_pids+=("$tray_pid")
start_tolvan
check "dark tray of a light desktop"
echo "tray contrast: ok"
