#!/usr/bin/env python3
"""Where the guest instructions of a qemu_insn_ratio.py --profile run went:
per object file and per function, for one run or for the difference of two
(a run with limits less the same run without), per round.

Each block's file offset (bench/qemu/insn_profile.c) is turned into the
file's own address through its program headers and named by the nearest
symbol at or below it (nm, the static and the dynamic table; ARM's Thumb bit
cleared). A library with no static table names its code by the exported
function before it, which can be another's: read those rows as "near".

    python3 bench/qemu_insn_profile.py out/qemu-insn/smdhost_limits.profile \\
        [--minus out/qemu-insn/smdhost.profile] [--rounds 2000] [--top 40]
"""

import argparse
import bisect
import collections
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
ROOT = os.path.join(SOURCE, "out", "controller-root")


def loads_of(path):
    """(offset, vaddr, filesz) of each PT_LOAD of the ELF file PATH."""
    out = subprocess.run(["readelf", "-lW", path], capture_output=True, text=True).stdout
    loads = []
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == "LOAD":
            loads.append((int(parts[1], 16), int(parts[2], 16), int(parts[4], 16)))
    return loads


def symbols_of(path):
    """Sorted (address, name) of the functions in PATH's symbol tables."""
    found = {}
    for extra in ([], ["-D"]):
        out = subprocess.run(["nm", "-C", "--defined-only", *extra, path],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            m = re.match(r"([0-9a-f]+) ([tTwWiI]) (.+)", line)
            # ARM's mapping symbols ($a, $t, $d) mark code and data, not functions.
            if m and not m.group(3).startswith("$"):
                found.setdefault(int(m.group(1), 16) & ~1, m.group(3))
    return sorted(found.items())


class Namer:
    def __init__(self, root):
        self.root = root
        self.files = {}

    def name(self, path, offset):
        if path not in self.files:
            # The tree is mounted at /src in the root while programs run there.
            if path.startswith("/src/"):
                local = os.path.join(SOURCE, path[len("/src/"):])
            else:
                local = os.path.join(self.root, path.lstrip("/"))
            if os.path.exists(local):
                syms = symbols_of(local)
                self.files[path] = (loads_of(local), [a for a, _ in syms], [n for _, n in syms])
            else:
                self.files[path] = ([], [], [])
        loads, addresses, names = self.files[path]
        vaddr = offset
        for off, va, size in loads:
            if off <= offset < off + size:
                vaddr = offset - off + va
                break
        i = bisect.bisect_right(addresses, vaddr) - 1
        return names[i] if i >= 0 else f"?{vaddr:#x}"


def read_profile(path, namer):
    by_object = collections.Counter()
    by_function = collections.Counter()
    with open(path) as f:
        for line in f:
            count, insns, offset, where = line.rstrip("\n").split(" ", 3)
            n = int(count) * int(insns)
            obj = os.path.basename(where)
            by_object[obj] += n
            if where != "?":
                by_function[(obj, namer.name(where, int(offset, 16)))] += n
    return by_object, by_function


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("profile")
    p.add_argument("--minus", help="a profile to subtract, the run without limits")
    p.add_argument("--rounds", type=int, default=2000)
    p.add_argument("--top", type=int, default=40)
    p.add_argument("--root", default=ROOT)
    args = p.parse_args()
    namer = Namer(args.root)
    objects, functions = read_profile(args.profile, namer)
    if args.minus:
        less_objects, less_functions = read_profile(args.minus, namer)
        objects.subtract(less_objects)
        functions.subtract(less_functions)
    r = args.rounds
    total = sum(objects.values())
    print(f"total {total:,} ({total / r:,.0f} a round)")
    print("\nby object, a round:")
    for obj, n in sorted(objects.items(), key=lambda kv: -abs(kv[1])):
        if abs(n) >= r:
            print(f"{n / r:12,.0f}  {obj}")
    print("\nby function, a round:")
    for (obj, fn), n in sorted(functions.items(), key=lambda kv: -abs(kv[1]))[:args.top]:
        print(f"{n / r:12,.0f}  {obj}  {fn[:110]}")


if __name__ == "__main__":
    main()
