#!/usr/bin/env bash
# A register past 2 GiB works on every target: record 2^26 sits at byte 2^31,
# past any 32-bit signed file offset. A record written by the native
# alienbase follows 2^26 empty records in a sparse file (only its last block
# takes room on disk); then one session finds and updates it and appends
# one record after it, run by the native program and
# by one built for another target (through its emulator). Both must end with
# status 0, say nothing on standard error, print the same and leave files of
# the same size ending in the same records.
#
# usage: tests/ports/register_past_2gib.sh NATIVE_ALIENBASE OTHER_ALIENBASE [EMULATOR WORD...]
# for example: build/default/alienbase/alienbase build/i686/alienbase/alienbase qemu-i386
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 NATIVE_ALIENBASE OTHER_ALIENBASE [EMULATOR WORD...]" >&2; exit 2; }
native=$(realpath "$1")
other=$(realpath "$2")
shift 2
emulator=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/lib-register-2gib.XXXXXX")
trap 'rm -rf "$work"' EXIT
name="register past 2 GiB ($(basename "$(dirname "$(dirname "$other")")"))"
far=$((1 << 26))

failed=0
fail() {
    echo "$name: FAILED: $*" >&2
    failed=1
}
# run <directory> <input file> <program command...>: leaves out, err and
# status beside the data file.
run() {
    local dir=$1 input=$2
    shift 2
    local status=0
    (cd "$dir" && timeout 300 "$@" <"$input" >out 2>err) || status=$?
    echo "$status" >"$dir/status"
}

mkdir "$work/start" "$work/record"
printf 'create 7 Zog Vega 300\nexit\n' >"$work/first"
run "$work/record" "$work/first" "$native"
truncate -s $((far * 32)) "$work/start/starship.dat"
cat "$work/record/starship.dat" >>"$work/start/starship.dat"
size=$(stat -c %s "$work/start/starship.dat")
[ "$size" -eq $(((far + 1) * 32)) ] || fail "the native program wrote a record of $((size - far * 32)) bytes"

printf 'update 7 Mog Rigel 5\ncreate 8 Tog Deneb 9\nexit\n' >"$work/session"
for side in native other; do
    mkdir "$work/$side"
    cp --sparse=always "$work/start/starship.dat" "$work/$side/"
done
run "$work/native" "$work/session" "$native"
run "$work/other" "$work/session" "${emulator[@]}" "$other"
for side in native other; do
    [ "$(cat "$work/$side/status")" = 0 ] || fail "the $side program ended with status $(cat "$work/$side/status")"
    [ ! -s "$work/$side/err" ] || fail "the $side program said: $(head -3 "$work/$side/err")"
done
cmp -s "$work/native/out" "$work/other/out" || fail "the other target's output differs from the native one"
size=$(stat -c %s "$work/other/starship.dat")
[ "$size" -eq $(((far + 2) * 32)) ] || fail "the other target left a file of $size bytes, not $(((far + 2) * 32))"
# Only the last two records were written: the rest of the file is a hole.
tail -c 64 "$work/native/starship.dat" >"$work/native.tail"
tail -c 64 "$work/other/starship.dat" >"$work/other.tail"
cmp -s "$work/native.tail" "$work/other.tail" || fail "the two targets left different records at the end"

[ "$failed" -eq 0 ] || exit 1
echo "$name: records $far and $((far + 1)) found, updated and appended alike"
