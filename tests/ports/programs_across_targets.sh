#!/usr/bin/env bash
# The programs behave the same on every target: each of alienbase, duel and
# game is run on every input of its fuzz corpus by the native build and by a
# build for another target (through its emulator), each in a fresh directory,
# and the two runs must give the same standard output, standard error, exit
# status and data file.
#
# usage: tests/ports/programs_across_targets.sh NATIVE_BUILD OTHER_BUILD [EMULATOR WORD...]
# for example: build/default build/s390x qemu-s390x -L /usr/s390x-linux-gnu
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "$here/../../fuzz/corpus" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 NATIVE_BUILD OTHER_BUILD [EMULATOR WORD...]" >&2; exit 2; }
native=$(realpath "$1")
other=$(realpath "$2")
shift 2
emulator=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/lib-programs-across.XXXXXX")
trap 'rm -rf "$work"' EXIT
name="programs across targets ($(basename "$other"))"

# run <directory> <input> <program command...>: leaves out, err and status
# in the directory, beside any data file the program wrote.
run() {
    local dir=$1 input=$2
    shift 2
    rm -rf "$dir"
    mkdir -p "$dir/cwd"
    local status=0
    (cd "$dir/cwd" && timeout 60 "$@" <"$input" >"$dir/out" 2>"$dir/err") || status=$?
    echo "$status" >"$dir/status"
}

failed=0
inputs=0
for program in alienbase duel game; do
    for input in "$corpus/$program"/*; do
        run "$work/native" "$input" "$native/$program/$program"
        run "$work/other" "$input" "${emulator[@]}" "$other/$program/$program"
        inputs=$((inputs + 1))
        if ! diff -r "$work/native" "$work/other" >"$work/diff"; then
            echo "$name: FAILED: $program on ${input#"$corpus"/}" >&2
            head -20 "$work/diff" >&2
            failed=1
        fi
    done
done

[ "$failed" -eq 0 ] || exit 1
echo "$name: the same output, errors, status and data file on $inputs inputs"
