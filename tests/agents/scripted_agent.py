#!/usr/bin/env python3
"""A scripted SNMP v2c agent on loopback UDP that misbehaves on request.

It serves the variables of an snmprec file (OID|TAG|VALUE lines) to GET,
GETNEXT and GETBULK requests and, from the (N+1)-th GETNEXT/GETBULK request
on (--after N), answers with the fault chosen by --fault instead:

  none                 answer normally
  error-status:S       error status S, error index 1, the request's bindings
  silent               no answer at all
  empty                a response without variable bindings
  no-advance           the requested OID again, with an INTEGER value
  exception-repeat     the requested OID again, with noSuchInstance
  long-name            a binding whose OID has 129 components
  garbage              a datagram that is not BER at all
  endless              ever-greater OIDs inside the subtree: ROOT.1.1.99.4112.k,
                       k growing, as many per answer as a normal answer holds
  too-big:S[:C:S2]     error status tooBig (1) to a GETBULK asking for more than
                       S repetitions (more than S2 from column C of table 1 on,
                       when given); a normal answer otherwise
  too-big-else:S:FAULT tooBig to a GETBULK asking for more than S repetitions;
                       FAULT (one of the above) to every other request
  slow:MS              a normal answer, sent MS milliseconds late

GET requests are always answered normally, so that a caller can tell that
the agent is up even when it is told to stay silent.

TAG is a decimal BER tag: 2 INTEGER, 4 OCTET STRING, 5 NULL, 6 OBJECT
IDENTIFIER, 64 IpAddress, 65 Counter32, 66 Gauge32, 67 TimeTicks, 70
Counter64. A tag followed by "x" (e.g. 4x, 72x) sends VALUE, hex digits, as
the raw contents of that tag (tools/python/snmp_ber.py reads the file).

Every request received is appended to --log as one JSON line:
  {"pdu": "getbulk", "non_repeaters": 1, "max_repetitions": 100,
   "oids": ["1.3.6..."], "reqid": 1234, "port": 40000, "answered": 1}
("port" is the sender's UDP port; a slow answer's line is written before its wait)
("answered" is the number of bindings sent back, or null for no answer).
Runs until it is sent SIGTERM. Standard library only.
"""

import argparse
import json
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "python"))

from snmp_ber import (dec_int, dec_items, dec_oid, dec_tlv, enc_oid, enc_signed,  # noqa: E402
                      load_snmprec, oid_text, tlv)

GET, GETNEXT, RESPONSE, GETBULK = 0xA0, 0xA1, 0xA2, 0xA5
ENDLESS_BASE = (1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12, 1, 1, 99, 4112)
NO_SUCH_INSTANCE, END_OF_MIB_VIEW = 0x81, 0x82
PDU_NAMES = {0xA0: "get", 0xA1: "getnext", 0xA3: "set", 0xA5: "getbulk"}


class Mib:
    def __init__(self, rows):
        self.rows = rows
        self.exact = dict(rows)

    def next_after(self, name):
        for row_name, value in self.rows:
            if row_name > name:
                return row_name, value
        return name, tlv(END_OF_MIB_VIEW, b"")

    def get(self, name):
        return name, self.exact.get(name, tlv(NO_SUCH_INSTANCE, b""))


# --- answers ---------------------------------------------------------------

def varbind(name, value):
    return tlv(0x30, enc_oid(name) + value)


def varbind_raw_oid(oid_bytes, value):
    return tlv(0x30, oid_bytes + value)


def response(version, community, reqid, bindings, errstat=0, errindex=0):
    pdu = tlv(RESPONSE, tlv(0x02, enc_signed(reqid)) + tlv(0x02, enc_signed(errstat)) +
              tlv(0x02, enc_signed(errindex)) + tlv(0x30, b"".join(bindings)))
    return tlv(0x30, tlv(0x02, enc_signed(version)) + tlv(0x04, community) + pdu)


def normal_bindings(mib, pdu_type, names, non_repeaters, max_repetitions, max_varbinds):
    if pdu_type == GET:
        return [varbind(*mib.get(n)) for n in names]
    if pdu_type == GETNEXT:
        return [varbind(*mib.next_after(n)) for n in names]
    non_repeaters = max(0, min(non_repeaters, len(names)))
    out = [varbind(*mib.next_after(n)) for n in names[:non_repeaters]]
    repeaters = list(names[non_repeaters:])
    for _ in range(max(0, max_repetitions)):
        if not repeaters or len(out) >= max_varbinds:
            break
        row, ended = [], True
        for i, n in enumerate(repeaters):
            name, value = mib.next_after(n)
            ended = ended and value[0] == END_OF_MIB_VIEW
            row.append(varbind(name, value))
            repeaters[i] = name
        out += row
        if ended:
            break
    return out[:max_varbinds]


def too_big_limit(param, names):
    """The largest repetitions that too-big:S[:C:S2] takes for a request of `names`."""
    parts = [int(p) for p in param.split(":")]
    if len(parts) == 3 and names and tuple(names[0]) >= ENDLESS_BASE[:13] + (1, 1, parts[1]):
        return parts[2]
    return parts[0]


def endless_next(name):
    """The endless agent's variable after `name`: ENDLESS_BASE.k, k growing."""
    n = len(ENDLESS_BASE)
    if tuple(name[:n]) == ENDLESS_BASE and len(name) > n:
        return ENDLESS_BASE + (name[n] + 1,)
    return ENDLESS_BASE + (1,)


def endless_bindings(pdu_type, names, non_repeaters, max_repetitions, max_varbinds):
    if pdu_type == GETNEXT:
        return [varbind(endless_next(n), tlv(0x02, enc_signed(1))) for n in names]
    count = max(1, max_repetitions) if non_repeaters == 0 else 1
    out, name = [], names[0]
    for _ in range(min(count, max_varbinds)):
        name = endless_next(name)
        out.append(varbind(name, tlv(0x02, enc_signed(name[-1] & 0x7FFFFFFF))))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--community", default="Harbor57")
    parser.add_argument("--fault", default="none")
    parser.add_argument("--after", type=int, default=0)
    parser.add_argument("--max-varbinds", type=int, default=1000)
    parser.add_argument("--log")
    args = parser.parse_args()

    mib = Mib(load_snmprec(args.data))
    kind, _, param = args.fault.partition(":")
    kinds = ("none", "error-status", "silent", "empty", "no-advance", "exception-repeat",
             "long-name", "garbage", "endless", "too-big", "slow")
    else_limit, else_kind, else_param = 0, None, ""
    if kind == "too-big-else":
        limit_text, _, rest = param.partition(":")
        else_limit = int(limit_text)
        else_kind, _, else_param = rest.partition(":")
        if else_kind not in kinds:
            parser.error("unknown fault " + args.fault)
    elif kind not in kinds:
        parser.error("unknown fault " + args.fault)
    log = open(args.log, "a", encoding="utf-8") if args.log else None

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", args.port))
    walk_requests = 0
    while True:
        data, peer = sock.recvfrom(65535)
        try:
            _, message, _ = dec_tlv(data, 0)
            (_, ver), (_, community), (pdu_type, pdu) = dec_items(message)
            version = dec_int(ver)
            reqid_b, second_b, third_b, binds_b = [v for _, v in dec_items(pdu)]
            reqid, second, third = dec_int(reqid_b), dec_int(second_b), dec_int(third_b)
            names = [dec_oid(dec_items(v)[0][1]) for _, v in dec_items(binds_b)]
        except (ValueError, IndexError):
            continue
        if community != args.community.encode() or version != 1:
            continue

        entry = {"pdu": PDU_NAMES.get(pdu_type, hex(pdu_type)), "oids": [oid_text(n) for n in names],
                 "reqid": reqid, "port": peer[1]}
        if pdu_type == GETBULK:
            entry["non_repeaters"], entry["max_repetitions"] = second, third

        answer, bindings = None, None
        faulty = False
        if pdu_type in (GETNEXT, GETBULK):
            walk_requests += 1
            faulty = kind != "none" and walk_requests > args.after
        now_kind, now_param = kind, param
        if kind == "too-big-else":
            too_big = pdu_type == GETBULK and third > else_limit
            now_kind, now_param = ("too-big", "") if too_big else (else_kind, else_param)
        elif faulty and kind == "too-big" and (
                pdu_type != GETBULK or third <= too_big_limit(param, names)):
            faulty = False
        delay = 0.0
        if faulty and now_kind == "slow":
            delay = int(now_param) / 1000.0
            faulty = False
        if not faulty:
            bindings = normal_bindings(mib, pdu_type, names, second, third, args.max_varbinds)
            answer = response(version, community, reqid, bindings)
        elif now_kind == "error-status":
            bindings = [varbind(n, tlv(0x05, b"")) for n in names]
            answer = response(version, community, reqid, bindings, int(now_param or 5), 1)
        elif now_kind == "empty":
            bindings = []
            answer = response(version, community, reqid, bindings)
        elif now_kind == "no-advance":
            bindings = [varbind(names[0], tlv(0x02, enc_signed(1)))]
            answer = response(version, community, reqid, bindings)
        elif now_kind == "exception-repeat":
            bindings = [varbind(names[0], tlv(NO_SUCH_INSTANCE, b""))]
            answer = response(version, community, reqid, bindings)
        elif now_kind == "long-name":
            bindings = [varbind(tuple(names[0]) + (1,) * (129 - len(names[0])),
                                tlv(0x02, enc_signed(1)))]
            answer = response(version, community, reqid, bindings)
        elif now_kind == "endless":
            bindings = endless_bindings(pdu_type, names, second, third, args.max_varbinds)
            answer = response(version, community, reqid, bindings)
        elif now_kind == "too-big":
            bindings = [varbind(n, tlv(0x05, b"")) for n in names]
            answer = response(version, community, reqid, bindings, 1, 0)
        elif now_kind == "garbage":
            bindings = []
            answer = b"\xde\xad\xbe\xef not an SNMP message"

        entry["answered"] = None if answer is None else len(bindings)
        if log:
            log.write(json.dumps(entry) + "\n")
            log.flush()
        # Late, after the log line: a test sees the request while it waits.
        time.sleep(delay)
        if answer is not None:
            sock.sendto(answer, peer)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
