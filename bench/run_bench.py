#!/usr/bin/env python3
"""One benchmark run of the cabinet driver against loopback agents, one table.

Measures, against net-snmp's snmpd and snmpsim serving the same data file:
  - a round of do_sample through the loaded plug-in, in the default request
    shape and with "snmp_max_repetitions" 100: wall time, requests;
  - paired with each round, right before or after it: a bare net-snmp walk of
    the same shape in the same process, one snmpbulkwalk -Cn1 -Cr100 (or
    -Cn0 -Cr100) run as a whole process, and one smdhost run of one round
    (the driver as a whole process); the ratio of each pair, and the median
    and spread of those ratios;
  - the instructions of a round under callgrind and the driver's share of them;
  - N threaded devices against one snmpd: rounds per device per minute against
    the ideal 60 / (walk + 5 s), peak RSS, CPU per round.
Prints the table (Markdown) and writes every number as JSON.
"""

import argparse
import json
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import callgrind_share  # noqa: E402
from agents import Agents, quiet_snmp_env  # noqa: E402
from relay import CountingRelay  # noqa: E402

ROOT_OID = ".1.3.6.1.4.1.2011.6.178.1.1.9.12"
COMMUNITY = "cabinet"
PAUSE_S = 5.0
PACED_ROUND_DONE = "lvc_round_bench: round done"


class Bench:
    def __init__(self, args):
        self.args = args
        self.runner = os.path.join(args.build, "bench", "lvc_round_bench")
        self.smdhost = os.path.join(args.build, "smdhost", "smdhost")
        self.plugin = os.path.join(args.build, "Drivers", "Socketlowvoltagecabinet",
                                   "lowvoltagecabinet.so")
        self.tmp = tempfile.mkdtemp(prefix="lvc-bench-")

    # ---- lvc_round_bench -------------------------------------------------

    def round_bench(self, command, address, extra, timeout):
        out = os.path.join(self.tmp, f"{command}.json")
        err = os.path.join(self.tmp, f"{command}.stderr")
        cmd = [self.runner, command, "--address", address, "--community", COMMUNITY,
               "--out", out] + [str(x) for x in extra]
        with open(err, "w") as errf:
            r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=errf, env=quiet_snmp_env(),
                               timeout=timeout)
        with open(err) as errf:
            stderr = errf.read()
        if r.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed ({r.returncode}): {stderr[-500:]}")
        with open(out) as f:
            result = json.load(f)
        result["driver_messages"] = sum(1 for line in stderr.splitlines()
                                        if line.startswith("lowvoltagecabinet:"))
        return result

    def rounds(self, agent, max_rep, rounds, warmup=5, mode=None):
        extra = ["--max-repetitions", max_rep, "--rounds", rounds, "--warmup", warmup]
        if mode is not None:
            extra += ["--mode", mode]
        cpu0 = agent.cpu_seconds()
        result = self.round_bench("rounds", agent.address, extra, timeout=600)
        result["agent_cpu_seconds"] = agent.cpu_seconds() - cpu0
        result["agent_rounds"] = rounds + warmup
        if result["published"] != rounds:
            raise RuntimeError(f"{agent.name}: {result['published']} of {rounds} rounds published "
                               f"({result['driver_messages']} driver messages)")
        return result

    def rounds_for_budget(self, agent, max_rep):
        """As many rounds as fit the time budget, at least 30."""
        probe = self.rounds(agent, max_rep, rounds=5, warmup=2)
        per_round = max(probe["wall_seconds"]["median"], 1e-4)
        return int(min(self.args.rounds, max(30, self.args.round_budget / per_round)))

    def driver_requests(self, agent, max_rep):
        with CountingRelay(agent.port) as relay:
            self.round_bench("rounds", relay.address,
                             ["--max-repetitions", max_rep, "--rounds", 3, "--warmup", 0],
                             timeout=120)
            requests, _ = relay.counts()
        return requests / 3

    # ---- net-snmp's command-line tools ----------------------------------

    def timed_runs(self, argv, count):
        times = []
        for _ in range(count):
            start = time.perf_counter()
            r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=quiet_snmp_env(), timeout=60)
            times.append(time.perf_counter() - start)
            if r.returncode != 0:
                raise RuntimeError(f"{' '.join(argv)}: {r.stderr.decode()[-300:]}")
        return times

    def bulkwalk_argv(self, address, non_rep):
        return ["snmpbulkwalk", "-v2c", "-c", COMMUNITY, "-On", f"-Cn{non_rep}", "-Cr100",
                address, ROOT_OID]

    def smdhost_argv(self, agent, max_rep):
        """smdhost with the plug-in, for one round against the agent: the
        driver as a whole process, start and end included."""
        app = {"snmp_community": COMMUNITY, "b_mode": 0}
        if max_rep > 0:
            app["snmp_max_repetitions"] = max_rep
        config = os.path.join(self.tmp, f"smdhost-{max_rep}.json")
        with open(config, "w") as f:
            json.dump({"appSetting": app}, f)
        return [self.smdhost, "--address", agent.address, "--config", config, "--rounds", "1",
                "--poll", "1", "--deadline", "30", self.plugin]

    def bulkwalk_requests(self, agent, non_rep):
        with CountingRelay(agent.port) as relay:
            self.timed_runs(self.bulkwalk_argv(relay.address, non_rep), 1)
            requests, _ = relay.counts()
        return requests

    # ---- the measurements -------------------------------------------------

    def paced_pairs(self, agent, max_rep, non_rep, pairs):
        """Pairs taken one right after the other: a driver round, a bare
        net-snmp walk of the same shape in the same process, and one
        snmpbulkwalk run. Which goes first alternates from pair to pair, so
        that neither side always meets the machine (or the agent) in the state
        the other left it in; the machine is shared, and its load moves the
        times of both sides of a pair alike."""
        out = os.path.join(self.tmp, "paced.json")
        cmd = [self.runner, "rounds", "--address", agent.address, "--community", COMMUNITY,
               "--max-repetitions", str(max_rep), "--rounds", str(pairs), "--warmup", "5",
               "--paced", "1", "--bare-walk", "1", "--out", out]
        walks, processes = [], []
        processes_argv = self.smdhost_argv(agent, max_rep)
        with open(os.path.join(self.tmp, "paced.stderr"), "w") as err:
            proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=err, text=True, env=quiet_snmp_env())
            try:
                for i in range(pairs):
                    if i % 2 == 1:
                        processes += self.timed_runs(processes_argv, 1)
                        walks += self.timed_runs(self.bulkwalk_argv(agent.address, non_rep), 1)
                    proc.stdin.write("\n")
                    proc.stdin.flush()
                    while True:
                        line = proc.stdout.readline()
                        if not line:
                            raise RuntimeError("lvc_round_bench ended before its rounds")
                        if line.startswith(PACED_ROUND_DONE):
                            break
                    if i % 2 == 0:
                        walks += self.timed_runs(self.bulkwalk_argv(agent.address, non_rep), 1)
                        processes += self.timed_runs(processes_argv, 1)
            finally:
                proc.stdin.close()
                proc.stdout.read()
                proc.wait(timeout=120)
        if proc.returncode != 0:
            raise RuntimeError(f"paced rounds failed ({proc.returncode})")
        with open(out) as f:
            driver = json.load(f)
        if driver["published"] != pairs:
            raise RuntimeError(f"{agent.name}: {driver['published']} of {pairs} paced rounds published")
        if driver["bare_incomplete"] != 0:
            raise RuntimeError(f"{agent.name}: {driver['bare_incomplete']} bare walks did not complete")
        return driver, walks, processes

    def compare_shape(self, agent, max_rep, non_rep):
        """The driver's rounds of one shape beside a bare walk and snmpbulkwalk
        of the same shape, pair by pair."""
        paced, walks, processes = self.paced_pairs(agent, max_rep, non_rep, self.args.pairs)
        rounds, bare = paced["wall_samples"], paced["bare_samples"]
        # CPU of the driver's process and of the agent, from rounds of their own.
        cpu = self.rounds(agent, max_rep, rounds=self.rounds_for_budget(agent, max_rep))
        return {
            "pairs": len(rounds),
            "driver": summarise(rounds),
            "bare_walk": summarise(bare),
            "bare_walk_variables": paced["bare_variables"],
            "snmpbulkwalk": summarise(walks),
            "driver_over_bare": summarise([d / b for d, b in zip(rounds, bare)]),
            "driver_over_snmpbulkwalk": summarise([d / w for d, w in zip(rounds, walks)]),
            "smdhost": summarise(processes),
            "smdhost_over_snmpbulkwalk": summarise([p / w for p, w in zip(processes, walks)]),
            "samples": {"driver": rounds, "bare_walk": bare, "snmpbulkwalk": walks,
                        "smdhost": processes},
            "cpu_rounds": cpu["rounds"],
            "cpu_wall_seconds": cpu["wall_seconds"]["median"],
            "cpu_seconds_per_round": cpu["cpu_seconds_per_round"],
            "system_cpu_seconds_per_round": cpu["system_cpu_seconds_per_round"],
            "agent_cpu_seconds_per_round": cpu["agent_cpu_seconds"] / cpu["agent_rounds"],
            "requests": self.driver_requests(agent, max_rep),
            "snmpbulkwalk_requests": self.bulkwalk_requests(agent, non_rep),
        }

    def per_agent(self, agent):
        print(f"[{agent.name}] one round beside a bare walk and snmpbulkwalk", file=sys.stderr)
        return {"default": self.compare_shape(agent, 0, 1),
                "mr100": self.compare_shape(agent, 100, 0)}

    def cpu_share(self, agent):
        print(f"[{agent.name}] callgrind", file=sys.stderr)
        out = {}
        runs = [("default", 0, None), ("default", 0, 1), ("default", 0, 5),
                ("mr100", 100, None), ("mr100", 100, 1), ("mr100", 100, 5)]
        for shape, max_rep, mode in runs:
            key = f"{shape}_{'plain' if mode is None else f'mode{mode}'}"
            out[key] = callgrind_share.measure(
                self.runner, agent.address, COMMUNITY, max_rep, mode,
                self.args.callgrind_rounds, os.path.join(self.tmp, f"cg-{key}"))
        return out

    def devices(self, agent, walk_s):
        out = {}
        for shape, max_rep in (("default", 0), ("mr100", 100)):
            if shape not in self.args.device_shapes:
                continue
            for n in self.args.devices:
                print(f"[{agent.name}] {n} threaded devices, {shape}", file=sys.stderr)
                cpu0 = agent.cpu_seconds()
                d = self.round_bench("devices", agent.address,
                                     ["--max-repetitions", max_rep, "--devices", n,
                                      "--seconds", self.args.device_seconds],
                                     timeout=self.args.device_seconds + 120)
                d["agent_cpu_seconds"] = agent.cpu_seconds() - cpu0
                d["ideal_rounds_per_minute"] = 60.0 / (walk_s[shape] + PAUSE_S)
                out[f"{shape}_{n}"] = d
        return out


def summarise(values):
    ordered = sorted(values)

    def q(p):
        return ordered[min(len(ordered) - 1, int(p * (len(ordered) - 1) + 0.5))]

    # A distribution-free 95 % interval for the median, by order statistics
    # (normal approximation of the binomial; sound from about 20 values on).
    n = len(ordered)
    half = 1.96 * math.sqrt(n) / 2
    low = max(0, math.floor(n / 2 - half) - 1)
    high = min(n - 1, math.ceil(n / 2 + 1 + half) - 1)
    return {"count": n, "median": statistics.median(ordered), "p10": q(0.1),
            "p90": q(0.9), "min": ordered[0], "max": ordered[-1],
            "median_low": ordered[low], "median_high": ordered[high]}


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return {"cpu": cpu, "cores": os.cpu_count(), "kernel": platform.release(),
            "load_at_start": round(load, 2)}


# ---- the table ------------------------------------------------------------------


def ms(s):
    return f"{s * 1000:.2f} ms"


def us(s):
    return f"{s * 1e6:.0f} µs"


def holds(ok):
    return "holds" if ok else "does not hold"


def table(res):
    rows = [("measurement", "snmpd", "snmpsim", "ratio / goal")]
    a = {name: res[name] for name in ("snmpd", "snmpsim")}

    def both(f):
        return tuple(f(a[name]) for name in ("snmpd", "snmpsim"))

    def spread(w, fmt):
        return f"{fmt(w['median'])} ({fmt(w['p10'])}–{fmt(w['p90'])})"

    def ratio(x):
        return f"{x:.3f}"

    def paired(w):
        return (f"{ratio(w['median'])} ({ratio(w['p10'])}–{ratio(w['p90'])}); "
                f"median within {ratio(w['median_low'])}–{ratio(w['median_high'])}")

    for shape, label, walk in (("default", "default shape", "-Cn1 -Cr100"),
                               ("mr100", "snmp_max_repetitions 100", "-Cn0 -Cr100")):
        rows.append((f"{label}, {a['snmpd'][shape]['pairs']} pairs: driver round, median (p10–p90), requests",
                     *both(lambda x: f"{spread(x[shape]['driver'], ms)}, {x[shape]['requests']:.0f} req"), ""))
        rows.append((f"  bare net-snmp walk of the same shape, in the same process",
                     *both(lambda x: f"{spread(x[shape]['bare_walk'], ms)}, "
                                     f"{x[shape]['bare_walk_variables']} variables"), ""))
        rows.append((f"  snmpbulkwalk {walk}, whole process",
                     *both(lambda x: f"{spread(x[shape]['snmpbulkwalk'], ms)}, "
                                     f"{x[shape]['snmpbulkwalk_requests']} req"), ""))
        over_bare = both(lambda x: x[shape]["driver_over_bare"]["median"])
        goal = (f"median ≤ 1.05: {holds(all(r <= 1.05 for r in over_bare))}"
                if shape == "default" else "")
        rows.append(("  paired ratio driver round ÷ bare walk, median (p10–p90); 95 % interval",
                     *both(lambda x: paired(x[shape]["driver_over_bare"])), goal))
        rows.append((f"  paired ratio driver round ÷ snmpbulkwalk process",
                     *both(lambda x: paired(x[shape]["driver_over_snmpbulkwalk"])), ""))
        rows.append(("  smdhost with the plug-in, one round, whole process",
                     *both(lambda x: spread(x[shape]["smdhost"], ms)), ""))
        rows.append(("  paired ratio smdhost process ÷ snmpbulkwalk process",
                     *both(lambda x: paired(x[shape]["smdhost_over_snmpbulkwalk"])), ""))
    req_ok = both(lambda x: x["mr100"]["requests"] <= x["mr100"]["snmpbulkwalk_requests"])
    rows.append(("requests, max-repetitions 100 vs snmpbulkwalk -Cn0",
                 *both(lambda x: f"{x['mr100']['requests']:.0f} vs {x['mr100']['snmpbulkwalk_requests']}"),
                 f"≤ on both; 1 on snmpd: "
                 f"{holds(all(req_ok) and a['snmpd']['mr100']['requests'] == 1)}"))

    def cpu(x, shape):
        wall = x[shape]["cpu_wall_seconds"]
        own, agent = x[shape]["cpu_seconds_per_round"], x[shape]["agent_cpu_seconds_per_round"]
        kernel = x[shape]["system_cpu_seconds_per_round"]
        return (f"{us(own)} ({own / wall:.0%}; kernel {us(kernel)}) / "
                f"{us(agent)} ({agent / wall:.0%})")

    rows.append(("CPU per round (share of those rounds' median): driver process (its kernel part) "
                 "/ agent, default shape", *both(lambda x: cpu(x, "default")), ""))
    rows.append(("CPU per round, the same, max-repetitions 100",
                 *both(lambda x: cpu(x, "mr100")), ""))

    for key, cg in res["callgrind"].items():
        shape, mode = key.split("_")
        label = "default shape" if shape == "default" else "max-repetitions 100"
        what = ("no signals (the cabinet as it runs)" if mode == "plain"
                else f"{mode.replace('mode', 'mode ')}, {cg['signals']} signals")
        rows.append((f"callgrind, {label}, {what}: Ir per round",
                     f"{cg['total']:,.0f}", "", ""))
        rows.append((f"  driver's own work (decode + RoundDone less host + walk loop)",
                     f"{cg['driver']:,.0f} ({cg['driver'] / cg['total']:.1%})", "",
                     f"decode {cg['decode'] / cg['total']:.1%}, RoundDone own "
                     f"{cg['round_done_own'] / cg['total']:.1%}, loop {cg['walk_self'] / cg['total']:.1%}"))
        rows.append(("  net-snmp (open/close, requests, PDUs) / stand-in host",
                     f"{cg['netsnmp'] / cg['total']:.1%} / {cg['host'] / cg['total']:.1%}", "",
                     f"open+close {cg['open_close'] / cg['total']:.1%}, "
                     f"requests {cg['requests'] / cg['total']:.1%}"))

    for key, d in res["devices"].items():
        shape, n = key.split("_")
        label = "default shape" if shape == "default" else "max-repetitions 100"
        rpm = d["rounds_per_device_per_minute"]
        ideal = d["ideal_rounds_per_minute"]
        rows.append((f"{n} threaded devices, {label}: rounds/device/min median (min)",
                     f"{rpm['median']:.2f} ({rpm['min']:.2f}) of ideal {ideal:.2f}", "",
                     f"{rpm['median'] / ideal:.3f} of ideal"))
        rows.append((f"  peak RSS (before the devices), CPU per round (driver / agent), failures",
                     f"{d['peak_rss_kib'] / 1024:.1f} MiB ({d['rss_before_devices_kib'] / 1024:.1f}), "
                     f"{us(d['cpu_seconds_per_round'])} / "
                     f"{us(d['agent_cpu_seconds'] / max(d['rounds'], 1))}, "
                     f"{d['driver_messages']} msgs, {d['devices_without_round']} silent", "", ""))

    width = [max(len(r[i]) for r in rows) for i in range(4)]
    lines = []
    for i, r in enumerate(rows):
        lines.append("| " + " | ".join(c.ljust(width[j]) for j, c in enumerate(r)) + " |")
        if i == 0:
            lines.append("|" + "|".join("-" * (w + 2) for w in width) + "|")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(here)
    default_data = os.path.join(source, "sim", "cabinet.snmprec")
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True, help="build directory holding bench/lvc_round_bench")
    p.add_argument("--data", default=default_data, help="snmprec file both agents serve")
    p.add_argument("--rounds", type=int, default=300,
                   help="most rounds per shape and agent for the CPU figures")
    p.add_argument("--round-budget", type=float, default=8.0,
                   help="seconds of rounds per shape and agent for the CPU figures")
    p.add_argument("--pairs", type=int, default=80,
                   help="driver rounds paired with a bare walk and an snmpbulkwalk run, per shape")
    p.add_argument("--callgrind-rounds", type=int, default=10)
    p.add_argument("--devices", type=lambda s: [int(x) for x in s.split(",")],
                   default=[50, 200, 500])
    p.add_argument("--device-seconds", type=float, default=60.0)
    p.add_argument("--device-shapes", default="default,mr100")
    p.add_argument("--json", help="write all results here")
    p.add_argument("--table-from", metavar="JSON",
                   help="measure nothing: print the table of an earlier run's results")
    args = p.parse_args()
    if args.table_from:
        with open(args.table_from) as f:
            res = json.load(f)
        for agent in ("snmpd", "snmpsim"):
            for shape in ("default", "mr100"):
                x = res[agent][shape]
                pairs = {"driver_over_bare": ("driver", "bare_walk"),
                         "driver_over_snmpbulkwalk": ("driver", "snmpbulkwalk"),
                         "smdhost_over_snmpbulkwalk": ("smdhost", "snmpbulkwalk")}
                for key, (top, bottom) in pairs.items():
                    x[key] = summarise([t / b for t, b in zip(x["samples"][top],
                                                              x["samples"][bottom])])
        print(table(res))
        return

    bench = Bench(args)
    started = time.monotonic()
    res = {"machine": machine(), "data": os.path.relpath(args.data, source)}
    with Agents(os.path.join(args.build, "bench", "lvc_bench_agents"), args.data,
                COMMUNITY) as agents:
        snmpd = agents["snmpd"]
        res["snmpd"] = bench.per_agent(snmpd)
        res["snmpsim"] = bench.per_agent(agents["snmpsim"])
        res["callgrind"] = bench.cpu_share(snmpd)
        walk = {shape: res["snmpd"][shape]["driver"]["median"] for shape in ("default", "mr100")}
        res["devices"] = bench.devices(snmpd, walk)
    res["seconds"] = time.monotonic() - started
    res["machine"]["load_at_end"] = round(os.getloadavg()[0], 2)

    text = table(res)
    print(text)
    print(f"\n{res['machine']['cpu']}, {res['machine']['cores']} cores, Linux "
          f"{res['machine']['kernel']}, load {res['machine']['load_at_start']} at start, "
          f"{res['machine']['load_at_end']} at the end; "
          f"data {res['data']}; {res['seconds']:.0f} s in all")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(res, f, indent=2)


if __name__ == "__main__":
    main()
