#!/usr/bin/env bash
# Measures the programs as a user runs them: alienbase on a large register
# and a long piped session, and a scripted game. Each figure is a ratio to a
# reference measured in the same run on the same machine, and the script
# prints them as a table.
#
#   bench/programs.sh [RECORDS]     (default 1000000)
#
# Needs strace (write and pread call counts), GNU time (peak memory) and gnuplot (the
# plot of piped sessions of creates, written to bench/creates_per_session.svg, which
# bench/README.md shows). The "before" curve of that plot is alienbase as it was before
# it kept the ids it had read, built from the revision $BEFORE_REV (default
# e27759c) when the repository has it; $HANDLE_BEFORE_REV (default 8d2e8e3)
# names the one before a command took the file through one locked handle.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
records=${1:-1000000}
runs=7

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target alienbase game make_register print_reference no_sync count_reads append_reference lock_wait >/dev/null
bin=$root/build/bench
alienbase=$bin/alienbase/alienbase
game=$bin/game/game
# The same program with fdatasync and fsync doing nothing.
unsynced="LD_PRELOAD=$bin/bench/libno_sync.so $alienbase"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

prompt='Enter command ("print", "create", "update" and "exit"): '

"$bin/bench/make_register" "$records" register.dat
cp register.dat starship.dat
size=$(stat -c %s register.dat)

# now, best_ms SETUP COMMAND and ratio A B.
source "$root/bench/timing.sh"

restore='cp register.dat starship.dat'
cat starship.dat >/dev/null # into the page cache

cat_ms=$(best_ms ':' 'cat starship.dat > /dev/null')
create_ms=$(best_ms "$restore" "printf 'create %d Zog Vega 300\nexit\n' $((records + 1)) | $alienbase > /dev/null")
update_ms=$(best_ms "$restore" "printf 'update %d Mog Rigel 12\nexit\n' $records | $alienbase > /dev/null")
# The same on the file at rest: no copy just before (which leaves it to be
# read cold, and its pages to be written back), the create's record cut off
# again between runs.
eval "$restore"
at_rest="truncate -s $size starship.dat"
cat_rest_ms=$(best_ms ':' 'cat starship.dat > /dev/null')
create_rest_ms=$(best_ms "$at_rest" "printf 'create %d Zog Vega 300\nexit\n' $((records + 1)) | $alienbase > /dev/null")
update_rest_ms=$(best_ms "$at_rest" "printf 'update %d Mog Rigel 12\nexit\n' $records | $alienbase > /dev/null")

eval "$restore"
print_ms=$(best_ms ':' "printf 'print\nexit\n' | $alienbase > listing.txt")
reference_ms=$(best_ms ':' "$bin/bench/print_reference starship.dat > reference.txt")
# The listing is the reference's output between the two prompts.
tail -c +$((${#prompt} + 1)) listing.txt | head -c -${#prompt} > listed.txt
if cmp -s listed.txt reference.txt; then identical=yes; else identical=NO; fi

idle_kb=$(printf 'exit\n' | /usr/bin/time -f %M "$alienbase" 2>&1 >/dev/null)
print_kb=$(printf 'print\nexit\n' | /usr/bin/time -f %M "$alienbase" 2>&1 >/dev/null)
array_kb=$(((records + 1) * 32 / 1024))

# 100000 commands on a register of at most ten aliens: creates, updates, and
# a listing every tenth command.
mkdir session && cd session
awk 'BEGIN {
    for (i = 0; i < 100000; i++) {
        k = i % 10 + 1
        if (i % 10 == 9) print "print"
        else if (i % 2 == 0) print "create " k " Zog" k " Vega " i
        else print "update " k " Mog Rigel " i
    }
    print "exit"
}' > ../session.txt
session_ms=$(best_ms 'rm -f starship.dat' "$alienbase < ../session.txt > ../session.out")
session_prompts=$(grep -o 'Enter' ../session.out | wc -l)
rm -f starship.dat
session_writes=$(strace -f -c -e trace=write "$alienbase" < ../session.txt 2>&1 >/dev/null |
    awk '$NF == "write" { print $4 }')
cd ..

# What the syncs cost: each run against the same run without them. A create
# followed by exit syncs once, as a create typed at a terminal does before
# its next prompt; a piped session syncs once for each MiB of its output
# written out and once when its input runs dry.
head -c $((10 * 32)) register.dat > small.dat
restore_small='cp small.dat starship.dat'
new_id="printf 'create %d Zog Vega 300\nexit\n' $((records + 1))"
small_synced_ms=$(best_ms "$restore_small" "$new_id | $alienbase > /dev/null")
small_unsynced_ms=$(best_ms "$restore_small" "$new_id | $unsynced > /dev/null")
large_synced_ms=$create_ms
large_unsynced_ms=$(best_ms "$restore" "$new_id | $unsynced > /dev/null")
awk 'BEGIN { for (i = 1; i <= 10000; i++) print "create " i " Zog" i % 1000 " Vega " i; print "exit" }' > creates.txt
creates_synced_ms=$(best_ms 'rm -f starship.dat' "$alienbase < creates.txt > /dev/null")
creates_unsynced_ms=$(best_ms 'rm -f starship.dat' "$unsynced < creates.txt > /dev/null")
rm -f starship.dat
creates_syncs=$(strace -f -c -e trace=fdatasync "$alienbase" < creates.txt 2>&1 >/dev/null |
    awk '$NF == "fdatasync" { print $4 }')
eval "$restore"

# build_at REV NAME: alienbase as it was at revision REV, built in $work/NAME;
# prints its path, or nothing when the repository lacks REV.
build_at() {
    local rev=$1 name=$2
    git -C "$root" cat-file -e "$rev^{commit}" 2>/dev/null || return 0
    mkdir "$name-src"
    git -C "$root" archive "$rev" | tar -x -C "$name-src"
    cmake -S "$name-src" -B "$name-build" -DCMAKE_BUILD_TYPE=Release -DLIB_BUILD_TESTS=OFF >/dev/null
    cmake --build "$name-build" --target alienbase -j6 >/dev/null
    echo "$work/$name-build/alienbase/alienbase"
}

# Piped sessions of creates into an empty register, beside the plain C
# program that appends the same records with one write each.
before_rev=${BEFORE_REV:-e27759c}
before_bin=$(build_at "$before_rev" before)
# 3000 and 30000 only add points to the plot.
sessions=(1000 3000 10000 30000 100000)
session_rows=
: > sessions.dat
for n in "${sessions[@]}"; do
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) print "create " i " Zog" i % 1000 " Vega " i; print "exit" }' > "creates_$n.txt"
    session_after_ms=$(best_ms 'rm -f starship.dat' "$alienbase < creates_$n.txt > /dev/null")
    cp starship.dat session_after.dat
    session_reference_ms=$(best_ms 'rm -f starship.dat' "$bin/bench/append_reference < creates_$n.txt")
    if cmp -s starship.dat session_after.dat; then same=yes; else same=NO; fi
    session_before_ms=
    if [ -n "$before_bin" ]; then
        # The quadratic cost of the old way: one run of the long sessions.
        saved_runs=$runs
        if [ "$n" -ge 30000 ]; then runs=1; fi
        session_before_ms=$(best_ms 'rm -f starship.dat' "$before_bin < creates_$n.txt > /dev/null")
        runs=$saved_runs
    fi
    per_after=$(awk -v t="$session_after_ms" -v n="$n" 'BEGIN { printf "%.2f", t * 1000 / n }')
    per_reference=$(awk -v t="$session_reference_ms" -v n="$n" 'BEGIN { printf "%.2f", t * 1000 / n }')
    per_before=$(awk -v t="${session_before_ms:-0}" -v n="$n" 'BEGIN { printf "%.2f", t * 1000 / n }')
    [ "$n" -eq 1000 ] && per_after_first=$per_after
    echo "$n $per_after $per_before $per_reference" >> sessions.dat
    before_ratio=-
    [ -n "$session_before_ms" ] && before_ratio=$(ratio "$session_before_ms" "$session_reference_ms")
    session_rows+="| $n | $(ratio "$session_after_ms" "$session_reference_ms") | $before_ratio | $per_after | $per_reference | $same |"$'\n'
done
per_create_growth=$(ratio "$per_after" "$per_after_first")
rm -f starship.dat

# 100 creates of new ids appended to the large register by one piped
# session: its time, and its reads of the register (pread calls) counted
# both as it runs here and under strace, which slows each create past a
# clock tick, as a larger register or a slower machine would. Against the
# same session run by alienbase as it was before its commands took the file
# through one locked handle (revision $HANDLE_BEFORE_REV, default 8d2e8e3),
# when the repository has it.
awk -v first=$((records + 1)) 'BEGIN { for (i = 0; i < 100; i++) print "create " first + i " Tog Sirius " i; print "exit" }' > appends.txt
count_reads() {
    eval "$restore"
    LD_PRELOAD=$bin/bench/libcount_reads.so "$1" < appends.txt 2>&1 >/dev/null | awk '/^pread calls:/ { print $3 }'
}
count_traced_reads() {
    eval "$restore"
    strace -f -c -e trace=pread64 "$1" < appends.txt 2>&1 >/dev/null | awk '$NF == "pread64" { print $4 }'
}
appends_ms=$(best_ms "$restore" "$alienbase < appends.txt > /dev/null")
appends_reads=$(count_reads "$alienbase")
appends_traced_reads=$(count_traced_reads "$alienbase")
probe_before_bin=$(build_at "${HANDLE_BEFORE_REV:-8d2e8e3}" handle-before)
if [ -n "$probe_before_bin" ]; then
    appends_before_ms=$(best_ms "$restore" "$probe_before_bin < appends.txt > /dev/null")
    appends_before_reads=$(count_reads "$probe_before_bin")
    appends_before_traced_reads=$(count_traced_reads "$probe_before_bin")
fi
eval "$restore"

# System calls per create (strace -c), against a session that only exits,
# both on a register of one record: a session of 1000 creates, and one
# create alone; its reads (pread) and its sync (fdatasync) are left out.
calls_of() {
    printf 'create 1 Zog Vega 1\nexit\n' | "$alienbase" > /dev/null
    strace -f -c -o calls.txt "$alienbase" < "$1" > /dev/null
    rm -f starship.dat
    # All calls but the search's reads and the sync, which are counted apart.
    awk '$NF == "total" { total = $4 } $NF == "pread64" || $NF == "fdatasync" { apart += $4 }
         END { print total - apart }' calls.txt
}
mkdir calls && cd calls
echo exit > exit.txt
printf 'create 2 Zog Vega 1\nexit\n' > one.txt
calls_idle=$(calls_of exit.txt)
calls_one=$(($(calls_of one.txt) - calls_idle))
calls_session=$(awk -v c="$(calls_of ../creates_1000.txt)" -v i="$calls_idle" 'BEGIN { printf "%.2f", (c - i) / 999 }')
cd ..

# How long another process waits for the lock while a piped session of
# creates holds it across the commands it has read.
mkdir locked && cd locked
awk 'BEGIN { for (i = 1; i <= 500000; i++) print "create " i " Zog" i % 1000 " Vega " i; print "exit" }' > creates.txt
: > starship.dat
"$alienbase" < creates.txt > /dev/null &
session_pid=$!
read -r lock_waits lock_longest_ms lock_mean_ms < <("$bin/bench/lock_wait" 0.5)
wait "$session_pid"
cd ..

# Memory the cache of ids takes: the longest session of creates above,
# against an idle run, per record it leaves in the register.
rm -f starship.dat
create_kb=$(/usr/bin/time -f %M "$alienbase" < "creates_${sessions[-1]}.txt" 2>&1 >/dev/null)
cache_bytes_per_record=$(awk -v kb="$((create_kb - idle_kb))" -v n="${sessions[-1]}" 'BEGIN { printf "%.1f", kb * 1024 / n }')
rm -f starship.dat
eval "$restore"

if command -v gnuplot >/dev/null; then
    plot=$root/bench/creates_per_session.svg
    before_plot=
    [ -n "$before_bin" ] && before_plot=", 'sessions.dat' using 1:3 with linespoints title 'alienbase before the cache of ids'"
    gnuplot <<PLOT
set terminal svg size 720,420 dynamic font 'sans,12'
set output '$plot'
set title 'Piped session of creates into an empty register'
set xlabel 'creates in the session'
set ylabel 'microseconds per create'
set logscale xy
set xrange [500:200000]
set format x '%.0f'
set grid
set key top left
plot 'sessions.dat' using 1:2 with linespoints title 'alienbase' $before_plot, \
     'sessions.dat' using 1:4 with linespoints title 'plain C, one write per record'
PLOT
fi

# A whole game: an empty bomb line gives 143 turns, each printing the board.
{
    echo
    for i in $(seq 0 142); do echo "$((i % 12)) $((i / 12 % 12))"; done
} > game.txt
game_prompts=$( "$game" < game.txt | grep -o "Enter" | wc -l)
game_writes=$(strace -f -c -e trace=write "$game" < game.txt 2>&1 >/dev/null |
    awk '$NF == "write" { print $4 }')

echo
echo "Register of $records records ($size bytes, in the page cache); best of $runs runs."
echo
echo "| measurement | against | ratio | goal |"
echo "|---|---|---|---|"
echo "| create of a new id | cat of the file ($cat_ms ms) | $(ratio "$create_ms" "$cat_ms") | at most 1.5 |"
echo "| update of the last record | cat of the file | $(ratio "$update_ms" "$cat_ms") | at most 1.5 |"
echo "| create of a new id, file at rest | cat of the file ($cat_rest_ms ms) | $(ratio "$create_rest_ms" "$cat_rest_ms") | at most 1.5 |"
echo "| update of the last record, file at rest | cat of the file | $(ratio "$update_rest_ms" "$cat_rest_ms") | at most 1.5 |"
echo "| system calls per create but reads and syncs, piped session of 1000 creates | a session that only exits | $calls_session | at most 6 |"
echo "| system calls of one create alone but its reads and its sync | a session that only exits | $calls_one | at most 6 |"
echo "| longest wait for the lock beside a piped session of 500000 creates ($lock_waits waits, mean $lock_mean_ms ms) | | $lock_longest_ms ms | a few ms |"
echo "| print of every record (output identical: $identical) | plain C fread + printf ($reference_ms ms) | $(ratio "$print_ms" "$reference_ms") | at most 0.5 |"
echo "| peak memory of print beyond an idle run | the listing array ($array_kb KiB) | $(ratio "$((print_kb - idle_kb))" "$array_kb") | 1 plus a constant |"
echo "| write calls in a piped session of 100000 commands | its $session_prompts prompts | $(ratio "$session_writes" "$session_prompts") | far below 1 |"
echo "| write calls in a piped game of 143 turns | its $game_prompts prompts | $(ratio "$game_writes" "$game_prompts") | far below 1 |"
echo "| create of a new id in a register of 10 records, synced | the same without syncs ($small_unsynced_ms ms) | $(ratio "$small_synced_ms" "$small_unsynced_ms") | |"
echo "| create of a new id in a register of $records records, synced | the same without syncs ($large_unsynced_ms ms) | $(ratio "$large_synced_ms" "$large_unsynced_ms") | |"
echo "| piped session of 10000 creates into an empty register ($creates_syncs fdatasync) | the same without syncs ($creates_unsynced_ms ms) | $(ratio "$creates_synced_ms" "$creates_unsynced_ms") | |"
if [ -n "$probe_before_bin" ]; then
    echo "| piped session of 100 creates appended to the register of $records records | the same before one handle per command ($appends_before_ms ms) | $(ratio "$appends_ms" "$appends_before_ms") | |"
    echo "| pread calls of that session: $appends_reads, under strace $appends_traced_reads | before: $appends_before_reads, under strace $appends_before_traced_reads | $(ratio "$appends_reads" "$appends_before_reads"), under strace $(ratio "$appends_traced_reads" "$appends_before_traced_reads") | |"
else
    echo "| piped session of 100 creates appended to the register of $records records ($appends_ms ms; pread calls $appends_reads, under strace $appends_traced_reads) | (the revision before one handle per command is not in the repository) | - | |"
fi
echo "| peak memory of the session of ${sessions[-1]} creates beyond an idle run, per record | | $cache_bytes_per_record bytes | a few bytes |"
echo
echo "Piped sessions of creates into an empty register, against a plain C program appending the same records with one write each; best of $runs runs (of one for the old way at 100000)."
echo
echo "| creates | alienbase / plain C | before the cache / plain C | alienbase, µs per create | plain C, µs per create | same file |"
echo "|---|---|---|---|---|---|"
printf '%s' "$session_rows"
echo
echo "Time per create at ${sessions[-1]} against at ${sessions[0]}: $per_create_growth (goal: at most 2)."
echo
echo "(session: $session_ms ms in all, $session_writes write calls)"
