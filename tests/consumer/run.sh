#!/usr/bin/env bash
# Installs the project into a temporary prefix and uses it from outside the
# source tree, as another project would:
#  - the installed files are exactly the programs, Lib.h, libLib.a, the CMake
#    package, the pkg-config file and the manual pages;
#  - a C-only and a C++ project build their program through find_package(Lib),
#    and the same two programs are built with the flags pkg-config gives;
#    each is run and its output compared with what it must print;
#  - Lib.h is compiled included twice, as C99 and as C++20, with warnings as
#    errors; the manual pages format without warnings; the installed
#    programs start and answer from the prefix.
# Everything happens in one temporary directory, removed at the end.
#
# usage: tests/consumer/run.sh [build-dir]
# With a build directory (for example build/default), that tree is brought up
# to date and installed; without one, the project is configured and built
# afresh, without its tests, in the temporary directory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lib-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=$(nproc 2>/dev/null || echo 2)
cc=${CC:-cc}
cxx=${CXX:-c++}

fail() {
    echo "consumer test: FAILED: $*" >&2
    exit 1
}
step() {
    echo "-- consumer test: $*"
}
# Runs a command with its output kept in a log, shown only when it fails.
quiet() {
    if ! "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "$*"
    fi
}
# Compares a file with the expected text given on standard input.
same() {
    if ! diff -u - "$1" >"$work/diff"; then
        cat "$work/diff" >&2
        fail "$2"
    fi
}

version=$(sed -n 's/^project(Lib VERSION \([0-9][0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $version ]] || fail "no version in $source_dir/CMakeLists.txt"

# ---- Build and install ---------------------------------------------------
if [[ $# -ge 1 ]]; then
    build=$(cd "$1" && pwd)
    step "building and installing $build"
    quiet cmake --build "$build" --target Lib alienbase game duel -j "$jobs"
else
    build=$work/build
    step "configuring and building a fresh tree"
    quiet cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIB_BUILD_TESTS=OFF
    quiet cmake --build "$build" -j "$jobs"
fi
quiet cmake --install "$build" --prefix "$prefix"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $libdir ]] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"

# ---- What was installed ----------------------------------------------------
# The per-configuration targets file is named after the build type.
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) |
    sed 's|/LibTargets-[a-z]*\.cmake$|/LibTargets-<config>.cmake|' >"$work/installed"
sort >"$work/expected" <<EOF
bin/alienbase
bin/duel
bin/game
include/Lib.h
$libdir/libLib.a
$libdir/cmake/Lib/LibConfig.cmake
$libdir/cmake/Lib/LibConfigVersion.cmake
$libdir/cmake/Lib/LibTargets.cmake
$libdir/cmake/Lib/LibTargets-<config>.cmake
$libdir/pkgconfig/Lib.pc
share/man/man1/alienbase.1
share/man/man1/duel.1
share/man/man1/game.1
EOF
same "$work/installed" "the installed files differ from the expected ones" <"$work/expected"

# ---- The consumers, copied out of the source tree --------------------------
mkdir "$work/src"
cp "$here/CMakeLists.txt" "$here/consumer.c" "$here/consumer.cpp" "$here/header_twice.c" "$work/src/"

expected_c='StringCompare: 1
CountDigits: 4
Power: 1024
SumStack: 100
IsEmptyStack: 1'
expected_cxx='LastCharOfString: 8
IndexStringBInStringA: 3
CountStringBInStringA: 2
ReverseString: remusnoc
Equality: 1'

# Runs a consumer program and checks what it prints.
check_run() {
    local program=$1 expected=$2
    "$program" >"$work/out" 2>&1 || fail "$program exited with status $?"
    same "$work/out" "$program printed something else" <<<"$expected"
}

step "find_package(Lib $version) from a C project and a C++ project"
for language in C CXX; do
    dir=$work/cmake-$language
    quiet cmake -S "$work/src" -B "$dir" -DCONSUMER_LANGUAGE=$language -DLIB_WANTED_VERSION="$version" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    grep -qxF -- "-- Found Lib $version in $prefix/$libdir/cmake/Lib" "$work/log" ||
        fail "find_package did not find Lib $version in the prefix"
    quiet cmake --build "$dir"
    if [[ $language == C ]]; then
        check_run "$dir/consumer" "$expected_c"
    else
        check_run "$dir/consumer" "$expected_cxx"
    fi
done

# The version file refuses another major version.
next_major=$((${version%%.*} + 1))
if cmake -S "$work/src" -B "$work/cmake-wrong-version" -DLIB_WANTED_VERSION=$next_major \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/log" 2>&1; then
    fail "find_package(Lib $next_major) accepted Lib $version"
fi

step "pkg-config Lib from C and C++"
export PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
unset PKG_CONFIG_PATH
[[ $(pkg-config --modversion Lib) == "$version" ]] || fail "pkg-config gives another version"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs Lib)"
quiet "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$work/src/consumer.c" "${pc_flags[@]}" -o "$work/c-pc"
check_run "$work/c-pc" "$expected_c"
quiet "$cxx" -std=c++20 -Wall -Wextra -pedantic -Werror "$work/src/consumer.cpp" "${pc_flags[@]}" -o "$work/cxx-pc"
check_run "$work/cxx-pc" "$expected_cxx"

step "Lib.h included twice, as C99 and as C++20"
read -r -a pc_cflags <<<"$(pkg-config --cflags Lib)"
strict=(-Wall -Wextra -pedantic -Werror -Wshadow -Wconversion)
quiet "$cc" -std=c99 "${strict[@]}" -Wstrict-prototypes "${pc_cflags[@]}" \
    -c "$work/src/header_twice.c" -o "$work/header_c.o"
quiet "$cxx" -x c++ -std=c++20 "${strict[@]}" -Wold-style-cast "${pc_cflags[@]}" \
    -c "$work/src/header_twice.c" -o "$work/header_cxx.o"

if command -v groff >/dev/null; then
    step "manual pages"
    for page in "$prefix"/share/man/man1/*.1; do
        groff -man -Tutf8 -ww -z "$page" >"$work/log" 2>&1 || fail "groff failed on $page"
        [[ ! -s $work/log ]] || { cat "$work/log" >&2; fail "groff warns about $page"; }
    done
else
    step "manual pages not checked: groff is not installed"
fi

step "the installed programs"
mkdir "$work/run"
cd "$work/run"
printf 'exit\n' | timeout 10 "$prefix/bin/alienbase" >"$work/out"
printf 'Enter command ("print", "create", "update" and "exit"): ' |
    same "$work/out" "alienbase printed something else"
printf '1234 5678 5678\n' | timeout 10 "$prefix/bin/duel" >"$work/out"
printf '%s' 'Player 1 : : Enter number with foreign digits and 4 digits: ' \
    'Player 2 : : Enter number with foreign digits and 4 digits: ' \
    'Player 1 : : Enter your guess: ' \
    $'Damage: 4\nTarget Shooting: 0\n\nThe winner is "Player 1" with 1 guesses!\n' |
    same "$work/out" "duel printed something else"
timeout 10 "$prefix/bin/game" </dev/null >"$work/out"
{
    printf '\n'
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '.,%.0s' 1 2 3 4 5 6 7 8 9 10 11 12; printf '\n'; done
    printf 'Enter bombs ("x y "): '
} | same "$work/out" "game printed something else"

step "passed"
