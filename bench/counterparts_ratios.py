#!/usr/bin/env python3
"""The ratio of each routine to its counterpart in a counterparts_bench run.

    build/bench/bench/counterparts_bench --benchmark_out=run.json --benchmark_out_format=json
    bench/counterparts_ratios.py run.json

For each routine and input: the counterpart, the routine's time at each size
(16 B, 1 KiB and 60 KiB of text, or 4,096 numbers) over the counterpart's in
the same run, and the largest of those ratios. Where a routine has two
counterparts (a loop of memmem and one of strstr), the faster one at each size
is the reference. Exits with status 1 when a
ratio passes the goal given with --goal (1.5 by default).
"""
import argparse
import json
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run")
    parser.add_argument("--goal", type=float, default=1.5)
    arguments = parser.parse_args()
    times = {}
    with open(arguments.run) as run:
        for entry in json.load(run)["benchmarks"]:
            if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
                continue
            name = entry.get("run_name", entry["name"])
            routine, case, implementation, size = name.split("/")[:4]
            # Every entry is in microseconds (the benchmark's unit).
            times[(routine, case, implementation, int(size))] = entry["real_time"]

    cases = {}
    for routine, case, implementation, size in times:
        cases.setdefault((routine, case), {"sizes": set(), "counterparts": []})
        cases[(routine, case)]["sizes"].add(size)
        if implementation != "lib" and implementation not in cases[(routine, case)]["counterparts"]:
            cases[(routine, case)]["counterparts"].append(implementation)

    print("| routine | input | counterpart | ratio at each size | largest |")
    print("|---|---|---|---|---|")
    worst = 0.0
    for (routine, case), found in sorted(cases.items()):
        counterparts = found["counterparts"]
        ratios = []
        for size in sorted(found["sizes"]):
            fastest = min(times[(routine, case, c, size)] for c in counterparts)
            ratios.append((size, times[(routine, case, "lib", size)] / fastest))
        largest = max(ratio for _, ratio in ratios)
        worst = max(worst, largest)
        shown = " / ".join(f"{size}: {ratio:.2f}" for size, ratio in ratios)
        names = " or ".join(c.replace("_", " ") for c in counterparts)
        print(f"| `{routine}` | {case.replace('_', ' ')} | {names} | {shown} | {largest:.2f} |")
    print(f"\nlargest ratio: {worst:.2f} (goal: at most {arguments.goal})")
    return 0 if worst <= arguments.goal else 1


if __name__ == "__main__":
    sys.exit(main())
