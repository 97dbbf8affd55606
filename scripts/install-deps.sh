#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: packages already present are skipped, and apt-get update
# runs at most once per call (only when something is missing).
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools
  qt6-svg-dev libqt6svg6   # the timing diagram's SVG export
  libgl-dev libx11-dev libjpeg-dev libpcre2-dev libgtest-dev
  # fuzzing the simulator's line parser (libFuzzer ships with clang)
  clang libclang-rt-dev
  # running the program and the end-to-end tests in a real window
  qt6-qpa-plugins xvfb xauth xdotool x11-utils imagemagick
  fonts-dejavu-core fonts-liberation
  # an independent serial client for the simulator check
  python3 python3-serial
  # scripts driving the panel through its remote-control port
  python3-pyvisa python3-pyvisa-py
  # the desktop application: Debian package, entry check, icon rendering
  dpkg-dev desktop-file-utils librsvg2-bin
  # a decimal-comma locale, to prove numbers never follow the user's locale
  locales
  # the accessibility bus and its Python client; the real window under Wayland
  at-spi2-core python3-pyatspi dbus-daemon weston qt6-wayland
  # the Debian package: cpack's library scan (file), its checker, AppStream
  # validation and the manual pages' check
  file lintian appstream groff-base
  # the Tango device server (VM5200_TANGO), its Python clients in the tests,
  # and a real Tango database for the tests that need one
  libtango-dev python3-tango tango-db mariadb-server
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # The Tango database's package would create its tables in a running MariaDB
  # at install time; here no service runs (the tests start their own server
  # in a temporary folder and load the tables themselves), so it must not try.
  echo 'tango-db tango-db/dbconfig-install boolean false' | $SUDO debconf-set-selections
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi

# The serial-device server the end-to-end tests put in front of the
# simulator (rfc2217:// and socket:// ports). Its service is left disabled:
# the tests start their own copy with their own configuration.
if ! dpkg-query -W -f='${Status}' ser2net 2>/dev/null | grep -q 'install ok installed'; then
  echo "install-deps: installing ser2net"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -qq --no-install-recommends ser2net || {
    $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends ser2net; }
fi

# Generate the German locale once (tests run the program under it).
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
