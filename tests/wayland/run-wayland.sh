#!/usr/bin/env bash
# Runs one Wayland test script inside a headless compositor of its own,
# sway unless told kwin:
#   run-wayland.sh <test script> <path of tolvan> [sway|kwin]
set -euo pipefail
export TOLVAN_BINARY="$2"
case "${3:-sway}" in
  sway) exec "$(dirname "${BASH_SOURCE[0]}")/with-sway.sh" bash "$1" ;;
  kwin) exec "$(dirname "${BASH_SOURCE[0]}")/with-kwin.sh" bash "$1" ;;
  *) echo "run-wayland: no compositor $3" >&2; exit 2 ;;
esac
