#!/usr/bin/env python3
"""A UDP relay on loopback in front of an agent, for what an SNMPv3 walk
sends and what an on-path party could add:

  --log FILE        one line per SNMPv3 request that passes, as
                    "msgid=N flags=F engine=HEX boots=N time=N salt=HEX"
                    (salt: the request's privacy parameters)
  --inject-report   before relaying an authenticated request, answer it with an
                    unauthenticated usmStatsWrongDigests report that carries its
                    message id, as someone on the path could
  --clock-file FILE the agent's engine clock as the client sees it: FILE holds
                    seconds that the relay adds to the engine time of every
                    message from the agent and takes from every message to it
                    (read anew for each message, so that the agent's clock can
                    go back while it runs); authenticated messages are signed
                    again with the key of --auth-passphrase-file (a file of the
                    passphrase alone) and --auth-digest, so an authNoPriv user
                    only (a private one's IV holds the time)
  --drop-request N  the N-th SNMPv3 message from the client (counting from 1,
                    discovery probes included) is not relayed; after it:
  --then-agent-port P
                    every later message goes to the agent at port P instead
                    (another agent, or an impostor), as a path that changes
                    under a walk would
  --then-forge-report
                    the next discovery probe is not relayed but answered with
                    an unauthenticated report as forged by someone on the
                    path: the agent's engine id, one boot fewer than the agent
                    last gave (0 at least) and time 1

Answers go back to whoever asked last: one client at a time. Runs until
SIGTERM. Standard library only.
"""

import argparse
import hashlib
import hmac
import os
import select
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "python"))
from snmp_ber import dec_int, dec_items, dec_tlv, enc_oid, enc_signed, tlv  # noqa: E402

WRONG_DIGESTS = (1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0)
UNKNOWN_ENGINE_IDS = (1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0)


def integer(n, tag=0x02):
    return tlv(tag, enc_signed(n))


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def v3_fields(data):
    """msgid, flags and the USM parameters of an SNMPv3 message, or None."""
    _, message, _ = dec_tlv(data, 0)
    parts = dec_items(message)
    if dec_int(parts[0][1]) != 3:
        return None
    header = dec_items(parts[1][1])
    usm = dec_items(dec_items(parts[2][1])[0][1])
    return {
        "msgid": dec_int(header[0][1]),
        "flags": header[2][1][0],
        "engine": usm[0][1],
        "boots": dec_int(usm[1][1]),
        "time": dec_int(usm[2][1]),
        "user": usm[3][1],
        "salt": usm[5][1],
    }


# HMAC lengths of USM's digests (RFC 3414, RFC 7860).
AUTH_LENGTHS = {"md5": 12, "sha1": 12, "sha224": 16, "sha256": 24, "sha384": 32, "sha512": 48}


class Clock:
    """Moves the agent's engine time by the seconds in a file, signing again."""

    def __init__(self, path, digest, passphrase):
        self.path, self.digest = path, digest
        data = passphrase.encode()
        stream = (data * (1048576 // len(data) + 1))[:1048576]
        self.ku = hashlib.new(digest, stream).digest()
        self.kul = {}

    def shift(self):
        with open(self.path) as f:
            return int(f.read().strip() or "0")

    def key(self, engine):
        if engine not in self.kul:
            self.kul[engine] = hashlib.new(self.digest, self.ku + engine + self.ku).digest()
        return self.kul[engine]

    def moved(self, data, sign):
        """The message with its engine time moved by `sign` times the shift."""
        _, message, _ = dec_tlv(data, 0)
        parts = dec_items(message)
        if dec_int(parts[0][1]) != 3:
            return data
        flags = dec_items(parts[1][1])[2][1][0]
        usm = dec_items(dec_items(parts[2][1])[0][1])
        engine, time = usm[0][1], dec_int(usm[2][1])
        if not engine:
            return data  # a discovery probe
        time += sign * self.shift()
        if time < 0:
            return data  # not yet in step with the agent

        def build(auth):
            security = tlv(0x04, seq(tlv(0x04, engine), tlv(0x02, usm[1][1]),
                                     integer(time), tlv(0x04, usm[3][1]), tlv(0x04, auth),
                                     tlv(0x04, usm[5][1])))
            rest = b"".join(tlv(tag, value) for tag, value in parts[3:])
            return seq(tlv(0x02, parts[0][1]), tlv(parts[1][0], parts[1][1]), security, rest)

        if not flags & 0x01:
            return build(usm[4][1])
        length = AUTH_LENGTHS[self.digest]
        unsigned = build(bytes(length))
        mac = hmac.new(self.key(engine), unsigned, self.digest).digest()[:length]
        return build(mac)


def wrong_digest_report(fields):
    report = tlv(0xA8, integer(0) + integer(0) + integer(0) +
                 seq(seq(enc_oid(WRONG_DIGESTS), integer(1, 0x41))))
    header = seq(integer(fields["msgid"]), integer(65507), tlv(0x04, b"\x00"), integer(3))
    security = tlv(0x04, seq(tlv(0x04, fields["engine"]), integer(fields["boots"]),
                             integer(fields["time"]), tlv(0x04, fields["user"]),
                             tlv(0x04, b""), tlv(0x04, b"")))
    scoped = seq(tlv(0x04, fields["engine"]), tlv(0x04, b""), report)
    return seq(integer(3), header, security, scoped)


def forged_report(fields, engine, boots):
    """An unauthenticated report to the probe `fields` in the name of `engine`."""
    report = tlv(0xA8, integer(0) + integer(0) + integer(0) +
                 seq(seq(enc_oid(UNKNOWN_ENGINE_IDS), integer(1, 0x41))))
    header = seq(integer(fields["msgid"]), integer(65507), tlv(0x04, b"\x00"), integer(3))
    security = tlv(0x04, seq(tlv(0x04, engine), integer(boots), integer(1),
                             tlv(0x04, b""), tlv(0x04, b""), tlv(0x04, b"")))
    scoped = seq(tlv(0x04, engine), tlv(0x04, b""), report)
    return seq(integer(3), header, security, scoped)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--agent-port", type=int, required=True)
    parser.add_argument("--log")
    parser.add_argument("--inject-report", action="store_true")
    parser.add_argument("--clock-file")
    parser.add_argument("--auth-passphrase-file")
    parser.add_argument("--auth-digest", default="sha256", choices=sorted(AUTH_LENGTHS))
    parser.add_argument("--drop-request", type=int, default=0)
    parser.add_argument("--then-agent-port", type=int)
    parser.add_argument("--then-forge-report", action="store_true")
    args = parser.parse_args()
    clock = None
    if args.clock_file:
        with open(args.auth_passphrase_file) as f:
            clock = Clock(args.clock_file, args.auth_digest, f.read().strip())
    agent = ("127.0.0.1", args.agent_port)
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", args.port))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    log = open(args.log, "a", buffering=1) if args.log else None
    client = None
    requests = 0
    forge = False
    agent_engine, agent_boots = None, 0
    while True:
        readable, _, _ = select.select([front, back], [], [])
        if back in readable:
            data, _ = back.recvfrom(65535)
            try:
                seen = v3_fields(data)
            except (IndexError, ValueError):
                seen = None
            if seen is not None and seen["engine"]:
                agent_engine, agent_boots = seen["engine"], seen["boots"]
            if clock is not None:
                try:
                    data = clock.moved(data, 1)
                except (IndexError, ValueError):
                    pass
            if client is not None:
                front.sendto(data, client)
        if front in readable:
            data, client = front.recvfrom(65535)
            try:
                fields = v3_fields(data)
            except (IndexError, ValueError):
                fields = None
            if fields is not None and log is not None:
                log.write("msgid=%d flags=%d engine=%s boots=%d time=%d salt=%s\n" % (
                    fields["msgid"], fields["flags"], fields["engine"].hex(), fields["boots"],
                    fields["time"], fields["salt"].hex()))
            if fields is not None:
                requests += 1
                if requests == args.drop_request:
                    forge = args.then_forge_report
                    if args.then_agent_port:
                        agent = ("127.0.0.1", args.then_agent_port)
                    continue
                if forge and not fields["engine"] and agent_engine is not None:
                    forge = False
                    front.sendto(forged_report(fields, agent_engine, max(agent_boots - 1, 0)),
                                 client)
                    continue
            if fields is not None and args.inject_report and fields["flags"] & 0x01:
                front.sendto(wrong_digest_report(fields), client)
            if clock is not None:
                try:
                    data = clock.moved(data, -1)
                except (IndexError, ValueError):
                    pass
            back.sendto(data, agent)


if __name__ == "__main__":
    main()
