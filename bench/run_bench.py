#!/usr/bin/env python3
"""One benchmark run of the cabinet driver against loopback agents, one table.

Measures, against net-snmp's snmpd and snmpsim serving the same data file:
  - rounds of do_sample through the loaded plug-in, in the default request
    shape and with "snmp_max_repetitions" 100, each beside two bare net-snmp
    walks of the same shape in the same process: one that opens and closes a
    session per walk (as a round does), one that keeps its session. The three
    take turns at going first; wall time and the thread's CPU time of each,
    and the ratios within each triple, with their median and spread;
  - the requests of a round, counted by a relay, beside snmpbulkwalk's;
  - the CPU of a round with and without 5,000 extra descriptors open in the
    process, the two taking turns;
  - the instructions of a round under callgrind, split by whose code ran
    them (the driver, net-snmp, libc, the stand-in host ...), beside those of
    the two bare walks;
  - threaded devices spread over several snmpd, pinned to a few processors:
    rounds per device per minute against the ideal 60 / (walk + 5 s), CPU per
    round, RSS per device, and the time to destroy them all; the same
    destroy time against agents that never answer;
  - smdhost's whole-process CPU over many bulk rounds beside a process that
    does the same bare walks alone;
  - with --exporter, the CPU per walk of Debian's prometheus-snmp-exporter (from schedstat)
    beside the driver's, on the same agent and request shape.
Prints the table (Markdown) and writes every number as JSON.
"""

import argparse
import json
import math
import os
import platform
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import callgrind_share  # noqa: E402
import v3_bench  # noqa: E402
from agents import Agents, quiet_snmp_env  # noqa: E402
from relay import CountingRelay  # noqa: E402

ROOT_OID = ".1.3.6.1.4.1.2011.6.178.1.1.9.12"
COMMUNITY = "cabinet"
PAUSE_S = 5.0
SHAPES = (("default", 0), ("mr100", 100))
SHAPE_LABEL = {"default": "default shape", "mr100": "snmp_max_repetitions 100"}


def programs_of(build):
    """Where the build put each program (bench/CMakeLists.txt writes the file)."""
    path = os.path.join(build, "bench", "bench-programs.json")
    with open(path) as f:
        programs = json.load(f)
    for name, where in programs.items():
        if not where or not os.path.exists(where):
            raise RuntimeError(f"{name} is not built ({where or 'tests are off'}); "
                               f"build the target lvc_bench_programs")
    return programs


class SilentAgents:
    """UDP ports on loopback that take requests and never answer."""

    def __init__(self, count):
        self.sockets = []
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("127.0.0.1", 0))
            self.sockets.append(s)

    @property
    def addresses(self):
        return [f"127.0.0.1:{s.getsockname()[1]}" for s in self.sockets]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for s in self.sockets:
            s.close()


def schedstat_seconds(pid):
    """CPU seconds the threads of a running process have run for, from the scheduler's
    own account in nanoseconds (/proc/PID/task/*/schedstat), not in clock ticks."""
    total = 0
    task = f"/proc/{pid}/task"
    for tid in os.listdir(task):
        try:
            with open(f"{task}/{tid}/schedstat", encoding="ascii") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def run_rusage(argv, env=None, timeout=900):
    """Runs a whole process; (wall seconds, user + system CPU seconds) of it."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=env or quiet_snmp_env())
    deadline = start + timeout
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.perf_counter() > deadline:
            proc.kill()
            raise RuntimeError(f"{argv[0]} took longer than {timeout} s")
        time.sleep(0.01)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({proc.returncode}): {err[-500:]}")
    return wall, usage.ru_utime + usage.ru_stime, other_lines(err)


def other_lines(stderr):
    """Lines on standard error that are neither the driver's nor smdhost's: net-snmp's own
    warnings (its lock and configuration warnings among them), counted and the first kept."""
    lines = [line for line in stderr.splitlines()
             if line.strip() and not line.startswith(("lowvoltagecabinet:", "smdhost:"))]
    return {"count": len(lines), "first": sorted(set(lines))[:3]}


def float_fields(source):
    """The float fields' names, from the field table of docs/fields.md."""
    names = []
    with open(os.path.join(source, "docs", "fields.md")) as f:
        for line in f:
            cells = [c.strip() for c in line.split("|")]
            if len(cells) > 4 and cells[4] == "float32":
                names.append(cells[1].strip("`"))
    return names


class Bench:
    def __init__(self, args, tmp):
        self.args = args
        self.programs = programs_of(args.build)
        self.runner = self.programs["round_bench"]
        self.tmp = tmp
        self.pin = ["taskset", "-c", args.pin] if args.pin else []

    # ---- lvc_round_bench -------------------------------------------------

    def round_bench(self, command, address, extra, timeout, pinned=False):
        out = os.path.join(self.tmp, f"{command}.json")
        err = os.path.join(self.tmp, f"{command}.stderr")
        cmd = (self.pin if pinned else []) + [
            self.runner, command, "--address", address, "--community", COMMUNITY,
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
        result["other_messages"] = other_lines(stderr)
        return result

    def rounds(self, agent, max_rep, rounds, extra=(), warmup=5, published=None):
        args = ["--max-repetitions", max_rep, "--rounds", rounds, "--warmup", warmup] + list(extra)
        cpu0 = agent.cpu_seconds()
        result = self.round_bench("rounds", agent.address, args, timeout=1200)
        result["agent_cpu_seconds"] = agent.cpu_seconds() - cpu0
        want = rounds if published is None else published
        if result["published"] != want:
            raise RuntimeError(f"{agent.name}: {result['published']} of {want} rounds published "
                               f"({result['driver_messages']} driver messages)")
        return result

    def driver_requests(self, agent, max_rep):
        with CountingRelay(agent.port) as relay:
            self.round_bench("rounds", relay.address,
                             ["--max-repetitions", max_rep, "--rounds", 3, "--warmup", 0],
                             timeout=120)
            requests, _ = relay.counts()
        return requests / 3

    def bulkwalk_requests(self, agent, max_rep):
        argv = ["snmpbulkwalk", "-v2c", "-c", COMMUNITY, "-On",
                "-Cn0" if max_rep else "-Cn1", f"-Cr{max_rep or 100}"]
        with CountingRelay(agent.port) as relay:
            subprocess.run(argv + [relay.address, ROOT_OID], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=quiet_snmp_env(), timeout=60, check=True)
            requests, _ = relay.counts()
        return requests

    # ---- the measurements -------------------------------------------------

    def compare_shape(self, agent, max_rep, pairs):
        """The driver's rounds of one shape beside the two bare walks."""
        r = self.rounds(agent, max_rep, pairs, extra=["--bare-walk", 1])
        if r["bare_incomplete"] != 0:
            raise RuntimeError(f"{agent.name}: {r['bare_incomplete']} bare walks did not complete")
        walks = {"driver": (r["wall_samples"], r["wall_cpu_samples"]),
                 "bare_open": (r["bare_samples"], r["bare_cpu_samples"]),
                 "bare_kept": (r["kept_samples"], r["kept_cpu_samples"])}
        out = {"pairs": len(r["wall_samples"]), "bare_walk_variables": r["bare_variables"],
               "samples": {k: {"wall": w, "cpu": c} for k, (w, c) in walks.items()},
               "agent_cpu_seconds_per_walk": r["agent_cpu_seconds"] / (3 * (pairs + 5)),
               "requests": self.driver_requests(agent, max_rep),
               "snmpbulkwalk_requests": self.bulkwalk_requests(agent, max_rep)}
        add_ratios(out)
        return out

    def per_agent(self, agent, pairs):
        print(f"[{agent.name}] rounds beside bare walks", file=sys.stderr)
        return {shape: self.compare_shape(agent, max_rep, pairs) for shape, max_rep in SHAPES}

    def descriptors(self, agent):
        """CPU of a round with and without extra descriptors in the process."""
        print(f"[{agent.name}] rounds with and without {self.args.extra_descriptors} "
              f"extra descriptors", file=sys.stderr)
        out = {}
        for shape, max_rep in SHAPES:
            n = self.args.descriptor_rounds
            r = self.rounds(agent, max_rep, n, published=2 * n,
                            extra=["--extra-descriptors", self.args.extra_descriptors])
            out[shape] = {"extra_descriptors": self.args.extra_descriptors,
                          "without": summarise(r["wall_cpu_samples"]),
                          "with": summarise(r["crowded_cpu_samples"]),
                          "with_over_without": summarise(
                              [a / b for a, b in zip(r["crowded_cpu_samples"],
                                                     r["wall_cpu_samples"])])}
        return out

    def cpu_share(self, agent):
        print(f"[{agent.name}] callgrind", file=sys.stderr)
        out = {}
        runs = [("driver", None), ("driver", 1), ("driver", 5), ("bare", None),
                ("bare-kept", None)]
        for shape, max_rep in SHAPES:
            for walker, mode in runs:
                key = f"{shape}_{walker}_{'plain' if mode is None else f'mode{mode}'}"
                out[key] = callgrind_share.measure(
                    self.runner, agent.address, COMMUNITY, max_rep, mode,
                    self.args.callgrind_rounds, os.path.join(self.tmp, f"cg-{key}"), walker)
        return out

    def devices(self, agents, walk_s):
        out = {}
        addresses = ",".join(a.address for a in agents)
        for shape, max_rep in SHAPES:
            if shape not in self.args.device_shapes:
                continue
            for n in self.args.devices:
                print(f"[devices] {n} threaded devices over {len(agents)} snmpd, {shape}, "
                      f"cores {self.args.pin or 'any'}", file=sys.stderr)
                out[f"{shape}_{n}"] = self.device_run(addresses, max_rep, n, walk_s[shape],
                                                      agents)
        return out

    def device_run(self, addresses, max_rep, n, walk_s, agents, extra=(), destroy_runs=None):
        """One count of threaded devices over `addresses`: their rounds against the ideal
        60 / (walk + 5 s), how busy each side was, and the destroy time over several runs."""
        args = ["--max-repetitions", max_rep, "--devices", n] + list(extra)
        cpu0 = sum(a.cpu_seconds() for a in agents)
        d = self.round_bench("devices", addresses, args + ["--seconds", self.args.device_seconds],
                             timeout=self.args.device_seconds + 300, pinned=True)
        d["agent_cpu_seconds"] = sum(a.cpu_seconds() for a in agents) - cpu0
        # How busy each side's processors were: agents that use all of theirs
        # bound the rounds, whatever the driver does.
        d["driver_processors_busy"] = busy(d["cpu_seconds"], d["seconds"], self.args.pin)
        d["agent_processors_busy"] = busy(d["agent_cpu_seconds"], d["seconds"],
                                          self.args.agent_pin)
        d["ideal_rounds_per_minute"] = 60.0 / (walk_s + PAUSE_S)
        d["pinned"] = self.args.pin
        d["agents_pinned"] = self.args.agent_pin
        ideal = d["ideal_rounds_per_minute"]
        d["share_of_ideal"] = {k: d["rounds_per_device_per_minute"][k] / ideal
                               for k in ("median", "p10", "min")}
        # One destroy time says little (runs 15 minutes apart differed tenfold):
        # more runs, shorter, for the destroy time alone.
        destroys = [d["destroy_seconds"]]
        runs = self.args.destroy_runs if destroy_runs is None else destroy_runs
        for _ in range(runs - 1):
            again = self.round_bench("devices", addresses,
                                     args + ["--seconds", self.args.destroy_seconds],
                                     timeout=self.args.destroy_seconds + 300, pinned=True)
            destroys.append(again["destroy_seconds"])
            d["other_messages"]["count"] += again["other_messages"]["count"]
            d["driver_messages"] += again["driver_messages"]
        d["destroy"] = summarise(destroys)
        return d

    def silent_devices(self):
        out = {}
        with SilentAgents(self.args.agents) as silent:
            for n in self.args.silent_devices:
                print(f"[devices] {n} threaded devices over {self.args.agents} silent agents",
                      file=sys.stderr)
                d = self.round_bench("devices", ",".join(silent.addresses),
                                     ["--devices", n, "--seconds", self.args.silent_seconds],
                                     timeout=self.args.silent_seconds + 300, pinned=True)
                d["pinned"] = self.args.pin
                out[str(n)] = d
        return out

    def whole_process(self, agent):
        """Whole processes over many bulk rounds: smdhost --quiet with no limits and with
        limits on every reading in mode 5, the plug-in alone in a loop of its own
        (lvc_round_bench rounds) in the same two ways, and bare walks."""
        n = self.args.process_rounds
        print(f"[{agent.name}] smdhost, the plug-in alone and bare walks, {n} bulk rounds each",
              file=sys.stderr)
        plain = {"snmp_community": COMMUNITY, "b_mode": 0, "snmp_max_repetitions": 100}
        limited = dict(plain, b_mode=5, check_readings=1)
        limits = {str(i + 1): {"SignalName": name, "ID": f"0418101{i + 1:03d}",
                               "UpValue": 1e6, "UpReconverValue": 9e5, "UpAlarmLevel": 2,
                               "LowValue": -1e6, "LowReconverValue": -9e5, "LowAlarmLevel": 2}
                  for i, name in enumerate(float_fields(os.path.dirname(HERE)))}
        configs = {}
        for name, config in (("plain", {"appSetting": plain}),
                             ("limits", {"appSetting": limited, "thresholdSetting": limits})):
            configs[name] = os.path.join(self.tmp, f"smdhost-mr100-{name}.json")
            with open(configs[name], "w") as f:
                json.dump(config, f)

        def smdhost(config):
            return [self.programs["smdhost"], "--quiet", "--address", agent.address, "--config",
                    config, "--rounds", str(n), "--poll", "0.001", "--deadline", "900",
                    self.programs["plugin"]]

        def plugin_alone(mode):
            return [self.runner, "rounds", "--address", agent.address, "--community", COMMUNITY,
                    "--max-repetitions", "100", "--rounds", str(n), "--warmup", "0",
                    "--out", os.devnull] + (["--mode", str(mode)] if mode else [])

        def walks(keep):
            return [self.runner, "walks", "--address", agent.address, "--community", COMMUNITY,
                    "--max-repetitions", "100", "--walks", str(n), "--out", os.devnull] + (
                        ["--keep-session", "1"] if keep else [])

        argv = {"smdhost": smdhost(configs["plain"]), "smdhost_limits": smdhost(configs["limits"]),
                "plugin": plugin_alone(0), "plugin_limits": plugin_alone(5),
                "bare_open": walks(False), "bare_kept": walks(True)}
        samples = {k: {"wall": [], "cpu": []} for k in argv}
        other = {k: {"count": 0, "first": []} for k in argv}
        order = list(argv)
        for i in range(self.args.process_pairs):
            shift = i % len(order)
            for name in order[shift:] + order[:shift]:
                # Pinned as the driver is elsewhere: taskset runs the program in its own process.
                wall, cpu, lines = run_rusage(self.pin + argv[name])
                samples[name]["wall"].append(wall)
                samples[name]["cpu"].append(cpu)
                other[name]["count"] += lines["count"]
                other[name]["first"] = other[name]["first"] or lines["first"]
        out = {"rounds": n, "samples": samples, "other_messages": other,
               "limits": len(limits)}
        for name in ("smdhost", "plugin"):
            for bare in ("bare_open", "bare_kept"):
                out[f"{name}_over_{bare}_cpu"] = summarise(
                    [a / b for a, b in zip(samples[name]["cpu"], samples[bare]["cpu"])])
            out[f"{name}_limits_over_plain_cpu"] = summarise(
                [a / b for a, b in zip(samples[f"{name}_limits"]["cpu"], samples[name]["cpu"])])
        for name in samples:
            out[f"{name}_cpu"] = summarise(samples[name]["cpu"])
        return out

    def exporter_pairs(self, agent, max_rep, exporter_pid, url):
        """The exporter's walks and the driver's rounds taking turns, one of each at a
        time, each measured the same way: the CPU its process's threads ran for during it,
        from /proc/PID/task/*/schedstat (nanoseconds), the driver a paced lvc_round_bench."""
        n = self.args.exporter_walks
        cmd = self.pin + [self.runner, "rounds", "--address", agent.address, "--community",
                          COMMUNITY, "--max-repetitions", str(max_rep), "--rounds", str(n + 1),
                          "--warmup", "1", "--paced", "1", "--out", os.devnull]
        driver = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=quiet_snmp_env(), text=True)
        exporter_cpu, driver_cpu = [], []
        try:
            def driver_round():
                driver.stdin.write("go\n")
                driver.stdin.flush()
                # The driver's own lines ("rvSize is", the settings step's) come first.
                for _ in range(1000):
                    line = driver.stdout.readline()
                    if not line or "round done" in line:
                        break
                if "round done" not in line:
                    raise RuntimeError(f"lvc_round_bench --paced ended with {line!r}")

            urllib.request.urlopen(url, timeout=30).read()  # warm, as the driver's warm-up
            driver_round()
            for _ in range(n):
                before = schedstat_seconds(exporter_pid)
                urllib.request.urlopen(url, timeout=30).read()
                exporter_cpu.append(schedstat_seconds(exporter_pid) - before)
                before = schedstat_seconds(driver.pid)
                driver_round()
                driver_cpu.append(schedstat_seconds(driver.pid) - before)
        finally:
            driver.stdin.close()
            driver.wait(timeout=60)
        return {"walks": n, "measured": "schedstat",
                "exporter_cpu_per_walk": summarise(exporter_cpu),
                "driver_cpu_per_round": summarise(driver_cpu),
                "exporter_over_driver": summarise(
                    [e / d for e, d in zip(exporter_cpu, driver_cpu) if d > 0])}

    def exporter(self, agent):
        """Debian's prometheus-snmp-exporter beside the driver, blocks of walks
        taking turns, CPU per walk of each process."""
        binary = self.args.exporter
        print(f"[{agent.name}] prometheus-snmp-exporter beside the driver", file=sys.stderr)
        config = os.path.join(self.tmp, "exporter.yml")
        with open(config, "w") as f:
            for shape, max_rep in SHAPES:
                # The default shape asks one variable a request, as the driver's does.
                f.write(f"{shape}:\n  walk: [{ROOT_OID.lstrip('.')}]\n  version: 2\n"
                        f"  max_repetitions: {max_rep or 1}\n  retries: 1\n  timeout: 10s\n"
                        f"  auth:\n    community: {COMMUNITY}\n  metrics: []\n")
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        proc = subprocess.Popen([binary, f"--config.file={config}",
                                 f"--web.listen-address=127.0.0.1:{port}"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = {}
        try:
            for _ in range(100):
                try:
                    urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=1).read()
                    break
                except OSError:
                    time.sleep(0.1)
            for shape, max_rep in SHAPES:
                url = f"http://127.0.0.1:{port}/snmp?target={agent.address}&module={shape}"
                out[shape] = self.exporter_pairs(agent, max_rep, proc.pid, url)
        finally:
            proc.terminate()
            proc.wait(timeout=30)
        version = subprocess.run([binary, "--version"], capture_output=True, text=True)
        out["version"] = (version.stdout + version.stderr).splitlines()[0] if (
            version.stdout + version.stderr) else ""
        return out


def add_ratios(x):
    s = x["samples"]
    for bare in ("bare_open", "bare_kept"):
        for what in ("wall", "cpu"):
            x[f"driver_over_{bare}_{what}"] = summarise(
                [d / b for d, b in zip(s["driver"][what], s[bare][what])])
    for name in s:
        for what in ("wall", "cpu"):
            x[f"{name}_{what}"] = summarise(s[name][what])


def processors(pin):
    """How many processors a taskset -c list names; all of the machine's when empty."""
    if not pin:
        return os.cpu_count() or 1
    count = 0
    for part in pin.split(","):
        lo, _, hi = part.partition("-")
        count += int(hi or lo) - int(lo) + 1
    return count


def busy(cpu_seconds, seconds, pin):
    """The share of the pinned processors' time that `cpu_seconds` used over `seconds`."""
    return cpu_seconds / (seconds * processors(pin)) if seconds > 0 else 0.0


def summarise(values):
    ordered = sorted(values)
    if not ordered:
        return {"count": 0}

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


def save(path, res):
    """The results so far, so that a part that fails later leaves those before it."""
    if path:
        with open(path, "w") as f:
            json.dump(res, f, indent=2)


def git_commit(source):
    r = subprocess.run(["git", "-C", source, "log", "-1", "--format=%h %s"], capture_output=True,
                       text=True)
    dirty = subprocess.run(["git", "-C", source, "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True).stdout.strip()
    return r.stdout.strip() + (" (with uncommitted changes)" if dirty else "")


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


# ---- the tables -----------------------------------------------------------------


def ms(s):
    return f"{s * 1000:.2f} ms"


def us(s):
    return f"{s * 1e6:.0f} µs"


def ratio(x):
    return f"{x:.3f}"


def spread(w, fmt):
    return f"{fmt(w['median'])} ({fmt(w['p10'])}–{fmt(w['p90'])})"


def paired(w):
    return (f"{ratio(w['median'])} ({ratio(w['p10'])}–{ratio(w['p90'])}); "
            f"median within {ratio(w['median_low'])}–{ratio(w['median_high'])}")


def markdown(rows):
    width = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = []
    for i, r in enumerate(rows):
        lines.append("| " + " | ".join(c.ljust(width[j]) for j, c in enumerate(r)) + " |")
        if i == 0:
            lines.append("|" + "|".join("-" * (w + 2) for w in width) + "|")
    return "\n".join(lines)


def goals(res):
    """The goals' figures of one run: name -> (figure, text, holds or None)."""
    g = {}
    limits = {"default": (1.02, 1.02), "mr100": (1.05, 1.15)}
    for shape, _ in SHAPES:
        for agent in ("snmpd", "snmpsim"):
            x = res.get(agent, {}).get(shape)
            if not x:
                continue
            for what, limit in zip(("wall", "cpu"), limits[shape]):
                w = x[f"driver_over_bare_open_{what}"]
                g[f"{shape} {agent}: round ÷ bare walk (session per walk), "
                  f"{'time' if what == 'wall' else 'CPU'} ≤ {limit}"] = (
                    w["median"], paired(w), w["median"] <= limit)
    for key, d in res.get("devices", {}).items():
        shape, n = key.split("_")
        share = d.get("share_of_ideal") or {
            "median": d["rounds_per_device_per_minute"]["median"] / d["ideal_rounds_per_minute"]}
        where = f"{n} threaded devices over {d['agents']} snmpd on cores {d.get('pinned') or 'any'}"
        tail = (f" (p10 {share['p10']:.3f}, min {share['min']:.3f})" if "p10" in share else "")
        median_goal = 0.95 if int(n) <= 3000 else 0.90
        g[f"{where}: share of ideal rounds, median ≥ {median_goal} ({shape})"] = (
            share["median"], f"{share['median']:.3f}{tail}", share["median"] >= median_goal)
        if int(n) <= 3000 and "p10" in share:
            g[f"{where}: share of ideal rounds, 10th percentile device ≥ 0.90 ({shape})"] = (
                share["p10"], f"{share['p10']:.3f}", share["p10"] >= 0.90)
        destroy = d.get("destroy") or {"median": d["destroy_seconds"], "count": 1,
                                       "min": d["destroy_seconds"], "max": d["destroy_seconds"]}
        if int(n) <= 3000:
            g[f"{where}: destroyed in < 2 s, median of runs ({shape})"] = (
                destroy["median"], f"{destroy['median']:.3f} s ({destroy['min']:.3f}–"
                f"{destroy['max']:.3f} s, {destroy['count']} runs)", destroy["median"] < 2)
    v3_goals(g, res)
    for shape, _ in SHAPES:
        d = res.get("descriptors", {}).get(shape)
        if d:
            g[f"CPU per round, one device, {SHAPE_LABEL[shape]}: without / with "
              f"{d['extra_descriptors']} extra descriptors"] = (
                None, f"{us(d['without']['median'])} / {us(d['with']['median'])} "
                      f"(paired ratio {ratio(d['with_over_without']['median'])})", None)
    for n, d in res.get("silent", {}).items():
        g[f"{n} threaded devices against {d['agents']} silent agents: destroy time"] = (
            d["destroy_seconds"], f"{d['destroy_seconds']:.3f} s", None)
    cg = res.get("callgrind", {})
    for shape, _ in SHAPES:
        c, b = cg.get(f"{shape}_driver_plain"), cg.get(f"{shape}_bare_plain")
        if c and b:
            g[f"instructions per round ÷ bare walk's (session per walk), {SHAPE_LABEL[shape]}"] = (
                c["total"] / b["total"], f"{c['total'] / b['total']:.3f} "
                f"({c['total']:,.0f} ÷ {b['total']:,.0f}; the driver's own {c['driver']:,.0f})",
                None)
    wp = res.get("whole_process")
    if wp:
        w = wp["smdhost_over_bare_open_cpu"]
        g[f"smdhost whole-process CPU over {wp['rounds']} bulk rounds ÷ bare walks' ≤ 1.25"] = (
            w["median"], f"{ratio(w['median'])} ({ratio(w['min'])}–{ratio(w['max'])}), "
                         f"{w['count']} pairs", w["median"] <= 1.25)
        for name, what in (("smdhost", "smdhost --quiet"), ("plugin", "the plug-in alone")):
            w = wp.get(f"{name}_limits_over_plain_cpu")
            if w:
                g[f"{what}, whole process, {wp['rounds']} bulk rounds: CPU with limits on every "
                  f"reading in mode 5 ÷ without ≤ 1.15"] = (
                    w["median"], f"{ratio(w['median'])} ({ratio(w['min'])}–{ratio(w['max'])}), "
                                 f"{w['count']} pairs", w["median"] <= 1.15)
    return g


def v3_goals(g, res):
    """SNMPv3: the round against its floor in both shapes, v3 ÷ v2c beside; the threaded
    v3 device runs."""
    for shape, _ in v3_bench.V3_SHAPES:
        x = res.get("v3", {}).get(shape)
        if not x:
            continue
        for trim, what in (("trim", ""), ("no_trim", ", without heap trimming")):
            w = x[trim]["driver_over_bare_open_cpu"]
            g[f"SNMPv3 {shape}: round ÷ bare v3 walk (session per walk), CPU{what} ≤ 1.05"] = (
                w["median"], paired(w), w["median"] <= 1.05)
        for trim, what in (("trim", ""), ("no_trim", ", without heap trimming")):
            t = x[trim]
            g[f"SNMPv3 {shape}: v3 ÷ v2c CPU, round / bare walk{what}"] = (
                None, f"{ratio(t['v3_over_v2c_driver_cpu']['median'])} / "
                      f"{ratio(t['v3_over_v2c_bare_open_cpu']['median'])}", None)
    for key, d in res.get("v3_devices", {}).items():
        shape, n = key.rsplit("_", 1)
        if n == "one":
            continue
        if "failed" in d:
            g[f"{n} threaded SNMPv3 devices ({shape}): the run ends"] = (
                None, f"failed: {d['failed']}", False)
            continue
        share = d["share_of_ideal"]
        where = (f"{n} threaded SNMPv3 devices over {d['agents']} snmpd on cores "
                 f"{d.get('pinned') or 'any'} ({shape})")
        g[f"{where}: share of ideal rounds, median ≥ 0.95"] = (
            share["median"], f"{share['median']:.3f} (p10 {share['p10']:.3f}, min "
                             f"{share['min']:.3f})", share["median"] >= 0.95)
        g[f"{where}: share of ideal rounds, 10th percentile device ≥ 0.90"] = (
            share["p10"], f"{share['p10']:.3f}", share["p10"] >= 0.90)
        destroy = d["destroy"]
        g[f"{where}: destroyed in < 2 s, median of runs"] = (
            destroy["median"], f"{destroy['median']:.3f} s ({destroy['min']:.3f}–"
            f"{destroy['max']:.3f} s, {destroy['count']} runs)", destroy["median"] < 2)
        if int(n) <= 1500:
            c = d["cpu_over_one_device"]
            g[f"{where}: CPU per round ≤ 1.3 × one v3 device's alone"] = (
                c, f"{ratio(c)} ({us(d['rounds_cpu_seconds_per_round'])} ÷ "
                   f"{us(d['one_device_cpu_seconds_per_round'])}, without making the devices)",
                c <= 1.3)


def goals_table(res, before=None):
    after = goals(res)
    rows = [("goal", "this run", "holds") + (("before", "held") if before else ())]
    old = goals(before) if before else {}
    def verdict(ok):
        return "–" if ok is None else ("yes" if ok else "no")

    for name, (_, text, ok) in after.items():
        row = (name, text, verdict(ok))
        if before:
            b = old.get(name)
            row += (b[1], verdict(b[2])) if b else ("–", "")
        rows.append(row)
    return markdown(rows)


def device_rows(rows, what, d):
    """The rows of one threaded device run."""
    rpm = d["rounds_per_device_per_minute"]
    ideal = d["ideal_rounds_per_minute"]
    rows.append((f"{what}, cores {d.get('pinned') or 'any'}"
                 f"{', agents on ' + d['agents_pinned'] if d.get('agents_pinned') else ''}: "
                 f"rounds/device/min median, 10th percentile, min",
                 f"{rpm['median']:.2f}, {rpm['p10']:.2f}, {rpm['min']:.2f} of ideal "
                 f"{ideal:.2f}", "",
                 f"{rpm['median'] / ideal:.3f}, {rpm['p10'] / ideal:.3f}, "
                 f"{rpm['min'] / ideal:.3f} of ideal"))
    destroy = d.get("destroy") or {"median": d["destroy_seconds"], "min": d["destroy_seconds"],
                                   "max": d["destroy_seconds"], "count": 1}
    others = d.get("other_messages", {"count": 0})
    if "agent_processors_busy" in d:
        rows.append(("  processors busy (driver / agents), time a walk's threads waited "
                     "for a processor per round",
                     f"{d['driver_processors_busy']:.2f} / {d['agent_processors_busy']:.2f}, "
                     f"{ms(d.get('run_queue_seconds_per_round', 0.0))}", "", ""))
    rows.append(("  CPU per round (driver / agents), RSS per device, destroy time median "
                 "(range, runs), driver / other lines, failures",
                 f"{us(d['cpu_seconds_per_round'])} / "
                 f"{us(d['agent_cpu_seconds'] / max(d['rounds'], 1))}, "
                 f"{d['rss_per_device_kib']:.0f} KiB (peak {d['peak_rss_kib'] / 1024:.1f} MiB), "
                 f"{destroy['median']:.3f} s ({destroy['min']:.3f}–{destroy['max']:.3f} s, "
                 f"{destroy['count']}), {d['driver_messages']} / {others['count']} lines, "
                 f"{d['devices_without_round']} without a round", "",
                 "; ".join(others.get("first", []))[:120]))


def v3_rows(rows, res):
    """The SNMPv3 pairs: with glibc's heap trimming in the snmpd column, without it in the note."""
    v3 = res.get("v3", {})
    for shape, _ in v3_bench.V3_SHAPES:
        x = v3.get(shape)
        if not x:
            continue
        label = v3_bench.V3_SHAPE_LABEL[shape]

        def cpus(trim, walkers):
            return " / ".join(us(x[trim][f"{w}_cpu"]["median"]) for w in walkers)

        def both(f):
            return f(x["trim"]), f"without heap trimming: {f(x['no_trim'])}"

        v3w, v2w = ("driver", "bare_open", "bare_kept"), ("v2c_driver", "v2c_bare_open",
                                                          "v2c_bare_kept")
        rows.append((f"SNMPv3 authPriv SHA-256/AES, {label}, {x['turns']} turns in each of two "
                     f"processes: CPU of the v3 round / bare v3 walk (session per walk) / "
                     f"(session kept), median",
                     cpus("trim", v3w), "", f"without heap trimming: {cpus('no_trim', v3w)}"))
        rows.append(("  the v2c round / bare v2c walks beside them in the same turns",
                     cpus("trim", v2w), "", f"without heap trimming: {cpus('no_trim', v2w)}"))
        rows.append(("  v3 round's time, median (p10–p90)",
                     spread(x["trim"]["driver_wall"], ms), "",
                     f"without heap trimming: {spread(x['no_trim']['driver_wall'], ms)}"))
        for bare, what in (("bare_open", "session per walk"), ("bare_kept", "session kept")):
            for kind in ("cpu", "wall"):
                a, b = both(lambda t: paired(t[f"driver_over_{bare}_{kind}"]))
                rows.append((f"  paired ratio v3 round ÷ bare v3 walk ({what}), "
                             f"{'CPU' if kind == 'cpu' else 'time'}: median (p10–p90); 95 %",
                             a, "", b))
        a, b = both(lambda t: paired(t["v2c_driver_over_bare_open_cpu"]))
        rows.append(("  paired ratio v2c round ÷ bare v2c walk (session per walk), CPU", a, "", b))
        a, b = both(lambda t: " / ".join(ratio(t[f"v3_over_v2c_{w}_cpu"]["median"])
                                         for w in v3w))
        rows.append(("  paired ratio v3 ÷ v2c, CPU: round / bare walk (session per walk) / "
                     "(session kept), median", a, "", b))
        t = x["trim_over_no_trim_cpu"]
        rows.append(("  heap trimming's cost, CPU with ÷ without (turn by turn): v3 round / bare "
                     "v3 walk / v2c round / bare v2c walk, median",
                     " / ".join(ratio(t[w]["median"]) for w in ("driver", "bare_open",
                                                                 "v2c_driver", "v2c_bare_open")),
                     "", f"{x['trim']['bare_walk_variables']} variables a bare walk"))


def v3_device_rows(rows, res):
    for key, d in res.get("v3_devices", {}).items():
        shape, n = key.rsplit("_", 1)
        label = v3_bench.V3_SHAPE_LABEL[shape]
        if n == "one":
            rows.append((f"one SNMPv3 device alone, {label}: round, median; its process's CPU "
                         f"per round", f"{ms(d['walk_seconds'])}; {us(d['cpu_seconds_per_round'])}",
                         "", ""))
            continue
        if "failed" in d:
            rows.append((f"{n} threaded SNMPv3 devices, {label}", f"failed: {d['failed']}", "",
                         ""))
            continue
        device_rows(rows, f"{n} threaded SNMPv3 devices over {d['agents']} snmpd, {label}", d)
        rows.append(("  CPU of making the devices; CPU per round without it ÷ one SNMPv3 "
                     "device's alone",
                     f"{d['make_cpu_seconds']:.2f} s; {us(d['rounds_cpu_seconds_per_round'])} "
                     f"÷ {us(d['one_device_cpu_seconds_per_round'])} = "
                     f"{ratio(d['cpu_over_one_device'])}", "", ""))


def table(res):
    rows = [("measurement", "snmpd", "snmpsim", "note")]
    a = {name: res.get(name) for name in ("snmpd", "snmpsim")}

    def both(f):
        return tuple(f(a[name]) for name in ("snmpd", "snmpsim"))

    for shape, _ in (SHAPES if a["snmpd"] and a["snmpsim"] else ()):
        label = SHAPE_LABEL[shape]
        rows.append((f"{label}, {a['snmpd'][shape]['pairs']} / {a['snmpsim'][shape]['pairs']} "
                     f"triples: driver round, median (p10–p90); its CPU; requests",
                     *both(lambda x: f"{spread(x[shape]['driver_wall'], ms)}; "
                                     f"{spread(x[shape]['driver_cpu'], us)}; "
                                     f"{x[shape]['requests']:.0f} req"), ""))
        rows.append(("  bare walk, session per walk: time; CPU",
                     *both(lambda x: f"{spread(x[shape]['bare_open_wall'], ms)}; "
                                     f"{spread(x[shape]['bare_open_cpu'], us)}"),
                     f"{a['snmpd'][shape]['bare_walk_variables']} variables"))
        rows.append(("  bare walk, session kept: time; CPU",
                     *both(lambda x: f"{spread(x[shape]['bare_kept_wall'], ms)}; "
                                     f"{spread(x[shape]['bare_kept_cpu'], us)}"), ""))
        for bare, what in (("bare_open", "session per walk"), ("bare_kept", "session kept")):
            for kind in ("wall", "cpu"):
                rows.append((f"  paired ratio round ÷ bare walk ({what}), "
                             f"{'time' if kind == 'wall' else 'CPU'}: median (p10–p90); 95 %",
                             *both(lambda x: paired(x[shape][f"driver_over_{bare}_{kind}"])), ""))
        rows.append(("  requests of snmpbulkwalk in the same shape",
                     *both(lambda x: f"{x[shape]['snmpbulkwalk_requests']} req"), ""))
        rows.append(("  agent CPU per walk",
                     *both(lambda x: us(x[shape]["agent_cpu_seconds_per_walk"])), ""))

    v3_rows(rows, res)

    for shape, d in res.get("descriptors", {}).items():
        rows.append((f"CPU of a round, {SHAPE_LABEL[shape]}: without / with "
                     f"{d['extra_descriptors']} extra descriptors (snmpd), median (p10–p90)",
                     f"{spread(d['without'], us)} / {spread(d['with'], us)}", "",
                     f"paired ratio {paired(d['with_over_without'])}"))

    cg = res.get("callgrind", {})
    for shape, _ in SHAPES:
        bare = cg.get(f"{shape}_bare_plain")
        kept = cg.get(f"{shape}_bare-kept_plain")
        for key, c in cg.items():
            if not key.startswith(shape + "_driver"):
                continue
            mode = key.rsplit("_", 1)[1]
            what = ("no signals (the cabinet as it runs)" if mode == "plain"
                    else f"{mode.replace('mode', 'mode ')}, {c['signals']} signals")
            owners = ", ".join(f"{k} {v:,.0f} ({v / c['total']:.1%})"
                               for k, v in c["by_owner"].items() if v / c["total"] >= 0.001)
            note = ""
            if bare and kept:
                note = (f"÷ bare walk {c['total'] / bare['total']:.3f} (session per walk), "
                        f"{c['total'] / kept['total']:.3f} (kept)")
            rows.append((f"callgrind, {SHAPE_LABEL[shape]}, {what}: Ir per round",
                         f"{c['total']:,.0f}: {owners}", "", note))
        for name, c in (("session per walk", bare), ("session kept", kept)):
            if c:
                owners = ", ".join(f"{k} {v:,.0f}" for k, v in c["by_owner"].items()
                                   if v / c["total"] >= 0.001)
                rows.append((f"  callgrind, bare walk ({name}): Ir per walk",
                             f"{c['total']:,.0f}: {owners}", "", ""))
        plain = cg.get(f"{shape}_driver_plain")
        if plain:
            top = "; ".join(f"{fn.split('(')[0]} {ir:,.0f}" for fn, ir in plain["driver_top"][:5])
            rows.append(("  the driver's largest own costs per round (no signals)", top, "", ""))

    for key, d in res.get("devices", {}).items():
        shape, n = key.split("_")
        device_rows(rows, f"{n} threaded devices over {d['agents']} snmpd, {SHAPE_LABEL[shape]}", d)
    v3_device_rows(rows, res)
    for n, d in res.get("silent", {}).items():
        rows.append((f"{n} threaded devices over {d['agents']} silent agents, cores "
                     f"{d.get('pinned') or 'any'}: destroy time after {d['seconds']:.0f} s",
                     f"{d['destroy_seconds']:.3f} s", "",
                     f"RSS per device {d['rss_per_device_kib']:.0f} KiB"))

    wp = res.get("whole_process")
    if wp and "plugin_cpu" in wp:
        others = sum(v["count"] for v in wp["other_messages"].values())
        rows.append((f"whole process, {wp['rounds']} bulk rounds, CPU: smdhost --quiet / the "
                     f"plug-in alone (lvc_round_bench rounds), no limits, median (min–max)",
                     f"{wp['smdhost_cpu']['median']:.3f} s / {wp['plugin_cpu']['median']:.3f} s",
                     "", f"÷ bare walks {ratio(wp['smdhost_over_bare_open_cpu']['median'])} / "
                         f"{ratio(wp['plugin_over_bare_open_cpu']['median'])}; "
                         f"{others} other lines"))
        rows.append((f"  the same with limits on all {wp['limits']} readings in mode 5 (smdhost) "
                     f"and the full signal set in mode 5 (plug-in alone)",
                     f"{wp['smdhost_limits_cpu']['median']:.3f} s / "
                     f"{wp['plugin_limits_cpu']['median']:.3f} s", "",
                     f"with ÷ without {ratio(wp['smdhost_limits_over_plain_cpu']['median'])} / "
                     f"{ratio(wp['plugin_limits_over_plain_cpu']['median'])}"))
    if wp:
        rows.append((f"whole process, {wp['rounds']} bulk rounds, CPU: smdhost / bare walks "
                     f"(session per walk) / bare walks (session kept), median (min–max)",
                     " / ".join(f"{wp[f'{k}_cpu']['median']:.3f} s" for k in
                                ("smdhost", "bare_open", "bare_kept")), "",
                     f"smdhost ÷ bare {ratio(wp['smdhost_over_bare_open_cpu']['median'])} "
                     f"({ratio(wp['smdhost_over_bare_open_cpu']['min'])}–"
                     f"{ratio(wp['smdhost_over_bare_open_cpu']['max'])}), "
                     f"÷ kept {ratio(wp['smdhost_over_bare_kept_cpu']['median'])}"))
    ex = res.get("exporter")
    if ex:
        for shape, _ in SHAPES:
            e = ex[shape]
            rows.append((f"{ex['version']}, {SHAPE_LABEL[shape]}: CPU per walk, "
                         f"exporter / driver round ({e['walks']} of each in turn, schedstat)",
                         f"{spread(e['exporter_cpu_per_walk'], us)} / "
                         f"{spread(e['driver_cpu_per_round'], us)}", "",
                         f"exporter ÷ driver {ratio(e['exporter_over_driver']['median'])}"))
    return markdown(rows)


def footer(res):
    m = res["machine"]
    return (f"{res.get('commit', '?')}; {m['cpu']}, {m['cores']} cores, Linux {m['kernel']}, "
            f"load {m['load_at_start']} at start, {m.get('load_at_end', '?')} at the end; "
            f"data {res['data']}; {res.get('seconds', 0):.0f} s in all")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(here)
    default_data = os.path.join(source, "sim", "cabinet.snmprec")
    ints = lambda s: [int(x) for x in s.split(",") if x]  # noqa: E731
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True, help="build directory (tools/bench: out/bench)")
    p.add_argument("--data", default=default_data, help="snmprec file both agents serve")
    p.add_argument("--pairs", type=int, default=200,
                   help="driver rounds, each beside two bare walks, per shape on snmpd")
    p.add_argument("--pairs-snmpsim", type=int, default=100,
                   help="the same on snmpsim, whose answers are slower")
    p.add_argument("--extra-descriptors", type=int, default=5000,
                   help="descriptors opened for the with-and-without rounds")
    p.add_argument("--descriptor-rounds", type=int, default=100,
                   help="rounds with, and as many without, the extra descriptors")
    p.add_argument("--callgrind-rounds", type=int, default=10)
    p.add_argument("--agents", type=int, default=20,
                   help="snmpd agents (and silent agents) the devices are spread over")
    p.add_argument("--devices", type=ints, default=[1000, 3000],
                   help="threaded device counts against the snmpd agents (empty: none)")
    p.add_argument("--device-seconds", type=float, default=60.0)
    p.add_argument("--device-shapes", default="default")
    p.add_argument("--silent-devices", type=ints, default=[1000, 3000],
                   help="threaded device counts against silent agents, timed as they are destroyed")
    p.add_argument("--silent-seconds", type=float, default=5.0,
                   help="how long the devices wait on silent agents before they are destroyed")
    p.add_argument("--pin", default="0,1",
                   help="processors (taskset -c) for the device runs; empty: not pinned")
    p.add_argument("--agent-pin", default="",
                   help="processors (taskset -c) for the agents, apart from the devices' "
                        "so that their CPU is not the driver's; empty: not pinned")
    p.add_argument("--destroy-runs", type=int, default=5,
                   help="device runs per count for the destroy time (the first is the long one)")
    p.add_argument("--destroy-seconds", type=float, default=10.0,
                   help="how long the further device runs last before their destroy")
    p.add_argument("--process-rounds", type=int, default=2000,
                   help="bulk rounds of smdhost and of the bare-walk process")
    p.add_argument("--process-pairs", type=int, default=3)
    p.add_argument("--exporter", metavar="PROGRAM", nargs="?",
                   const="/usr/bin/prometheus-snmp-exporter",
                   help="also pair Debian's prometheus-snmp-exporter (installed by hand: "
                        "apt-get install prometheus-snmp-exporter) with the driver")
    p.add_argument("--exporter-walks", type=int, default=50,
                   help="walks of the exporter, and rounds of the driver, per shape")
    p.add_argument("--v3-turns", type=int, default=200,
                   help="turns of the SNMPv3 pairs per shape, in each of the two processes "
                        "(with and without heap trimming)")
    p.add_argument("--v3-devices", type=v3_bench.parse_runs,
                   default=v3_bench.parse_runs("1500:mr1,5000:mr100"),
                   help="threaded SNMPv3 device runs as COUNT:SHAPE, SHAPE mr1, mr100 or default "
                        "(no snmp_max_repetitions); empty: none")
    p.add_argument("--only", default="",
                   help="comma-separated parts to run: pairs, v3, descriptors, callgrind, devices, "
                        "v3devices, silent, process, exporter (default: all, the exporter when "
                        "asked)")
    p.add_argument("--json", help="write all results here")
    p.add_argument("--commit", help="what the results say was measured (default: git's HEAD)")
    p.add_argument("--before", metavar="JSON", help="an earlier run's results, for the goals table")
    p.add_argument("--table-from", metavar="JSON",
                   help="measure nothing: print the tables of an earlier run's results")
    args = p.parse_args()
    before = None
    if args.before:
        with open(args.before) as f:
            before = json.load(f)
    if args.table_from:
        with open(args.table_from) as f:
            res = json.load(f)
        print(table(res))
        print()
        print(goals_table(res, before))
        print("\n" + footer(res))
        return

    parts = set(args.only.split(",")) if args.only else {
        "pairs", "v3", "descriptors", "callgrind", "devices", "v3devices", "silent", "process",
        "exporter"}
    if not args.exporter:
        parts.discard("exporter")
    tmp = tempfile.mkdtemp(prefix="lvc-bench-")
    try:
        bench = Bench(args, tmp)
        started = time.monotonic()
        res = {"machine": machine(), "data": os.path.relpath(args.data, source),
               "commit": args.commit or git_commit(source), "options": vars(args)}
        programs = bench.programs
        users = v3_bench.V3Users(tmp)
        with Agents(programs["bench_agents"], args.data, COMMUNITY, args.agents,
                    pin=args.agent_pin, v3_users=users.agents_file) as agents:
            snmpd = agents["snmpd"]
            if "pairs" in parts or "devices" in parts:
                res["snmpd"] = bench.per_agent(snmpd, args.pairs)
                res["snmpsim"] = bench.per_agent(agents["snmpsim"], args.pairs_snmpsim)
            save(args.json, res)
            if "v3" in parts:
                res["v3"] = v3_bench.pairs(bench, snmpd, users, args.v3_turns, summarise)
                save(args.json, res)
            if "descriptors" in parts:
                res["descriptors"] = bench.descriptors(snmpd)
            if "callgrind" in parts:
                res["callgrind"] = bench.cpu_share(snmpd)
            if "process" in parts:
                res["whole_process"] = bench.whole_process(snmpd)
            if "exporter" in parts:
                res["exporter"] = bench.exporter(snmpd)
            if "devices" in parts and args.devices:
                walk = {shape: res["snmpd"][shape]["driver_wall"]["median"]
                        for shape, _ in SHAPES}
                res["devices"] = bench.devices(agents["all_snmpd"], walk)
            if "v3devices" in parts and args.v3_devices:
                res["v3_devices"] = v3_bench.devices(bench, agents["all_snmpd"], users,
                                                     args.v3_devices, summarise)
        if "silent" in parts and args.silent_devices:
            res["silent"] = bench.silent_devices()
        res["seconds"] = time.monotonic() - started
        res["machine"]["load_at_end"] = round(os.getloadavg()[0], 2)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    if args.json:
        with open(args.json, "w") as f:
            json.dump(res, f, indent=2)
    print(table(res))
    print()
    print(goals_table(res, before))
    print("\n" + footer(res))


if __name__ == "__main__":
    main()
