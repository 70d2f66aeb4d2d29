#!/usr/bin/env bash
# Puts tolvan.desktop for the given program into the user's applications
# folder and makes it the handler of tolvan: links:
#   register-desktop-file.sh <absolute path of tolvan>
set -euo pipefail
program="$1"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
# The desktop entry's quoting, only where a reserved character needs it
# (simple launchers take the first word literally): a backslash before " `
# $ and \, then each backslash doubled; % written twice.
if [[ "$program" =~ [[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`] ]]; then
  quoted="\"$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')\""
else
  quoted="${program//%/%%}"
fi
template="$(dirname "${BASH_SOURCE[0]}")/../app/resources/tolvan.desktop.in"
entry="$(cat "$template")"
# The path goes in as it is: no & or \ in it may mean anything to the replacement.
shopt -u patsub_replacement 2>/dev/null || true
entry="${entry//@TOLVAN_DESKTOP_EXEC@/$quoted}"
temporary="$(mktemp "$applications/.tolvan.desktop.XXXXXX")"
printf '%s\n' "$entry" >"$temporary"
chmod 644 "$temporary"
mv -f "$temporary" "$applications/tolvan.desktop"
# The entry's "Icon=tolvan": the icon files drawn by the build, beside the
# program in share/icons, go into the user's icon theme folder.
built_icons="$(dirname "$program")/../share/icons/hicolor"
if [[ -d "$built_icons" ]]; then
  icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor"
  for picture in "$built_icons"/*/apps/tolvan.png; do
    size_folder="$(basename "$(dirname "$(dirname "$picture")")")"
    mkdir -p "$icons/$size_folder/apps"
    install -m 644 "$picture" "$icons/$size_folder/apps/tolvan.png"
  done
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$applications" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default tolvan.desktop x-scheme-handler/tolvan
fi
