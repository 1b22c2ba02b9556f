#!/usr/bin/env bash
# Installs, only when missing, the Debian packages the build and the tests need.
# Idempotent and quick when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libxxhash-dev liblmdb-dev uuid-dev libre2-dev
  libeigen3-dev libhowardhinnant-date-dev
  libcgal-dev libnanoflann-dev libpolyclipping-dev
  qhull-bin libqhull-dev
  plotutils
  libopenmesh-dev
  libsisl-dev
  libembree-dev
  libpng-dev
)
# Extra packages for optional targets (e.g. clang for the fuzzers), as a space-separated list.
if [ -n "${EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
