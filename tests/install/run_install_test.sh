#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and uses it the way an outside project would:
# a C++ project through find_package(Zarvik), C programs through pkg-config alone.
#
#   run_install_test.sh <in-place|relocated> <build dir> <cmake> <generator> <cc> <cxx> [flags]
#
# "relocated" copies the installed tree to another folder and removes the original before
# anything uses it. flags go to every compile and link (the sanitizer flags of the build).
set -euo pipefail

mode=$1 build=$2 cmake=$3 generator=$4 cc=$5 cxx=$6 flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvik-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a command quietly; on failure shows its output and stops.
quiet() {
    local what=$1
    shift
    if ! "$@" >"$work/step.log" 2>&1; then
        cat "$work/step.log" >&2
        fail "$what"
    fi
}

quiet "cmake --install" "$cmake" --install "$build" --prefix "$work/prefix"
prefix=$work/prefix
case $mode in
in-place) ;;
relocated)
    mkdir -p "$work/elsewhere"
    cp -a "$work/prefix" "$work/elsewhere/zarvik"
    rm -rf "$work/prefix"
    prefix=$work/elsewhere/zarvik
    ;;
*) fail "unknown mode '$mode'" ;;
esac

config=$(find "$prefix" -path '*/cmake/Zarvik/ZarvikConfig.cmake' | head -n 1)
[[ -n $config ]] || fail "no cmake/Zarvik/ZarvikConfig.cmake under $prefix"
for f in ZarvikConfigVersion.cmake ZarvikTargets.cmake; do
    [[ -f $(dirname "$config")/$f ]] || fail "$f missing beside ZarvikConfig.cmake"
done
pcdir=$(cd "$(dirname "$config")/../../pkgconfig" 2>/dev/null && pwd) ||
    fail "no pkgconfig folder beside the cmake folder"

# The libraries named by the pkg-config modules; the C++ project checks that the CMake
# package has a target for exactly these.
libs=()
for pc in "$pcdir"/zarvik-*.pc; do
    [[ -e $pc ]] || fail "no zarvik-*.pc in $pcdir"
    name=$(basename "$pc" .pc)
    libs+=("${name#zarvik-}")
done
for want in libzu libzn libzg libzv; do
    [[ " ${libs[*]} " == *" $want "* ]] || fail "zarvik-$want.pc is not installed"
done
every=$(IFS=';' && echo "${libs[*]}")

# Nothing installed may point back at the source or build tree, or (once moved) at the
# first prefix.
src_root=$(cd "$here/../.." && pwd)
build_root=$(cd "$build" && pwd)
for f in "$(dirname "$config")"/*.cmake "$pcdir"/*.pc; do
    for p in "$src_root" "$build_root" "$work/prefix"; do
        if grep -q -F "$p" "$f"; then fail "$f names $p"; fi
    done
done
# Each installed library finds the libraries it needs beside itself, in this tree, with no
# help from the environment.
installed_libdir=$(dirname "$pcdir")
for lib in "$installed_libdir"/*.so; do
    deps=$(env -u LD_LIBRARY_PATH ldd "$lib") || fail "ldd $(basename "$lib")"
    if grep -q 'not found' <<<"$deps"; then
        fail "$(basename "$lib") misses libraries: $deps"
    fi
    for sib in "$installed_libdir"/*.so; do
        s=$(basename "$sib")
        where=$(awk -v s="$s" '$1 == s { print $3 }' <<<"$deps")
        [[ -z $where || $where == "$installed_libdir/$s" ]] ||
            fail "$(basename "$lib") loads $s from $where, not from $installed_libdir"
    done
done

# Every installed header compiles on its own with nothing but the installed include folder:
# none leans on a header that is not installed or on a third-party package.
if [[ $mode == in-place ]]; then
    includedir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=includedir zarvik-libzu)
    (cd "$includedir" && find . -name '*.h' -printf '%P\n') | sort >"$work/headers"
    [[ -s $work/headers ]] || fail "no headers under $includedir"
    mkdir -p "$work/headers.d"
    export ZARVIK_CXX=$cxx ZARVIK_INCLUDE=$includedir ZARVIK_HDR_DIR=$work/headers.d
    # shellcheck disable=SC2016
    if ! xargs -P 4 -I{} bash -c 'f=$ZARVIK_HDR_DIR/$(echo "$1" | tr / _).cpp
        echo "#include <$1>" >"$f"
        "$ZARVIK_CXX" -std=c++20 -fsyntax-only -I"$ZARVIK_INCLUDE" "$f" 2>"$f.err" ||
            { echo "header $1 does not compile on its own:"; head -n 5 "$f.err"; exit 1; }' _ {} \
        <"$work/headers" >&2; then
        fail "installed headers"
    fi
fi

# The installed headers hold the libraries' interfaces only: no container or working state that
# a library keeps to itself (the command library's flat tables and its redraw's walk records).
if [[ $mode == in-place ]]; then
    if find "$includedir" -name flat_hash.h | grep -q .; then fail "flat_hash.h is installed"; fi
    internal='FlatHashMap|FlatHashSet|InlineMap|OrderedSet|WalkNext|WalkDrawn|QuietWalk|WalkSubtraction'
    if grep -rlE "\b($internal)\b" "$includedir" >"$work/internal"; then
        fail "installed headers name internal types: $(tr '\n' ' ' <"$work/internal")"
    fi
fi

# C++: find_package and the imported targets.
quiet "configure the C++ project" "$cmake" -S "$here/cxx" -B "$work/cxx" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_BUILD_TYPE=Debug "-DZARVIK_EVERY_LIBRARY=$every"
quiet "build the C++ project" "$cmake" --build "$work/cxx"
quiet "run use_zarvik" "$work/cxx/use_zarvik"
quiet "run load_every_library" "$work/cxx/load_every_library"

# find_package answers for versions and components:
#   <case>|<version>|<components>|<REQUIRED: ON/OFF>|<expect>
# where expect is "ok" or a text the failure must show.
probe_cases=(
    "same-version|0.1|libzu|ON|ok"
    "older-minor-asked|0.0|libzg;libzn|ON|ok"
    "other-major|1.0|libzu|ON|ZarvikConfig.cmake, version: 0.1.0"
    "missing-component|0.1|libzg;libnosuch|ON|Zarvik component not installed: libnosuch"
    "missing-component-not-required|0.1|libnosuch;libzg|OFF|Zarvik component not installed: libnosuch"
)
for c in "${probe_cases[@]}"; do
    IFS='|' read -r cname version comps required expect <<<"$c"
    rm -rf "$work/probe"
    if "$cmake" -S "$here/probe" -B "$work/probe" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_PREFIX_PATH="$prefix" "-DZARVIK_WANT_VERSION=$version" \
        "-DZARVIK_WANT_COMPONENTS=$comps" "-DZARVIK_WANT_REQUIRED=$required" \
        >"$work/probe.log" 2>&1; then
        [[ $expect == ok ]] || fail "find_package case $cname: accepted, expected a failure"
    else
        [[ $expect != ok ]] || { cat "$work/probe.log" >&2; fail "find_package case $cname: failed"; }
        # CMake wraps long messages; compare with the line breaks and indents squeezed out.
        squeezed=$(tr -s ' \n' ' ' <"$work/probe.log")
        [[ $squeezed == *"$expect"* ]] ||
            { cat "$work/probe.log" >&2; fail "find_package case $cname: message lacks '$expect'"; }
    fi
done

# C: nothing but the flags pkg-config gives.
export PKG_CONFIG_PATH=$pcdir
libdir=$(pkg-config --variable=libdir zarvik-libzu)
mkdir -p "$work/c"
# shellcheck disable=SC2046,SC2086
quiet "compile geometry.c" "$cc" $flags -std=c11 -Wall -o "$work/c/geometry" "$here/c/geometry.c" \
    $(pkg-config --cflags --libs zarvik-libzg)
# shellcheck disable=SC2046,SC2086
quiet "compile view.c" "$cc" $flags -std=c11 -Wall -o "$work/c/view" "$here/c/view.c" \
    $(pkg-config --cflags --libs zarvik-libzv)
quiet "run geometry" env LD_LIBRARY_PATH="$libdir" "$work/c/geometry"
quiet "run view" env LD_LIBRARY_PATH="$libdir" "$work/c/view"

# Each module alone resolves, points at folders of this tree, and links a program that loads.
echo 'int main(void) { return 0; }' >"$work/c/empty.c"
for lib in "${libs[@]}"; do
    m=zarvik-$lib
    quiet "pkg-config $m" pkg-config --exists --print-errors "$m"
    for var in libdir includedir; do
        d=$(pkg-config --variable="$var" "$m")
        [[ -d $d && $(cd "$d" && pwd -P) == "$(cd "$prefix" && pwd -P)"/* ]] ||
            fail "$m: $var '$d' is not a folder of $prefix"
    done
    # shellcheck disable=SC2046,SC2086
    quiet "link with $m" "$cc" $flags -o "$work/c/empty-$lib" "$work/c/empty.c" -Wl,--no-as-needed \
        $(pkg-config --cflags --libs "$m")
    quiet "load $m" env LD_LIBRARY_PATH="$libdir" "$work/c/empty-$lib"
done

echo "install test ($mode): ok, libraries: ${libs[*]}"
