#!/usr/bin/env bash
# workloads.sh DIR [--size BYTES]: writes MORDAK's six benchmark workloads into DIR with
# make_workloads.py beside it, unless DIR already holds them at that size.
set -euo pipefail
dir=$1
shift
size=16777216
if [ "${1:-}" = "--size" ]; then size=$2; fi
here=$(cd "$(dirname "$0")" && pwd)
stamp="$dir/.size-$size"
if [ -f "$stamp" ]; then exit 0; fi
mkdir -p "$dir"
rm -f "$dir"/*.vt "$dir"/.size-*
python3 "$here/make_workloads.py" "$dir" --size "$size"
touch "$stamp"
