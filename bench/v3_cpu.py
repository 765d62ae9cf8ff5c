#!/usr/bin/env python3
"""CPU per round of SNMPv3 walks against v2c, measured with smdhost.

Starts snmpd on loopback serving sim/cabinet.snmprec to the v2c community
"Harbor57" and to one SNMPv3 user (authPriv SHA-256/AES), then runs smdhost
polled (--poll 0.001) for a short and a long number of rounds in each shape
(default, and "snmp_max_repetitions" 100) and security, and takes the CPU
(user + system, from wait4) of the difference: the rounds after the first,
without start-up. Prints one table; a benchmark, not a test.

  bench/v3_cpu.py [--build out/bench] [--rounds 300] [--repeat 3]
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AUTH, PRIV = "bench-auth-pass", "bench-priv-pass"
TYPES = {"2": "integer", "4": "octet_str", "65": "counter", "66": "uinteger"}


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_snmpd(work):
    conf = os.path.join(work, "snmpd.conf")
    with open(conf, "w") as out:
        out.write("rocommunity Harbor57 127.0.0.1\n")
        out.write(f'createUser bench SHA-256 "{AUTH}" AES "{PRIV}"\nrouser bench priv .1\n')
        for line in open(os.path.join(ROOT, "sim", "cabinet.snmprec")):
            name, tag, value = line.rstrip("\n").split("|", 2)
            if tag == "4":
                value = '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
            out.write(f"override .{name} {TYPES[tag]} {value}\n")
    os.makedirs(os.path.join(work, "persist"))
    port = free_port()
    env = dict(os.environ, MIBS="", SNMP_PERSISTENT_DIR=os.path.join(work, "persist"))
    agent = subprocess.Popen(["/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", conf, "-M", "/dev/null",
                              f"udp:127.0.0.1:{port}"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return agent, f"127.0.0.1:{port}"


def programs_of(build):
    """Where the build put smdhost and the plug-in (bench/CMakeLists.txt writes the file)."""
    with open(os.path.join(build, "bench", "bench-programs.json")) as f:
        programs = json.load(f)
    for name in ("smdhost", "plugin"):
        if not os.path.exists(programs[name]):
            sys.exit(f"{name} is not built ({programs[name]}); build the target lvc_bench_programs")
    return programs


def cpu_of(build, work, address, app, rounds):
    config = os.path.join(work, "config.json")
    with open(config, "w") as out:
        json.dump({"appSetting": app}, out)
    # smdhost takes a configuration with passphrases from its owner alone.
    os.chmod(config, 0o600)
    programs = programs_of(build)
    args = [programs["smdhost"], "--quiet", "--address", address, "--config", config,
            "--rounds", str(rounds), "--poll", "0.001", "--deadline", "600", programs["plugin"]]
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"smdhost failed: {err}")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "out", "bench"))
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="lvc-v3-bench-")
    agent, address = start_snmpd(work)
    try:
        v3 = {"snmp_version": "3", "snmp_security_name": "bench", "snmp_auth_protocol": "SHA-256",
              "snmp_priv_protocol": "AES", "snmp_auth_passphrase": AUTH,
              "snmp_priv_passphrase": PRIV}
        print(f"CPU per round after the first (ms), median of {args.repeat}, "
              f"{args.rounds} rounds less 10")
        print("| shape | v2c | v3 authPriv SHA-256/AES | v3 / v2c |")
        print("|---|---|---|---|")
        for shape, extra in (("default", {}), ("snmp_max_repetitions 100",
                                               {"snmp_max_repetitions": 100})):
            per = {}
            for name, security in (("v2c", {"snmp_community": "Harbor57"}), ("v3", v3)):
                app = dict(security, **extra)
                samples = []
                for _ in range(args.repeat):
                    long = cpu_of(args.build, work, address, app, args.rounds)
                    short = cpu_of(args.build, work, address, app, 10)
                    samples.append((long - short) / (args.rounds - 10) * 1000)
                per[name] = sorted(samples)[len(samples) // 2]
            print(f"| {shape} | {per['v2c']:.3f} | {per['v3']:.3f} | "
                  f"{per['v3'] / per['v2c']:.2f} |")
    finally:
        agent.terminate()
        agent.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
