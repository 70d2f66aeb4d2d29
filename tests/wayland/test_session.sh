#!/usr/bin/env bash
# The session the Wayland tests run in: a native Wayland window has the
# focus and a copy made in it reaches another Wayland client; Tolvan runs
# beside it on XWayland, a second start brings its panel in front and
# Escape gives the focus back; a copy made in front of an X11 window is
# kept once, with that window's application.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults '"link-previews": false'
start_tolvan
start_wayland_window
wl_copy "between Wayland clients"
wait_for "the copy to reach wl-paste" sh -c '[ "$(wl-paste --no-newline)" = "between Wayland clients" ]'

# A second start hands over to the running Tolvan, which shows its panel.
before="$(log_lines "MainView: The panel opened on ")"
"$TOLVAN_BINARY" || fail "the second start did not exit 0"
wait_for "the panel to take the focus" focused_app_is Tolvan
# Keys reach the panel once X11 names it active too and it has opened.
panel_ready_since "$before"
xdotool key Escape
wait_for "the focus back on the Wayland window" focused_app_is "$front"

# XWayland hands an X11 client's copy to Wayland while an X11 window has
# the focus, as when one copies in an X11 application.
start_front_window
wait_for "the X11 window to have the focus" focused_app_is Xmessage
printf 'copied under XWayland' | xclip -selection clipboard
wait_for "the X11 copy" top_is $'TextSnippet\tXmessage\t1\tcopied under XWayland'
# A later copy proves that the first one had its time to be kept twice.
printf 'a later X11 copy' | xclip -selection clipboard
wait_for "the later X11 copy" top_is $'TextSnippet\tXmessage\t1\ta later X11 copy'
[[ "$(count_of 'copied under XWayland')" == 1 ]] || fail "the X11 copy was kept $(count_of 'copied under XWayland') times"
echo "session: ok"
