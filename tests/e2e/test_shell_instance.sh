#!/usr/bin/env bash
# One Tolvan per session: the first start claims the session bus name,
# registers its defaults without writing them and logs the install; the
# automation calls answer over the bus and the command line alike; a tolvan:
# link opened through the desktop reaches the running Tolvan; a second start
# hands over and exits 0; a second profile runs beside the first; SIGTERM
# ends the program through its quit.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
analytics="$E2E_WORK/analytics.jsonl"
mkdir -p "$XDG_CONFIG_HOME/Tolvan"
printf '{"analytics-log-file": "%s"}\n' "$analytics" >"$XDG_CONFIG_HOME/Tolvan/defaults.json"
# A tray for the icon.
start_tray
started_pids+=("$tray_pid")
TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
pid=$!
started_pids+=("$pid")
# A first start: the onboarding window comes first.
finish_onboarding
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
wait_for "the bus name" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetNameOwner string:app.tolvan.Tolvan

tray_holds_tolvan() {
  local tray
  for tray in $(xdotool search --class trayer); do
    xwininfo -tree -id "$tray" 2>/dev/null | grep -qi tolvan && return 0
  done
  return 1
}
wait_for "the tray icon" tray_holds_tolvan

wait_for "the launch's analytics" grep -q '"app_launched"' "$analytics"
grep -q '"app_installed"' "$analytics" || fail "no app_installed: $(cat "$analytics")"
[[ "$(grep -n '"app_installed"' "$analytics" | cut -d: -f1 | head -n1)" -lt "$(grep -n '"app_launched"' "$analytics" | cut -d: -f1 | head -n1)" ]] \
  || fail "app_installed does not come first"

defaults="${XDG_CONFIG_HOME:-$HOME/.config}/Tolvan/defaults.json"
wait_for "the running version to be stored" setting_stored lastLaunchedVersion
# The defaults are registered before it is stored: the file that holds the
# running version holds whatever the registration wrote.
if grep -q "kTLVPreferencesActivationShortcut\|kTLVPreferencesIgnoredPasteboardTypes" "$defaults"; then
  fail "registered defaults were written: $(cat "$defaults")"
fi

# The Tolvans of this test: tests run side by side, each with its own Tolvan,
# so only those started with this test's private configuration folder count
# (a display number alone may be reused by a session running elsewhere).
tolvans_here() {
  local count=0 pid
  for pid in $(pgrep -x tolvan); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_CONFIG_HOME=$XDG_CONFIG_HOME"; then
      count=$((count + 1))
    fi
  done
  echo "$count"
}

call() {
  dbus-send --session --print-reply=literal --dest=app.tolvan.Tolvan /app/tolvan/Tolvan "app.tolvan.Tolvan.Automation.$@"
}

# Add over the bus, read back over both.
[[ "$(call AddItem string:sharedPasteboardHistory string:"first entry")" =~ ^[[:space:]]*int64[[:space:]]4 ]] \
  || fail "AddItem did not answer success"
set +e
"$TOLVAN_BINARY" add-item sharedPasteboardHistory "second entry"
status=$?
set -e
[[ $status -eq 0 ]] || fail "add-item exited $status"

reply="$(call GetItemAtIndex string:sharedPasteboardHistory int64:0)"
grep -q "int64 4" <<<"$reply" || fail "GetItemAtIndex: $reply"
grep -q "second entry" <<<"$reply" || fail "index 0 is not the newest: $reply"
[[ "$(env -u DISPLAY "$TOLVAN_BINARY" get-item sharedPasteboardHistory 1)" == "first entry" ]] \
  || fail "get-item 1 (the command line needs no display)"
[[ "$("$TOLVAN_BINARY" get-latest sharedPasteboardHistory text)" == "second entry" ]] || fail "get-latest text"
"$TOLVAN_BINARY" list-pinboards | grep -q "^sharedPasteboardHistory	" || fail "list-pinboards lacks the history"
call ListPinboards | grep -q "sharedPasteboardHistory" || fail "ListPinboards lacks the history"

# What the command line answers to each mistake: test_command_line.sh.
reply="$(call GetLatestItem string:sharedPasteboardHistory int64:0 2>&1 || true)"
grep -q "app.tolvan.Tolvan.Error.NeedsValue" <<<"$reply" || fail "type 0 does not ask for a value: $reply"
call GetItemAtIndex string:sharedPasteboardHistory int64:99 | grep -q "int64 5" || fail "bus: index past the end"

# A tolvan: link through the desktop's handler reaches the running Tolvan.
register_desktop_file
xdg-open "tolvan://about" >/dev/null 2>&1 &
wait_for "the About window" xdotool search --onlyvisible --name "^About Tolvan$"
# The entry's icon is in the user's icon theme, and the window carries it:
for side in 16 48 256; do
  picture="$XDG_DATA_HOME/icons/hicolor/${side}x${side}/apps/tolvan.png"
  [[ "$(head -c 8 "$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] \
    || fail "no ${side}-pixel icon was registered"
done
# Tolvan's mark comes in sizes a generic fallback icon has not (seen once
# under load missing from the first look at the window).
about_carries_tolvans_icon() {
  local about
  about="$(xdotool search --onlyvisible --name "^About Tolvan$" | head -1)" \
    && xprop -id "$about" _NET_WM_ICON | grep -q "Icon (128 x 128)"
}
wait_for "the About window to carry Tolvan's icon" about_carries_tolvans_icon
# The Tolvan that xdg-open started hands the link over and exits.
one_tolvan_here() { [[ "$(tolvans_here)" == 1 ]]; }
wait_for "the link to leave one tolvan" one_tolvan_here
# The scheme is compared as written: capitals are ignored. The call returns
# once it has been handled.
turned_down="$(log_lines "AppDelegate: A link that names no command was turned down")"
dbus-send --session --print-reply --dest=app.tolvan.Tolvan /app/tolvan/Tolvan app.tolvan.Tolvan.Application.OpenURL \
  string:"TOLVAN://preferences" >/dev/null
log_lines_above "AppDelegate: A link that names no command was turned down" "$turned_down" \
  || fail "a capital scheme was taken as a command"
if xdotool search --onlyvisible --name "^Settings$" >/dev/null; then fail "a capital scheme opened the settings"; fi

# A second start hands over and leaves one Tolvan.
set +e
"$TOLVAN_BINARY" >"$E2E_WORK/second.log" 2>&1
status=$?
set -e
[[ $status -eq 0 ]] || fail "a second tolvan exited $status: $(cat "$E2E_WORK/second.log")"
[[ "$(tolvans_here)" == 1 ]] || fail "more than one tolvan runs"
kill -0 "$pid" || fail "the first tolvan is gone"

# A second profile of the same user runs beside the first on the same bus:
# each holds its own profile's name, the session's name stays with the first,
# and each command line reaches its own profile's Tolvan only.
first_name="$(profile_bus_name "$XDG_DATA_HOME")"
[[ "$(bus_owner "$first_name")" == "$(bus_owner app.tolvan.Tolvan)" ]] || fail "the first Tolvan lacks its profile name"
other="$E2E_WORK/other-profile"
other_log="$E2E_WORK/other-profile.log"
# A returning user there too: a first start would wait in its onboarding window.
XDG_CONFIG_HOME="$other/config" write_defaults
TOLVAN_LOG_LEVEL=debug start_in_profile "$other" "$other_log"
other_pid=$started_pid
started_pids+=("$other_pid")
wait_for "the other profile's start" grep -q "AppDelegate: Tolvan .* started" "$other_log"
other_name="$(profile_bus_name "$other/data")"
wait_for "the other profile's name" bus_owner "$other_name"
[[ "$(bus_owner "$other_name")" != "$(bus_owner app.tolvan.Tolvan)" ]] || fail "the session's name moved to the other profile"
in_profile "$other" "$TOLVAN_BINARY" add-item sharedPasteboardHistory "other profile's entry" \
  || fail "add-item in the other profile"
[[ "$(in_profile "$other" "$TOLVAN_BINARY" get-latest sharedPasteboardHistory text)" == "other profile's entry" ]] \
  || fail "the other profile's command line did not reach its own Tolvan"
[[ "$("$TOLVAN_BINARY" get-latest sharedPasteboardHistory text)" == "second entry" ]] \
  || fail "an entry of the other profile reached the first"
set +e
in_profile "$other" "$TOLVAN_BINARY" >"$E2E_WORK/other-second.log" 2>&1
status=$?
set -e
[[ $status -eq 0 ]] || fail "a second start of the other profile exited $status: $(cat "$E2E_WORK/other-second.log")"
grep -q "already running" "$E2E_WORK/other-second.log" || fail "the second start did not hand over"
kill -0 "$other_pid" || fail "the other profile's tolvan is gone"
kill -0 "$pid" || fail "the first tolvan is gone"
kill -TERM "$other_pid"
wait "$other_pid" || fail "the other profile's tolvan did not end cleanly"

kill -TERM "$pid"
wait "$pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "SIGTERM did not end the event loop cleanly (status $status)"

echo "shell instance: ok"
