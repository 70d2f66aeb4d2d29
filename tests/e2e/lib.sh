# Shared helpers of the whole-program tests.

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${E2E_WORK:-}" && -f "$E2E_WORK/tolvan.log" ]]; then
    echo "--- tolvan log ---" >&2
    cat "$E2E_WORK/tolvan.log" >&2
  fi
  exit 1
}

# wait_for <description> <command...>: polls the command for up to 20 s.
wait_for() {
  local description="$1"
  shift
  for _ in $(seq 1 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $description"
}
