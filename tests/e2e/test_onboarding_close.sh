#!/usr/bin/env bash
# The window manager's close (Alt+F4) ends onboarding with what the user last
# saw: on the setup screen after turning open at login on, that choice is
# stored (and sync stays off); on the introduction, nothing changes, so the
# default Super+Shift+V opens the panel and no autostart entry is written.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"

# A fresh user each time: no settings, no store.
first_start() {
  kill "${tolvan_pid:-}" 2>/dev/null || true
  wait "${tolvan_pid:-}" 2>/dev/null || true
  rm -rf "${XDG_CONFIG_HOME:?}"/* "${XDG_DATA_HOME:?}"/*
  : >"$log"
  TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
  tolvan_pid=$!
  started_pids+=("$tolvan_pid")
  wait_for_onboarding
}

first_start
onboarding_return_to 1
# Space turns open at login on. Tolvan reads its keys in order, and the
# window manager's close comes after Alt+F4, so after the Space.
xdotool key space
xdotool key alt+F4
wait_for "the window to close on Alt+F4 (setup)" onboarding_gone
wait_for "start-up after setup" grep -q "AppDelegate: Tolvan .* started" "$log"
# The entry is written as onboarding ends, before the start line.
[[ -f "$XDG_CONFIG_HOME/autostart/tolvan.desktop" ]] || fail "open at login, shown on, was not stored"
wait_for "enable-sync to be stored as false" setting_is enable-sync false

first_start
xdotool key alt+F4
wait_for "the window to close on Alt+F4 (introduction)" onboarding_gone
wait_for "start-up after the introduction" grep -q "AppDelegate: Tolvan .* started" "$log"
[[ ! -e "$XDG_CONFIG_HOME/autostart/tolvan.desktop" ]] || fail "an autostart entry without a choice"
# The running version is stored after the choices: the file that holds it
# holds whatever onboarding wrote.
wait_for "the running version to be stored" setting_stored lastLaunchedVersion
[[ -z "$(stored_setting kTLVPreferencesActivationShortcut)" ]] || fail "the stored shortcut changed"
# The first start's panel shows by itself; closed, the default shortcut brings it back.
panel_ready_since 0
xdotool key --clearmodifiers Escape
wait_for "the panel to close" panel_gone
xdotool key --clearmodifiers super+shift+v
wait_for "the panel on Super+Shift+V" panel_shows
echo "onboarding close: ok"
