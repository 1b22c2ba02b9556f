#!/bin/sh
# Installs the rhino3dm package, the reference that the surface comparison test reads, into the
# folder given as the only argument (node_modules/ below it).
set -e
dir="$1"
command -v npm >/dev/null 2>&1 || { echo "npm is not installed" >&2; exit 2; }
mkdir -p "$dir"
npm install --no-save --no-audit --no-fund --silent --prefix "$dir" rhino3dm@8.35.0 >&2
