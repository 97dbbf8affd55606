#!/usr/bin/env bash
# Runs the README's two set-up commands on a fresh, minimal Debian root, as a
# new user would on a fresh machine.
#
#   sudo nice -n 19 bash scripts/check-clean-root.sh [bookworm|trixie]
#
# Makes a minimal root (mmdebstrap, variant apt, plus git and ca-certificates)
# from the machine's own Debian mirror, clones this repository's committed
# HEAD into it, and runs there, from the clone's folder:
#   bash scripts/run.sh    (no display: a virtual one and a screen shot)
#   bash scripts/test.sh
# reporting pass or fail and the time of each. Not part of .ci/run: it
# downloads a whole system and builds everything (25-40 minutes on 2 cores).
#
# Environment: OUT_DIR (default build/check-clean-root-<suite>: logs, screen
# shot), MIRROR and SECURITY_MIRROR (default: from /etc/apt/sources.list and
# /etc/apt/sources.list.d), KEEP_ROOT=1 keeps the root afterwards.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/clean-root-lib.sh
. "$here/scripts/clean-root-lib.sh"

suite="${1:-bookworm}"
case "$suite" in
  bookworm | trixie) ;;
  *) echo "usage: $0 [bookworm|trixie]" >&2; exit 2 ;;
esac
out="${OUT_DIR:-$here/build/check-clean-root-$suite}"

need_root_user
step() { printf '\n== %s\n' "$*"; }
# Seconds as m:ss.
mss() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

step "tools"
need_mmdebstrap
find_mirrors
rm -rf "$out"
mkdir -p "$out"

step "minimal $suite root (mmdebstrap, variant apt, git, ca-certificates)"
make_root "$suite" --include=git,ca-certificates

step "clone of $(git -C "$here" rev-parse --short HEAD) ($(git -C "$here" rev-parse --abbrev-ref HEAD))"
src=/root/VM5200_GUI
git clone --quiet --no-hardlinks "$here" "$root$src"
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "(uncommitted changes in $here are not in the clone)"
fi

# One README command in the clone's folder: its output to a log, its time
# and exit status to the summary.
results=()
status=0
run_step() {
  local name="$1" log="$out/$1.log" start rc=0 secs
  shift
  step "$name: $*"
  start=$(date +%s)
  in_root bash -c 'cd "$0" && exec "$@"' "$src" "$@" >"$log" 2>&1 || rc=$?
  secs=$(($(date +%s) - start))
  last_rc=$rc
  last_secs=$secs
  echo "exit status $rc after $(mss "$secs"); log: $log"
  [ "$rc" -eq 0 ] || tail -n 30 "$log"
}

run_step run bash scripts/run.sh
shot="$root$src/build/run-screenshot.png"
if [ "$last_rc" -eq 0 ] && [ -s "$shot" ]; then
  cp "$shot" "$out/run-screenshot.png"
  results+=("run   PASS $(mss "$last_secs")  screen shot $out/run-screenshot.png")
else
  [ -s "$shot" ] || echo "no screen shot at build/run-screenshot.png"
  results+=("run   FAIL $(mss "$last_secs")  exit status $last_rc")
  status=1
fi

run_step test bash scripts/test.sh
summary="$(grep -E 'tests passed|tests failed' "$out/test.log" | tail -n 1 || true)"
if [ "$last_rc" -eq 0 ]; then
  results+=("test  PASS $(mss "$last_secs")  $summary")
else
  results+=("test  FAIL $(mss "$last_secs")  ${summary:-exit status $last_rc}")
  sed -n '/The following tests FAILED/,$p' "$out/test.log"
  status=1
fi

step "result: Debian $(cat "$root/etc/debian_version") ($suite), $(in_root dpkg-query -W | wc -l) packages at the end"
printf '%s\n' "${results[@]}"
exit "$status"
