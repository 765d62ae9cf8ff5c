"""The test suite's loopback agents (snmpd and snmpsim), held by lvc_bench_agents.

lvc_bench_agents starts both agents on free ports of 127.0.0.1, serving one
snmprec data file, waits until each answers, prints where they are and keeps
them until its standard input closes; then it stops them by pid. Closing that
pipe is all it takes, also when this process fails.
"""

import json
import os
import subprocess


def quiet_snmp_env():
    """Environment for net-snmp programs: no MIBs to load, no user config."""
    env = dict(os.environ)
    env["MIBS"] = ""
    env["MIBDIRS"] = ""
    env["SNMPCONFPATH"] = ""
    return env


def read_snmprec(path):
    """(oid, tag, value) rows of an snmprec file."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            oid, tag, value = line.split("|", 2)
            rows.append((oid, tag, value))
    return rows


def process_cpu_seconds(pid):
    """User + system CPU seconds of a running process, from /proc."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class Agent:
    def __init__(self, name, where, rows):
        self.name = name
        self.address = where["address"]
        self.port = where["port"]
        self.pid = where["pid"]
        self.rows = rows

    def cpu_seconds(self):
        return process_cpu_seconds(self.pid)


class Agents:
    """Context manager: {'snmpd': Agent, 'snmpsim': Agent} while it lasts."""

    def __init__(self, program, data_file, community):
        self.cmd = [program, "--data", data_file, "--community", community]
        self.rows = read_snmprec(data_file)
        self.proc = None

    def __enter__(self):
        self.proc = subprocess.Popen(self.cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, env=quiet_snmp_env())
        line = self.proc.stdout.readline()
        if not line:
            self.proc.wait()
            raise RuntimeError(f"lvc_bench_agents could not start the agents "
                               f"(exit {self.proc.returncode})")
        where = json.loads(line)
        return {name: Agent(name, where[name], self.rows) for name in ("snmpd", "snmpsim")}

    def __exit__(self, *exc):
        if self.proc is not None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
