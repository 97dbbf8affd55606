#!/bin/sh
# Runs one test in folders of its own, made for this run and removed after
# it: the working folder (log files, ScreenShot.jpg), the temporary folder,
# the port-lock folder, the port folder, the remembered choices (QSettings)
# and the runtime folder. Two copies of the suite on one machine (two build
# trees, or two runs in one) then share nothing a test writes.
#
#   own-folders.sh <test program> [arguments...]
dir=$(mktemp -d "${TMPDIR:-/tmp}/vm5200-test.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir "$dir/work" "$dir/tmp" "$dir/locks" "$dir/no-ports" "$dir/config" "$dir/runtime" || exit 1
chmod 700 "$dir/runtime"
export TMPDIR="$dir/tmp" TEST_TMPDIR="$dir/tmp" VM5200_LOCK_DIR="$dir/locks" VM5200_PORT_DIR="$dir/no-ports" \
  XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime"
cd "$dir/work" || exit 1
"$@"
