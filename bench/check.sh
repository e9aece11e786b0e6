#!/usr/bin/env bash
# Measures alienbase --check: a sparse file of holes against cat reading it,
# and registers of distinct ids of growing size, each against cat and
# against the smallest (the time per record stays flat while the ids fit in
# the check's bound on memory). Each figure is a ratio to a reference
# measured in the same run.
#
#   bench/check.sh [SPARSE_GIB]     (default 4)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sparse_gib=${1:-4}
runs=3

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target alienbase make_register >/dev/null
bin=$root/build/bench
alienbase=$bin/alienbase/alienbase

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# now, best_ms SETUP COMMAND and ratio A B.
source "$root/bench/timing.sh"

# --check exits 1 on a file of holes: the status is not the measurement.
check="$alienbase --check > /dev/null || [ \$? -eq 1 ]"

truncate -s "${sparse_gib}G" starship.dat
cat_ms=$(best_ms ':' 'cat starship.dat > /dev/null')
check_ms=$(best_ms ':' "$check")
echo "sparse file of $sparse_gib GiB: --check $check_ms ms, cat $cat_ms ms, ratio $(ratio "$check_ms" "$cat_ms")"

first_per_record=
for records in 1000000 4000000 16000000; do
    "$bin/bench/make_register" "$records" starship.dat
    cat starship.dat >/dev/null
    cat_ms=$(best_ms ':' 'cat starship.dat > /dev/null')
    check_ms=$(best_ms ':' "$check")
    per_record=$(awk -v ms="$check_ms" -v n="$records" 'BEGIN { printf "%.6f", ms / n }')
    [ -n "$first_per_record" ] || first_per_record=$per_record
    echo "$records distinct ids: --check $check_ms ms, against cat $(ratio "$check_ms" "$cat_ms")," \
        "time per record against 1,000,000 ids $(ratio "$per_record" "$first_per_record")"
done
