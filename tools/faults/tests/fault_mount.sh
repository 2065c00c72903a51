#!/bin/sh
# Mounts for the fault scenarios, run by the Win32 tests through Wine's start of Unix programs
# (the tests cannot mount themselves). Needs root, as the tests' machine gives.
#
#   fault_mount.sh STATUS readonly DIR        DIR becomes a read-only view of itself
#   fault_mount.sh STATUS tmpfs DIR KB        an empty tmpfs of KB kilobytes over DIR
#   fault_mount.sh STATUS drive LINK DIR KB   an empty tmpfs of KB kilobytes at DIR, and LINK (a
#                                             drive letter in the prefix's dosdevices) pointing at it
#   fault_mount.sh STATUS release DIR [LINK]  unmounts DIR (and removes LINK)
#
# Wine does not pass a Unix program's exit code back, so the status goes into the file STATUS.
status_file=$1
command=$2
shift 2
run() {
  case $command in
    readonly) mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" ;;
    tmpfs) mount -t tmpfs -o "size=${2}k" ryn_fault "$1" ;;
    drive) mkdir -p "$2" && mount -t tmpfs -o "size=${3}k" ryn_fault "$2" && rm -f "$1" && ln -s "$2" "$1" ;;
    release) umount "$1" && { [ -z "${2:-}" ] || rm -f "$2"; } ;;
    *) echo "fault_mount.sh: unknown command $command" >&2; return 2 ;;
  esac
}
run "$@"
echo $? >"$status_file"
