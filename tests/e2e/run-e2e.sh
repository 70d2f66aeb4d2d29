#!/usr/bin/env bash
# Runs one whole-program test script against a private X server and a
# session bus of its own (Tolvan runs once per session bus, so tests running
# side by side must not share one):
#   run-e2e.sh <test script> <path of tolvan>
set -euo pipefail
export TOLVAN_BINARY="$2"
exec dbus-run-session -- "$(dirname "${BASH_SOURCE[0]}")/with-xvfb.sh" bash "$1"
