#!/usr/bin/env bash
# fusion_check.sh REPLAY DIR: mordak-replay --json on every workload of DIR with fused passes and
# with MORDAK_FUSION=off; the two must be byte for byte the same (exit 1 when any differs).
set -euo pipefail
replay=$1
dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for file in "$dir"/*.vt; do
    name=$(basename "$file" .vt)
    "$replay" --json "$file" >"$scratch/fused.json"
    MORDAK_FUSION=off "$replay" --json "$file" >"$scratch/stepwise.json"
    if cmp -s "$scratch/fused.json" "$scratch/stepwise.json"; then
        printf '%-14s --json the same fused and step by step\n' "$name"
    else
        printf '%-14s --json DIFFERS between fused and step by step\n' "$name"
        status=1
    fi
done
exit $status
