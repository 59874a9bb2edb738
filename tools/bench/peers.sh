#!/usr/bin/env bash
# peers.sh BUILD DIR [run_peers options]: the shared run_peers with mordak-replay --stats beside
# libvterm, libtsm, tmux, alacritty and xterm.js, on the shared workloads, which run_peers writes
# into DIR and keeps; the peers' harnesses are built into BUILD/peers, since the shared folder may
# be read-only.
# Only this needs the shared benchmark folder beside the repository (or $MORDAK_SHARED_BENCH).
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
dir=$(cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
shared=${MORDAK_SHARED_BENCH:-$here/../../../shared/bench}
if [ ! -x "$shared/run_peers" ]; then
    echo "peers.sh: no shared benchmark folder with run_peers at $shared: the peers need it" >&2
    echo "(put it beside the repository as ../shared/bench or set MORDAK_SHARED_BENCH);" \
        "make bench needs none" >&2
    exit 1
fi
bash "$here/install-deps.sh" --peers
replay=$build/tools/replay/mordak-replay
if [ ! -x "$replay" ]; then
    echo "peers.sh: no $replay" >&2
    exit 1
fi
cd "$shared"
exec ./run_peers --peers libvterm,libtsm,tmux,alacritty,xtermjs --build "$build/peers" --keep "$dir" \
    --extra "mordak=python3 harness/mordak_bench.py --replay $replay" "$@"
