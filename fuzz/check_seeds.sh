#!/usr/bin/env bash
# Runs every fuzz program once over its seeds (-runs=0) and fails when the seeds reach nothing of
# the program that a single zero byte does not reach: seeds that the program refuses at its
# first check, or that it never gets to read, leave a fuzz run with nothing to grow from. It also
# fails when a program has no seeds or when its seeds end the run (a crash, a leak or a timeout).
#   usage: check_seeds.sh FUZZ_BIN_DIR CORPUS_DIR [JOBS]
# Every program runs in a scratch folder of its own and is given its inputs by relative paths,
# as a user gives them, so that a program that leaves its working folder loses its seeds here
# too; whatever a run writes stays in that folder.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 FUZZ_BIN_DIR CORPUS_DIR [JOBS]" >&2
    exit 2
fi
bin=$(cd "$1" && pwd) || exit 2
corpus=$(cd "$2" && pwd) || exit 2
jobs=${3:-4}
# The seeds must reach this many edges that the zero byte does not.
margin=10
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0}
scratch=$(mktemp -d /tmp/fuzz_seed_check.XXXXXX) || exit 2
export bin corpus scratch margin

# Edges ("cov:") that libFuzzer reports after reading its inputs; 0 when it reports none.
edges() {
    local n
    n=$(grep -a -m1 'INITED' "$1" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    echo "${n:-0}"
}

check_one() {
    local prog=$1 name t seeds out
    name=$(basename "$prog")
    seeds=$corpus/${name#fuzz_}
    t=$scratch/$name
    mkdir -p "$t/out" "$t/zero"
    if [ ! -d "$seeds" ] || [ -z "$(find "$seeds" -type f -size +0 -print -quit)" ]; then
        echo "FAIL $name: no seeds in $seeds"
        return 1
    fi
    printf '\0' >"$t/zero/zero"
    ln -s "$seeds" "$t/seeds"
    # -runs=0 reads the inputs and stops; the first folder is the (unused) output corpus.
    (cd "$t" && "$prog" -runs=0 -timeout=120 -artifact_prefix="$t/" out zero >zero.log 2>&1)
    (cd "$t" && "$prog" -runs=0 -timeout=120 -artifact_prefix="$t/" out zero seeds >seeds.log 2>&1)
    local rc=$? base got
    base=$(edges "$t/zero.log")
    got=$(edges "$t/seeds.log")
    if [ $rc -ne 0 ]; then
        echo "FAIL $name: its seeds end the run (exit $rc); see $t/seeds.log"
        return 1
    fi
    if grep -aq 'no interesting inputs' "$t/seeds.log" || [ "$got" -lt $((base + margin)) ]; then
        echo "FAIL $name: with its seeds it reaches $got edges, with a zero byte alone $base; see $t/seeds.log"
        return 1
    fi
    echo "ok   $name: with its seeds it reaches $got edges, with a zero byte alone $base"
    return 0
}
export -f edges check_one

results=$scratch/results
ls "$bin"/fuzz_* 2>/dev/null | while read -r p; do [ -x "$p" ] && [ -f "$p" ] && echo "$p"; done |
    xargs -r -P "$jobs" -I{} bash -c 'check_one "$1"' _ {} >"$results"
sort -k2 "$results"
count=$(grep -c . "$results")
failed=$(grep -c '^FAIL' "$results")
if [ "$count" -eq 0 ]; then
    echo "check_seeds: no fuzz programs in $bin"
    exit 1
fi
if [ "$failed" -ne 0 ]; then
    echo "check_seeds: $failed of $count fuzz programs fail their seed check; logs in $scratch"
    exit 1
fi
echo "check_seeds: the seeds of all $count fuzz programs reach their code"
rm -rf "$scratch"
