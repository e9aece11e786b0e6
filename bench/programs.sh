#!/usr/bin/env bash
# Measures the programs as a user runs them: alienbase on a large register
# and a long piped session, and a scripted game. Each figure is a ratio to a
# reference measured in the same run on the same machine, and the script
# prints them as a table.
#
#   bench/programs.sh [RECORDS]     (default 1000000)
#
# Needs strace (write-call counts) and GNU time (peak memory).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
records=${1:-1000000}
runs=7

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target alienbase game make_register print_reference no_sync >/dev/null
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
