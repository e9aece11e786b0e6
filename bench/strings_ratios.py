#!/usr/bin/env python3
"""The ratios of a strings_bench run, as the README gives them.

    build/bench/bench/strings_bench --benchmark_out=run.json --benchmark_out_format=json
    bench/strings_ratios.py run.json

For each routine and text: its time at 65,535 characters; how many times
faster it is than the scan it replaced at 255, 4,095 and 65,535 characters;
for the searches, its time over strstr's and memmem's at each length; and its
time per character at 65,535 over that at 255.
"""
import json
import sys

LENGTHS = (255, 4095, 65535)
REFERENCES = ("window_scan", "per_position", "strlen")


def main(path):
    times = {}
    with open(path) as run:
        for entry in json.load(run)["benchmarks"]:
            routine, text, implementation, length = entry["name"].split("/")
            # Every entry is in microseconds (the benchmark's unit).
            times[(routine, text, implementation, int(length))] = entry["real_time"]

    print("| routine | text | at 65,535 | reference | faster at 255 | 4,095 | 65,535 "
          "| over strstr (255 / 4,095 / 65,535) | over memmem | per character, 65,535 over 255 |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    cases = []
    for routine, text, implementation, _ in times:
        if implementation == "lib" and (routine, text) not in cases:
            cases.append((routine, text))
    for routine, text in cases:
        lib = {n: times[(routine, text, "lib", n)] for n in LENGTHS}
        reference = next(i for i in REFERENCES if (routine, text, i, 255) in times)
        faster = [times[(routine, text, reference, n)] / lib[n] for n in LENGTHS]
        searches = ["", ""]
        if ("search", text, "strstr", 255) in times and routine != "RemoveStringBFromStringA":
            searches = [" / ".join(f"{lib[n] / times[('search', text, c, n)]:.2f}" for n in LENGTHS)
                        for c in ("strstr", "memmem")]
        growth = (lib[65535] / 65535) / (lib[255] / 255)
        print(f"| `{routine}` | {text.replace('_', ' ')} | {lib[65535]:.1f} µs | {reference.replace('_', ' ')} "
              f"| {faster[0]:,.2f} | {faster[1]:,.1f} | {faster[2]:,.0f} | {searches[0]} | {searches[1]} "
              f"| {growth:.2f} |")


if __name__ == "__main__":
    main(sys.argv[1])
