#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick and silent when all are there.
set -euo pipefail
pkgs=(cmake g++ make pkg-config qt6-base-dev libqt6printsupport6 qt6-translations-l10n
      libsqlite3-dev zlib1g-dev sqlite3 libboost-dev libboost-context-dev fonts-liberation2
      googletest libgtest-dev libbenchmark-dev xvfb xauth nlohmann-json3-dev clang-format
      poppler-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
