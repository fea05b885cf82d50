#!/usr/bin/env python3
"""Interleaved timing of two extractors on one archive, for a ratio that holds through noise.

    paired.py --ours BIN --archive ZIP [--pairs N] [--mode over|empty]

Each program extracts ZIP in a folder of its own, one run of ours and then one of 7-Zip's
"7zz x -y", N times over, each spawned straight (no shell) with its output thrown away. A
best-of-N figure for each program taken minutes apart moves with whatever else the machine
did meanwhile; runs taken side by side share it, so the median of the pairs' ratios is the
steadier reading. "over" extracts over the files of the run before (each member replaces a
file); "empty" removes everything but the archive before each run (untimed). Prints one line:

    pairs 60 over: ours median 12.61 ms, 7zz median 25.02 ms, median ratio 0.50 (quartiles 0.47 0.53)
"""
import argparse
import os
import shutil
import statistics
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", required=True)
    parser.add_argument("--archive", required=True)
    parser.add_argument("--pairs", type=int, default=60)
    parser.add_argument("--mode", choices=("over", "empty"), default="over")
    args = parser.parse_args()

    seven = shutil.which("7zz")
    if seven is None:
        print("7-Zip (7zz) is not installed: no pairs")
        return
    commands = {"ours": [os.path.realpath(args.ours), "ARC.ZIP"], "7zz": [seven, "x", "-y", "ARC.ZIP"]}
    work = tempfile.mkdtemp()
    try:
        folders = {}
        for name in commands:
            folders[name] = os.path.join(work, name)
            os.makedirs(folders[name])
            shutil.copy(args.archive, os.path.join(folders[name], "ARC.ZIP"))
        null = os.open(os.devnull, os.O_WRONLY)

        def run(name):
            folder = folders[name]
            if args.mode == "empty":
                for entry in os.listdir(folder):
                    if entry != "ARC.ZIP":
                        os.unlink(os.path.join(folder, entry))
            os.chdir(folder)
            start = time.perf_counter()
            pid = os.posix_spawn(commands[name][0], commands[name], os.environ,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
            os.waitpid(pid, 0)
            return time.perf_counter() - start

        for name in commands:  # warm-up: the files of a run before, the caches
            run(name)
            run(name)
        times = {name: [] for name in commands}
        ratios = []
        for _ in range(args.pairs):
            ours = run("ours")
            theirs = run("7zz")
            times["ours"].append(ours)
            times["7zz"].append(theirs)
            ratios.append(ours / theirs)
        quartiles = statistics.quantiles(ratios, n=4)
        print("pairs %d %s: ours median %.2f ms, 7zz median %.2f ms, median ratio %.2f (quartiles %.2f %.2f)" % (
            args.pairs, args.mode, statistics.median(times["ours"]) * 1e3, statistics.median(times["7zz"]) * 1e3,
            statistics.median(ratios), quartiles[0], quartiles[2]))
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
