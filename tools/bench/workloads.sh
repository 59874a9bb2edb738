#!/usr/bin/env bash
# workloads.sh DIR [--size BYTES]: writes the six benchmark workloads into DIR with the shared
# generator (make_workloads in the shared bench folder beside the repository, or
# $MORDAK_SHARED_BENCH), unless DIR already holds them at that size.
set -euo pipefail
dir=$1
shift
size=16777216
if [ "${1:-}" = "--size" ]; then size=$2; fi
here=$(cd "$(dirname "$0")" && pwd)
shared=${MORDAK_SHARED_BENCH:-$here/../../../shared/bench}
if [ ! -x "$shared/make_workloads" ]; then
    echo "workloads.sh: no make_workloads in $shared (set MORDAK_SHARED_BENCH)" >&2
    exit 1
fi
stamp="$dir/.size-$size"
if [ -f "$stamp" ]; then exit 0; fi
mkdir -p "$dir"
rm -f "$dir"/*.vt "$dir"/.size-*
"$shared/make_workloads" "$dir" --size "$size"
touch "$stamp"
