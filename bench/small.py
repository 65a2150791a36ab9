#!/usr/bin/env python3
"""A small run's own cost: corvain and tamsel against dd on blocks of a few bytes.

For each build given (NAME=FOLDER, a build folder holding corvain/corvain and
tamsel/tamsel), each case runs the tool and dd alternately, pair after pair, after one
warm-up of each side. A side's time in a pair is the sum over CALLS runs in a row, its cpu
time the user and system time of those runs as wait4 reports it for each child. Printed:
the median and range of the cpu and wall ratios, tool / dd, and the tool's median cpu per
run. Every run's output is checked against dd's.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time


def run(argv):
    """Runs argv with no input and its output discarded; gives wall and cpu seconds."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 0),
                                           (os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed ({os.waitstatus_to_exitcode(status)}): {' '.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime


def summary(values):
    return f"{statistics.median(values):6.3f} [{min(values):.3f}-{max(values):.3f}]"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Case:
    """One small run: how to prepare each side's files, its command, and its output."""

    def __init__(self, title, tool, dd, before, output):
        self.title, self.tool, self.dd, self.before, self.output = title, tool, dd, before, output


def cases(work, dd):
    source = os.path.join(work, "source")
    piece = os.path.join(work, "piece")
    out_tool, out_dd = os.path.join(work, "out.tool"), os.path.join(work, "out.dd")
    target_tool, target_dd = os.path.join(work, "target.tool"), os.path.join(work, "target.dd")

    def removed(*paths):
        def before():
            for path in paths:
                if os.path.exists(path):
                    os.remove(path)
        return before

    def extraction(offset, count):
        return Case(f"extract {count} B at {offset}",
                    lambda b: [b["corvain"], source, out_tool, str(offset), str(count)],
                    [dd, f"if={source}", f"of={out_dd}", f"bs={count}", f"skip={offset}",
                     "count=1", "iflag=skip_bytes", "status=none"],
                    (removed(out_tool), removed(out_dd)), (out_tool, out_dd))

    insertion = Case("insert 5 B at 10",
                     lambda b: [b["tamsel"], target_tool, piece, "10"],
                     [dd, f"if={piece}", f"of={target_dd}", "bs=5", "seek=10",
                      "oflag=seek_bytes", "conv=notrunc", "status=none"],
                     (lambda: None, lambda: None), (target_tool, target_dd))
    return [extraction(10, 5), extraction(4096, 4096), insertion]


def measure(case, build, pairs, calls):
    tool = case.tool(build)

    def side(argv, before):
        wall = cpu = 0.0
        for _ in range(calls):
            before()
            w, c = run(argv)
            wall, cpu = wall + w, cpu + c
        return wall, cpu

    side(tool, case.before[0]), side(case.dd, case.before[1])
    walls, cpus, tool_cpus = [], [], []
    for _ in range(pairs):
        tool_wall, tool_cpu = side(tool, case.before[0])
        dd_wall, dd_cpu = side(case.dd, case.before[1])
        walls.append(tool_wall / dd_wall)
        cpus.append(tool_cpu / max(dd_cpu, 1e-6))
        tool_cpus.append(tool_cpu / calls)
    same = read(case.output[0]) == read(case.output[1])
    return cpus, walls, statistics.median(tool_cpus), same


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("builds", nargs="+", metavar="NAME=FOLDER")
    parser.add_argument("--pairs", type=int, default=30)
    parser.add_argument("--calls", type=int, default=3)
    parser.add_argument("--work", default=os.path.join(os.path.dirname(__file__), "work"))
    args = parser.parse_args()
    dd = shutil.which("dd")
    builds = []
    for given in args.builds:
        name, _, folder = given.partition("=")
        tools = {tool: os.path.abspath(os.path.join(folder, tool, tool))
                 for tool in ("corvain", "tamsel")}
        missing = [path for path in tools.values() if not os.access(path, os.X_OK)]
        if missing:
            sys.exit(f"no program {missing[0]} (build {name})")
        builds.append((name, tools))
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(dir=args.work)
    ok = True
    try:
        with open(os.path.join(work, "source"), "wb") as f:
            f.write(os.urandom(1 << 16))
        with open(os.path.join(work, "piece"), "wb") as f:
            f.write(b"piece")
        for name in ("target.tool", "target.dd"):
            with open(os.path.join(work, name), "wb") as f:
                f.write(bytes(4096))
        cpus = len(os.sched_getaffinity(0))
        # The folder as the repository names it, not as this machine does.
        shown = os.path.relpath(work, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        print(f"{args.pairs} pairs of {args.calls} runs a side after a warm-up, "
              f"on {cpus} cpus, in {shown}")
        print(f"{'ratio tool / dd:':34} {'cpu median [range]':22}  {'wall median [range]':22}"
              "  tool cpu a run")
        for case in cases(work, dd):
            for name, tools in builds:
                cpu, wall, tool_cpu, same = measure(case, tools, args.pairs, args.calls)
                ok &= same
                print(f"{case.title + ', ' + name:34} {summary(cpu):22}  {summary(wall):22}"
                      f"  {tool_cpu * 1000:.2f} ms{'' if same else '  OUTPUT DIFFERS'}",
                      flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
