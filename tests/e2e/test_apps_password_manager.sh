#!/usr/bin/env bash
# KeePassXC: a password copied there is never kept. It is passed over as a
# copy in an excluded application, KeePassXC being among the registered
# ones, and with the excluded applications emptied, as content its hint
# marks concealed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/apps_lib.sh"

database="$E2E_WORK/vault.kdbx"
printf 'unlock-me\nunlock-me\n' | keepassxc-cli db-create -p "$database" >"$E2E_WORK/keepassxc-cli.log" 2>&1
printf 'unlock-me\nhunter2-secret\nhunter2-secret\n' | keepassxc-cli add -u alice -p "$database" Mail \
  >>"$E2E_WORK/keepassxc-cli.log" 2>&1 || fail "no database: $(cat "$E2E_WORK/keepassxc-cli.log")"
write_defaults '"link-previews": false'
start_tolvan

keepassxc() { printf 'unlock-me\n' | command keepassxc --pw-stdin "$database"; }
start_app '^keepassxc$' keepassxc
vault="$app_window"
# Unlocked, the window names the database; its one entry is chosen.
wait_for "the database unlocked" sh -c "xdotool getwindowname $vault | grep -q '^vault.kdbx - KeePassXC'"

# copy_password <what>: the search for the entry, then Ctrl+C there, which
# copies the password of the entry found (the keyboard may be elsewhere
# while the database opens: in the list of searches, Ctrl+C copies one of
# them). A later copy in another window is stored, so the password had its
# chance.
copy_password() {
  activate "$vault"
  xdotool key --clearmodifiers ctrl+f
  xdotool type --delay 50 Mail
  xdotool key --clearmodifiers ctrl+c
  wait_for "KeePassXC to own the password" sh -c "xclip -selection clipboard -o -t TARGETS | grep -q x-kde-passwordManagerHint"
  wait_for_skip "$1"
  start_front_window
  printf 'later than %s' "$1" | xclip -selection clipboard
  wait_for "the later copy" history_top_is "later than $1"
  [[ "$(count_of hunter2)" == 0 ]] || fail "the password was kept: $(history_items)"
  kill "$front_pid"
}

copy_password "Ignored application org.keepassxc.KeePassXC"
restart_tolvan '"link-previews": false, "kTLVPreferencesBlackAppsBundles": []'
copy_password "Ignored pasteboard type org.nspasteboard.ConcealedType"
history_items --types
echo "password manager: ok"
