# Timing helpers for the scripts of bench/, sourced by them: $runs is the
# number of runs each measurement takes the best of.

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
