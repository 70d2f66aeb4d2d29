#!/usr/bin/env bash
# Installs what is missing, builds Tolvan and starts it in the current X11
# session. Only the package install runs as root; the build and the program
# run as the user who ran this command.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/as-invoking-user.sh" bash "$root/scripts/build.sh" -DTOLVAN_BUILD_TESTS=OFF -DTOLVAN_BUILD_BENCH=OFF
program="${TOLVAN_BUILD_DIR:-$root/build}/app/tolvan"
# tolvan: links (and the desktop's menu) start this build.
bash "$root/scripts/as-invoking-user.sh" bash "$root/scripts/register-desktop-file.sh" "$program"
exec bash "$root/scripts/as-invoking-user.sh" "$program" "$@"
