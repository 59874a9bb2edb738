#!/usr/bin/env bash
# Installs the distribution packages the build needs when they are missing: as root with
# apt-get, otherwise it names the missing packages and stops. tmux, which only the terminal
# session tests use, chromium with a monospaced font, which only the replay's browser test
# uses, ser2net and socat (its pseudo-terminal pair is the board's cable behind ser2net), which
# only the remote serial port's real runs use, nano and htop, which the real runs of the
# terminal description use (those tests are skipped without them),
# ncurses-term, whose vt100-nam description exec: lines get where MORDAK's own cannot be found,
# and scdoc, which builds the manual pages (left out without it), are installed along as root
# and otherwise only named; so is asciinema, whose player only one recording test uses.
# libtelnet-dev (the rfc2217: line's Telnet layer) and liblua5.4-dev (the session's scripts) are
# build needs, and so is ncurses-bin's tic, which compiles MORDAK's terminal description; python3
# runs the scripted board of the script tests and the layer checks, which read the objects with
# binutils' nm and c++filt. `install-deps.sh fuzz` also needs clang and its
# libFuzzer and sanitizer runtimes, which only `make fuzz` uses; `install-deps.sh format` also
# needs clang-format (make format-check).
set -euo pipefail
need=()
if [ "${1:-}" = fuzz ]; then
    command -v clang++ >/dev/null || need+=(clang)
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
        need+=(libclang-rt-14-dev)
fi
if [ "${1:-}" = format ]; then
    command -v clang-format >/dev/null || need+=(clang-format)
fi
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncursesw/ncurses.h ] || need+=(libncurses-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v tic >/dev/null && command -v infocmp >/dev/null || need+=(ncurses-bin)
[ -f /usr/include/libtelnet.h ] || need+=(libtelnet-dev)
[ -f /usr/include/lua5.4/lua.hpp ] || need+=(liblua5.4-dev)
command -v python3 >/dev/null || need+=(python3)
command -v nm >/dev/null && command -v c++filt >/dev/null || need+=(binutils)
optional=()
command -v tmux >/dev/null || optional+=(tmux)
command -v chromium >/dev/null || optional+=(chromium)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || optional+=(fonts-dejavu-core)
infocmp vt100-nam >/dev/null 2>&1 || optional+=(ncurses-term)
command -v ser2net >/dev/null || [ -x /usr/sbin/ser2net ] || optional+=(ser2net)
command -v socat >/dev/null || optional+=(socat)
command -v scdoc >/dev/null || optional+=(scdoc)
command -v nano >/dev/null || optional+=(nano)
command -v htop >/dev/null || optional+=(htop)
command -v asciinema >/dev/null || optional+=(asciinema)
# lrzsz: the host key's file transfers run it (and its tests).
command -v sz >/dev/null || optional+=(lrzsz)
[ ${#need[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${need[*]} ${optional[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    [ ${#need[@]} -eq 0 ] || apt-get install -y -qq "${need[@]}" </dev/null
    # An optional package that cannot be had only skips its tests.
    [ ${#optional[@]} -eq 0 ] || apt-get install -y -qq "${optional[@]}" </dev/null ||
        echo "note: could not install ${optional[*]}; their tests are skipped" >&2
elif [ ${#need[@]} -gt 0 ]; then
    echo "missing packages: ${need[*]}" >&2
    echo "install them with: sudo apt-get install ${need[*]} ${optional[*]}" >&2
    exit 1
else
    echo "note: not installed: ${optional[*]} (without them the terminal session, browser or" \
        "ser2net, nano or htop tests are skipped, and the" \
        "manual pages are not built without scdoc): sudo apt-get install ${optional[*]}" >&2
fi
