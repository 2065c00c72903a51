#!/usr/bin/env bash
# Lays out a Ryn installation in a Wine prefix, as the product's installer would:
#   - the program folder (C:\Program Files\Ryn): Apps, Help, Presets\Rozavodu;
#   - the folder shared by all builds (C:\Program Files\Common Files\Ryn Shared): Skins, whose
#     default skin choice is written by the first installation only (install_skins.sh);
#   - HKEY_LOCAL_MACHINE\SOFTWARE\Ryn\18\top_folder and \Shared\top_shared_folde1;
#   - date_installed in the common application data folder (first installation only);
#   - foo_ryn.dll in the stand-in player's components folder (<build>/install/components).
# Usage: install.sh WIN32_BUILD_DIR WINEPREFIX
set -euo pipefail
build=$1
export WINEPREFIX=$2
drive_c="$WINEPREFIX/drive_c"
program="$drive_c/Program Files/Ryn"
shared="$drive_c/Program Files/Common Files/Ryn Shared"

mkdir -p "$program/Apps" "$program/Help" "$program/Presets/Rozavodu" "$shared/Skins" "$build/install/components"

copy_if_built() {  # source destination-folder
  if [ -e "$1" ]; then cp -r "$1" "$2/"; fi
}
copy_if_built "$build/host/foo_ryn.dll" "$build/install/components"
copy_if_built "$build/settings_program/rynfbsettings.exe" "$program/Apps"
copy_if_built "$build/tools/cabarc/CABARC.exe" "$program/Apps"
copy_if_built "$build/tools/companion/zentra_sm.exe" "$program/Apps"
copy_if_built "$build/assets/manual/Ryn Manual.chm" "$program/Help"
if [ -d "$build/assets/presets" ]; then cp "$build"/assets/presets/* "$program/Presets/Rozavodu/" 2>/dev/null || true; fi
if [ -d "$build/shared/Skins" ]; then bash "$(dirname "${BASH_SOURCE[0]}")/install_skins.sh" "$build/shared/Skins" "$shared/Skins"; fi

reg="$build/install/ryn-install.reg"
cat >"$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Ryn\18\top_folder]
@="C:\\Program Files\\Ryn"

[HKEY_LOCAL_MACHINE\SOFTWARE\Ryn\Shared\top_shared_folde1]
@="C:\\Program Files\\Common Files\\Ryn Shared"
REG
wine regedit /S "$(winepath -w "$reg")"

installed="$drive_c/ProgramData/Ryn/18/date_installed"
if [ ! -f "$installed/Default.txt" ]; then
  mkdir -p "$installed"
  printf '%s' "$(date +%s)" >"$installed/Default.txt"
fi
echo "installed into $WINEPREFIX"
