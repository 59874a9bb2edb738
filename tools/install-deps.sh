#!/usr/bin/env bash
# Installs the distribution packages the build needs when they are missing: as root with
# apt-get, otherwise it names the missing packages and stops. tmux, which only the terminal
# session tests use (they are skipped without it), is installed along as root and otherwise only
# named. `install-deps.sh fuzz` also needs clang and its libFuzzer and sanitizer runtimes, which
# only `make fuzz` uses.
set -euo pipefail
need=()
if [ "${1:-}" = fuzz ]; then
    command -v clang++ >/dev/null || need+=(clang)
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
        need+=(libclang-rt-14-dev)
fi
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncursesw/ncurses.h ] || need+=(libncurses-dev)
optional=()
command -v tmux >/dev/null || optional+=(tmux)
[ ${#need[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${need[*]} ${optional[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" "${optional[@]}" </dev/null
elif [ ${#need[@]} -gt 0 ]; then
    echo "missing packages: ${need[*]}" >&2
    echo "install them with: sudo apt-get install ${need[*]} ${optional[*]}" >&2
    exit 1
else
    echo "note: without tmux the terminal session tests are skipped (sudo apt-get install tmux)" >&2
fi
