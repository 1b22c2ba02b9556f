#!/bin/sh
# `facetize plate.r p.bot` run as a user runs it, a whole geocmd_run process pinned to one core,
# beside manifold-3d from npm doing the same job in a node process (plate_manifold.mjs, the
# cylinders of as many sides as the rcc leaves get), for K x K holes: the medians of five runs
# of each, their ratio and the growth exponent over the holes.
#
#   plate_whole_process.sh BUILD_DIR MANIFOLD_JS [CORE [K...]]
BUILD=$1
MJS=$2
CORE=${3:-0}
shift 3 2>/dev/null
KS=${*:-"2 4 6 8"}
RUN="$BUILD/examples/geocmd_run"
HERE=$(dirname "$0")
DIR=$(mktemp -d /tmp/plate_whole_XXXXXX)

# The database of the K x K plate in file $2.
make_plate() {
    printf '\166\001\000\000\000\000\001\065' > "$2"
    args="in plate.s rpp 0 100 0 100 0 10"
    members="u plate.s"
    i=0
    while [ $i -lt "$1" ]; do
        j=0
        while [ $j -lt "$1" ]; do
            x=$(echo "100/$1*($i+0.5)" | bc -l)
            y=$(echo "100/$1*($j+0.5)" | bc -l)
            r=$(echo "0.3*100/$1" | bc -l)
            args="$args ; in h${i}_$j.s rcc $x $y -1 0 0 12 $r"
            members="$members - h${i}_$j.s"
            j=$((j + 1))
        done
        i=$((i + 1))
    done
    # shellcheck disable=SC2086
    "$RUN" "$2" $args ";" r plate.r $members > /dev/null 2>&1
}

# Seconds of wall time of the command, as a decimal.
seconds() {
    s=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    e=$(date +%s.%N)
    echo "$e - $s" | bc -l
}

median() {
    tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

first_k=""; first_t=""; last_k=""; last_t=""
for k in $KS; do
    make_plate "$k" "$DIR/plate.g"
    ours=""
    peer=""
    for rep in 1 2 3 4 5; do
        cp "$DIR/plate.g" "$DIR/run.g"
        ours="$ours $(seconds taskset -c "$CORE" "$RUN" "$DIR/run.g" facetize plate.r p.bot)"
        peer="$peer $(MANIFOLD_JS=$MJS seconds taskset -c "$CORE" node "$HERE/plate_manifold.mjs" "$k" 24)"
    done
    faces=$("$RUN" "$DIR/run.g" l p.bot 2>&1 | sed -n 's/.* \([0-9]*\) faces.*/\1/p')
    o=$(echo "$ours" | median)
    p=$(echo "$peer" | median)
    printf 'plate %2d x %-2d holes: facetize %.3f s (%s faces), manifold-3d %.3f s, ratio %.3f (target 1.5)\n' \
        "$k" "$k" "$o" "$faces" "$p" "$(echo "$o / $p" | bc -l)"
    [ -z "$first_k" ] && first_k=$k && first_t=$o
    last_k=$k
    last_t=$o
done
if [ "$first_k" != "$last_k" ]; then
    printf 'growth exponent over the holes, %d to %d: %.3f (target 1.2)\n' $((first_k * first_k)) \
        $((last_k * last_k)) "$(echo "l($last_t / $first_t) / l($last_k * $last_k / ($first_k * $first_k))" | bc -l)"
fi
rm -rf "$DIR"
