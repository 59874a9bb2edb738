#!/usr/bin/env bash
# stages.sh BUILD MANUALS: `cmake --install` of BUILD into a scratch DESTDIR stages mordak and
# mordak-replay, which show one version, the terminal description mordak, which infocmp reads,
# and (MANUALS 1: scdoc was there) the manual pages, which man renders.
set -euo pipefail
build=$1
manuals=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
fail() { echo "stages.sh: $*" >&2; exit 1; }
for tool in mordak mordak-replay; do
    [ -x "$stage/usr/bin/$tool" ] || fail "no usr/bin/$tool"
done
program=$("$stage/usr/bin/mordak" --version)
replay=$("$stage/usr/bin/mordak-replay" --version)
[ "${program#mordak }" = "${replay#mordak-replay }" ] || fail "versions differ: $program, $replay"
infocmp -A "$stage/usr/share/terminfo" mordak >/dev/null || fail "no usr/share/terminfo entry mordak"
[ "$manuals" = 1 ] || { echo "no scdoc: manual pages not checked"; exit 0; }
for page in man1/mordak.1 man1/mordak-replay.1 man7/mordak-script.7; do
    file=$stage/usr/share/man/$page
    [ -s "$file" ] || fail "no usr/share/man/$page"
    if command -v man >/dev/null; then
        text=$(MANWIDTH=80 man -l "$file" 2>&1) || fail "man -l $page: $text"
        grep -q "EXIT STATUS" <<<"$text" || fail "$page shows no EXIT STATUS"
    fi
done
