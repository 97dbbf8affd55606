# Sourced by check-package.sh and check-clean-root.sh: a minimal Debian root
# made with mmdebstrap from the machine's own package mirror, the file
# systems a chroot needs, and their removal on every way out.
#
# The caller sets `out` (a folder for logs) before calling make_root, and
# may set KEEP_ROOT=1 to keep the root afterwards.

root=""
root_mounts=()

need_root_user() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): needs root (mmdebstrap and chroot); run it with sudo" >&2
    exit 1
  fi
}

need_mmdebstrap() {
  if ! command -v mmdebstrap >/dev/null; then
    echo "installing mmdebstrap"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null 2>&1
  fi
  echo "mmdebstrap $(mmdebstrap --version | awk '{print $2}')"
}

# Prints "<kind> <uri>" for every enabled binary Debian source the machine's
# apt uses: kind "archive" for a release suite (bookworm, trixie-updates, ...)
# and "security" for a security suite. Both the one-line format
# (sources.list, *.list) and the deb822 format (*.sources) are read.
apt_source_uris() {
  local files=() f
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function emit(uri, suite) {
      sub(/\/+$/, "", uri)
      if (suite ~ /-security$/ || suite ~ /\/updates$/) print "security", uri
      else if (suite ~ /^(oldoldstable|oldstable|stable|testing|unstable|sid|buster|bullseye|bookworm|trixie|forky|duke)(-updates)?$/) print "archive", uri
    }
    function flush(   n, m, u, s, i, j, us, ss) {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled !~ /^[ \t]*no/) {
        n = split(uris, us, /[ \t]+/); m = split(suites, ss, /[ \t]+/)
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) if (us[i] != "" && ss[j] != "") emit(us[i], ss[j])
      }
      types = uris = suites = enabled = ""
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    /^[ \t]*#/ { next }
    deb822 {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      key = tolower($1); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
      if (key == "types:") types = val
      else if (key == "uris:") uris = val
      else if (key == "suites:") suites = val
      else if (key == "enabled:") enabled = val
      next
    }
    $1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      emit($i, $(i + 1))
    }
    END { flush() }
  ' "${files[@]}" | awk '!seen[$0]++'
}

# Sets `mirror` and `security` from MIRROR / SECURITY_MIRROR or, where unset,
# from the machine's apt sources. Without a security source the root gets
# none (told on stdout); without an archive source it stops.
find_mirrors() {
  local uris
  uris="$(apt_source_uris)"
  mirror="${MIRROR:-$(awk '$1 == "archive" { print $2; exit }' <<<"$uris")}"
  security="${SECURITY_MIRROR:-$(awk '$1 == "security" { print $2; exit }' <<<"$uris")}"
  if [ -z "$mirror" ]; then
    echo "$(basename "$0"): no Debian archive among this machine's apt sources; set MIRROR" >&2
    exit 1
  fi
  echo "mirror $mirror${security:+, security $security}"
  [ -n "$security" ] || echo "(no security source found; the root gets none)"
}

# Mounts what a chroot needs: /proc and /sys for the programs, /dev and
# /dev/pts for the simulator's pseudo-terminals and the X server.
mount_root() {
  local what
  for what in proc sys dev dev/pts; do
    case "$what" in
      proc) mount -t proc proc "$root/proc" ;;
      sys) mount -t sysfs sysfs "$root/sys" ;;
      *) mount --bind "/$what" "$root/$what" ;;
    esac || { echo "$(basename "$0"): cannot mount /$what in the root" >&2; exit 1; }
    root_mounts+=("$root/$what")
  done
}

umount_root() {
  local i
  for ((i = ${#root_mounts[@]} - 1; i >= 0; i--)); do
    umount "${root_mounts[i]}" 2>/dev/null || umount -l "${root_mounts[i]}" 2>/dev/null || true
  done
  root_mounts=()
}

# The EXIT trap: unmounts, then removes the root unless asked to keep it.
# A root with anything still mounted in it is never removed.
cleanup_root() {
  umount_root
  [ -n "$root" ] && [ -d "$root" ] || return 0
  if [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "$(basename "$0"): root kept in $root"
  elif grep -q " $root/" /proc/mounts; then
    echo "$(basename "$0"): something is still mounted in $root; not removed" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}

# make_root SUITE [mmdebstrap options...]: a minimal root (variant apt) in a
# new folder, its sources the machine's mirror for SUITE, with the chroot's
# file systems mounted. Sets `root`; cleanup_root runs on every exit.
make_root() {
  local suite="$1"
  shift
  root="$(mktemp -d "${TMPDIR:-/var/tmp}/vm5200-root.XXXXXX")"
  trap cleanup_root EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  local sources=("deb $mirror $suite main" "deb $mirror $suite-updates main")
  [ -n "$security" ] && sources+=("deb $security $suite-security main")
  mmdebstrap --quiet --variant=apt --components=main "$@" "$suite" "$root" "${sources[@]}" \
    >"$out/mmdebstrap.log" 2>&1 || { cat "$out/mmdebstrap.log"; exit 1; }
  mount_root
  echo "$(chroot "$root" dpkg-query -W | wc -l) packages; Debian $(cat "$root/etc/debian_version")"
}

# Runs a command in the root with a plain environment.
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb "$@"; }
