#!/usr/bin/env bash
# Runs chosen tests of an existing build again and again on a few cores that
# busy loops keep loaded, and prints every test that failed with its output,
# so that a new test can be checked under the load a CI machine gives it.
#
#   bash scripts/stress-test.sh [options] [-- extra ctest arguments]
#     -n N          runs (default 5)
#     -L REGEX      ctest label regex (default 'x11|e2e'); -R REGEX picks tests by name
#     -c CORES      the cores everything runs on, as taskset takes them (default 0,1)
#     -k HOGS       busy loops on those cores beside the tests (default 2)
#     -w NICE       the window manager's nice value under the tests (default 0)
#     -j JOBS       tests run side by side (default: the number of cores)
#     -b DIR        the build folder (default ./build, or $TOLVAN_BUILD_DIR)
#
# Example: the X11 and whole-program tests five times on two loaded cores
# with the window manager at a low priority:
#   bash scripts/stress-test.sh -n 5 -L 'x11|e2e' -w 10
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=5 labels='x11|e2e' names="" cores=0,1 hogs=2 wm_nice=0 jobs="" build_dir="${TOLVAN_BUILD_DIR:-$root/build}"
while getopts "hn:L:R:c:k:w:j:b:" option; do
  case "$option" in
    n) runs="$OPTARG" ;;
    L) labels="$OPTARG" ;;
    R) names="$OPTARG" labels="" ;;
    c) cores="$OPTARG" ;;
    k) hogs="$OPTARG" ;;
    w) wm_nice="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) build_dir="$OPTARG" ;;
    h) sed -n '2,17p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) sed -n '2,17p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ "${1:-}" != "--" ]] || shift
[[ -f "$build_dir/CTestTestfile.cmake" ]] || { echo "stress-test: no build with tests in $build_dir" >&2; exit 2; }
if [[ -z "$jobs" ]]; then
  jobs="$(taskset -c "$cores" nproc)"
fi

selection=()
[[ -z "$labels" ]] || selection+=(-L "$labels")
[[ -z "$names" ]] || selection+=(-R "$names")

logs="$(mktemp -d "${TMPDIR:-/tmp}/tolvan-stress.XXXXXX")"
hog_pids=()
stop_hogs() {
  local pid
  for pid in "${hog_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_hogs EXIT
for _ in $(seq 1 "$hogs"); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  hog_pids+=("$!")
done

# with-xvfb.sh starts the window manager at this nice value.
export TOLVAN_TEST_WM_NICE="$wm_nice"
echo "stress-test: $runs runs of ${labels:+labels '$labels'}${names:+tests '$names'} on cores $cores," \
  "$hogs busy loops, $jobs at a time, window manager at nice $wm_nice; logs in $logs"

failed_runs=0
for run in $(seq 1 "$runs"); do
  started=$SECONDS
  status=0
  taskset -c "$cores" dbus-run-session -- ctest --test-dir "$build_dir" --no-tests=error -j "$jobs" \
    "${selection[@]}" --output-junit "$logs/run-$run.xml" "$@" >"$logs/run-$run.log" 2>&1 || status=$?
  summary="$(grep -E 'tests passed|No tests were found' "$logs/run-$run.log" | tail -n 1)"
  echo "run $run: ${summary:-ctest exited with $status} ($((SECONDS - started)) s)"
  [[ $status -eq 0 ]] || failed_runs=$((failed_runs + 1))
done

# Every failure with what it printed, from ctest's JUnit reports.
python3 - "$logs" "$runs" <<'PY'
import sys, xml.etree.ElementTree as ET
logs, runs = sys.argv[1], int(sys.argv[2])
failures = {}
for run in range(1, runs + 1):
    try:
        tree = ET.parse(f"{logs}/run-{run}.xml")
    except (OSError, ET.ParseError):
        continue
    for case in tree.iter("testcase"):
        if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
            output = case.findtext("system-out") or ""
            failures.setdefault(case.get("name"), []).append((run, output))
if not failures:
    print("stress-test: no test failed")
for name, seen in sorted(failures.items()):
    print(f"\n=== {name}: failed in {len(seen)} of {runs} runs ({', '.join(str(run) for run, _ in seen)})")
    for run, output in seen:
        print(f"--- run {run} ---")
        print(output.rstrip()[-6000:])
PY
[[ $failed_runs -eq 0 ]]
