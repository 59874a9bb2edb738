#!/usr/bin/env bash
# Installs what the benchmarks need when it is missing: Google Benchmark, valgrind (callgrind
# counts instructions per byte), strace (system calls per MiB), GNU time (peak memory) and tmux
# (beside the program end to end); with
# --peers also the other emulators that ../shared/bench/run_peers compares with (libvterm,
# libtsm, pyte, tmux, alacritty, xterm.js). As root with apt-get, otherwise it
# names the missing packages and stops.
set -euo pipefail
need=()
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v valgrind >/dev/null || need+=(valgrind)
command -v strace >/dev/null || need+=(strace)
command -v python3 >/dev/null || need+=(python3)
[ -x /usr/bin/time ] || need+=(time)
command -v tmux >/dev/null || need+=(tmux)
if [ "${1:-}" = "--peers" ]; then
    command -v pkg-config >/dev/null || need+=(pkg-config)
    [ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
    [ -f /usr/include/libtsm.h ] || need+=(libtsm-dev)
    python3 -c 'import pyte' 2>/dev/null || need+=(python3-pyte)
    command -v tmux >/dev/null || need+=(tmux)
    command -v gcc >/dev/null || need+=(gcc)
    # alacritty is built offline from the distribution's crate sources, xterm.js with Node.js
    # (npm fetches @xterm/headless once); Node.js brings its own npm in some packagings, so each
    # is asked for only when missing.
    ls -d /usr/share/cargo/registry/alacritty_terminal-0.17.* >/dev/null 2>&1 ||
        need+=(librust-alacritty-terminal-dev)
    command -v cargo >/dev/null || need+=(cargo)
    command -v node >/dev/null || need+=(nodejs)
    command -v npm >/dev/null || need+=(npm)
fi
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" </dev/null
else
    echo "missing packages: ${need[*]}" >&2
    echo "install them with: sudo apt-get install ${need[*]}" >&2
    exit 1
fi
