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


def compare(title, tool, reference, pairs, check=None, fresh=(None, None), note=None):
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
    extra = "" if note is None else "  " + note()
    print(f"{title:44} wall {summary(walls)}  cpu {summary(cpus)}  "
          f"tool {statistics.median(tool_walls):.3f}s{same}{extra}", flush=True)
    return check is None or check()


def make_file(path, size):
    chunk = os.urandom(MIB)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(chunk[:min(left, MIB)])
            left -= MIB


def allocated(path):
    return os.stat(path).st_blocks * 512


def make_sparse(path, size, extents):
    """A file of `size` bytes holding random data at each (offset, length), holes elsewhere."""
    with open(path, "wb") as f:
        f.truncate(size)
        for offset, length in extents:
            f.seek(offset)
            left = length
            while left > 0:
                f.write(os.urandom(min(left, MIB)))
                left -= MIB


def same_sparse(mine, theirs):
    """Compares two files through their data only, each hole of one read as zeros."""
    return subprocess.run(["cmp", mine, theirs], capture_output=True).returncode == 0


def sparse_cases(work, tools, pairs):
    """A 4 GiB image holding 40 MiB of data in three extents, one off a block boundary."""
    corvain, tamsel = tools["corvain"], tools["tamsel"]
    gib = 1 << 30
    size = 4 * gib
    extents = [(gib, 16 * MIB), (2 * gib + 1234, 16 * MIB), (size - 9 * MIB, 8 * MIB)]
    data = sum(length for _, length in extents)
    image = os.path.join(work, "image")
    make_sparse(image, size, extents)
    print(f"sparse: {size} bytes holding {data >> 20} MiB of data in {len(extents)} extents "
          f"(output's disk space in MiB, tool / dd)")
    mine, theirs = os.path.join(work, "image.tool"), os.path.join(work, "image.dd")
    space = lambda a, b: lambda: f"space {allocated(a) / MIB:.1f} / {allocated(b) / MIB:.1f}"
    ok = compare("corvain / dd conv=sparse, whole image at 3",
                 [corvain, image, mine, "3", str(size - 3)],
                 ["dd", f"if={image}", f"of={theirs}", "bs=1M", "conv=sparse",
                  "iflag=skip_bytes", "skip=3"], pairs,
                 lambda: same_sparse(mine, theirs), fresh=(mine, theirs), note=space(mine, theirs))
    target_mine, target_theirs = os.path.join(work, "target.tool"), os.path.join(work, "target.dd")
    ok &= compare("tamsel / dd conv=sparse, new target at 4097",
                  [tamsel, target_mine, mine, "4097"],
                  ["dd", f"if={mine}", f"of={target_theirs}", "bs=1M", "conv=sparse,notrunc",
                   "oflag=seek_bytes", "seek=4097"], pairs,
                  lambda: same_sparse(target_mine, target_theirs),
                  fresh=(target_mine, target_theirs), note=space(target_mine, target_theirs))
    for name in (image, mine, theirs, target_mine, target_theirs):
        os.remove(name)

    # The same data in a 1 TiB image, against the data alone as a plain file.
    huge, plain = os.path.join(work, "huge"), os.path.join(work, "plain")
    make_sparse(huge, 1 << 40, extents)
    make_file(plain, data)
    ok &= compare("corvain 1 TiB image / its data as a plain file",
                  [corvain, huge, mine, "0", str(1 << 40)],
                  [corvain, plain, theirs, "0", str(data)], pairs,
                  fresh=(mine, theirs), note=space(mine, theirs))
    for name in (huge, plain, mine, theirs):
        os.remove(name)
    return ok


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
    parser.add_argument("--skip-sparse", action="store_true")
    parser.add_argument("--only-sparse", action="store_true")
    args = parser.parse_args()
    tools = {name: os.path.abspath(os.path.join(args.build, folder, name))
             for folder, name in (("corvain", "corvain"), ("tamsel", "tamsel"), ("bench", "bytewise"), ("bench", "peak"))}
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(dir=args.work)
    try:
        if not args.only_sparse:
            make_file(os.path.join(work, "source"), args.size)
        fs = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True, text=True).stdout.strip()
        # stat names the magic number that ext2, ext3 and ext4 share by the first two alone.
        fs = "ext2/ext3/ext4" if fs == "ext2/ext3" else fs
        # The folder as the repository names it, not as this machine does.
        shown = os.path.relpath(work, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        print(f"{args.size} bytes, {args.pairs} pairs after a warm-up, in {shown} ({fs})")
        print("ratio tool / reference:                      median [range]")
        ok = True
        if not args.only_sparse:
            ok &= block_cases(work, tools, args.size, args.pairs)
            if not args.skip_bytewise:
                ok &= bytewise_cases(work, tools, args.size, args.pairs)
        if not args.skip_sparse:
            ok &= sparse_cases(work, tools, args.pairs)
        if not args.only_sparse:
            memory(work, tools, args.size)
            ok &= xfs_cases(work, tools, args.size, args.pairs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
