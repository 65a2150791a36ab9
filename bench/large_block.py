#!/usr/bin/env python3
"""A block larger than the memory a run may take, copied in a memory cgroup (version 1 or 2)
beside a file of the user's that was read just before: each tool's way side by side with dd
bs=1M, in one invocation.

Every run starts alike: no output file, the source's cache given back, every dirty page
written, and the user's file read twice in the cgroup, so that it is all in the cache. Each
run's wall and cpu time (user + system, and system alone, from wait4) is set against dd's
run of the same round; after it, the share of the user's file still in the cache (mincore,
through fincore) and the cgroup's reclaim count. The same runs then go on:
- in a cgroup without a limit of its own whose parent has the limit, the user's file read in
  the run's cgroup;
- in that child seen as a container sees it: in a mount namespace of its own, with the child's
  folder mounted as the root of the hierarchy, where the path that /proc/self/cgroup names
  is not;
- with a hot source: a source of `--user` MiB whose first third was just read, copied whole
  in a cgroup of `--user` - 44 MiB (256 for the default 300), and how much of it stays in the
  cache;
and, apart from those:
- the 1 TiB sparse image holding 40 MiB of data (three extents, one at an unaligned offset)
  extracted whole, against those 40 MiB as a plain file, both in the cgroup, their caches warm;
- a 20 MB extraction in a cgroup of 1 MiB, and each one's exit status (137: killed for memory).
Run as root (the cgroups are made and removed here):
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
IS_V1 = os.path.isdir(V1)
MOUNT = V1 if IS_V1 else V2


class Cgroup:
    """A memory cgroup of its own, limited to `limit` bytes (none: no limit of its own), in
    `parent` or at the hierarchy's root."""

    def __init__(self, name, limit=None, parent=None):
        self.path = os.path.join(parent.path if parent else MOUNT, name)
        os.mkdir(self.path)
        self.children = []
        if parent:
            parent.children.append(self)
            if not IS_V1:
                parent.write("cgroup.subtree_control", "+memory")
        if limit is not None:
            self.write("memory.limit_in_bytes" if IS_V1 else "memory.max", str(limit))

    def write(self, name, text):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(text)

    def enter(self):
        """For a child: moves it into the cgroup before it runs its program."""
        self.write("cgroup.procs", str(os.getpid()))

    def reclaims(self):
        """How many times the cgroup has had to reclaim: its use met the limit (version 1),
        or its reclaim scanned a page (version 2)."""
        if IS_V1:
            with open(os.path.join(self.path, "memory.failcnt")) as f:
                return int(f.read())
        with open(os.path.join(self.path, "memory.stat")) as f:
            stat = dict(line.split() for line in f)
        return int(stat.get("pgscan", 0))

    def remove(self):
        for child in self.children:
            child.remove()
        os.rmdir(self.path)


def status_of(argv, cgroup):
    """Runs argv in the cgroup; its wall seconds, cpu seconds, system seconds and exit status
    (128 and the signal's number for a run killed by one)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, preexec_fn=cgroup.enter)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_stime, code if code >= 0 else 128 - code


def run(argv, cgroup):
    """Runs argv in the cgroup; wall seconds, cpu seconds and system seconds."""
    *times, code = status_of(argv, cgroup)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(argv)}")
    return times


def in_container_view(cgroup, argv):
    """argv run where the cgroup's folder is the root of the hierarchy, as a container without
    a cgroup namespace of its own sees it."""
    return ["unshare", "--mount", "sh", "-c", f'mount --bind "$0" {MOUNT} && exec "$@"',
            cgroup.path] + argv


def give_back_cache(name):
    """Writes the file's dirty pages and takes it out of the cache."""
    subprocess.run(["dd", f"if={name}", "iflag=nocache", "count=0", "status=none"], check=True)
    subprocess.run(["dd", f"of={name}", "oflag=nocache", "conv=notrunc,fdatasync", "count=0",
                    "status=none"], check=True)


def cached(name):
    """The bytes of the file in the cache."""
    out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", name],
                         check=True, capture_output=True, text=True).stdout
    return int(out.split()[0])


def cached_share(name):
    """The share of the file's bytes in the cache."""
    return cached(name) / os.path.getsize(name)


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


def data_extents(name):
    """The file's data, as (offset, length) pairs, where SEEK_DATA and SEEK_HOLE find it."""
    extents = []
    with open(name, "rb") as f:
        size, at = os.fstat(f.fileno()).st_size, 0
        while at < size:
            try:
                start = os.lseek(f.fileno(), at, os.SEEK_DATA)
            except OSError:
                break
            at = os.lseek(f.fileno(), start, os.SEEK_HOLE)
            extents.append((start, at - start))
    return extents


def same_sparse(one, other):
    """Whether two files of any size hold the same bytes, read through the data of each (a
    hole reads as zeros)."""
    if os.path.getsize(one) != os.path.getsize(other):
        return False
    with open(one, "rb") as a, open(other, "rb") as b:
        for offset, length in data_extents(one) + data_extents(other):
            for at in range(offset, offset + length, 16 * MIB):
                size = min(16 * MIB, offset + length - at)
                if os.pread(a.fileno(), size, at) != os.pread(b.fileno(), size, at):
                    return False
    return True


def warm(name, extents):
    """Reads the file's extents, so that its data is in the cache."""
    with open(name, "rb") as f:
        for offset, length in extents:
            for at in range(offset, offset + length, 16 * MIB):
                os.pread(f.fileno(), min(16 * MIB, offset + length - at), at)


def print_table(title, cases, results, kept_label, kept_format):
    """The medians of each case's wall, cpu and system time ratios against the first case's
    (dd's) of the same round, its wall time, the median of what it kept and of its reclaims."""
    print(title)
    print(f"{'case':44} {'wall s':>7} {'wall×dd':>8} {'cpu×dd':>7} {'sys×dd':>7} "
          f"{kept_label:>11} {'reclaims':>10}")
    dd = results[cases[0][0]]
    for name, _ in cases:
        rows = results[name]
        ratio = [lambda i, k=k: rows[i][k] / max(dd[i][k], 1e-4) for k in range(3)]
        med = [statistics.median(ratio[k](i) for i in range(len(rows))) for k in range(3)]
        print(f"{name:44} {statistics.median(r[0] for r in rows):7.2f} {med[0]:8.2f} "
              f"{med[1]:7.2f} {med[2]:7.2f} "
              f"{kept_format(statistics.median(r[3] for r in rows)):>11} "
              f"{statistics.median(r[4] for r in rows):10.0f}", flush=True)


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
    pin = ["taskset", "-c", args.cores] if args.cores else []
    builds = [(args.build, "")] + ([(args.before, "before: ")] if args.before else [])

    def tool(build, name):
        return os.path.abspath(os.path.join(build, name, name))

    def block_cases(source, size, wrap=lambda argv: argv, tamsel=True):
        cases = [("dd bs=1M", wrap(["dd", f"if={source}", f"of={out}", "bs=1M", "status=none"]))]
        for build, label in builds:
            corvain = tool(build, "corvain")
            cases += [
                (f"{label}corvain at 0 (kernel's copy)", wrap([corvain, source, out, "0", str(size)])),
                (f"{label}corvain at 4097 (read/write loop)",
                 wrap([corvain, source, out, "4097", str(size - 4097)])),
            ]
            if tamsel:
                cases.append((f"{label}tamsel at 0 (kernel's copy)",
                              wrap([tool(build, "tamsel"), out, source, "0"])))
        return cases

    def measure(cases, cgroup, counted, before_run, kept):
        """Each round runs every case in `cgroup`, after `before_run`, on a clean cache;
        `counted` is the cgroup whose reclaims count, `kept` what the run left cached."""
        results = {name: [] for name, _ in cases}
        for _ in range(args.rounds):
            for name, argv in cases:
                if os.path.exists(out):
                    os.remove(out)
                if "tamsel" in name:
                    # tamsel writes into a target that is there: an empty one.
                    open(out, "w").close()
                os.sync()
                before_run()
                reclaimed = counted.reclaims()
                times = run(pin + argv, cgroup)
                results[name].append((*times, kept(), counted.reclaims() - reclaimed))
                os.sync()
        return results

    percent = lambda share: f"{100 * share:.0f}%"
    top = Cgroup(f"bench-large-{os.getpid()}")
    try:
        make_file(source, size)
        make_file(user, args.user * MIB)
        heading = (f"{args.size:g} GiB block, user's file {args.user} MiB, {args.rounds} rounds"
                   f"{', cores ' + args.cores if args.cores else ''}; medians, ratios against "
                   "dd bs=1M of the same round")
        print(heading, flush=True)

        # The limit on the run's own cgroup.
        own = Cgroup("own", args.limit * MIB, top)

        def read_user(cgroup):
            def read():
                give_back_cache(source)
                for _ in range(2):
                    run(["dd", f"if={user}", "of=/dev/null", "bs=1M", "status=none"], cgroup)
            return read

        cases = block_cases(source, size)
        print_table(f"cgroup of {args.limit} MiB, the user's file read in it", cases,
                    measure(cases, own, own, read_user(own), lambda: cached_share(user)),
                    "user cached", percent)

        # The limit on the parent, none on the run's cgroup, where the user's file is read. (On
        # Linux 7.3 it stayed whole beside each run, dd's too, read there or in another child of
        # the parent: the parent's limit was met by reclaiming the block's pages first.)
        parent = Cgroup("parent", args.limit * MIB, top)
        child = Cgroup("child", None, parent)
        cases = block_cases(source, size, tamsel=False)
        print_table(f"parent's cgroup of {args.limit} MiB, none on the run's, the user's file read "
                    "in the run's", cases,
                    measure(cases, child, parent, read_user(child), lambda: cached_share(user)),
                    "user cached", percent)
        cases = block_cases(source, size, wrap=lambda argv: in_container_view(child, argv),
                            tamsel=False)
        print_table("the same, the run's cgroup the root of the hierarchy it sees (a container)",
                    cases,
                    measure(cases, child, parent, read_user(child), lambda: cached_share(user)),
                    "user cached", percent)

        # A hot source: its first third was just read, in the cgroup the copy runs in.
        hot = os.path.join(work, "hot")
        make_file(hot, args.user * MIB)
        hot_cgroup = Cgroup("hot", (args.user - 44) * MIB, top)

        def read_hot():
            give_back_cache(hot)
            run(["dd", f"if={hot}", "of=/dev/null", "bs=1M", f"count={args.user // 3}",
                 "status=none"], hot_cgroup)

        cases = block_cases(hot, args.user * MIB, tamsel=False)
        print_table(f"source of {args.user} MiB, its first {args.user // 3} MiB just read, copied "
                    f"whole in a cgroup of {args.user - 44} MiB", cases,
                    measure(cases, hot_cgroup, hot_cgroup, read_hot, lambda: cached(hot) / MIB),
                    "source MiB", lambda mib: f"{mib:.0f}")
        os.remove(hot)

        # The 1 TiB image holding 40 MiB of data, against its data as a plain file; each one's
        # data in the cache before each run.
        gib = 1 << 30
        huge, plain, huge_out = [os.path.join(work, n) for n in ("huge", "plain", "huge.out")]
        extents = [(gib, 16 * MIB), (2 * gib + 1234, 16 * MIB), ((1 << 40) - 9 * MIB, 8 * MIB)]
        data = sum(length for _, length in extents)
        with open("/dev/urandom", "rb") as random, open(huge, "wb") as f:
            f.truncate(1 << 40)
            for offset, length in extents:
                f.seek(offset)
                f.write(random.read(length))
        with open(huge, "rb") as f, open(plain, "wb") as p:
            for offset, length in extents:
                p.write(os.pread(f.fileno(), length, offset))
        sides = {label: [] for _, label in builds}
        equal = True
        for _ in range(args.rounds):
            for build, label in builds:
                pair = []
                for name, argv, extent in (
                        (huge_out, [tool(build, "corvain"), huge, huge_out, "0", "-1"], extents),
                        (out, [tool(build, "corvain"), plain, out, "0", "-1"], [(0, data)])):
                    if os.path.exists(name):
                        os.remove(name)
                    os.sync()
                    warm(argv[1], extent)
                    pair.append(run(pin + argv, own))
                sides[label].append(pair)
                equal &= same_sparse(huge, huge_out) and same_sparse(plain, out)
        space = os.stat(huge_out).st_blocks * 512 / MIB
        print(f"1 TiB image holding {data >> 20} MiB of data in {len(extents)} extents, extracted "
              f"whole (0 -1) in the cgroup of {args.limit} MiB, against its data as a plain file "
              "(0 -1), data cached; medians, image / plain file of the same round")
        for _, label in builds:
            walls = [image[0] / plain_side[0] for image, plain_side in sides[label]]
            cpus = [image[1] / max(plain_side[1], 1e-4) for image, plain_side in sides[label]]
            image_wall = statistics.median(image[0] for image, _ in sides[label])
            plain_wall = statistics.median(plain_side[0] for _, plain_side in sides[label])
            print(f"{label + 'corvain 1 TiB image / plain file':44} wall {statistics.median(walls):5.2f} "
                  f"[{min(walls):.2f}-{max(walls):.2f}]  cpu {statistics.median(cpus):5.2f}  "
                  f"image {image_wall:.3f}s plain {plain_wall:.3f}s  "
                  f"{'output equal' if equal else 'OUTPUT DIFFERS'}  space {space:.1f} MiB",
                  flush=True)
        for name in (huge, plain, huge_out):
            os.remove(name)

        # A cgroup of 1 MiB: the run finishes, or is killed for memory.
        tiny = Cgroup("tiny", MIB, top)
        count = 20_000_000
        print(f"{count} bytes from 4097 on, in a cgroup of 1 MiB: exit status (137: killed)")
        with open(source, "rb") as f:
            expected = os.pread(f.fileno(), count, 4097)
        tiny_cases = [("dd bs=1M", ["dd", f"if={source}", f"of={out}", "bs=1M", "skip=4097",
                                    f"count={count}", "iflag=skip_bytes,count_bytes",
                                    "status=none"])]
        tiny_cases += [(f"{label}corvain", [tool(build, "corvain"), source, out, "4097", str(count)])
                       for build, label in builds]
        for name, argv in tiny_cases:
            if os.path.exists(out):
                os.remove(out)
            os.sync()
            give_back_cache(source)
            *_, code = status_of(pin + argv, tiny)
            if not os.path.exists(out):
                made = "no output"
            else:
                with open(out, "rb") as f:
                    got = f.read()
                made = ("exact bytes" if got == expected else
                        f"{len(got)} bytes{', a start of the block' if expected.startswith(got) else ''}")
            print(f"  {name:42} status {code:3}  {made}", flush=True)
    finally:
        os.sync()
        top.remove()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
