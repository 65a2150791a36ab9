#!/usr/bin/env python3
"""A block larger than the memory a run may take, copied in a memory cgroup (version 1 or 2)
beside a file of the user's that was read just before: each tool's way side by side with dd
bs=1M, in one invocation.

Every run starts alike: no output file, the source's cache given back, every dirty page
written, and the user's file read twice in the cgroup, so that it is all in the cache. Each
run's wall and cpu time (user + system, and system alone, from wait4) is set against dd's
run of the same round; after it, the share of the user's file still in the cache (mincore,
through fincore) and the cgroup's reclaim count. Run as root (the cgroup is made and removed
here):
  sudo python3 bench/large_block.py --build build/release [--before BUILD] [--size GIB]
      [--limit MIB] [--user MIB] [--rounds N] [--cores LIST] [--work DIR]
--before adds the runs of another build (an earlier commit's) beside them; --cores pins every
run to those cores (taskset's list).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

MIB = 1 << 20
V1 = "/sys/fs/cgroup/memory"
V2 = "/sys/fs/cgroup"


class Cgroup:
    """A memory cgroup of its own, limited to `limit` bytes."""

    def __init__(self, limit):
        name = f"bench-large-{os.getpid()}"
        self.v1 = os.path.isdir(V1)
        self.path = os.path.join(V1 if self.v1 else V2, name)
        os.mkdir(self.path)
        self.write("memory.limit_in_bytes" if self.v1 else "memory.max", str(limit))

    def write(self, name, text):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(text)

    def enter(self):
        """For a child: moves it into the cgroup before it runs its program."""
        self.write("cgroup.procs", str(os.getpid()))

    def reclaims(self):
        """How many times the cgroup has had to reclaim: its use met the limit (version 1),
        or its reclaim scanned a page (version 2)."""
        if self.v1:
            with open(os.path.join(self.path, "memory.failcnt")) as f:
                return int(f.read())
        with open(os.path.join(self.path, "memory.stat")) as f:
            stat = dict(line.split() for line in f)
        return int(stat.get("pgscan", 0))

    def remove(self):
        os.rmdir(self.path)


def run(argv, cgroup):
    """Runs argv in the cgroup; wall seconds, cpu seconds and system seconds."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, preexec_fn=cgroup.enter)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_stime


def give_back_cache(name):
    """Writes the file's dirty pages and takes it out of the cache."""
    subprocess.run(["dd", f"if={name}", "iflag=nocache", "count=0", "status=none"], check=True)
    subprocess.run(["dd", f"of={name}", "oflag=nocache", "conv=notrunc,fdatasync", "count=0",
                    "status=none"], check=True)


def cached_share(name):
    """The share of the file's bytes in the cache."""
    out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", name],
                         check=True, capture_output=True, text=True).stdout
    return int(out.split()[0]) / os.path.getsize(name)


def make_file(name, size):
    """A file of `size` bytes of random data, written once and kept for the rounds."""
    if os.path.exists(name) and os.path.getsize(name) == size:
        return
    with open("/dev/urandom", "rb") as random, open(name, "wb") as f:
        chunk = random.read(64 * MIB)
        left = size
        while left > 0:
            f.write(chunk[:min(left, len(chunk))])
            left -= min(left, len(chunk))
    give_back_cache(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--size", type=float, default=4, help="the block, GiB")
    parser.add_argument("--limit", type=int, default=1024, help="the cgroup's limit, MiB")
    parser.add_argument("--user", type=int, default=300, help="the user's file, MiB")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", default=".")
    parser.add_argument("--before", help="another build whose runs are set beside")
    parser.add_argument("--cores", help="the cores every run is pinned to")
    args = parser.parse_args()

    work = os.path.join(os.path.abspath(args.work), f"bench-large-{os.getpid()}")
    os.mkdir(work)
    source = os.path.join(work, "source")
    user = os.path.join(work, "user")
    out = os.path.join(work, "out")
    size = int(args.size * 1024 * MIB)
    make_file(source, size)
    make_file(user, args.user * MIB)

    def tools(build, label):
        corvain = os.path.abspath(os.path.join(build, "corvain", "corvain"))
        tamsel = os.path.abspath(os.path.join(build, "tamsel", "tamsel"))
        return [
            (f"{label}corvain at 0 (kernel's copy)", [corvain, source, out, "0", str(size)]),
            (f"{label}corvain at 4097 (read/write loop)",
             [corvain, source, out, "4097", str(size - 4097)]),
            (f"{label}tamsel at 0 (kernel's copy)", [tamsel, out, source, "0"]),
        ]

    cases = [("dd bs=1M", ["dd", f"if={source}", f"of={out}", "bs=1M", "status=none"])]
    cases += tools(args.build, "")
    if args.before:
        cases += tools(args.before, "before: ")
    pin = ["taskset", "-c", args.cores] if args.cores else []
    cgroup = Cgroup(args.limit * MIB)
    results = {name: [] for name, _ in cases}
    try:
        for _ in range(args.rounds):
            for name, argv in cases:
                if os.path.exists(out):
                    os.remove(out)
                if "tamsel" in name:
                    # tamsel writes into a target that is there: an empty one.
                    open(out, "w").close()
                os.sync()
                give_back_cache(source)
                for _ in range(2):
                    run(["dd", f"if={user}", "of=/dev/null", "bs=1M", "status=none"], cgroup)
                reclaimed = cgroup.reclaims()
                wall, cpu, system = run(pin + argv, cgroup)
                results[name].append((wall, cpu, system, cached_share(user),
                                      cgroup.reclaims() - reclaimed))
                os.sync()
    finally:
        cgroup.remove()
        shutil.rmtree(work)

    print(f"{args.size:g} GiB block, cgroup of {args.limit} MiB, user's file {args.user} MiB, "
          f"{args.rounds} rounds{', cores ' + args.cores if args.cores else ''}; medians, "
          "ratios against dd bs=1M of the same round")
    print(f"{'case':44} {'wall s':>7} {'wall×dd':>8} {'cpu×dd':>7} {'sys×dd':>7} "
          f"{'user cached':>11} {'reclaims':>10}")
    dd = results[cases[0][0]]
    for name, _ in cases:
        rows = results[name]
        ratio = [lambda i, k=k: rows[i][k] / dd[i][k] for k in range(3)]
        med = [statistics.median(ratio[k](i) for i in range(len(rows))) for k in range(3)]
        print(f"{name:44} {statistics.median(r[0] for r in rows):7.2f} {med[0]:8.2f} "
              f"{med[1]:7.2f} {med[2]:7.2f} "
              f"{100 * statistics.median(r[3] for r in rows):10.0f}% "
              f"{statistics.median(r[4] for r in rows):10.0f}")


if __name__ == "__main__":
    main()
