#!/usr/bin/env python3
"""Instructions of the controller build under qemu-arm: 2,000 bulk rounds as
whole processes, with limits on every reading in mode 5 and without, for
smdhost --quiet and for the plug-in alone (lvc_round_bench rounds), the same
pairs as run_bench.py's whole-process part, counted in guest instructions.

valgrind does not run the ARMv7 programs, so the count comes from a qemu
plug-in of the bench's own (bench/qemu/insn_count.c) under the host's qemu-arm,
which loads plug-ins (the controller root's qemu does not). That qemu and the
libraries it needs are copied into the root (opt/host-qemu) and started there
through the host's loader, so that the ARMv7 programs find their loader and
libraries where the root has them. The agents run natively on the host's
loopback. Needs the controller build (tools/ci/controller) in out/controller;
the root is the one tools/controller-root runs in (LVC_CONTROLLER_ROOT, or
out/controller-root).

    python3 bench/qemu_insn_ratio.py [--rounds 2000] [--agent-pin 6,7]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import run_bench as rb  # noqa: E402
from agents import Agents  # noqa: E402


def copy_host_qemu(root):
    """The host's qemu-arm, its libraries and its loader under ROOT/opt/host-qemu."""
    where = os.path.join(root, "opt", "host-qemu")
    lib = os.path.join(where, "lib")
    os.makedirs(lib, exist_ok=True)
    qemu = shutil.which("qemu-arm")
    if not qemu:
        raise RuntimeError("no qemu-arm on this machine")
    shutil.copy2(qemu, os.path.join(where, "qemu-arm"))
    loader = None
    for line in subprocess.run(["ldd", qemu], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        parts = line.split()
        path = parts[2] if "=>" in parts and len(parts) > 2 else parts[0]
        if not path.startswith("/"):
            continue
        if "ld-linux" in os.path.basename(path):
            loader = path
        shutil.copy2(os.path.realpath(path), os.path.join(lib, os.path.basename(path)))
    if loader is None:
        raise RuntimeError("cannot find qemu-arm's loader")
    return "/opt/host-qemu", os.path.basename(loader)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--rounds", type=int, default=2000)
    p.add_argument("--agent-pin", default="")
    p.add_argument("--json", help="write the counts here")
    p.add_argument("--profile", action="store_true",
                   help="count per block with bench/qemu/insn_profile.c instead, leaving "
                        "out/qemu-insn/NAME.profile for bench/qemu_insn_profile.py")
    args = p.parse_args()

    # The root that tools/controller-root runs the counts in, so that the copied qemu is there.
    root = os.environ.get("LVC_CONTROLLER_ROOT") or os.path.join(SOURCE, "out", "controller-root")
    build = "/src/out/controller"
    work = os.path.join(SOURCE, "out", "qemu-insn")
    os.makedirs(work, exist_ok=True)
    for name in ("smdhost/smdhost", "bench/lvc_round_bench",
                 "Drivers/Socketlowvoltagecabinet/lowvoltagecabinet.so"):
        if not os.path.exists(os.path.join(SOURCE, "out", "controller", name)):
            raise RuntimeError(f"out/controller/{name} is not built: run tools/ci/controller")
    qemu_dir, loader = copy_host_qemu(root)
    counter = "insn_profile" if args.profile else "insn_count"
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-Wall", "-Wextra", "-Werror", "-o",
                    os.path.join(root, "opt", "host-qemu", f"{counter}.so"),
                    os.path.join(HERE, "qemu", f"{counter}.c")], check=True)

    plain = {"snmp_community": rb.COMMUNITY, "b_mode": 0, "snmp_max_repetitions": 100}
    limited = dict(plain, b_mode=5, check_readings=1)
    limits = {str(i + 1): {"SignalName": name, "ID": f"0418101{i + 1:03d}",
                           "UpValue": 1e6, "UpReconverValue": 9e5, "UpAlarmLevel": 2,
                           "LowValue": -1e6, "LowReconverValue": -9e5, "LowAlarmLevel": 2}
              for i, name in enumerate(rb.float_fields(SOURCE))}
    for name, config in (("plain", {"appSetting": plain}),
                         ("limits", {"appSetting": limited, "thresholdSetting": limits})):
        with open(os.path.join(work, f"{name}.json"), "w") as f:
            json.dump(config, f)
        # smdhost takes a configuration with a community from its owner alone.
        os.chmod(os.path.join(work, f"{name}.json"), 0o600)

    n = str(args.rounds)
    qemu = (f"{qemu_dir}/lib/{loader} --library-path {qemu_dir}/lib {qemu_dir}/qemu-arm "
            f"-plugin {qemu_dir}/{counter}.so,out=/src/out/qemu-insn/COUNT"
            + (".profile" if args.profile else ""))
    data = os.path.join(SOURCE, "sim", "cabinet.snmprec")
    programs = rb.programs_of(os.path.join(SOURCE, "out", "dev"))
    counts = {}
    with Agents(programs["bench_agents"], data, rb.COMMUNITY, 1, pin=args.agent_pin) as agents:
        address = agents["snmpd"].address
        smdhost = (f"{build}/smdhost/smdhost --quiet --address {address} --config "
                   f"/src/out/qemu-insn/CONFIG.json --rounds {n} --poll 0.001 --deadline 3000 "
                   f"{build}/Drivers/Socketlowvoltagecabinet/lowvoltagecabinet.so")
        alone = (f"{build}/bench/lvc_round_bench rounds --address {address} --community "
                 f"{rb.COMMUNITY} --max-repetitions 100 --rounds {n} --warmup 0 --out /dev/null "
                 f"--plugin {build}/Drivers/Socketlowvoltagecabinet/lowvoltagecabinet.so")
        runs = {"smdhost": smdhost.replace("CONFIG", "plain"),
                "smdhost_limits": smdhost.replace("CONFIG", "limits"),
                "plugin": alone, "plugin_limits": alone + " --mode 5"}
        script = ["set -e"]
        for name, command in runs.items():
            script.append(f"MIBS= MIBDIRS= SNMPCONFPATH= {qemu.replace('COUNT', name)} "
                          f"{command} >/dev/null 2>/src/out/qemu-insn/{name}.stderr")
        with open(os.path.join(work, "run.sh"), "w") as f:
            f.write("\n".join(script) + "\n")
        subprocess.run([os.path.join(SOURCE, "tools", "controller-root"), "run", "sh",
                        "/src/out/qemu-insn/run.sh"], check=True)
        for name in runs:
            if args.profile:
                with open(os.path.join(work, name + ".profile")) as f:
                    counts[name] = sum(int(line.split()[0]) * int(line.split()[1]) for line in f)
                continue
            with open(os.path.join(work, name)) as f:
                counts[name] = int(f.read())
    out = {"rounds": args.rounds, "instructions": counts,
           "smdhost_limits_over_plain": counts["smdhost_limits"] / counts["smdhost"],
           "plugin_limits_over_plain": counts["plugin_limits"] / counts["plugin"],
           "qemu": subprocess.run(["qemu-arm", "--version"], capture_output=True,
                                  text=True).stdout.splitlines()[0]}
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, indent=2)
    print(json.dumps(out, indent=2))


if __name__ == "__main__":
    main()
