#!/bin/sh
# Installs the rhino3dm package, which the tests and the 3dm benchmark read files back with, into
# the folder given as the only argument (node_modules/ below it). Several checkouts may share the
# folder and install at once: the install is made under a lock, and the marker file
# .rhino3dm-ready is written only once it has finished, so nobody reads a half-installed package.
set -e
dir="$1"
command -v npm >/dev/null 2>&1 || { echo "npm is not installed" >&2; exit 2; }
mkdir -p "$dir"
exec 9>"$dir/.rhino3dm-install.lock"
flock 9
[ -f "$dir/.rhino3dm-ready" ] && exit 0
npm install --no-save --no-audit --no-fund --silent --prefix "$dir" rhino3dm@8.35.0 >&2
[ -f "$dir/node_modules/rhino3dm/package.json" ] && touch "$dir/.rhino3dm-ready"
