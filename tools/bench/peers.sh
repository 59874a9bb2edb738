#!/usr/bin/env bash
# peers.sh BUILD DIR [run_peers options]: the shared run_peers with mordak-replay --stats beside
# libvterm, libtsm and tmux, on the workloads kept in DIR; the peers' harnesses are built into
# BUILD/peers, since the shared folder may be read-only.
set -euo pipefail
build=$(cd "$1" && pwd)
dir=$(cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
shared=${MORDAK_SHARED_BENCH:-$here/../../../shared/bench}
replay=$build/tools/replay/mordak-replay
if [ ! -x "$replay" ]; then
    echo "peers.sh: no $replay" >&2
    exit 1
fi
cd "$shared"
exec ./run_peers --peers libvterm,libtsm,tmux --build "$build/peers" --keep "$dir" \
    --extra "mordak=python3 harness/mordak_bench.py --replay $replay" "$@"
