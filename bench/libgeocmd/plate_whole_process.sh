#!/bin/sh
# `facetize plate.r p.bot` run as a user runs it, a whole geocmd_run process pinned to one core,
# beside manifold-3d from npm doing the same job in a node process (plate_manifold.mjs), for
# K x K holes: the medians of five runs of each (wall time, and the processes' CPU time), their
# ratios and the growth exponents over the holes. The peer's cylinders get the number of sides
# at which its result has as many triangles as ours: a plate less K^2 prisms of n sides, each
# cap a polygon with K^2 holes, has 4 K^2 n + 4 K^2 + 12 triangles.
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

# Seconds of wall time and of CPU time (user and system, children included) of the command.
seconds() {
    /usr/bin/time -f '%e %U %S' -o "$DIR/time" "$@" > /dev/null 2>&1
    awk '{printf "%s %.3f\n", $1, $2 + $3}' "$DIR/time"
}

median() {
    tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

growth() {
    echo "l($2 / $1) / l($4 * $4 / ($3 * $3))" | bc -l
}

first_k=""; first_w=""; first_c=""; first_p=""
for k in $KS; do
    make_plate "$k" "$DIR/plate.g"
    cp "$DIR/plate.g" "$DIR/run.g"
    "$RUN" "$DIR/run.g" facetize plate.r p.bot > /dev/null 2>&1
    faces=$("$RUN" "$DIR/run.g" l p.bot 2>&1 | sed -n 's/.* \([0-9]*\) faces.*/\1/p')
    sides=$(( (faces - 4 * k * k - 12 + 2 * k * k) / (4 * k * k) ))
    [ "$sides" -lt 3 ] && sides=3
    ours_w=""; ours_c=""; peer_w=""; peer_c=""
    for rep in 1 2 3 4 5; do
        cp "$DIR/plate.g" "$DIR/run.g"
        set -- $(seconds taskset -c "$CORE" "$RUN" "$DIR/run.g" facetize plate.r p.bot)
        ours_w="$ours_w $1"; ours_c="$ours_c $2"
        set -- $(MANIFOLD_JS=$MJS seconds taskset -c "$CORE" node "$HERE/plate_manifold.mjs" "$k" "$sides")
        peer_w="$peer_w $1"; peer_c="$peer_c $2"
    done
    peer_tris=$(MANIFOLD_JS=$MJS node "$HERE/plate_manifold.mjs" "$k" "$sides" | sed -n 's/triangles \([0-9]*\).*/\1/p')
    ow=$(echo "$ours_w" | median); oc=$(echo "$ours_c" | median)
    pw=$(echo "$peer_w" | median); pc=$(echo "$peer_c" | median)
    printf 'plate %2d x %-2d holes: facetize %.3f s (CPU %.3f s, %s faces), manifold-3d %.3f s (CPU %.3f s, %s sides, %s faces), ratio %.3f (CPU %.3f) (target 1.5)\n' \
        "$k" "$k" "$ow" "$oc" "$faces" "$pw" "$pc" "$sides" "$peer_tris" "$(echo "$ow / $pw" | bc -l)" "$(echo "$oc / $pc" | bc -l)"
    if [ -z "$first_k" ]; then
        first_k=$k; first_w=$ow; first_c=$oc; first_p=$pw
    fi
    last_k=$k; last_w=$ow; last_c=$oc; last_p=$pw
done
if [ -n "$first_k" ] && [ "$first_k" != "$last_k" ]; then
    printf 'growth exponent over the holes, %d to %d: facetize %.3f (CPU %.3f), manifold-3d %.3f (target 1.2)\n' \
        $((first_k * first_k)) $((last_k * last_k)) "$(growth "$first_w" "$last_w" "$first_k" "$last_k")" \
        "$(growth "$first_c" "$last_c" "$first_k" "$last_k")" "$(growth "$first_p" "$last_p" "$first_k" "$last_k")"
fi
rm -rf "$DIR"
