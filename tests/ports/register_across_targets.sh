#!/usr/bin/env bash
# The register file is the same on every target. One session of create and
# update commands is run by the native alienbase and by one built for another
# target (through its emulator):
#  - both print the same standard output, and both data files are byte for
#    byte the golden register.hex (integers little-endian whatever the
#    target's byte order);
#  - each program then lists the file the other one wrote, and both listings
#    are the golden listing.txt.
#
# usage: tests/ports/register_across_targets.sh NATIVE_ALIENBASE OTHER_ALIENBASE [EMULATOR WORD...]
# for example: build/default/alienbase/alienbase build/s390x/alienbase/alienbase
#              qemu-s390x -L /usr/s390x-linux-gnu
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 NATIVE_ALIENBASE OTHER_ALIENBASE [EMULATOR WORD...]" >&2; exit 2; }
native=$(realpath "$1")
other=$(realpath "$2")
shift 2
emulator=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/lib-register-across.XXXXXX")
trap 'rm -rf "$work"' EXIT
name="register across targets ($(basename "$(dirname "$(dirname "$other")")"))"

failed=0
fail() {
    echo "$name: FAILED: $*" >&2
    failed=1
}
# same <what> <file> <expected file>: a unified diff when they differ.
same() {
    if ! cmp -s "$2" "$3"; then
        fail "$1"
        diff -u "$3" "$2" | head -40 >&2 || true
    fi
}
# run <directory> <input file> <output file> <program command...>
run() {
    local dir=$1 input=$2 output=$3
    shift 3
    mkdir -p "$dir"
    if ! (cd "$dir" && timeout 60 "$@" <"$input" >"$output"); then
        fail "$* in $dir did not end with status 0"
    fi
}
hex() {
    od -An -tx1 -v "$1" >"$1.hex"
}

# Ids and ages whose four bytes all differ, the extremes of int, both fields
# at their longest, a create of a stored id (writes nothing), an update in
# place and one of a missing id (asks nothing more).
cat >"$work/session" <<'SESSION'
create 16909060 Zog Vega 300
create -2147483648 Ab Sirius -1
create 2147483647 Abcdefg AlphaCentauriB 2147483647
create 5 Dup Dup 1
create 16909060 X Y 2
update 5 Mog Rigel -65536
update 99
exit
SESSION
printf 'print\nexit\n' >"$work/print"

run "$work/native" "$work/session" "$work/native.out" "$native"
run "$work/other" "$work/session" "$work/other.out" "${emulator[@]}" "$other"
same "the other target's session output differs from the native one" "$work/other.out" "$work/native.out"
if cmp -s "$work/native/starship.dat" "$work/other/starship.dat"; then
    hex "$work/native/starship.dat"
    same "the register differs from register.hex" "$work/native/starship.dat.hex" "$here/register.hex"
else
    fail "the two targets wrote different registers for the same session"
    hex "$work/native/starship.dat"
    hex "$work/other/starship.dat"
    diff -u "$work/native/starship.dat.hex" "$work/other/starship.dat.hex" >&2 || true
fi

mkdir -p "$work/native-lists" "$work/other-lists"
cp "$work/other/starship.dat" "$work/native-lists/"
cp "$work/native/starship.dat" "$work/other-lists/"
run "$work/native-lists" "$work/print" "$work/native-lists.out" "$native"
run "$work/other-lists" "$work/print" "$work/other-lists.out" "${emulator[@]}" "$other"
same "the native program lists the other target's register differently" "$work/native-lists.out" "$here/listing.txt"
same "the other target lists the native register differently" "$work/other-lists.out" "$here/listing.txt"

[ "$failed" -eq 0 ] || exit 1
echo "$name: same register bytes and the same listing both ways"
