#!/usr/bin/env python3
"""Runs corvain and tamsel side by side with dd and with a byte-at-a-time stdio copy.

Each pair runs alternately, after one warm-up of each side, so that both see the same
machine; the ratios (tool / reference) are printed as median and range.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def run(argv):
    """Runs argv; gives wall seconds and cpu seconds."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime


def summary(values):
    return f"{statistics.median(values):7.3f} [{min(values):.3f}-{max(values):.3f}]"


def compare(title, tool, reference, pairs, check=None, fresh=(None, None)):
    """Alternates tool and reference; prints the ratios of their wall and cpu times.

    Before each run, untimed, the output file of its side named in `fresh` is removed and
    every dirty page is written back: the page cache stays warm, and no run pays for the
    writeback of the runs before it (which would fall on whichever side runs when the
    kernel's threshold is crossed) or for dropping the pages of the file it replaces.
    """
    def timed(argv, output):
        if output is not None and os.path.exists(output):
            os.remove(output)
        os.sync()
        return run(argv)

    timed(tool, fresh[0]), timed(reference, fresh[1])
    walls, cpus, tool_walls = [], [], []
    for _ in range(pairs):
        tool_wall, tool_cpu = timed(tool, fresh[0])
        ref_wall, ref_cpu = timed(reference, fresh[1])
        walls.append(tool_wall / ref_wall)
        cpus.append(tool_cpu / max(ref_cpu, 1e-4))
        tool_walls.append(tool_wall)
    same = "" if check is None else ("  output equal" if check() else "  OUTPUT DIFFERS")
    print(f"{title:44} wall {summary(walls)}  cpu {summary(cpus)}  "
          f"tool {statistics.median(tool_walls):.3f}s{same}", flush=True)
    return check is None or check()


def make_file(path, size):
    chunk = os.urandom(MIB)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(chunk[:min(left, MIB)])
            left -= MIB


def block_cases(work, tools, size, pairs, aligned_only=False):
    corvain, tamsel = tools["corvain"], tools["tamsel"]
    source = os.path.join(work, "source")
    ok = True
    offsets = [4096] if aligned_only else [4097, 4096]
    for offset in offsets:
        kind = "aligned" if offset % 4096 == 0 else "unaligned"
        count = size - 2 * offset
        mine, theirs = os.path.join(work, "block.tool"), os.path.join(work, "block.dd")
        ok &= compare(f"corvain / dd, {kind} offset", [corvain, source, mine, str(offset), str(count)],
                      ["dd", f"if={source}", f"of={theirs}", "bs=1M", "iflag=skip_bytes,count_bytes",
                       f"skip={offset}", f"count={count}"], pairs,
                      lambda: filecmp.cmp(mine, theirs, shallow=False), fresh=(mine, theirs))
        target_mine, target_theirs = os.path.join(work, "target.tool"), os.path.join(work, "target.dd")
        shutil.copyfile(source, target_mine)
        shutil.copyfile(source, target_theirs)
        ok &= compare(f"tamsel / dd, {kind} offset", [tamsel, target_mine, mine, str(offset)],
                      ["dd", f"if={mine}", f"of={target_theirs}", "bs=1M", "oflag=seek_bytes",
                       "conv=notrunc", f"seek={offset}"], pairs,
                      lambda: filecmp.cmp(target_mine, target_theirs, shallow=False))
        for name in (mine, theirs, target_mine, target_theirs):
            os.remove(name)
    return ok


def bytewise_cases(work, tools, size, pairs):
    corvain, tamsel, bytewise = tools["corvain"], tools["tamsel"], tools["bytewise"]
    source = os.path.join(work, "source")
    mine, theirs = os.path.join(work, "block.tool"), os.path.join(work, "block.ref")
    offset, count = 4097, size - 8194
    ok = compare("corvain / byte-at-a-time", [corvain, source, mine, str(offset), str(count)],
                 [bytewise, "extract", source, theirs, str(offset), str(count)], pairs,
                 lambda: filecmp.cmp(mine, theirs, shallow=False), fresh=(mine, theirs))
    target = os.path.join(work, "target")
    shutil.copyfile(source, target)
    ok &= compare("tamsel / byte-at-a-time", [tamsel, target, mine, str(offset)],
                  [bytewise, "insert", target, mine, str(offset)], pairs)
    for name in (mine, theirs, target):
        os.remove(name)
    return ok


def memory(work, tools, size):
    source = os.path.join(work, "source")
    block = os.path.join(work, "block")
    def peak(argv):
        out = subprocess.run([tools["peak"]] + argv, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, check=True)
        return int(out.stderr)

    print("peak resident memory (KiB):       1 MiB block   whole block")
    for name in ("corvain", "tamsel"):
        peaks = []
        for count in (MIB, size - 8192):
            if name == "corvain":
                peaks.append(peak([tools["corvain"], source, block, "4097", str(count)]))
            else:
                run([tools["corvain"], source, block, "4097", str(count)])
                peaks.append(peak([tools["tamsel"], os.path.join(work, "target"), block, "4097"]))
        print(f"  {name:31} {peaks[0]:12} {peaks[1]:13}   difference {peaks[1] - peaks[0]}")
    for name in (block, os.path.join(work, "target")):
        if os.path.exists(name):
            os.remove(name)


def xfs_cases(work, tools, size, pairs):
    if os.geteuid() != 0 or shutil.which("mkfs.xfs") is None:
        print("XFS: skipped (needs root and mkfs.xfs from xfsprogs)")
        return True
    image, mountpoint = os.path.join(work, "xfs.img"), os.path.join(work, "xfs")
    os.makedirs(mountpoint, exist_ok=True)
    with open(image, "wb") as f:
        f.truncate(5 * size + 512 * MIB)
    if (subprocess.run(["mkfs.xfs", "-q", "-f", image], capture_output=True).returncode != 0 or
            subprocess.run(["mount", "-o", "loop", image, mountpoint],
                           capture_output=True).returncode != 0):
        print("XFS: skipped (can't make or mount a loop image here)")
        os.remove(image)
        return True
    try:
        print("on XFS (loop image), block-aligned offsets:")
        make_file(os.path.join(mountpoint, "source"), size)
        return block_cases(mountpoint, tools, size, pairs, aligned_only=True)
    finally:
        subprocess.run(["umount", mountpoint])
        os.remove(image)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--size", type=int, default=1 << 30)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--work", default=os.path.join(os.path.dirname(__file__), "work"))
    parser.add_argument("--skip-bytewise", action="store_true")
    args = parser.parse_args()
    tools = {name: os.path.abspath(os.path.join(args.build, folder, name))
             for folder, name in (("corvain", "corvain"), ("tamsel", "tamsel"), ("bench", "bytewise"), ("bench", "peak"))}
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(dir=args.work)
    try:
        make_file(os.path.join(work, "source"), args.size)
        fs = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True, text=True).stdout.strip()
        print(f"{args.size} bytes, {args.pairs} pairs after a warm-up, in {work} ({fs})")
        print("ratio tool / reference:                      median [range]")
        ok = block_cases(work, tools, args.size, args.pairs)
        if not args.skip_bytewise:
            ok &= bytewise_cases(work, tools, args.size, args.pairs)
        memory(work, tools, args.size)
        ok &= xfs_cases(work, tools, args.size, args.pairs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
