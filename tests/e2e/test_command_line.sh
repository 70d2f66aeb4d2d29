#!/usr/bin/env bash
# The command line as a user types it, against a running Tolvan: one table,
# a row each of the arguments, the exit status, what standard output holds
# and what the first line of standard error says. A first argument that is
# neither a command nor an option nor a tolvan: link is refused with the
# usage (exit 2) and never reaches the running Tolvan (a link of another
# scheme is said to be one); --help prints the usage on standard output;
# every failure says in one line what failed, without the content of any
# item; an empty text is refused over the command line and the bus alike and
# stores nothing; a tolvan: link still reaches the running Tolvan; a text
# that holds a NUL is refused whole.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

write_defaults
start_tolvan

# In every text stored: no line on standard error may show it.
mark="content-7Q9"
history=sharedPasteboardHistory
tab=$'\t'
nl=$'\n'

call() {
  dbus-send --session --print-reply=literal --dest=app.tolvan.Tolvan /app/tolvan/Tolvan "app.tolvan.Tolvan.Automation.$@"
}
[[ "$(call AddItem string:$history string:"first $mark")" =~ ^[[:space:]]*int64[[:space:]]4 ]] \
  || fail "AddItem did not answer success"
# The bus refuses an empty text as the command line does: asked for a
# value, nothing stored (the rows below find two items only).
reply="$(call AddItem string:$history string:"" 2>&1 || true)"
grep -q "app.tolvan.Tolvan.Error.NeedsValue" <<<"$reply" || fail "AddItem of an empty text: $reply"
grep -q "text is needed" <<<"$reply" || fail "AddItem of an empty text does not say what is missing: $reply"

failures=()
out="$E2E_WORK/row.out"
err="$E2E_WORK/row.err"

# row <name> <status> <stdout pattern> <stderr first-line pattern> <arguments...>
# Patterns are extended regular expressions matched against all of standard
# output and the first line of standard error. Beyond them: a usage error
# follows its line with the usage, any other failure prints that one line
# only, and no line on standard error holds stored content.
row() {
  local name="$1" want_status="$2" want_out="$3" want_err="$4" status first rest
  shift 4
  set +e
  "$TOLVAN_BINARY" "$@" >"$out" 2>"$err"
  status=$?
  set -e
  first="$(head -n 1 "$err")"
  rest="$(tail -n +2 "$err")"
  local problems=()
  [[ $status -eq $want_status ]] || problems+=("exited $status, expected $want_status")
  [[ "$(cat "$out")" =~ $want_out ]] || problems+=("stdout '$(cat "$out")' does not match '$want_out'")
  [[ "$first" =~ $want_err ]] || problems+=("stderr '$first' does not match '$want_err'")
  case $status in
    0) ;;
    2) [[ "$rest" == "usage: tolvan"* ]] || problems+=("the usage does not follow the line: '$rest'") ;;
    *) [[ -z "$rest" ]] || problems+=("more than one line on stderr: '$(cat "$err")'") ;;
  esac
  if grep -q "$mark" "$err"; then problems+=("stderr shows content: '$(cat "$err")'"); fi
  if ((${#problems[@]})); then failures+=("$name (tolvan $*): ${problems[*]}"); fi
}

#   name                      status stdout                      stderr (first line)                                          arguments
row help                      0 "^usage: tolvan "                 "^$"                                                          --help
row short_help                0 "^usage: tolvan "                 "^$"                                                          -h
row unknown_command           2 "^$"                              '^tolvan: unknown command "frobnicate"$'                      frobnicate
row mistyped_command          2 "^$"                              '^tolvan: unknown command "list-pinbaords"$'                  list-pinbaords
row unknown_command_arguments 2 "^$"                              '^tolvan: unknown command "frobnicate"$'                      frobnicate "$history" 0
row other_scheme              2 "^$"                              '^tolvan: "https://example.org" is a link of another scheme; only tolvan: links are taken$' https://example.org
row unknown_option            2 "^$"                              '^tolvan: unknown option "--version"$'                        --version
row link_with_more            2 "^$"                              "^tolvan: a tolvan: link takes no further arguments$"         tolvan://about x
row sync_password_with_more   2 "^$"                              "^tolvan: sync-password: wrong number of arguments$"          sync-password x
row list_pinboards            0 "(^|$nl)$history$tab"               "^$"                                                          list-pinboards
row list_pinboards_with_more  2 "^$"                              "^tolvan: list-pinboards: wrong number of arguments$"         list-pinboards x
row add_item                  0 "^$"                              "^$"                                                          add-item "$history" "second $mark"
row add_item_empty_text       2 "^$"                              "^tolvan: add-item: the text is empty; nothing was added$"    add-item "$history" ""
row add_item_alone            2 "^$"                              "^tolvan: add-item: wrong number of arguments$"               add-item
row add_item_no_such_list     5 "^$"                              '^tolvan: no list has the identifier "NO-SUCH-LIST"$'         add-item NO-SUCH-LIST "third $mark"
row add_item_empty_list       2 "^$"                              "^tolvan: add-item: the list identifier is empty$"            add-item "" "third $mark"
row get_item_newest           0 "^second $mark$"                  "^$"                                                          get-item "$history" 0
row get_item_next             0 "^first $mark$"                   "^$"                                                          get-item "$history" 1
# Two items: neither empty text was stored.
row get_item_past_the_end     5 "^$"                              "^tolvan: get-item: the list has no item at index 2$"         get-item "$history" 2
row get_item_negative         5 "^$"                              "^tolvan: get-item: the list has no item at index -1$"        get-item "$history" -1
row get_item_no_such_list     5 "^$"                              '^tolvan: no list has the identifier "NO-SUCH-LIST"$'         get-item NO-SUCH-LIST 0
row get_item_empty_list       2 "^$"                              "^tolvan: get-item: the list identifier is empty$"            get-item "" 0
row get_item_word_index       2 "^$"                              "^tolvan: get-item: the index is not a whole number$"         get-item "$history" first
row get_latest_text           0 "^second $mark$"                  "^$"                                                          get-latest "$history" text
row get_latest_no_link        5 "^$"                              "^tolvan: get-latest: the list holds no link item$"           get-latest "$history" link
row get_latest_no_such_list   5 "^$"                              '^tolvan: no list has the identifier "NO-SUCH-LIST"$'         get-latest NO-SUCH-LIST text
row get_latest_other_kind     2 "^$"                              "^tolvan: get-latest: the kind is neither text nor link$"     get-latest "$history" image

# A copy that holds a NUL character: a bus string would end there, so the
# text is refused whole rather than printed cut.
nul_line="the item's text holds a NUL character, which the bus cannot carry; nothing was printed"
printf 'before\0after %s' "$mark" | xclip -selection clipboard
nul_on_top() {
  local said
  said="$("$TOLVAN_BINARY" get-item "$history" 0 2>&1 >/dev/null || true)"
  [[ "$said" == *"holds a NUL"* ]]
}
wait_for "the copy that holds a NUL" nul_on_top
row get_item_nul              1 "^$"                              "^tolvan: get-item: $nul_line$"                               get-item "$history" 0
row get_latest_nul            1 "^$"                              "^tolvan: get-latest: $nul_line$"                             get-latest "$history" text
row get_item_after_nul        0 "^second $mark$"                  "^$"                                                          get-item "$history" 1

row link                      0 "^$"                              "^tolvan: another Tolvan is already running; the link was handed to it\.$" tolvan://about

# The link reached the running Tolvan, which shows its About window.
wait_for "the About window" xdotool search --onlyvisible --name "^About Tolvan$"
kill -0 "$tolvan_pid" || fail "the running Tolvan is gone"

kill -TERM "$tolvan_pid"
wait "$tolvan_pid" || fail "Tolvan did not end cleanly"
row not_running               69 "^$"                             "^tolvan: Tolvan is not running$"                             get-item "$history" 0
row not_running_usage_error   2 "^$"                              "^tolvan: add-item: the text is empty; nothing was added$"    add-item "$history" ""

if ((${#failures[@]})); then
  printf '%s\n' "${failures[@]}" >&2
  fail "${#failures[@]} command-line rows failed"
fi
echo "command line: ok"
