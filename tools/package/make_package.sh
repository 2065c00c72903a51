#!/usr/bin/env bash
# Writes what users install:
#   OUT/foo_ryn.fb2k-component  a zip the player unpacks: foo_ryn.dll (32-bit) at the root and
#                               x64/foo_ryn.dll (64-bit), each with its read-only files beside it
#                               (Apps, Help, Presets\Rozavodu, Skins: lay_out_files.sh), which the
#                               component finds beside its DLL when no installation is there;
#   OUT/RynSetup.exe            the installer (ryn_setup.nsi), built from the same files.
# The copies are stripped of their debugging information.
# Usage: make_package.sh WIN32_BUILD_DIR WIN64_BUILD_DIR WORK_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
win32=$1
win64=$2
work=$(realpath -m "$3")
out=$(realpath -m "$4")

stage="$work/stage"
rm -rf "$work"
mkdir -p "$stage/x64" "$out"

# One architecture's files into folder: the DLL, its read-only files, every binary stripped.
stage_build() {  # build-dir folder strip-program
  local build=$1 folder=$2 strip=$3
  [ -f "$build/host/foo_ryn.dll" ] || { echo "make_package: $build/host/foo_ryn.dll is not built" >&2; exit 1; }
  cp "$build/host/foo_ryn.dll" "$folder/"
  bash "$here/../install/lay_out_files.sh" "$build" "$folder" "$folder"
  find "$folder" -maxdepth 2 \( -name '*.dll' -o -name '*.exe' \) -print0 | xargs -0 "$strip" --strip-debug
}
stage_build "$win32" "$stage" i686-w64-mingw32-strip
stage_build "$win64" "$stage/x64" x86_64-w64-mingw32-strip

# Fixed time stamps and order, so the same files give the same package.
find "$stage" -exec touch -h -d '2026-01-01 00:00:00' {} +
rm -f "$out/foo_ryn.fb2k-component"
(cd "$stage" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | zip -X -q -D "$out/foo_ryn.fb2k-component" -@)

# The installer removes exactly the skin folders it installed: their names go into its script.
for skin in "$stage"/Skins/*/; do
  printf '  RMDir /r "$SharedFolder\\Skins\\%s"\n' "$(basename "$skin")"
done >"$work/installed_skins.nsh"
makensis -V2 -DSTAGE="$stage" -DSKINS_LIST="$work/installed_skins.nsh" -DOUT_FILE="$out/RynSetup.exe" \
  "$here/ryn_setup.nsi"
