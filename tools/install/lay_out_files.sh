#!/usr/bin/env bash
# Copies the read-only files of one Windows build (32- or 64-bit) where the component looks for
# them: the auxiliary programs into VENDOR\Apps, the manual into VENDOR\Help, the factory presets
# into VENDOR\Presets\Rozavodu and the skins into SHARED\Skins (install_skins.sh: the default skin
# choice only where there is none). The installation uses two folders; a package gives the same
# folder twice, the one beside the component's DLL. What the build lacks is left out.
# Usage: lay_out_files.sh BUILD_DIR VENDOR_FOLDER SHARED_FOLDER
set -euo pipefail
build=$1
vendor=$2
shared=$3

mkdir -p "$vendor/Apps" "$vendor/Help" "$vendor/Presets/Rozavodu" "$shared/Skins"
copy_if_built() {  # source destination-folder
  if [ -e "$1" ]; then cp -r "$1" "$2/"; fi
}
copy_if_built "$build/settings_program/rynfbsettings.exe" "$vendor/Apps"
copy_if_built "$build/tools/cabarc/CABARC.exe" "$vendor/Apps"
copy_if_built "$build/tools/companion/zentra_sm.exe" "$vendor/Apps"
copy_if_built "$build/assets/manual/Ryn Manual.chm" "$vendor/Help"
if [ -d "$build/assets/presets" ]; then cp "$build"/assets/presets/* "$vendor/Presets/Rozavodu/" 2>/dev/null || true; fi
if [ -d "$build/shared/Skins" ]; then bash "$(dirname "${BASH_SOURCE[0]}")/install_skins.sh" "$build/shared/Skins" "$shared/Skins"; fi
