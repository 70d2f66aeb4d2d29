#!/usr/bin/env bash
# GIMP, which offers a copied picture in every format it can encode (BMP
# under three names, ICO under eight) and encodes each when asked: the copy
# is kept as its PNG alone, byte for byte as GIMP gives it, under GIMP's
# desktop id (its desktop file names no StartupWMClass); Return and
# Shift+Return in the panel paste it back into the image.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/apps_lib.sh"

convert -size 64x48 gradient:red-blue "$E2E_WORK/picture.png"
write_defaults '"link-previews": false'
start_tolvan

# No splash, no brushes or fonts to load: the picture's window comes sooner.
start_app '^gimp$' gimp -n -s -d "$E2E_WORK/picture.png"
image="$app_window"
layers_are() { window_name "$image" | grep -q ", $1) 64x48"; }
wait_long "GIMP to show the picture" layers_are "1 layer"
xdotool key --clearmodifiers ctrl+a ctrl+c
wait_for "the copy from GIMP" sh -c "\"$TOLVAN_STORE_DUMP\" \"$store\" | head -n 1 | grep -q '^ImageSnippet	gimp	1	'"
xclip -selection clipboard -o -t image/png >"$E2E_WORK/offered.png"
[[ "$(top_types)" == "public.png=$(stat -c %s "$E2E_WORK/offered.png")" ]] \
  || fail "kept as $(top_types), GIMP's PNG is $(stat -c %s "$E2E_WORK/offered.png") bytes"

# Each paste adds a floating layer; anchored (Ctrl+H), it joins the one
# below again.
paste_with_panel "$image" Return
wait_for "the pasted layer" layers_are "2 layers"
xdotool key --clearmodifiers ctrl+h
wait_for "the pasted layer anchored" layers_are "1 layer"
paste_with_panel "$image" shift+Return
wait_for "the layer pasted as plain content" layers_are "2 layers"
[[ "$(history_items | wc -l)" == 1 ]] || fail "the pastes made items of their own: $(history_items)"
history_items --types
echo "image editor: ok"
