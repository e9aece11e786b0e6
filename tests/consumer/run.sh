#!/usr/bin/env bash
# Installs the project into temporary prefixes and uses it from outside the
# source tree, as another project or a distribution would:
#  - the installed files are exactly the programs, Lib.h and LibVersion.h,
#    the library, the CMake package, the pkg-config file and the manual pages,
#    for the static archive and for the shared library;
#  - a C-only and a C++ project build their program through find_package(Lib),
#    and the same two programs are built with the flags pkg-config gives,
#    against each variant; each is run and its output compared with what it
#    must print, and a program built against the shared library runs with it;
#  - the shared library's SONAME carries the major version, its file the full
#    version, and it exports exactly the routines that Lib.h declares: the
#    symbols of release 1.1.0 (abi-1.1.0.symbols) and LibVersion; a program
#    built against a library of 1.1.0's symbols runs with it;
#  - what a caller gains: the shared library's routines call its own routines
#    whatever names the program defines (own_power.c; the archive refuses
#    such a program), Lib.h wrapped in a namespace links (namespaced.cpp),
#    read-only texts and stacks need no cast in C (read_only.c), and the
#    compiler warns about a null text or an array read past its end
#    (misuse.c); the program of Lib(3)'s EXAMPLES prints what the page says;
#  - the Debian packages, made from a tree configured by the package preset,
#    hold what they must, with their control fields: the programs, the
#    shared library and the development files apart, -dev needing only the
#    library, the binaries stripped with their debug information in -dbgsym
#    packages, and lintian finds no error in any; a consumer builds against
#    them unpacked into a temporary root, also with -dev's libLib.a; cpack -G DEB refuses any other
#    tree; the tar archive holds what an install does;
#  - a project that takes Lib in with add_subdirectory, without GoogleTest,
#    builds Lib and its own program, and builds no test and installs no
#    program of ours;
#  - Lib.h is compiled included twice, as C89 to C2x and as C++11 to C++20,
#    with warnings as errors; every manual page formats through man without a warning, carries
#    the version, and Lib.3 names every routine of Lib.h, also when Lib.h's
#    comments are wrapped over several lines; each routine's name is a link
#    to Lib.3 (man 3 PushStack); the installed programs start
#    and answer from the prefix, those of the shared variant also after the
#    prefix has moved.
# Everything happens in one temporary directory, removed at the end.
#
# usage: tests/consumer/run.sh [build-dir]
# With a build directory (for example build/ci), that tree is brought up to
# date, installed and packaged; without one, the project is configured and
# built afresh, without its tests, in the temporary directory. The shared
# variant is always configured afresh.
set -euo pipefail
# A grep at the end of a pipeline reads all its input (no -q): with pipefail,
# a -q that stops at the first match can kill the writer with SIGPIPE and so
# fail a check that held.

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
source "$source_dir/tests/support/needed_tool.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lib-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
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
major=${version%%.*}

# ---- Build and install -----------------------------------------------------
if [[ $# -ge 1 ]]; then
    build=$(cd "$1" && pwd)
    step "building and installing $build"
    quiet cmake --build "$build" --target Lib alienbase game duel lib_man_page -j "$jobs"
else
    build=$work/build
    step "configuring and building a fresh tree"
    quiet cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIB_BUILD_TESTS=OFF
    quiet cmake --build "$build" -j "$jobs"
fi
prefix=$work/prefix
quiet cmake --install "$build" --prefix "$prefix"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $libdir ]] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"
grep -qx 'BUILD_SHARED_LIBS:BOOL=ON' "$build/CMakeCache.txt" && fail "$build builds Lib shared; give a static build"

step "the shared variant, configured afresh"
shared_build=$work/shared-build
shared_prefix=$work/shared-prefix
quiet cmake -S "$source_dir" -B "$shared_build" -DCMAKE_BUILD_TYPE=Release -DLIB_BUILD_TESTS=OFF \
    -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_LIBDIR="$libdir"
quiet cmake --build "$shared_build" -j "$jobs"
quiet cmake --install "$shared_build" --prefix "$shared_prefix"

# ---- What was installed ----------------------------------------------------
# The routines Lib.h declares, as the C compiler reads them (-aux-info lists
# every function declaration of the unit; Lib.h includes nothing else). The
# C++-only overloads take the names of C routines.
mkdir "$work/names"
printf '#include <Lib.h>\n' >"$work/names/unit.c"
quiet gcc -std=c99 -I"$prefix/include" -aux-info "$work/names/aux" -c "$work/names/unit.c" \
    -o "$work/names/unit.o"
sed -n 's/^\/\* .*Lib\.h:[0-9]*:[^*]*\*\/ .*[ *]\([A-Za-z_][A-Za-z_0-9]*\) (.*/\1/p' "$work/names/aux" |
    sort -u >"$work/routines"
[[ $(wc -l <"$work/routines") -ge 100 ]] || fail "only $(wc -l <"$work/routines") routines read from Lib.h"
# Lists the files under a root, the per-configuration targets file (named
# after the build type) under one name.
list_files() {
    (cd "$1" && find . ! -type d | sed 's|^\./||' | sort) |
        sed 's|/LibTargets-[a-z]*\.cmake$|/LibTargets-<config>.cmake|'
}
# The installed files for the library files given as arguments.
expected_files() {
    {
        printf '%s\n' "$@"
        cat <<END_LIST
bin/alienbase
bin/duel
bin/game
include/Lib.h
include/LibVersion.h
$libdir/cmake/Lib/LibConfig.cmake
$libdir/cmake/Lib/LibConfigVersion.cmake
$libdir/cmake/Lib/LibTargets.cmake
$libdir/cmake/Lib/LibTargets-<config>.cmake
$libdir/pkgconfig/Lib.pc
share/doc/Lib/copyright
share/man/man1/alienbase.1.gz
share/man/man1/duel.1.gz
share/man/man1/game.1.gz
share/man/man3/Lib.3.gz
END_LIST
        sed 's|.*|share/man/man3/&.3.gz|' "$work/routines"
    } | sort
}
list_files "$prefix" >"$work/installed"
expected_files "$libdir/libLib.a" | same "$work/installed" "the installed files differ from the expected ones"
list_files "$shared_prefix" >"$work/installed"
expected_files "$libdir/libLib.a" "$libdir/libLib.so" "$libdir/libLib.so.$major" "$libdir/libLib.so.$version" |
    same "$work/installed" "the shared variant's installed files differ from the expected ones"
[[ -L $shared_prefix/$libdir/libLib.so && -L $shared_prefix/$libdir/libLib.so.$major &&
    ! -L $shared_prefix/$libdir/libLib.so.$version ]] ||
    fail "libLib.so and libLib.so.$major must be links to libLib.so.$version"
for routine in $(cat "$work/routines"); do
    [[ $(readlink "$prefix/share/man/man3/$routine.3.gz") == Lib.3.gz ]] ||
        fail "share/man/man3/$routine.3.gz is no link to Lib.3.gz"
done

# ---- The shared library's interface ----------------------------------------
step "SONAME and exported symbols of libLib.so.$version"
shared_lib=$shared_prefix/$libdir/libLib.so.$version
soname=$(readelf -d "$shared_lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[[ $soname == "libLib.so.$major" ]] || fail "the SONAME is '$soname', not libLib.so.$major"
# Every defined dynamic symbol, C++ ones by their name without parameters.
nm -D --defined-only -C "$shared_lib" | sed 's/^[0-9a-f]* [A-Za-z] //; s/(.*//' | sort -u >"$work/exported"
same "$work/exported" "libLib.so exports other symbols than the routines of Lib.h" <"$work/routines"
# The ABI only grows: the symbols of 1.1.0, by their raw names, and LibVersion.
nm -D --defined-only "$shared_lib" | awk '{ print $3 }' | sort >"$work/symbols"
{ grep -v '^#' "$here/abi-1.1.0.symbols"; echo LibVersion; } | sort |
    same "$work/symbols" "libLib.so exports other symbols than 1.1.0's and LibVersion"

# ---- The consumers, copied out of the source tree --------------------------
mkdir "$work/src"
cp "$here"/CMakeLists.txt "$here"/*.c "$here"/*.cpp "$work/src/"

expected_c="StringCompare: 1
CountDigits: 4
Power: 1024
SumStack: 100
IsEmptyStack: 1
LIB_VERSION: $version $version
LIB_VERSION_NUMBER: $((major * 10000 + $(cut -d. -f2 <<<"$version") * 100 + $(cut -d. -f3 <<<"$version")))
LibVersion: $version (the header's)"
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
# Checks whether a program was linked with libLib.so (shared) or not (static).
check_link() {
    local program=$1 variant=$2
    if readelf -d "$program" | grep -F "[libLib.so.$major]" >/dev/null; then
        [[ $variant == shared ]] || fail "$program needs libLib.so.$major, though built against the archive"
    else
        [[ $variant == static ]] || fail "$program does not need libLib.so.$major"
    fi
}

# Builds and runs the C and C++ consumers against the installed tree under
# root (whose files sit under root/prefix_dir), through find_package and
# through pkg-config.
consumers() {
    local root=$1 variant=$2 name=$3 libdir=${4:-$libdir} language dir
    step "$name: find_package(Lib $version) from a C project and a C++ project"
    for language in C CXX; do
        dir=$work/cmake-$name-$language
        quiet cmake -S "$work/src" -B "$dir" -DCONSUMER_LANGUAGE=$language -DLIB_WANTED_VERSION="$version" \
            -DCMAKE_PREFIX_PATH="$root" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
        grep -qxF -- "-- Found Lib $version in $root/$libdir/cmake/Lib" "$work/log" ||
            fail "find_package did not find Lib $version in $root"
        quiet cmake --build "$dir"
        check_link "$dir/consumer" "$variant"
        if [[ $language == C ]]; then
            check_run "$dir/consumer" "$expected_c"
        else
            check_run "$dir/consumer" "$expected_cxx"
        fi
    done

    step "$name: pkg-config Lib from C and C++"
    local pc_flags
    read -r -a pc_flags <<<"$(PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig PKG_CONFIG_PATH= pkg-config --cflags --libs Lib)"
    [[ $(PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig PKG_CONFIG_PATH= pkg-config --modversion Lib) == "$version" ]] ||
        fail "pkg-config gives another version"
    quiet "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$work/src/consumer.c" "${pc_flags[@]}" -o "$work/c-pc-$name"
    quiet "$cxx" -std=c++20 -Wall -Wextra -pedantic -Werror "$work/src/consumer.cpp" "${pc_flags[@]}" \
        -o "$work/cxx-pc-$name"
    check_link "$work/c-pc-$name" "$variant"
    check_link "$work/cxx-pc-$name" "$variant"
    LD_LIBRARY_PATH=$root/$libdir check_run "$work/c-pc-$name" "$expected_c"
    LD_LIBRARY_PATH=$root/$libdir check_run "$work/cxx-pc-$name" "$expected_cxx"
}

consumers "$prefix" static static
consumers "$shared_prefix" shared shared

# ---- What a caller gains ---------------------------------------------------
step "the shared library's calls stay inside it; the archive refuses a second Power"
static_flags=("$prefix/$libdir/libLib.a" -lstdc++ -lm)
shared_flags=(-L"$shared_prefix/$libdir" -lLib)
quiet "$cc" -std=c99 -Wall -Wextra -pedantic -Werror -c "$work/src/own_power.c" -o "$work/own_power.o"
quiet "$cc" "$work/own_power.o" "${shared_flags[@]}" -o "$work/own_power"
LD_LIBRARY_PATH=$shared_prefix/$libdir check_run "$work/own_power" 'Power: 27
Sqrt: 3
SumOfDigitsNumber: 8'
if "$cc" "$work/own_power.o" "${static_flags[@]}" -o "$work/own_power_static" >"$work/log" 2>&1; then
    fail "a program with its own Power links with libLib.a"
fi
grep -q "multiple definition of .Power" "$work/log" || { cat "$work/log" >&2; fail "libLib.a refused own_power.c for another reason"; }

step "Lib.h inside a namespace, static and shared; read-only arguments from C"
expected_namespaced="StringBInStringA: 1
CountStringBInStringA: 2
IndexStringBInStringA: 2
IndexCharInPointers: 2
LastCharOfString: 6
LibVersion: $version"
expected_read_only="StringBInStringA: 1
CountStringBInStringA: 3
IndexStringBInStringA: 2
IndexCharInPointers: 2
LastCharOfString: 6
ItemsStack: 3
SumStack: 60
FindNumberInStack: 1"
quiet "$cxx" -std=c++20 -Wall -Wextra -pedantic -Werror -I"$prefix/include" -c "$work/src/namespaced.cpp" \
    -o "$work/namespaced.o"
quiet "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include" -c "$work/src/read_only.c" \
    -o "$work/read_only.o"
for variant in static shared; do
    flags_name=${variant}_flags[@]
    quiet "$cxx" "$work/namespaced.o" "${!flags_name}" -o "$work/namespaced-$variant"
    quiet "$cc" "$work/read_only.o" "${!flags_name}" -o "$work/read_only-$variant"
    LD_LIBRARY_PATH=$shared_prefix/$libdir check_run "$work/namespaced-$variant" "$expected_namespaced"
    LD_LIBRARY_PATH=$shared_prefix/$libdir check_run "$work/read_only-$variant" "$expected_read_only"
done

step "the compiler warns about a null text and an array read past its end"
"$cc" -std=c99 -O2 -Wall -I"$prefix/include" -c "$work/src/misuse.c" -o "$work/misuse.o" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "misuse.c does not compile"; }
grep -q -- '-Wnonnull' "$work/log" ||
    { cat "$work/log" >&2; fail "no warning for StringLenght(NULL)"; }
if [[ $("$cc" --version) != *clang* ]]; then
    grep -q -- '-Wstringop-overread' "$work/log" || { cat "$work/log" >&2; fail "no warning for SumInArray past its array"; }
fi

step "a program built against 1.1.0's symbols runs with libLib.so.$major"
# The library it is linked to exports 1.1.0's symbols, and nothing else; the
# program holds the address of every one of them.
mkdir "$work/abi"
{
    n=0
    while read -r symbol; do
        printf 'extern void s%d(void) __asm__("%s");\n' $n "$symbol"
        n=$((n + 1))
    done
    printf 'void (*const volatile table[])(void) = {\n'
    for ((i = 0; i < n; i++)); do printf '    s%d,\n' $i; done
    printf '};\nint LinkedSymbols(void)\n{\n    int linked = 0;\n    unsigned i;\n'
    printf '    for (i = 0; i < sizeof table / sizeof table[0]; i++)\n        linked += table[i] != 0;\n'
    printf '    return linked;\n}\n'
} < <(grep -v '^#' "$here/abi-1.1.0.symbols") >"$work/abi/table.c"
{
    n=0
    while read -r symbol; do
        printf 'void s%d(void) __asm__("%s");\nvoid s%d(void) {}\n' $n "$symbol" $n
        n=$((n + 1))
    done
} < <(grep -v '^#' "$here/abi-1.1.0.symbols") >"$work/abi/old.c"
quiet "$cc" -shared -fPIC -Wl,-soname,libLib.so.$major "$work/abi/old.c" -o "$work/abi/libLib.so"
quiet "$cc" -c "$work/abi/table.c" -o "$work/abi/table.o"
quiet "$cxx" "$work/src/old_caller.cpp" "$work/abi/table.o" -L"$work/abi" -lLib -o "$work/abi/old_caller"
LD_BIND_NOW=1 LD_LIBRARY_PATH=$shared_prefix/$libdir check_run "$work/abi/old_caller" "symbols: $(grep -vc '^#' "$here/abi-1.1.0.symbols")
StringBInStringA: 1 0
IndexStringBInStringA: 2 2
CountStringBInStringA: 3
Sqrt: 3"

# libLib.so names the C++ runtime itself: pkg-config adds it only to a static link.
shared_libs=$(PKG_CONFIG_LIBDIR=$shared_prefix/$libdir/pkgconfig PKG_CONFIG_PATH= pkg-config --libs Lib)
[[ $shared_libs != *stdc++* ]] || fail "the shared variant's Lib.pc links the C++ runtime: $shared_libs"

# The version file refuses another major version.
next_major=$((major + 1))
if cmake -S "$work/src" -B "$work/cmake-wrong-version" -DLIB_WANTED_VERSION=$next_major \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/log" 2>&1; then
    fail "find_package(Lib $next_major) accepted Lib $version"
fi

step "Lib.h included twice, as C89 to C2x and as C++11 to C++20"
strict=(-Wall -Wextra -pedantic -Werror -Wshadow -Wconversion)
for std in c89 c99 c11 c17 c2x; do
    quiet "$cc" -std=$std "${strict[@]}" -Wstrict-prototypes -I"$prefix/include" \
        -c "$work/src/header_twice.c" -o "$work/header_c.o"
done
for std in c++11 c++14 c++17 c++20; do
    quiet "$cxx" -x c++ -std=$std "${strict[@]}" -Wold-style-cast -I"$prefix/include" \
        -c "$work/src/header_twice.c" -o "$work/header_cxx.o"
done

# ---- The Debian packages ---------------------------------------------------
step "Debian packages"
deb=$work/deb
if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/refused" >"$work/log" 2>&1; then
    fail "cpack -G DEB made packages from $build, which the package preset did not configure"
fi
grep -q 'not configured for the Debian packages' "$work/log" || { cat "$work/log" >&2; fail "cpack -G DEB refused without saying why"; }
package_build=$work/package-build
quiet cmake -S "$source_dir" --preset package -B "$package_build"
quiet cmake --build "$package_build" -j "$jobs"
quiet cpack -G DEB --config "$package_build/CPackConfig.cmake" -B "$deb"
deb_libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$package_build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
programs_deb=$deb/lib-programs_${version}_$arch.deb
runtime_deb=$deb/liblib${major}_${version}_$arch.deb
dev_deb=$deb/liblib-dev_${version}_$arch.deb
(cd "$deb" && find . -maxdepth 1 -name '*.deb' -o -maxdepth 1 -name '*.ddeb' | sed 's|^\./||' | sort) >"$work/debs"
sort <<END_LIST | same "$work/debs" "cpack made other packages"
liblib-dev_${version}_$arch.deb
liblib${major}_${version}_$arch.deb
liblib${major}-dbgsym_${version}_$arch.ddeb
lib-programs_${version}_$arch.deb
lib-programs-dbgsym_${version}_$arch.ddeb
END_LIST
# A package's files, as dpkg-deb lists them, folders left out.
deb_files() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort |
        sed 's|/LibTargets-[a-z]*\.cmake$|/LibTargets-<config>.cmake|'
}
deb_files "$programs_deb" >"$work/contents"
same "$work/contents" "lib-programs holds other files" <<END_LIST
usr/bin/alienbase
usr/bin/duel
usr/bin/game
usr/share/doc/lib-programs/changelog.gz
usr/share/doc/lib-programs/copyright
usr/share/lintian/overrides/lib-programs
usr/share/man/man1/alienbase.1.gz
usr/share/man/man1/duel.1.gz
usr/share/man/man1/game.1.gz
END_LIST
deb_files "$runtime_deb" >"$work/contents"
same "$work/contents" "liblib$major holds other files" <<END_LIST
usr/$deb_libdir/libLib.so.$major
usr/$deb_libdir/libLib.so.$version
usr/share/doc/liblib$major/changelog.gz
usr/share/doc/liblib$major/copyright
END_LIST
deb_files "$dev_deb" >"$work/contents"
sed 's|.*|usr/share/man/man3/&.3.gz|' "$work/routines" >"$work/links"
sort - "$work/links" <<END_LIST | same "$work/contents" "liblib-dev holds other files"
usr/include/Lib.h
usr/include/LibVersion.h
usr/$deb_libdir/libLib.a
usr/$deb_libdir/libLib.so
usr/$deb_libdir/cmake/Lib/LibConfig.cmake
usr/$deb_libdir/cmake/Lib/LibConfigVersion.cmake
usr/$deb_libdir/cmake/Lib/LibTargets.cmake
usr/$deb_libdir/cmake/Lib/LibTargets-<config>.cmake
usr/$deb_libdir/pkgconfig/Lib.pc
usr/share/doc/liblib-dev/changelog.gz
usr/share/doc/liblib-dev/copyright
usr/share/man/man3/Lib.3.gz
END_LIST
# Checks one control field of a package against an extended regular expression.
field() {
    local package=$1 name=$2 pattern=$3 value
    value=$(dpkg-deb -f "$package" "$name")
    [[ $value =~ ^($pattern)$ ]] || fail "$(basename "$package"): $name is '$value', not /$pattern/"
}
for package in "$programs_deb" "$runtime_deb" "$dev_deb"; do
    field "$package" Version "$version"
    field "$package" Architecture "$arch"
    field "$package" Maintainer '.+ <.+@.+>'
done
field "$programs_deb" Package lib-programs
field "$runtime_deb" Package "liblib$major"
field "$runtime_deb" Section libs
field "$dev_deb" Package liblib-dev
field "$dev_deb" Section libdevel
field "$dev_deb" Depends "liblib$major \(= $version\)"
# dpkg-shlibdeps gives the programs the C and C++ runtimes they link.
field "$programs_deb" Depends "liblib$major \(= $version\), .*"
field "$programs_deb" Depends '(.*, )?libc6 \(>= [0-9.]+\)(, .*)?'
field "$programs_deb" Depends '(.*, )?libstdc\+\+6 \(>= [0-9.]+\)(, .*)?'
# The library says which package provides its SONAME, and ldconfig runs on it.
dpkg-deb --ctrl-tarfile "$runtime_deb" | tar -xO ./shlibs >"$work/control"
same "$work/control" "liblib$major has another shlibs file" <<<"libLib $major liblib$major (>= $version)"
dpkg-deb --ctrl-tarfile "$runtime_deb" | tar -xO ./triggers | grep -x 'activate-noawait ldconfig' >/dev/null ||
    fail "liblib$major does not trigger ldconfig"

root=$work/root
for package in "$deb"/*.deb "$deb"/*.ddeb; do
    dpkg-deb -x "$package" "$root"
done
# Each binary is stripped, and its debug information is in a -dbgsym
# package, under its build id.
for binary in usr/bin/alienbase usr/bin/duel usr/bin/game "usr/$deb_libdir/libLib.so.$version"; do
    [[ -z $(readelf -S "$root/$binary" | grep -F '.debug_info') ]] || fail "$binary is not stripped"
    build_id=$(readelf -n "$root/$binary" | sed -n 's/^ *Build ID: *//p')
    debug_file=$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    [[ -n $build_id && -f $debug_file ]] || fail "no debug information for $binary"
    readelf -S "$debug_file" 2>/dev/null | grep -F '.debug_info' >/dev/null || fail "$debug_file holds no debug information"
done
dpkg-deb -f "$deb/lib-programs-dbgsym_${version}_$arch.ddeb" Depends | grep -x "lib-programs (= $version)" >/dev/null ||
    fail "lib-programs-dbgsym does not depend on lib-programs of its version"
# Every package, each listing in md5sums exactly its own files.
for package in "$deb"/*.deb "$deb"/*.ddeb; do
    dpkg-deb --ctrl-tarfile "$package" | tar -xO ./md5sums | sed 's/^[0-9a-f]*  //' | sort >"$work/sums"
    dpkg-deb -c "$package" | awk '$1 ~ /^-/ { print $6 }' | sed 's|^\./||' | sort >"$work/contents"
    same "$work/contents" "$(basename "$package"): md5sums lists other files" <"$work/sums"
done
if needed_tool "consumer test" lintian lintian "the packages are not linted"; then
    for package in "$deb"/*.deb "$deb"/*.ddeb; do
        lintian "$package" >"$work/lintian" 2>&1 || true
        if grep -q '^E: ' "$work/lintian"; then
            cat "$work/lintian" >&2
            fail "lintian finds errors in $(basename "$package")"
        fi
    done
fi
consumers "$root/usr" shared deb "$deb_libdir"
# -dev's archive, linked by a C program with the flags pkg-config gives a
# static link.
read -r -a pc_flags <<<"$(PKG_CONFIG_LIBDIR=$root/usr/$deb_libdir/pkgconfig PKG_CONFIG_PATH= pkg-config --static --cflags --libs Lib)"
quiet "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$work/src/consumer.c" "${pc_flags[@]/#-lLib/-l:libLib.a}" \
    -o "$work/c-deb-static"
check_link "$work/c-deb-static" static
check_run "$work/c-deb-static" "$expected_c"
MANWIDTH=80 man -M "$root/usr/share/man" 3 PushStack >"$work/page" 2>"$work/log" || fail "man 3 PushStack failed in the packages"
grep -q '^ *LIB(3) ' "$work/page" || fail "man 3 PushStack shows another page in the packages"
printf 'exit\n' | timeout 10 "$root/usr/bin/alienbase" >"$work/out" ||
    fail "the unpacked alienbase exited with status $?"

step "the tar archive"
quiet cpack -G TGZ --config "$build/CPackConfig.cmake" -B "$work/tgz"
archive=$work/tgz/Lib-$version-Linux.tar.gz
[[ -f $archive ]] || fail "cpack -G TGZ made no $(basename "$archive")"
tar -tzf "$archive" | sed -n "s|^Lib-$version-Linux/||p" | grep -v '/$' | sort |
    sed 's|/LibTargets-[a-z]*\.cmake$|/LibTargets-<config>.cmake|' >"$work/contents"
expected_files "$libdir/libLib.a" | same "$work/contents" "the archive holds other files than an install"

# ---- Lib as a subproject ---------------------------------------------------
step "Lib as a subproject, without GoogleTest"
outer=$work/outer
mkdir "$outer"
cp "$work/src/consumer.c" "$outer/"
cat >"$outer/CMakeLists.txt" <<END_OUTER
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES C)
add_subdirectory("$source_dir" lib)
add_executable(outer consumer.c)
target_link_libraries(outer PRIVATE Lib::Lib)
install(TARGETS outer)
END_OUTER
# find_package(GTest) now fails, REQUIRED or not; CMake names the variable
# as unused when nothing looked for GoogleTest at all.
quiet cmake -S "$outer" -B "$outer/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
if ! sed -n '/not used by the project/,$p' "$work/log" | grep -w CMAKE_DISABLE_FIND_PACKAGE_GTest >/dev/null; then
    cat "$work/log" >&2
    fail "the subproject looked for GoogleTest"
fi
grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$outer/build/CMakeCache.txt" ||
    fail "the subproject chose a build type for its parent"
quiet cmake --build "$outer/build" -j "$jobs"
[[ -f $outer/build/lib/lib/libLib.a ]] || fail "the subproject did not build libLib.a"
check_run "$outer/build/outer" "$expected_c"
[[ -z $(find "$outer/build" -name '*_test' -type f) ]] || fail "the subproject built tests"
[[ ! -e $outer/build/lib/tests ]] || fail "the subproject configured its tests"
quiet cmake --install "$outer/build" --prefix "$outer/prefix"
(cd "$outer/prefix" && find bin -type f | sort) >"$work/bin"
same "$work/bin" "the subproject installed programs" <<<"bin/outer"

# ---- Manual pages ----------------------------------------------------------
step "manual pages"
for page in "$prefix"/share/man/man1/*.1.gz "$prefix"/share/man/man3/*.3.gz; do
    MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/log" || fail "man failed on $page"
    if [[ -s $work/log ]]; then
        cat "$work/log" >&2
        fail "man warns about $page"
    fi
    grep -q "^Lib $version  " "$work/page" || fail "$page does not carry Lib $version in its footer"
done
# man 3 Lib finds the installed page, and so does man 3 with the name of any
# routine.
for name in PushStack Lib; do
    LC_ALL=C MANWIDTH=80 man -M "$prefix/share/man" 3 "$name" >"$work/page" 2>"$work/log" || fail "man 3 $name failed"
    grep -q '^ *Lib, Equality, ' "$work/page" && grep -q '^ *LIB(3) ' "$work/page" ||
        fail "man 3 $name shows another page"
done
grep -q '^THREADS$' "$work/page" && grep -q '^EXAMPLES$' "$work/page" || fail "Lib.3 has no THREADS or EXAMPLES"
# The program of EXAMPLES, as the page shows it, prints what the page says
# it prints: the first display of the section, before "Program source".
awk -v dir="$work" '
    /^[A-Z]/ { section = $0; next }
    section != "EXAMPLES" { next }
    /^   Program source$/ { part = "example.c"; next }
    /^           / { sub(/^           /, ""); print > (dir "/" (part == "" ? "expected" : part)) }
    /^$/ && part != "" { print > (dir "/" part) }
' "$work/page"
[[ -s $work/example.c && -s $work/expected ]] || fail "Lib.3 shows no example and what it prints"
quiet "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include" "$work/example.c" \
    "$prefix/$libdir/libLib.a" -lstdc++ -lm -o "$work/example"
check_run "$work/example" "$(cat "$work/expected")"
# Every routine has its entry: its name just before its parameters, on a
# declaration line of the page.
lib3=$work/Lib.3
gzip -dc "$prefix/share/man/man3/Lib.3.gz" >"$lib3"
while read -r routine; do
    grep -q "^\.B .*[ *]$routine(" "$lib3" || fail "Lib.3 has no entry for $routine"
done <"$work/routines"

# The page does not depend on how Lib.h's comments are wrapped: the header
# with every comment longer than 60 columns, or already spread over several
# lines, joined and wrapped again at 60, closed at the end of its last line or
# on a line of its own, gives the same page. The opening comment, whose lines
# are a list, is left as it is.
awk '
    # A comment that goes on over the next lines is joined into one first.
    joining {
        text = $0
        closes = sub(/[ \t]*\*\/[ \t]*$/, "", text)
        sub(/^[ \t]*\*? ?/, "", text)
        joined = joined " " text
        if (!closes)
            next
        joining = 0
        $0 = joined " */"
    }
    /^[ \t]*\/\* / && $0 !~ /\*\// {
        joining = 1
        joined = $0
        next
    }
    /^[ \t]*\/\* .* \*\/$/ && length($0) > 60 && $0 !~ /\/\* -+ / {
        indent = $0; sub(/[^ \t].*/, "", indent)
        text = $0; sub(/^[ \t]*\/\* /, "", text); sub(/ \*\/$/, "", text)
        n = split(text, words, " ")
        line = indent "/*"
        for (i = 1; i <= n; i++) {
            if (length(line) + 1 + length(words[i]) > 60 && line != indent "/*" && line != indent " *") {
                print line
                line = indent " *"
            }
            line = line " " words[i]
        }
        # Every other comment closes on a line of its own.
        if (++wrapped % 2)
            print line " */"
        else
            print line "\n" indent " */"
        next
    }
    { print }' "$source_dir/lib/Lib.h" >"$work/Lib-wrapped.h"
[[ $(grep -c '^ \* ' "$work/Lib-wrapped.h") -gt $(($(grep -c '^ \* ' "$source_dir/lib/Lib.h") + 50)) ]] ||
    fail "the wrapped header has hardly more comment lines than the original"
for header in "$source_dir/lib/Lib.h" "$work/Lib-wrapped.h"; do
    awk -v version="$version" -v date=2000-01-01 -v out="$work/$(basename "$header").3" \
        -v names="$work/$(basename "$header").names" -v example="$source_dir/man/Lib.3.example.c" \
        -v example_output="$source_dir/man/Lib.3.example.out" -f "$source_dir/man/Lib.3.awk" "$header"
done
same "$work/Lib-wrapped.h.3" "Lib.3 changes when Lib.h's comments are wrapped" <"$work/Lib.h.3"
same "$work/Lib-wrapped.h.names" "Lib.3's names change when Lib.h's comments are wrapped" <"$work/Lib.h.names"

# ---- The installed programs ------------------------------------------------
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

# The shared variant's programs find libLib.so.$major from wherever the
# prefix is, with no LD_LIBRARY_PATH.
mv "$shared_prefix" "$work/moved-prefix"
for program in alienbase duel game; do
    printf 'exit\n' | env -u LD_LIBRARY_PATH timeout 10 "$work/moved-prefix/bin/$program" >/dev/null 2>"$work/log" ||
        { cat "$work/log" >&2; fail "the shared variant's $program does not start from a moved prefix"; }
done

step "passed"
