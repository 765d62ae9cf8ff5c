"""SNMPv3 in the benchmark run: its rounds paired with its floor and with v2c.

The v3 pairs: for each request shape, two paced `lvc_round_bench rounds`
processes on the driver's processors, each holding an SNMPv3 device (authPriv
SHA-256/AES), a v2c device on the same snmpd, and the four bare net-snmp walks
(BareWalk.cpp: v3 and v2c, a session per walk and one kept); every turn of a
process runs its six walks one right after the other in an order that changes
from turn to turn. One of the two processes runs with glibc's heap trimming as
glibc sets it, the other with GLIBC_TUNABLES=glibc.malloc.trim_threshold=16777216
(set in that child's environment only); they take turns, one turn each, so that
turn i of the one and turn i of the other are measured side by side. Every
ratio is taken within a turn (driver ÷ bare walk, v3 ÷ v2c) or between the two
processes' turn i (with trimming ÷ without).

The v3 device runs: threaded SNMPv3 devices spread over the snmpd agents, as
the v2c device runs, beside one v3 device alone (lvc_round_bench rounds), whose
process's CPU per round is what the many are held against.

The users and their passphrases are made afresh for each run and reach the
agents and the programs in files of the run's temporary folder only.
"""

import json
import os
import secrets
import subprocess
import sys

from agents import quiet_snmp_env

# The shapes a v3 walk is measured in: one variable an answer (91 requests) and
# the bulk shape; "snmp_max_repetitions" is always set, whatever the default is.
V3_SHAPES = (("mr1", 1), ("mr100", 100))
V3_SHAPE_LABEL = {"mr1": "snmp_max_repetitions 1 (one variable an answer)",
                  "mr100": "snmp_max_repetitions 100", "default": "no snmp_max_repetitions"}
V3_SHAPE_MAX_REP = {"mr1": 1, "mr100": 100, "default": 0}
NO_TRIM = "glibc.malloc.trim_threshold=16777216"
TRIMS = ("trim", "no_trim")
WALKERS = {"driver": "wall", "bare_open": "bare", "bare_kept": "kept",
           "v2c_driver": "v2c_wall", "v2c_bare_open": "v2c_bare", "v2c_bare_kept": "v2c_kept"}
# The two users differ in name alone: the driver removes its user from net-snmp's
# list after its last session, which must not take the kept bare session's.
DRIVER_USER, BARE_USER = "benchdrv", "benchbar"


class V3Users:
    """The run's SNMPv3 users: a list for lvc_bench_agents, the driver's
    "appSetting" and the bare walk's user, as files readable by this user only."""

    def __init__(self, tmp):
        self.tmp = tmp
        auth, priv = secrets.token_hex(12), secrets.token_hex(12)
        self.users = [{"snmp_security_name": name, "snmp_auth_protocol": "SHA-256",
                       "snmp_priv_protocol": "AES", "snmp_auth_passphrase": auth,
                       "snmp_priv_passphrase": priv} for name in (DRIVER_USER, BARE_USER)]
        self.agents_file = self._write("v3-users.json", self.users)
        self.driver_file = self._write("v3-driver.json", dict(
            self.users[0], snmp_version="3", snmp_security_level="authPriv"))

    def _write(self, name, value):
        path = os.path.join(self.tmp, name)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            json.dump(value, f)
        return path

    def bare_file(self, agent):
        return self._write(f"v3-bare-{agent.port}.json",
                           dict(self.users[1], snmp_security_engine_id=agent.engine_id))


class PacedRounds:
    """One paced lvc_round_bench rounds process: a turn per line it is sent."""

    def __init__(self, argv, env, out):
        self.out = out
        self.stderr = open(out + ".stderr", "w")
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=env, text=True)

    def turn(self):
        self.proc.stdin.write("go\n")
        self.proc.stdin.flush()
        # The driver's own lines ("rvSize is", the settings step's) come first.
        for _ in range(1000):
            line = self.proc.stdout.readline()
            if not line or "round done" in line:
                break
        if "round done" not in line:
            raise RuntimeError(f"lvc_round_bench --paced ended with {line!r}: {self.tail()}")

    def tail(self):
        self.stderr.flush()
        with open(self.out + ".stderr") as f:
            return f.read()[-500:]

    def finish(self, timeout=120):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=timeout)
        finally:
            self.stderr.close()
        if self.proc.returncode != 0:
            raise RuntimeError(f"lvc_round_bench rounds failed ({self.proc.returncode}): "
                               f"{self.tail()}")
        with open(self.out) as f:
            return json.load(f)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.stderr.close()


def pairs(bench, agent, users, turns, summarise):
    """The v3 pairs on one snmpd, both shapes."""
    out = {}
    for shape, max_rep in V3_SHAPES:
        print(f"[{agent.name}] SNMPv3 rounds beside bare v3 and v2c walks, {shape}, "
              f"with and without heap trimming", file=sys.stderr)
        out[shape] = pair_shape(bench, agent, users, shape, max_rep, turns, summarise)
    return out


def pair_shape(bench, agent, users, shape, max_rep, turns, summarise):
    bare = users.bare_file(agent)
    procs = {}
    try:
        for trim in TRIMS:
            env = quiet_snmp_env()
            if trim == "no_trim":
                env["GLIBC_TUNABLES"] = NO_TRIM
            else:
                env.pop("GLIBC_TUNABLES", None)
            out = os.path.join(bench.tmp, f"v3-{shape}-{trim}.json")
            argv = bench.pin + [bench.runner, "rounds", "--address", agent.address,
                                "--community", "cabinet", "--max-repetitions", str(max_rep),
                                "--rounds", str(turns), "--warmup", "5", "--paced", "1",
                                "--bare-walk", "1", "--v2c-beside", "1",
                                "--app-setting", users.driver_file, "--bare-user", bare,
                                "--out", out]
            procs[trim] = PacedRounds(argv, env, out)
        for i in range(turns):
            for trim in (TRIMS if i % 2 == 0 else TRIMS[::-1]):
                procs[trim].turn()
        results = {trim: procs[trim].finish() for trim in TRIMS}
    finally:
        for p in procs.values():
            p.kill()
    x = {"turns": turns, "max_repetitions": max_rep}
    for trim, r in results.items():
        if r["bare_incomplete"] != 0:
            raise RuntimeError(f"{agent.name} {shape} {trim}: {r['bare_incomplete']} bare walks "
                               f"did not complete")
        if r["published"] != 2 * turns:
            raise RuntimeError(f"{agent.name} {shape} {trim}: {r['published']} of {2 * turns} "
                               f"rounds published")
        samples = {w: {"wall": r[f"{key}_samples"], "cpu": r[f"{key}_cpu_samples"]}
                   for w, key in WALKERS.items()}
        x[trim] = ratios(samples, summarise)
        x[trim]["samples"] = samples
        x[trim]["bare_walk_variables"] = r["bare_variables"]
    # What trimming costs each walk: turn i with it ÷ turn i without.
    x["trim_over_no_trim_cpu"] = {
        w: summarise([a / b for a, b in zip(x["trim"]["samples"][w]["cpu"],
                                            x["no_trim"]["samples"][w]["cpu"]) if b > 0])
        for w in WALKERS}
    return x


def ratios(s, summarise):
    def paired(a, b, what):
        return summarise([p / q for p, q in zip(s[a][what], s[b][what]) if q > 0])

    out = {}
    for w in s:
        for what in ("wall", "cpu"):
            out[f"{w}_{what}"] = summarise(s[w][what])
    for what in ("wall", "cpu"):
        out[f"driver_over_bare_open_{what}"] = paired("driver", "bare_open", what)
        out[f"driver_over_bare_kept_{what}"] = paired("driver", "bare_kept", what)
        out[f"v2c_driver_over_bare_open_{what}"] = paired("v2c_driver", "v2c_bare_open", what)
    for w in ("driver", "bare_open", "bare_kept"):
        out[f"v3_over_v2c_{w}_cpu"] = paired(w, f"v2c_{w}", "cpu")
    return out


def devices(bench, agents, users, runs, summarise):
    """Threaded SNMPv3 devices over the snmpd agents; `runs`: (count, shape) pairs, in turn.
    A run that fails or does not end in time is kept as such, and the next one goes on."""
    out = {}
    addresses = ",".join(a.address for a in agents)
    for n, shape in runs:
        max_rep = V3_SHAPE_MAX_REP[shape]
        one = out.get(f"{shape}_one")
        if one is None:
            # One v3 device alone, its rounds one after the other after 5 to warm up: its
            # median round is the walk the ideal is made of, and its process's CPU per
            # round what the many devices' is held against.
            r = bench.rounds(agents[0], max_rep, 50, extra=["--app-setting", users.driver_file])
            one = out[f"{shape}_one"] = {
                "walk_seconds": summarise(r["wall_samples"])["median"],
                "cpu_seconds_per_round": r["cpu_seconds_per_round"]}
        print(f"[devices] {n} threaded SNMPv3 devices over {len(agents)} snmpd, {shape}, "
              f"cores {bench.args.pin or 'any'}", file=sys.stderr)
        try:
            d = bench.device_run(addresses, max_rep, n, one["walk_seconds"], agents,
                                 extra=["--app-setting", users.driver_file])
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            out[f"{shape}_{n}"] = {"failed": str(e).split(":", 1)[0][-160:] if isinstance(
                e, RuntimeError) else f"did not end within {e.timeout:.0f} s", "devices": n}
            continue
        d["one_device_cpu_seconds_per_round"] = one["cpu_seconds_per_round"]
        # Without what making the devices cost, which a round does not.
        d["rounds_cpu_seconds_per_round"] = ((d["cpu_seconds"] - d["make_cpu_seconds"]) /
                                             max(d["rounds"], 1))
        d["cpu_over_one_device"] = (d["rounds_cpu_seconds_per_round"] /
                                    one["cpu_seconds_per_round"]
                                    if one["cpu_seconds_per_round"] > 0 else 0.0)
        out[f"{shape}_{n}"] = d
    return out


def parse_runs(text):
    """"1500:mr1,5000:default" as [(1500, "mr1"), (5000, "default")]."""
    runs = []
    for part in text.split(","):
        if not part:
            continue
        n, _, shape = part.partition(":")
        if shape not in V3_SHAPE_MAX_REP:
            raise ValueError(f"--v3-devices: {part!r}: the shape is one of "
                             f"{', '.join(V3_SHAPE_MAX_REP)}")
        runs.append((int(n), shape))
    return runs
