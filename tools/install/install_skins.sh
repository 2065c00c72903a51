#!/usr/bin/env bash
# Puts the built skins into an installation's Skins folder. Every built skin folder is copied
# over the installed one. The selection file "ryn_skin.txt", the installation's default choice,
# is written only when there is none: the newer of it and the user's own selection file wins at
# start-up, so a selection file written again by every installation would undo the user's choice.
# Usage: install_skins.sh BUILT_SKINS_DIR INSTALLED_SKINS_DIR
set -euo pipefail
built=$1
installed=$2
mkdir -p "$installed"
for skin in "$built"/*/; do
  [ -d "$skin" ] || continue
  mkdir -p "$installed/$(basename "$skin")"
  cp -r "$skin." "$installed/$(basename "$skin")/"
done
if [ -f "$built/ryn_skin.txt" ] && [ ! -e "$installed/ryn_skin.txt" ]; then
  cp "$built/ryn_skin.txt" "$installed/ryn_skin.txt"
fi
