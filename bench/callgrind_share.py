"""Where the instructions of a round go, from callgrind's own output file.

lvc_round_bench zeroes callgrind's counters after its warm-up rounds and dumps
them after the timed ones, so the dump named "timed rounds" holds exactly the
timed rounds. Every instruction is counted once, in the function that
executed it (its self cost), and that function's object file says whose work
it is: the driver's code counts as the driver's whoever called it (net-snmp's
callbacks included), and net-snmp's, libc's or the stand-in's code counts as
theirs even when the driver called it.
"""

import glob
import json
import os
import re
import subprocess

from agents import quiet_snmp_env

# Object file name -> whose work; the first that matches.
OWNERS = (
    ("driver", re.compile(r"lowvoltagecabinet\.so")),
    ("net-snmp", re.compile(r"libnetsnmp")),
    ("libc", re.compile(r"/(libc|libm|libpthread|libdl|ld-linux[^/]*)[.-][^/]*$")),
    ("C++ runtime", re.compile(r"libstdc\+\+|libgcc_s")),
    ("JSON library", re.compile(r"libjsoncpp")),
    ("stand-in host", re.compile(r"libsmdhost_standin")),
    ("bench", re.compile(r"lvc_round_bench")),
)
OTHER = "other"
_NAMED = re.compile(r"^\((\d+)\)(?: (.*))?$")


def owner_of(obj):
    for name, pattern in OWNERS:
        if pattern.search(obj or ""):
            return name
    return OTHER


class SelfCosts:
    """Self Ir of every (object, function) in one callgrind output file."""

    def __init__(self, path):
        self.total = 0
        self.cost = {}  # (object, function) -> self Ir
        names = {"ob": {}, "fn": {}}
        obj = fn = None
        skip_next = False
        with open(path, errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line:
                    continue
                head = line[0]
                if head.isdigit() or head in "+-*":
                    if skip_next:  # the inclusive cost of a call, not own work
                        skip_next = False
                        continue
                    parts = line.split()
                    if len(parts) < 2:
                        continue
                    ir = int(parts[1])
                    self.total += ir
                    key = (obj, fn)
                    self.cost[key] = self.cost.get(key, 0) + ir
                    continue
                key, _, value = line.partition("=")
                if key in ("ob", "fn"):
                    current = self._name(names[key], value)
                    if key == "ob":
                        obj = current
                    else:
                        fn = current
                elif key in ("cob", "cfn"):
                    # Define the compressed name for later use; the callee's
                    # cost lines come under its own fn= entry.
                    self._name(names[key[1:]], value)
                elif key == "calls":
                    skip_next = True

    @staticmethod
    def _name(table, value):
        m = _NAMED.match(value)
        if not m:
            return value
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), value)

    def by_owner(self):
        out = {}
        for (obj, _), ir in self.cost.items():
            who = owner_of(obj)
            out[who] = out.get(who, 0) + ir
        return out

    def top(self, owner, count):
        rows = [(ir, fn) for (obj, fn), ir in self.cost.items() if owner_of(obj) == owner]
        return sorted(rows, reverse=True)[:count]


def timed_dump(prefix):
    for path in sorted(glob.glob(prefix + "*")):
        with open(path, errors="replace") as f:
            head = f.read(4096)
        if "Trigger: Client Request: timed rounds" in head:
            return path
    raise RuntimeError(f"no callgrind dump of the timed rounds under {prefix}")


def shares(costs, rounds):
    per = float(rounds)
    owners = costs.by_owner()
    out = {"rounds": rounds, "total": costs.total / per,
           "by_owner": {k: v / per for k, v in sorted(owners.items(), key=lambda kv: -kv[1])},
           "driver_top": [[fn, ir / per] for ir, fn in costs.top("driver", 8)],
           "netsnmp_top": [[fn, ir / per] for ir, fn in costs.top("net-snmp", 5)]}
    out["driver"] = out["by_owner"].get("driver", 0.0)
    return out


def measure(round_bench, address, community, max_rep, mode, rounds, prefix, walker="driver"):
    """One callgrind run of `rounds` timed rounds; mode None leaves the device
    as its configuration made it (mode 1, no signals), as the cabinet runs.
    `walker` bare or bare-kept counts a bare walk's instructions instead."""
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    for old in glob.glob(prefix + "*"):
        os.remove(old)
    out = prefix + ".json"
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={prefix}.out",
           round_bench, "rounds", "--address", address, "--community", community,
           "--max-repetitions", str(max_rep), "--warmup", "2", "--rounds", str(rounds),
           "--walker", walker, "--out", out]
    if mode is not None:
        cmd += ["--mode", str(mode)]
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                       env=quiet_snmp_env(), timeout=900)
    if r.returncode != 0:
        raise RuntimeError(f"callgrind run failed: {r.stderr[-800:]}")
    result = shares(SelfCosts(timed_dump(prefix + ".out")), rounds)
    with open(out) as f:
        result["signals"] = json.load(f)["signals"]
    result["max_repetitions"] = max_rep
    result["mode"] = mode
    result["walker"] = walker
    return result


if __name__ == "__main__":
    import sys
    c = SelfCosts(sys.argv[1])
    print(c.total, shares(c, 1))
