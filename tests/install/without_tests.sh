#!/usr/bin/env bash
# without_tests.sh SOURCE: a packager's build of SOURCE with -DBUILD_TESTING=OFF where GoogleTest
# cannot be found (CMAKE_DISABLE_FIND_PACKAGE_GTest, which makes looking for it an error) builds
# no test and installs mordak and mordak-replay, which run. An unoptimised build, to be quick.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "without_tests.sh: $*" >&2; exit 1; }
cmake -S "$source" -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "the configuration failed"; }
cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -30 "$work/build.log" >&2; fail "the build failed"; }
ls "$work/build" | grep -q '^test_' && fail "test programs were built"
DESTDIR="$work/stage" cmake --install "$work/build" --prefix /usr >/dev/null
for tool in mordak mordak-replay; do
    "$work/stage/usr/bin/$tool" --version >/dev/null || fail "usr/bin/$tool does not run"
done
