#!/usr/bin/env bash
# Installs what is missing, builds the station in Release, lays it out in its own
# folder with its files and databases, makes the first account when there is none,
# and starts it.
#   VELKOR_STATION_DIR  where the station lives (default ~/.local/share/velkor-palisor)
#   scripts/run.sh --prepare   does everything but start it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
station=${VELKOR_STATION_DIR:-$HOME/.local/share/velkor-palisor}

"$root/scripts/install-deps.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target velkor-palisor velkor-account velkordb velkorhelp

# The program, its tools and the files it reads beside itself are replaced by each
# run; the databases hold the accounts and the logs, so an existing one is kept.
mkdir -p "$station"
install -m 755 "$build/velkor-palisor" "$build/velkor-account" "$station/"
for file in "$root"/install/*; do
  case "$file" in *.sql) continue ;; esac
  install -m 644 "$file" "$station/"
done
install -m 644 "$build/VelkorPalisorReadme.pdf" "$station/"
for db in velkor.db AppLog.db; do
  [ -f "$station/$db" ] || install -m 600 "$build/$db" "$station/$db"
done

# A fresh station has no account: make an Installer account with a random password
# and show it this once. It is not stored anywhere in the clear.
accounts=$(sqlite3 "$station/velkor.db" 'SELECT count(*) FROM users;')
if [ "$accounts" -eq 0 ]; then
  password=$(head -c 15 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" | "$station/velkor-account" --database "$station/velkor.db" Installer Installer
  printf '\nFirst account made. Log in as "Installer" with the password: %s\n' "$password"
  printf 'It is shown only now; add your own accounts with %s/velkor-account.\n\n' "$station"
  unset password
fi

[ "${1:-}" = "--prepare" ] && exit 0
exec "$station/velkor-palisor"
