#!/usr/bin/env bash
# Three profiles sync through one PostgreSQL server of the test's own over
# verified TLS, each Tolvan on an X server of its own and all in one session
# whose GNOME Keyring holds the passwords, stored with `tolvan sync-password`.
# alice-1 and alice-2 are one user: a copy on either reaches the other through
# the server's change notice alone (nothing on the receiving side asks).
# bob is another user of the same server: nothing of alice's reaches his
# store, nor anything of his hers, and his forged notices on the channel
# named after alice reach neither of her Tolvans. bob starts with a wrong password in the
# keyring: his sync fails without the password ever showing; the right one,
# stored while he runs, is taken at his next copy, which also brings his
# change notices back. A restart of the server loses nothing. No password is
# in any file of a profile or in a log.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

alice_password="alice-$RANDOM-$RANDOM-secret"
bob_password="bob-$RANDOM-$RANDOM-secret"
wrong_password="wrong-$RANDOM-$RANDOM-secret"

start_postgres_tls
add_pg_user alice "$alice_password"
add_pg_user bob "$bob_password"
start_unlocked_keyring
start_extra_display
alice2_display="$extra_display"
start_extra_display
bob_display="$extra_display"

server_uri() { printf 'postgresql://127.0.0.1:%s/tolvan?user=%s&sslrootcert=%s' "$pg_port" "$1" "$pg_ca"; }
make_profile alice-1 "$(server_uri alice)"
make_profile alice-2 "$(server_uri alice)" "$alice2_display"
make_profile bob "$(server_uri bob)" "$bob_display"

# store_password <profile> <password>: through standard input, as a script
# would; alice-2 finds the entry alice-1 stored, the keyring being shared.
store_password() {
  local said
  said="$(printf '%s\n' "$2" | as_profile "$1" "$TOLVAN_BINARY" sync-password 2>&1)" \
    || fail "sync-password for $1: $said"
  [[ "$said" == "The sync password is in the keyring." ]] || fail "sync-password for $1 said: $said"
}
store_password alice-1 "$alice_password"

# bob starts with a wrong password: his sync fails, the log shows no
# password. The right one stored while he runs is taken at his next sync.
store_password bob "$wrong_password"
start_profile_tolvan bob
wait_for "bob's sync to fail on the wrong password" grep -q "Sync failed: .*(the server refused the login)" \
  "$E2E_WORK/tolvan-bob.log"
store_password bob "$bob_password"

# Both of alice's Tolvans listen before the first copy: a notice sent earlier
# would be missed, and the receiving side is to learn of the copy from the
# notice alone.
listening() {
  [[ "$(pg_superuser -t -A -c "SELECT count(*) FROM pg_stat_activity WHERE usename = '$1' AND state = 'idle'
    AND query = 'SELECT cloud_api.listen_for_changes()'")" == "$2" ]]
}
start_profile_tolvan alice-1
start_profile_tolvan alice-2
wait_for "both of alice's Tolvans to listen" listening alice 2

holds() { profile_items "$1" | grep -qF -- "$2"; }
notices_heard() { grep -c "Received remote notification" "$E2E_WORK/tolvan-$1.log" || true; }

# copy_in <profile> <text>: a copy by a real X client on that profile's
# display, in front of a window of its own.
copy_in() {
  local display
  display="$(cat "$E2E_WORK/profiles/$1/display")"
  DISPLAY="$display" start_front_window
  printf '%s' "$2" | DISPLAY="$display" xclip -selection clipboard
  wait_for "$1 to capture its copy" holds "$1" "$2"
}

# alice-1 to alice-2, and back.
first="from alice-1 $RANDOM$RANDOM"
heard_before="$(notices_heard alice-2)"
copy_in alice-1 "$first"
wait_for "alice-1's copy on alice-2" holds alice-2 "$first"
[[ "$(notices_heard alice-2)" -gt "$heard_before" ]] || fail "alice-2 synced without hearing a notice"
second="from alice-2 $RANDOM$RANDOM"
copy_in alice-2 "$second"
wait_for "alice-2's copy on alice-1" holds alice-1 "$second"

# bob floods the channel he can name from alice's name with forged notices,
# as NOTIFY lets any role do: her channel is named by a secret of hers, so
# neither of her Tolvans hears one.
heard_before="$(( $(notices_heard alice-1) + $(notices_heard alice-2) ))"
guessed="tolvan_$(printf '%s' alice | sha256sum | cut -c1-32)"
PGPASSWORD="$bob_password" "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 \
  "host=127.0.0.1 port=$pg_port dbname=tolvan user=bob sslmode=verify-full sslrootcert=$pg_ca" \
  -c "SELECT pg_notify('$guessed', format('{\"zone\": \"Main\", \"device\": \"bob-%s\"}', n))
      FROM generate_series(1, 3000) n" >/dev/null || fail "bob's notices could not be sent"
# The server sends a listener its notices as they are committed. Each of
# alice's Tolvans reads its listener on its main loop, which also answers the
# command line: once two calls after the notices are answered (the second on
# a later turn), any notice of bob's that got through has been logged.
for profile in alice-1 alice-2; do
  for _ in 1 2; do
    as_profile "$profile" "$TOLVAN_BINARY" list-pinboards >/dev/null || fail "$profile did not answer the command line"
  done
done
[[ "$(( $(notices_heard alice-1) + $(notices_heard alice-2) ))" == "$heard_before" ]] \
  || fail "alice's Tolvans heard bob's forged notices"

# bob's copy is his first sync that gets through: it reaches the server under
# his name, brings his change notices back, and fetches nothing of alice's,
# whose copies are on the server by now.
records_of() { pg_superuser -t -A -c "SELECT count(*) FROM cloud_data.record WHERE owner = '$1'"; }
[[ "$(records_of bob)" == 0 ]] || fail "bob has records on the server before his first sync"
third="from bob $RANDOM$RANDOM"
copy_in bob "$third"
bob_has_records() { [[ "$(records_of bob)" -gt 0 ]]; }
wait_for "bob's copy on the server" bob_has_records
wait_for "bob's Tolvan to listen again" listening bob 1
for text in "$first" "$second"; do
  if holds bob "$text"; then fail "bob's store holds alice's copy: $(profile_items bob)"; fi
done
for profile in alice-1 alice-2; do
  if holds "$profile" "$third"; then fail "$profile holds bob's copy: $(profile_items "$profile")"; fi
done
[[ "$(profile_items bob | wc -l)" == 1 ]] || fail "bob's store holds more than his copy: $(profile_items bob)"

# The server restarts: every listener comes back by itself, and a copy made
# after it still reaches the other side.
restart_postgres
wait_for "alice's listeners after the restart" listening alice 2
wait_for "bob's listener after the restart" listening bob 1
fourth="after the restart $RANDOM$RANDOM"
copy_in alice-1 "$fourth"
wait_for "the copy after the restart on alice-2" holds alice-2 "$fourth"

# No password in the clear in any profile's files or logs.
for password in "$alice_password" "$bob_password" "$wrong_password"; do
  if grep -rlF -- "$password" "$E2E_WORK/profiles" "$E2E_WORK"/tolvan-*.log >"$E2E_WORK/leaks" 2>/dev/null; then
    fail "a password in the clear in: $(cat "$E2E_WORK/leaks")"
  fi
done
echo "sync through PostgreSQL: ok"
