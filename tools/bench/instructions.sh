#!/usr/bin/env bash
# instructions.sh FEED DIR [PREFIX]: instructions per byte of the interpretation alone and of the
# whole program on every workload of DIR, counted by callgrind (stable on a busy machine); the
# whole program fused (as it runs) and step by step (MORDAK_FUSION=off). Each
# path runs twice, on the first PREFIX bytes (default 1 MiB) and on twice as many; the
# difference divided by PREFIX leaves start-up and shutdown out.
set -euo pipefail
feed=$1
dir=$2
prefix=${3:-1048576}

count() {  # count MODE FILE BYTES: the instructions callgrind collected
    local fusion=on
    local mode=$1
    if [ "$mode" = stepwise ]; then fusion=off mode=program; fi
    MORDAK_FUSION=$fusion valgrind --tool=callgrind --callgrind-out-file=/dev/null "$feed" \
        "--$mode" --prefix "$3" "$2" 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

printf '%-14s %12s %12s %12s\n' workload interpret program stepwise
for file in "$dir"/*.vt; do
    name=$(basename "$file" .vt)
    line=$(printf '%-14s' "$name")
    for mode in interpret program stepwise; do
        one=$(count "$mode" "$file" "$prefix")
        two=$(count "$mode" "$file" $((2 * prefix)))
        line+=$(awk -v a="$one" -v b="$two" -v p="$prefix" 'BEGIN { printf " %12.1f", (b - a) / p }')
    done
    echo "$line"
done
echo "(instructions per byte received, callgrind, bytes ${prefix}..$((2 * prefix)) of each file)"
