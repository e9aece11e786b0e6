#!/usr/bin/env bash
# Measures alienbase's register shared with other processes, and beside
# sqlite3. Each figure is set against a reference measured in the same run
# on the same machine, and the script prints them as a table:
#
# - the longest wait of a create sent one at a time (each once the answer
#   to the one before has come, bench/create_waits.c) beside 12 sessions
#   listing in a loop, and beside a session whose output is blocked (a
#   listing piped to a reader that does not read, as a paused pager),
#   against the same creates with nothing beside them;
# - 100,000 piped creates into an empty register against 100,000 inserts in
#   one transaction into an empty sqlite3 table;
# - a create in a register of 1,000,000 records against one insert into a
#   table of 1,000,000 rows (a process each).
#
#   bench/sharing.sh
#
# Needs the sqlite3 command-line program.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
# now, best_ms SETUP COMMAND and ratio A B.
source "$root/bench/timing.sh"

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target alienbase make_register create_waits >/dev/null
bin=$root/build/bench
alienbase=$bin/alienbase/alienbase
creates=40

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# waits NAME: the creates sent one at a time into the register in folder
# NAME, as "answered longest_ms mean_ms gave_up", gave_up the lines the
# creates wrote on standard error.
waits() {
    local answered longest mean
    read -r answered longest mean < <(cd "$1" && "$bin/bench/create_waits" "$alienbase" "$creates" 100000 2>"../$1.err" || true)
    echo "$answered $longest $mean $(wc -l < "$1.err")"
}

# Nothing beside the creates.
mkdir alone
"$bin/bench/make_register" 100 alone/starship.dat
read -r alone_answered alone_longest alone_mean alone_gave_up < <(waits alone)

# Twelve sessions listing a register of 100 records in a loop, each
# reading an endless run of prints.
mkdir listers
"$bin/bench/make_register" 100 listers/starship.dat
for _ in $(seq 12); do
    (cd listers && exec "$alienbase" < <(yes print) > /dev/null) &
    pids+=($!)
done
sleep 0.5
read -r listers_answered listers_longest listers_mean listers_gave_up < <(waits listers)
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()

# A session listing a register of 5,000 records to a FIFO that nobody
# reads: its output fills the FIFO and its write blocks.
mkdir blocked
"$bin/bench/make_register" 5000 blocked/starship.dat
mkfifo blocked/in blocked/out
(cd blocked && exec "$alienbase" < in > out) &
blocked_pid=$!
pids+=("$blocked_pid")
exec 3>blocked/in 4<blocked/out
echo print >&3
sleep 0.5
read -r blocked_answered blocked_longest blocked_mean blocked_gave_up < <(waits blocked)
echo exit >&3
exec 3>&-
cat <&4 > /dev/null
exec 4<&-
wait "$blocked_pid" || true
pids=()

# Beside sqlite3: the same records, ids as the primary key (so an id is
# stored once, as in the register), each process syncing as it does by
# default.
schema='CREATE TABLE aliens (id INTEGER PRIMARY KEY, name TEXT, star_name TEXT, age INTEGER);'
awk 'BEGIN { for (i = 1; i <= 100000; i++) print "create " i " Zog" i % 1000 " Vega " i; print "exit" }' > creates.txt
awk 'BEGIN { print "BEGIN;"; for (i = 1; i <= 100000; i++) print "INSERT INTO aliens VALUES (" i ", '\''Zog" i % 1000 "'\'', '\''Vega'\'', " i ");"; print "COMMIT;" }' > inserts.sql
piped_ms=$(best_ms 'rm -f starship.dat' "$alienbase < creates.txt > /dev/null")
inserts_ms=$(best_ms "rm -f aliens.db; sqlite3 aliens.db '$schema'" "sqlite3 aliens.db < inserts.sql")
rows=$(sqlite3 aliens.db 'SELECT count(*) FROM aliens;')
stored=$(($(stat -c %s starship.dat) / 32))

records=1000000
"$bin/bench/make_register" "$records" starship.dat
size=$(stat -c %s starship.dat)
rm -f big.db
sqlite3 big.db "$schema WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $records) INSERT INTO aliens SELECT x, 'Old', 'Star', x FROM n;"
cat starship.dat big.db > /dev/null # into the page cache
new=$((records + 1))
create_ms=$(best_ms "truncate -s $size starship.dat" "printf 'create $new Zog Vega 300\nexit\n' | $alienbase > /dev/null")
insert_ms=$(best_ms "sqlite3 big.db 'DELETE FROM aliens WHERE id = $new;'" "sqlite3 big.db \"INSERT INTO aliens VALUES ($new, 'Zog', 'Vega', 300);\"")

echo
echo "Creates sent one at a time, $creates each, 20 ms apart, to a register of 100 records (5,000 beside the blocked session)."
echo
echo "| measurement | against | ratio | goal |"
echo "|---|---|---|---|"
echo "| longest wait of a create beside 12 sessions listing in a loop ($listers_longest ms, mean $listers_mean ms; $listers_answered answered, $listers_gave_up gave up) | the same creates alone (longest $alone_longest ms, mean $alone_mean ms; $alone_answered answered, $alone_gave_up gave up) | $(ratio "$listers_longest" "$alone_longest") | at most 0.5 s |"
echo "| longest wait of a create beside a session whose output is blocked ($blocked_longest ms, mean $blocked_mean ms; $blocked_answered answered, $blocked_gave_up gave up) | the same creates alone | $(ratio "$blocked_longest" "$alone_longest") | at most 50 ms |"
echo "| 100,000 piped creates into an empty register ($piped_ms ms, $stored records) | 100,000 inserts in one sqlite3 transaction ($inserts_ms ms, $rows rows) | $(ratio "$piped_ms" "$inserts_ms") | |"
echo "| a create in a register of $records records ($create_ms ms) | one insert into a sqlite3 table of $records rows ($insert_ms ms) | $(ratio "$create_ms" "$insert_ms") | |"
