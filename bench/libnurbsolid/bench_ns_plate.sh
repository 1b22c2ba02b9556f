#!/bin/sh
# Whole process against whole process, each pinned to one core: `brep plate.r brep p.brep` run
# through geocmd_run on the plate of bench_ns_plate (a 100 x 100 x 10 plate less K x K holes),
# beside an OCCT process doing the same job (box and cylinders made, one cut, the result
# written). Prints the median of the runs of each, their ratio and the growth exponent b of
# t ~ holes^b from 4 holes to the largest grid.
#
#   bench/libnurbsolid/bench_ns_plate.sh [build-dir] [core] [runs] [grids...]
set -eu
build=${1:-build}
core=${2:-0}
runs=${3:-3}
shift 3 2>/dev/null || shift $#
grids=${*:-2 4 6 8 16}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median wall time in seconds of `runs` runs of the command, each on a fresh copy of the
# database when one is given.
median() {
    db=$1
    shift
    for _ in $(seq "$runs"); do
        [ -n "$db" ] && cp "$work/plate.g" "$db"
        start=$(date +%s.%N)
        taskset -c "$core" "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l
    done | sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

first=""
for k in $grids; do
    "$build/bench/bench_ns_plate" --write-db "$k" "$work/plate.g"
    ours=$(median "$work/run.g" "$build/examples/geocmd_run" "$work/run.g" brep plate.r brep p.brep)
    peer=$(median "" "$build/bench/bench_ns_plate" --occt-job "$k" "$work/occt.brep")
    holes=$((k * k))
    printf '%4d holes: brep %.3f s, OCCT process %.3f s, ratio %.2fx\n' "$holes" "$ours" "$peer" \
        "$(echo "$ours / $peer" | bc -l)"
    [ -z "$first" ] && first="$holes $ours $peer"
    last="$holes $ours $peer"
done
echo "$first $last" | awk '{
    if ($4 > $1) printf "growth from %d to %d holes: brep b = %.3f, OCCT process b = %.3f\n", $1, $4,
        log($5 / $2) / log($4 / $1), log($6 / $3) / log($4 / $1) }'
