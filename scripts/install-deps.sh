#!/usr/bin/env bash
# Installs every Debian package the station needs to build, test and run.
# Idempotent: when everything is present it does nothing.
set -euo pipefail

packages=(
  # build and run
  cmake ninja-build g++ ccache mold
  qtbase5-dev libqt5sql5-sqlite libqt5svg5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good libqt5charts5-dev qtdeclarative5-dev
  libcurl4-openssl-dev qtkeychain-qt5-dev libsecret-1-0 libsodium-dev sqlite3 libsqlite3-dev
  # the window manager's stacking, read from the X server beside Qt's own connection
  libxcb1-dev
  # tests and tooling: headless display, PDF read-back, sound files, SMTP peer, secret store
  xvfb xauth imagemagick poppler-utils sox python3-aiosmtpd
  # the screenshot of the running station: drives its login under Xvfb
  xdotool
  # the locked station's windows under a real window manager (tests/support/under_x.sh)
  openbox x11-utils
  # the report templates are laid out in DejaVu Sans
  fonts-dejavu-core
  gnome-keyring libsecret-tools dbus openssl
  # fuzzing: clang with the libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
)

# One dpkg-query for all of them: it exits non-zero when a name is unknown to it,
# which only means that package is missing, so its status is not fatal here.
declare -A installed=()
while read -r name state; do
  [ "$state" = 'install ok installed' ] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -o DPkg::Lock::Timeout=300
$sudo apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
