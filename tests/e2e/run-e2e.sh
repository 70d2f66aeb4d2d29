#!/usr/bin/env bash
# Runs one whole-program test script against a private X server:
#   run-e2e.sh <test script> <path of tolvan>
set -euo pipefail
export TOLVAN_BINARY="$2"
exec "$(dirname "${BASH_SOURCE[0]}")/with-xvfb.sh" bash "$1"
