"""Where the instructions of a round go, from callgrind's call graph.

lvc_round_bench zeroes callgrind's counters after its warm-up rounds and dumps
them after the timed ones, so the dump named "timed rounds" holds exactly the
timed rounds. callgrind_annotate's calling tree gives each function's
inclusive cost and the cost of every call it makes; functions inlined from
headers appear once per header and are merged under their own name.
"""

import glob
import json
import os
import re
import subprocess

from agents import quiet_snmp_env

_LINE = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+([*>])\s+(.*)$")
_TOTAL = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+PROGRAM TOTALS")
_CALLS = re.compile(r" \([\d,]+x\)")

NETSNMP = "libnetsnmp"
HOST = "libsmdhost_standin"
PLUGIN = "lowvoltagecabinet.so"
OPEN_CLOSE = {"snmp_sess_open", "snmp_sess_close", "snmp_open", "snmp_close"}
REQUESTS = {"snmp_sess_synch_response", "snmp_synch_response"}


def _split(entry):
    """'file:function (3x) [object]' -> (function, object or None)."""
    obj = None
    if entry.endswith("]") and " [" in entry:
        entry, obj = entry[:-1].rsplit(" [", 1)
    entry = _CALLS.sub("", entry)
    _, function = entry.split(":", 1) if ":" in entry else ("", entry)
    return function.strip(), obj


class CallGraph:
    def __init__(self, annotate_output):
        self.total = 0
        # A function inlined from headers has one entry per header. The entry
        # of its own file holds its whole inclusive cost, but each entry lists
        # only the calls made from its own lines.
        self.inclusive = {}   # function -> inclusive Ir (the largest of its entries)
        self.calls = {}       # function -> {callee: Ir of those calls}, all entries
        self.obj = {}         # function -> object file it lives in
        caller = None
        for line in annotate_output.splitlines():
            m = _TOTAL.match(line)
            if m:
                self.total = int(m.group(1).replace(",", ""))
                continue
            m = _LINE.match(line)
            if not m:
                continue
            cost = int(m.group(1).replace(",", ""))
            function, obj = _split(m.group(3))
            if obj:
                self.obj.setdefault(function, obj)
            if m.group(2) == "*":
                caller = function
                self.inclusive[caller] = max(self.inclusive.get(caller, 0), cost)
                self.calls.setdefault(caller, {})
            elif caller is not None:
                callees = self.calls[caller]
                callees[function] = callees.get(function, 0) + cost

    def find(self, pattern):
        """Functions whose name contains `pattern`."""
        return [f for f in self.inclusive if pattern in f]

    def inclusive_of(self, pattern):
        return sum(self.inclusive[f] for f in self.find(pattern))

    def in_object(self, function, name):
        return name in (self.obj.get(function) or "")

    def calls_into(self, caller_pattern, name=None, functions=None):
        """Ir of the calls that `caller_pattern`'s functions make into an
        object (by name) or into a set of functions."""
        total = 0
        for caller in self.find(caller_pattern):
            for callee, cost in self.calls[caller].items():
                base = callee.split("(", 1)[0]
                if (name and self.in_object(callee, name)) or (functions and base in functions):
                    total += cost
        return total

    def host_cost_below(self, function, seen=()):
        """Ir spent in the host (the stand-in) by `function` and the driver
        code it calls, each callee's host share scaled to the calls made here."""
        cost = 0
        for callee, call_cost in self.calls.get(function, {}).items():
            if self.in_object(callee, HOST):
                cost += call_cost
            elif self.in_object(callee, PLUGIN) and callee not in seen and self.inclusive.get(callee):
                share = self.host_cost_below(callee, seen + (function,)) / self.inclusive[callee]
                cost += call_cost * share
        return cost


def annotate(path):
    r = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--tree=calling",
                        "--threshold=100", path], capture_output=True, text=True, check=True)
    return r.stdout


def timed_dump(prefix):
    for path in sorted(glob.glob(prefix + "*")):
        with open(path, errors="replace") as f:
            head = f.read(4096)
        if "Trigger: Client Request: timed rounds" in head:
            return path
    raise RuntimeError(f"no callgrind dump of the timed rounds under {prefix}")


def shares(graph, rounds):
    per = float(rounds)
    round_done = graph.inclusive_of("::RoundDone()")
    host = sum(graph.host_cost_below(f) for f in graph.find("::RoundDone()"))
    decode = graph.inclusive_of("decodeVariable(")
    walk = graph.inclusive_of("lowvoltagecabinet::do_sample()")
    netsnmp = graph.calls_into("lowvoltagecabinet::do_sample()", name=NETSNMP)
    walk_self = walk - netsnmp - round_done - decode
    out = {
        "rounds": rounds,
        "total": graph.total / per,
        "round": walk / per,
        "decode": decode / per,
        "round_done": round_done / per,
        "host": host / per,
        "round_done_own": (round_done - host) / per,
        "walk_self": walk_self / per,
        "netsnmp": netsnmp / per,
        "open_close": graph.calls_into("lowvoltagecabinet::do_sample()", functions=OPEN_CLOSE) / per,
        "requests": graph.calls_into("lowvoltagecabinet::do_sample()", functions=REQUESTS) / per,
    }
    out["driver"] = out["decode"] + out["round_done_own"] + out["walk_self"]
    return out


def measure(round_bench, address, community, max_rep, mode, rounds, prefix):
    """One callgrind run of `rounds` timed rounds; mode None leaves the device
    as its configuration made it (mode 1, no signals), as the cabinet runs."""
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    for old in glob.glob(prefix + "*"):
        os.remove(old)
    out = prefix + ".json"
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={prefix}.out",
           round_bench, "rounds", "--address", address, "--community", community,
           "--max-repetitions", str(max_rep), "--warmup", "2", "--rounds", str(rounds),
           "--out", out]
    if mode is not None:
        cmd += ["--mode", str(mode)]
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                       env=quiet_snmp_env(), timeout=600)
    if r.returncode != 0:
        raise RuntimeError(f"callgrind run failed: {r.stderr[-800:]}")
    result = shares(CallGraph(annotate(timed_dump(prefix + ".out"))), rounds)
    with open(out) as f:
        result["signals"] = json.load(f)["signals"]
    result["max_repetitions"] = max_rep
    result["mode"] = mode
    return result
