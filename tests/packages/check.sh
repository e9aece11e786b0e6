#!/usr/bin/env bash
# Makes the Debian packages and the archive twice, as the README says
# (cmake --workflow --preset package), from two copies of the source in
# folders whose names differ, also in length, and checks that:
#  - every package (lib-programs, liblib1, liblib-dev and the -dbgsym ones)
#    is the same file, byte for byte, from both; so is the archive;
#  - the changelog and every manual page are dated by NEWS's entry of the
#    version;
#  - lintian -I reports no hardening tag for any package;
#  - each binary is hardened: a stack protector and fortified calls, RELRO
#    with BIND_NOW, the programs position-independent; and stripped as
#    Debian's dh_strip strips (no symbol table, no .comment or .note
#    section); no binary names the folders it was built in;
#  - the archive's binaries are stripped as well;
#  - liblib-dev's libLib.a is built as hardened, stripped of its debug
#    information and names no build folder either.
# Everything happens in one temporary directory, removed at the end.
#
# usage: tests/packages/check.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
source "$source_dir/tests/support/needed_tool.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lib-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package check: FAILED: $*" >&2
    exit 1
}
step() {
    echo "-- package check: $*"
}
quiet() {
    if ! "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "$*"
    fi
}

version=$(sed -n 's/^project(Lib VERSION \([0-9][0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $version ]] || fail "no version in $source_dir/CMakeLists.txt"
major=${version%%.*}
arch=$(dpkg --print-architecture)

# Copies the source, without any build tree: the files git knows of (and new
# ones it does not ignore), or everything but build/ outside a repository.
copy_source() {
    mkdir -p "$1"
    if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
            (cd "$source_dir" && xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$1"
    else
        tar -C "$source_dir" --exclude=./build -cf - . | tar -xf - -C "$1"
    fi
}

first=$work/a/src
second=$work/another-folder/of/the/source
for copy in "$first" "$second"; do
    step "packages from $copy"
    copy_source "$copy"
    # SOURCE_DATE_EPOCH is the builder's to set; here the date must come
    # from NEWS.
    (cd "$copy" && quiet env -u SOURCE_DATE_EPOCH cmake --workflow --preset package)
done
packages=(
    "lib-programs_${version}_$arch.deb"
    "liblib${major}_${version}_$arch.deb"
    "liblib-dev_${version}_$arch.deb"
    "lib-programs-dbgsym_${version}_$arch.ddeb"
    "liblib${major}-dbgsym_${version}_$arch.ddeb"
    "Lib-$version-Linux.tar.gz"
)

step "the same files from both folders"
for package in "${packages[@]}"; do
    [[ -f $first/build/package/$package ]] || fail "no $package"
    cmp -s "$first/build/package/$package" "$second/build/package/$package" ||
        fail "$package differs between two builds of the same source"
done

step "the changelog's date"
news_date=$(sed -n "s/^\* Noteworthy changes in release ${version//./\\.} (\([0-9-]*\)).*/\1/p" "$source_dir/NEWS")
[[ -n $news_date ]] || fail "NEWS has no dated entry for $version"
deb=$first/build/package
dpkg-deb --fsys-tarfile "$deb/${packages[0]}" | tar -xO ./usr/share/doc/lib-programs/changelog.gz | gzip -dc >"$work/changelog"
changelog_date=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$work/changelog")
[[ $(date -u -d "$changelog_date" +%F) == "$news_date" ]] ||
    fail "the changelog is dated '$changelog_date', NEWS $news_date"
step "the manual pages' date"
for page in lib-programs:alienbase.1 lib-programs:duel.1 lib-programs:game.1 liblib-dev:Lib.3; do
    package=${page%%:*} name=${page#*:}
    file=$(printf '%s\n' "${packages[@]}" | grep "^${package}_")
    section=${name##*.}
    page_date=$(dpkg-deb --fsys-tarfile "$deb/$file" | tar -xO "./usr/share/man/man$section/$name.gz" | gzip -dc |
        sed -n 's/^\.TH [^ ]* [0-9] \([0-9-]*\) .*/\1/p')
    [[ $page_date == "$news_date" ]] || fail "$name is dated '$page_date', NEWS $news_date"
done

if needed_tool "package check" lintian lintian "the hardening tags are not looked for"; then
    step "lintian -I: no hardening tag"
    for package in "${packages[@]:0:5}"; do
        lintian -I "$deb/$package" >"$work/lintian" 2>&1 || true
        if grep -q 'hardening-' "$work/lintian"; then
            cat "$work/lintian" >&2
            fail "lintian finds $package not hardened"
        fi
    done
fi

step "hardened and stripped binaries"
root=$work/root
for package in "${packages[@]:0:3}"; do
    dpkg-deb -x "$deb/$package" "$root"
done
deb_libdir=$(cd "$root/usr/lib" && find . -name "libLib.so.$version" | sed 's|^\./||; s|/[^/]*$||')
tar -C "$work" -xzf "$deb/Lib-$version-Linux.tar.gz"
archive=$work/Lib-$version-Linux
for binary in "$root/usr/bin/"{alienbase,duel,game} "$root/usr/lib/$deb_libdir/libLib.so.$version" \
    "$archive/bin/"{alienbase,duel,game}; do
    name=${binary#"$work"/}
    readelf -d "$binary" >"$work/dynamic"
    readelf -lW "$binary" >"$work/segments"
    readelf -SW "$binary" >"$work/sections"
    grep -q 'GNU_RELRO' "$work/segments" || fail "$name has no RELRO segment"
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$work/dynamic" || fail "$name is not linked with BIND_NOW"
    nm -D --undefined-only "$binary" >"$work/imports"
    grep -qw '__stack_chk_fail' "$work/imports" || fail "$name has no stack protector"
    grep -Eq '__[a-z]+_chk\b' <(grep -vw '__stack_chk_fail' "$work/imports") ||
        fail "$name calls no fortified function"
    if [[ $binary == */bin/* ]]; then
        readelf -h "$binary" | grep -E 'Type: +DYN' >/dev/null || fail "$name is not position-independent"
    fi
    grep -Eq ' \.symtab | \.debug_' "$work/sections" && fail "$name is not stripped"
    grep -Eq ' \.comment | \.note ' "$work/sections" && fail "$name keeps .comment or .note"
    for folder in "$first" "$second"; do
        grep -qaF "$folder" "$binary" && fail "$name names the folder it was built in"
    done
done

step "liblib-dev's static archive"
static_lib=$root/usr/lib/$deb_libdir/libLib.a
[[ -f $static_lib ]] || fail "liblib-dev has no libLib.a"
nm "$static_lib" >"$work/symbols" 2>/dev/null
grep -qw 'U __stack_chk_fail' "$work/symbols" || fail "libLib.a has no stack protector"
grep -Eq 'U __[a-z]+_chk$' "$work/symbols" || fail "libLib.a calls no fortified function"
readelf -SW "$static_lib" >"$work/sections"
grep -Eq ' \.debug_| \.comment ' "$work/sections" && fail "libLib.a keeps debug information or .comment"
for folder in "$first" "$second"; do
    grep -qaF "$folder" "$static_lib" && fail "libLib.a names the folder it was built in"
done
step "passed"
