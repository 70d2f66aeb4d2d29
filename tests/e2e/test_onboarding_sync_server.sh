#!/usr/bin/env bash
# A PostgreSQL sync server that cannot be reached (a closed local port):
# switching sync on raises "Sync is not available"; Escape ("Disable Sync")
# turns it off again, and Continue stores sync off.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

log="$E2E_WORK/tolvan.log"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
mkdir -p "$XDG_CONFIG_HOME/Tolvan"
printf '{"sync-server": "postgresql://127.0.0.1:%s/tolvan?user=tolvan"}\n' "$port" >"$XDG_CONFIG_HOME/Tolvan/defaults.json"
TOLVAN_LOG_LEVEL=debug "$TOLVAN_BINARY" >"$log" 2>&1 &
tolvan_pid=$!
started_pids+=("$tolvan_pid")
wait_for_onboarding
onboarding_return_to 1
xdotool key Tab space
alert() { xdotool search --onlyvisible --name '^Sync is not available$' 2>/dev/null | head -n 1; }
alert_shows() { [[ -n "$(alert)" ]]; }
alert_gone() { [[ -z "$(alert)" ]]; }
wait_for "the sync alert" alert_shows
# The address itself is good: the alert comes from the server not answering.
if grep -q "sync-server setting is refused" "$log"; then fail "the sync-server address was refused"; fi
# Window-modal: keys reach the alert once it has the keyboard, and Return
# the setup screen once the window has it back.
wait_for "the sync alert to have the keyboard" is_active "$(alert)"
xdotool key Escape
wait_for "the alert to close" alert_gone
wait_for "the onboarding window to have the keyboard again" is_active "$onboarding_id"
xdotool key Return
wait_for "the window to close" onboarding_gone
wait_for "start-up" grep -q "AppDelegate: Tolvan .* started" "$log"
wait_for "enable-sync to be stored as false" setting_is enable-sync false
echo "onboarding sync server: ok"
