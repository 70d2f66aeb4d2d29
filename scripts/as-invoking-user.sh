#!/usr/bin/env bash
# Runs a command as the user who asked for it. Started through sudo, the build
# and the program belong to that user, not to root: the program keeps that
# user's copies in that user's folders and talks to that user's display.
set -euo pipefail
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
  exec runuser -u "$SUDO_USER" -- "$@"
fi
exec "$@"
