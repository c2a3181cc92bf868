#!/usr/bin/env python3
"""Prints the counters of Google Benchmark JSON results as a table: a counter X is shown with its
goal when the benchmark also reports X_goal (met when X is at most the goal)."""
import json
import sys


def main(paths):
    for path in paths:
        with open(path, encoding="utf-8") as file:
            results = json.load(file)
        for benchmark in results["benchmarks"]:
            print(f"\n{benchmark['name']}")
            counters = {key: value for key, value in benchmark.items()
                        if isinstance(value, (int, float)) and key not in (
                            "family_index", "per_family_instance_index", "repetitions", "repetition_index",
                            "threads", "iterations", "real_time", "cpu_time")}
            rows = []
            for key, value in counters.items():
                if key.endswith("_goal"):
                    continue
                goal = counters.get(key + "_goal")
                met = "" if goal is None else ("yes" if value <= goal else "NO")
                rows.append((key, f"{value:.6g}", "" if goal is None else f"<= {goal:.6g}", met))
            width = max(len(row[0]) for row in rows)
            print(f"  {'what':<{width}}  {'measured':>10}  {'goal':>10}  met")
            for what, measured, goal, met in rows:
                print(f"  {what:<{width}}  {measured:>10}  {goal:>10}  {met}")


if __name__ == "__main__":
    main(sys.argv[1:])
