"""Loopback SNMP agents serving the cabinet's subtree from one snmprec data file.

net-snmp's snmpd serves it with `override` lines, snmpsim from the file itself.
Each agent runs on a free UDP port of 127.0.0.1, is ready once it answers a GET,
and is stopped by its pid.
"""

import grp
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

# snmpd's override directive knows these types; the data files use no others.
_OVERRIDE_TYPES = {"2": "integer", "4": "octet_str", "65": "counter", "66": "uinteger"}


def quiet_snmp_env():
    """Environment for net-snmp programs: no MIBs to load, no user config."""
    env = dict(os.environ)
    env["MIBS"] = ""
    env["MIBDIRS"] = ""
    env["SNMPCONFPATH"] = ""
    return env


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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
    """One agent process; use as a context manager."""

    name = "agent"

    def __init__(self, data_file, community):
        self.data_file = data_file
        self.community = community
        self.rows = read_snmprec(data_file)
        self.port = None
        self.proc = None
        self.workdir = None

    @property
    def address(self):
        return f"127.0.0.1:{self.port}"

    @property
    def pid(self):
        return self.proc.pid

    def cpu_seconds(self):
        return process_cpu_seconds(self.proc.pid)

    def __enter__(self):
        self.workdir = tempfile.mkdtemp(prefix=f"lvc-bench-{self.name}-")
        self.port = free_udp_port()
        self.log = open(os.path.join(self.workdir, "agent.log"), "w")
        self.proc = subprocess.Popen(self.command(), cwd=self.workdir, env=self.environment(),
                                     stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self._wait_until_answering()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.log is not None:
            self.log.close()
            self.log = None
        if self.workdir is not None:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    def environment(self):
        return quiet_snmp_env()

    def _wait_until_answering(self, deadline_s=30.0):
        first_oid = self.rows[0][0]
        end = time.monotonic() + deadline_s
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.name} exited with {self.proc.returncode}; "
                                   f"see its log in {self.workdir}")
            r = subprocess.run(["snmpget", "-v2c", "-c", self.community, "-t", "0.3", "-r", "0",
                                "-On", self.address, first_oid],
                               env=quiet_snmp_env(), capture_output=True, text=True)
            if r.returncode == 0 and first_oid in r.stdout:
                return
        raise RuntimeError(f"{self.name} did not answer within {deadline_s} s")


class Snmpd(Agent):
    """net-snmp's agent with the subtree as override lines and a view past it,
    so that a walk ends by leaving the subtree."""

    name = "snmpd"

    def command(self):
        conf = os.path.join(self.workdir, "snmpd.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write(f"rocommunity {self.community} 127.0.0.1\n")
            for oid, tag, value in self.rows:
                kind = _OVERRIDE_TYPES[tag]
                shown = '"' + value.replace('"', '\\"') + '"' if kind == "octet_str" else value
                f.write(f"override .{oid} {kind} {shown}\n")
        return ["snmpd", "-f", "-C", "-c", conf, "-Lf", os.path.join(self.workdir, "snmpd.log"),
                "-p", os.path.join(self.workdir, "snmpd.pid"), f"udp:127.0.0.1:{self.port}"]

    def environment(self):
        env = quiet_snmp_env()
        env["SNMP_PERSISTENT_DIR"] = self.workdir
        return env


class Snmpsim(Agent):
    """snmpsim serving the data file; its community is the file's base name."""

    name = "snmpsim"

    def command(self):
        data = os.path.join(self.workdir, "data")
        os.makedirs(data)
        shutil.copy(self.data_file, os.path.join(data, f"{self.community}.snmprec"))
        cache = os.path.join(self.workdir, "cache")
        os.makedirs(cache)
        cmd = ["snmpsimd", f"--data-dir={data}", f"--cache-dir={cache}",
               f"--agent-udpv4-endpoint=127.0.0.1:{self.port}", "--logging-method=null"]
        if os.geteuid() == 0:
            # It will not run as root: it reads the data as nobody and writes
            # its index into the cache.
            os.chmod(self.workdir, 0o755)
            os.chmod(data, 0o755)
            os.chown(cache, pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid)
            cmd += ["--process-user=nobody", "--process-group=nogroup"]
        return cmd
