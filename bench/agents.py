"""The test suite's loopback agents (snmpd and snmpsim), held by lvc_bench_agents.

lvc_bench_agents starts the agents on free ports of 127.0.0.1, serving one
snmprec data file, waits until each answers, prints where they are and keeps
them until its standard input closes; then it stops them by pid. Closing that
pipe is all it takes, also when this process fails.
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                                "python"))

from snmp_ber import read_snmprec  # noqa: E402


def quiet_snmp_env():
    """Environment for net-snmp programs: no MIBs to load, no user config."""
    env = dict(os.environ)
    env["MIBS"] = ""
    env["MIBDIRS"] = ""
    env["SNMPCONFPATH"] = ""
    return env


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
        # snmpd's SNMPv3 engine id in hex digits, when it serves SNMPv3 users.
        self.engine_id = where.get("engine_id", "")
        self.rows = rows

    def cpu_seconds(self):
        return process_cpu_seconds(self.pid)


class Agents:
    """Context manager: {'snmpd': Agent, 'snmpsim': Agent, 'all_snmpd': [Agent, ...]}
    while it lasts; `snmpd` agents in all, the first of them is 'snmpd'. Every snmpd
    also serves the SNMPv3 users of the JSON list in the file `v3_users`."""

    def __init__(self, program, data_file, community, snmpd=1, pin="", v3_users=""):
        # Pinned, the agents (children of the program) stay on their processors.
        self.cmd = (["taskset", "-c", pin] if pin else []) + [
            program, "--data", data_file, "--community", community, "--snmpd", str(snmpd)] + (
                ["--v3-users", v3_users] if v3_users else [])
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
        agents = {name: Agent(name, where[name], self.rows) for name in ("snmpd", "snmpsim")}
        agents["all_snmpd"] = [agents["snmpd"]] + [
            Agent(f"snmpd {i + 2}", w, self.rows) for i, w in enumerate(where["more_snmpd"])]
        return agents

    def __exit__(self, *exc):
        if self.proc is not None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
