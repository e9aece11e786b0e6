#!/usr/bin/env bash
# Measures the programs as a user runs them: alienbase on a large register
# and a long piped session, and a scripted game. Each figure is a ratio to a
# reference measured in the same run on the same machine, and the script
# prints them as a table.
#
#   bench/programs.sh [RECORDS]     (default 1000000)
#   BEFORE=REVISION bench/programs.sh [RECORDS]
#
# Needs strace (write-call counts), GNU time (peak memory) and gnuplot (the
# plot of piped sessions of creates, written to session_creates.svg beside
# the README). With BEFORE, the sessions are also run with alienbase built
# from that revision (from git archive, under build/), and the plot draws
# both.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
records=${1:-1000000}
runs=7

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target alienbase game make_register print_reference append_reference no_sync >/dev/null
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

now() { date +%s%N; }

# best_ms SETUP COMMAND: the fastest of $runs runs of COMMAND, in
# milliseconds, with SETUP run untimed before each.
best_ms() {
    local setup=$1 command=$2 best=
    for _ in $(seq "$runs"); do
        eval "$setup"
        local start end
        start=$(now)
        eval "$command"
        end=$(now)
        local took=$((end - start))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.2f", ns / 1e6 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

restore='cp register.dat starship.dat'
cat starship.dat >/dev/null # into the page cache

cat_ms=$(best_ms ':' 'cat starship.dat > /dev/null')
create_ms=$(best_ms "$restore" "printf 'create %d Zog Vega 300\nexit\n' $((records + 1)) | $alienbase > /dev/null")
update_ms=$(best_ms "$restore" "printf 'update %d Mog Rigel 12\nexit\n' $records | $alienbase > /dev/null")

eval "$restore"
print_ms=$(best_ms ':' "printf 'print\nexit\n' | $alienbase > listing.txt")
reference_ms=$(best_ms ':' "$bin/bench/print_reference starship.dat > reference.txt")
# The listing is the reference's output between the two prompts.
tail -c +$((${#prompt} + 1)) listing.txt | head -c -${#prompt} > listed.txt
if cmp -s listed.txt reference.txt; then identical=yes; else identical=NO; fi

idle_kb=$(printf 'exit\n' | /usr/bin/time -f %M "$alienbase" 2>&1 >/dev/null)
print_kb=$(printf 'print\nexit\n' | /usr/bin/time -f %M "$alienbase" 2>&1 >/dev/null)
array_kb=$(((records + 1) * 32 / 1024))
# A create reads every id of the register into the searches' cache.
eval "$restore"
create_kb=$(printf 'create %d Zog Vega 300\nexit\n' $((records + 1)) | /usr/bin/time -f %M "$alienbase" 2>&1 >/dev/null)
eval "$restore"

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
# its next prompt; a piped session syncs once, when its input runs dry.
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
echo "| create of a new id | cat of the file ($cat_ms ms) | $(ratio "$create_ms" "$cat_ms") | at most 3 |"
echo "| update of the last record | cat of the file | $(ratio "$update_ms" "$cat_ms") | at most 3 |"
echo "| print of every record (output identical: $identical) | plain C fread + printf ($reference_ms ms) | $(ratio "$print_ms" "$reference_ms") | at most 0.5 |"
echo "| peak memory of print beyond an idle run | the listing array ($array_kb KiB) | $(ratio "$((print_kb - idle_kb))" "$array_kb") | 1 plus a constant |"
echo "| write calls in a piped session of 100000 commands | its $session_prompts prompts | $(ratio "$session_writes" "$session_prompts") | far below 1 |"
echo "| write calls in a piped game of 143 turns | its $game_prompts prompts | $(ratio "$game_writes" "$game_prompts") | far below 1 |"
echo "| create of a new id in a register of 10 records, synced | the same without syncs ($small_unsynced_ms ms) | $(ratio "$small_synced_ms" "$small_unsynced_ms") | |"
echo "| create of a new id in a register of $records records, synced | the same without syncs ($large_unsynced_ms ms) | $(ratio "$large_synced_ms" "$large_unsynced_ms") | |"
echo "| piped session of 10000 creates into an empty register ($creates_syncs fdatasync) | the same without syncs ($creates_unsynced_ms ms) | $(ratio "$creates_synced_ms" "$creates_unsynced_ms") | |"
echo
echo "(session: $session_ms ms in all, $session_writes write calls)"
echo "(memory of a create beyond an idle run: $(awk -v k=$((create_kb - idle_kb)) -v n="$records" 'BEGIN { printf "%.1f", k * 1024 / n }') bytes a record)"

# Piped sessions of creates into an empty register, beside the plain C
# program that appends the same records with one write each.
before_alienbase=
if [ -n "${BEFORE:-}" ]; then
    before_src=$root/build/before-src
    rm -rf "$before_src"
    mkdir -p "$before_src"
    git -C "$root" archive "$BEFORE" | tar -x -C "$before_src"
    (cd "$before_src" && cmake --preset bench >/dev/null && cmake --build --preset bench --target alienbase >/dev/null)
    before_alienbase=$before_src/build/bench/alienbase/alienbase
fi
sizes="1000 3000 10000 30000 100000"
: > sessions.dat
echo
echo "Piped sessions of creates into an empty register; best of $runs runs (of one for the sessions before that take seconds)."
echo
echo "| creates | against | ratio | time per create against that at 1,000 | before: ratio | before: time per create against that at 1,000 | goal |"
echo "|---|---|---|---|---|---|---|"
for n in $sizes; do
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) print "create " i " n" i " s" i " " i; print "exit" }' > "creates_$n.txt"
    reference_ms=$(best_ms 'rm -f appended.dat' "$bin/bench/append_reference appended.dat < creates_$n.txt")
    after_ms=$(best_ms 'rm -f starship.dat' "$alienbase < creates_$n.txt > /dev/null")
    if cmp -s starship.dat appended.dat; then same=yes; else same=NO; fi
    after_ratio=$(ratio "$after_ms" "$reference_ms")
    after_per=$(awk -v ms="$after_ms" -v n="$n" 'BEGIN { printf "%.6f", ms / n }')
    [ "$n" = 1000 ] && after_per_1000=$after_per
    before_ratio=- before_growth=- before_plot=NaN
    if [ -n "$before_alienbase" ]; then
        saved_runs=$runs
        [ "$n" -ge 30000 ] && runs=1
        before_ms=$(best_ms 'rm -f starship.dat' "$before_alienbase < creates_$n.txt > /dev/null")
        runs=$saved_runs
        cmp -s starship.dat appended.dat || same=NO
        before_ratio=$(ratio "$before_ms" "$reference_ms")
        before_per=$(awk -v ms="$before_ms" -v n="$n" 'BEGIN { printf "%.6f", ms / n }')
        [ "$n" = 1000 ] && before_per_1000=$before_per
        before_growth=$(ratio "$before_per" "$before_per_1000")
        before_plot=$before_ratio
    fi
    echo "| $n (file identical: $same) | plain C appending program ($reference_ms ms) | $after_ratio | $(ratio "$after_per" "$after_per_1000") | $before_ratio | $before_growth | at most 10; at most 2 |"
    echo "$n $after_ratio $before_plot" >> sessions.dat
done

# Time per create against the plain program's time per record, so that a
# flat line is a cost in proportion to the session's length.
gnuplot <<PLOT
set terminal svg size 720,420 font "sans,13" background rgb "white"
set output "$root/session_creates.svg"
set title "Piped session of creates into an empty register"
set xlabel "creates in the session"
set ylabel "time per create / plain appending program's"
set logscale xy
set format x "%.0s%c"
set key top left
set grid
plot "sessions.dat" using 1:3 with linespoints lw 2 pt 7 title "before: every search reads the file", \
     "sessions.dat" using 1:2 with linespoints lw 2 pt 5 title "after: searches read what changed", \
     10 with lines dt 2 lc rgb "gray40" title "goal: at most 10"
PLOT
echo
echo "(plot: $root/session_creates.svg)"
