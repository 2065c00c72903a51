#!/usr/bin/env bash
# Lays out a Ryn installation in a Wine prefix, as the product's installer would:
#   - the program folder (C:\Program Files\Ryn): Apps, Help, Presets\Rozavodu;
#   - the folder shared by all builds (C:\Program Files\Common Files\Ryn Shared): Skins, whose
#     default skin choice is written by the first installation only (install_skins.sh);
#   - HKEY_LOCAL_MACHINE\SOFTWARE\Ryn\18\top_folder and \Shared\top_shared_folde1 (in a 64-bit
#     prefix for 32- and 64-bit programs alike);
#   - date_installed in the common application data folder (first installation only);
#   - foo_ryn.dll in the stand-in player's components folder (<build>/install/components).
# Usage: install.sh WINDOWS_BUILD_DIR WINEPREFIX (a 32-bit build into a 32-bit prefix, a 64-bit one
# into a 64-bit prefix, whose 64-bit programs read the registry values written here)
set -euo pipefail
build=$1
export WINEPREFIX=$2
drive_c="$WINEPREFIX/drive_c"
program="$drive_c/Program Files/Ryn"
shared="$drive_c/Program Files/Common Files/Ryn Shared"

mkdir -p "$build/install/components"
if [ -e "$build/host/foo_ryn.dll" ]; then cp "$build/host/foo_ryn.dll" "$build/install/components/"; fi
bash "$(dirname "${BASH_SOURCE[0]}")/lay_out_files.sh" "$build" "$program" "$shared"

reg="$build/install/ryn-install.reg"
cat >"$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Ryn\18\top_folder]
@="C:\\Program Files\\Ryn"

[HKEY_LOCAL_MACHINE\SOFTWARE\Ryn\Shared\top_shared_folde1]
@="C:\\Program Files\\Common Files\\Ryn Shared"
REG
# A 64-bit prefix keeps the 32-bit programs' HKLM\SOFTWARE apart (Wow6432Node): the values go
# into both views there, as an installer on 64-bit Windows writes them for both components.
if [ -d "$drive_c/windows/syswow64" ]; then
  wine reg import "$(winepath -w "$reg")" /reg:32
  wine reg import "$(winepath -w "$reg")" /reg:64
else
  wine regedit /S "$(winepath -w "$reg")"
fi

installed="$drive_c/ProgramData/Ryn/18/date_installed"
if [ ! -f "$installed/Default.txt" ]; then
  mkdir -p "$installed"
  printf '%s' "$(date +%s)" >"$installed/Default.txt"
fi
echo "installed into $WINEPREFIX"
