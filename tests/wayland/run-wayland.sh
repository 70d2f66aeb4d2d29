#!/usr/bin/env bash
# Runs one Wayland test script inside a headless sway of its own:
#   run-wayland.sh <test script> <path of tolvan>
set -euo pipefail
export TOLVAN_BINARY="$2"
exec "$(dirname "${BASH_SOURCE[0]}")/with-sway.sh" bash "$1"
