#!/usr/bin/env python3
"""An SNMPv3 impostor on loopback UDP: it answers the engine id discovery as
an agent would, and every later request with an answer that a v3 walk must
not trust (--mode):

  v2c-answer     an SNMP v2c response with the request's id (read from the
                 request when it is not encrypted) and one cabinet variable
  bad-digest     an SNMPv3 response with the request's message id, marked
                 authenticated (and private, when the request was), whose
                 digest is zeros and whose scoped PDU is plain
  unauth-report  an unauthenticated SNMPv3 report (usmStatsWrongDigests) with
                 the request's message id
  v1-answer      an SNMPv1 response with the request's id (as v2c-answer)
  noauth-answer  an SNMPv3 response with the request's message id, marked
                 neither authenticated nor private, its scoped PDU plain
  noauth-get     an unauthenticated, unreportable SNMPv3 GET with the
                 request's id (read from the request when it is not encrypted)

v2c GET requests (the test's start probe) are answered with a v2c response.
Runs until SIGTERM. Standard library only.
"""

import argparse
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools", "python"))
from snmp_ber import dec_int, dec_items, dec_tlv, enc_oid, enc_signed, tlv  # noqa: E402

ENGINE_ID = bytes.fromhex("80001f8880c0ffee0012345678")
VARIABLE = (1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12, 1, 1, 1, 0)
WRONG_DIGESTS = (1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0)
UNKNOWN_ENGINE_IDS = (1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0)


def integer(n, tag=0x02):
    return tlv(tag, enc_signed(n))


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def pdu(tag, reqid, varbinds):
    return tlv(tag, integer(reqid) + integer(0) + integer(0) +
               seq(*[seq(enc_oid(name), value) for name, value in varbinds]))


def v3_message(msgid, flags, user, auth_params, scoped, boots=1, time=100):
    header = seq(integer(msgid), integer(65507), tlv(0x04, bytes([flags])), integer(3))
    security = tlv(0x04, seq(tlv(0x04, ENGINE_ID), integer(boots), integer(time),
                             tlv(0x04, user), tlv(0x04, auth_params), tlv(0x04, b"")))
    return seq(integer(3), header, security, scoped)


def scoped_pdu(inner):
    return seq(tlv(0x04, ENGINE_ID), tlv(0x04, b""), inner)


def answer(data, mode):
    _, message, _ = dec_tlv(data, 0)
    parts = dec_items(message)
    version = dec_int(parts[0][1])
    if version == 1:  # v2c: the start probe's GET
        _, community, (tag, body) = parts[0], parts[1][1], parts[2]
        reqid = dec_int(dec_items(body)[0][1])
        return seq(integer(1), tlv(0x04, community),
                   pdu(0xA2, reqid, [((1, 3, 6, 1, 2, 1, 1, 5, 0), tlv(0x04, b"impostor"))]))
    header = dec_items(parts[1][1])
    msgid = dec_int(header[0][1])
    flags = header[2][1][0]
    security = dec_items(dec_items(parts[2][1])[0][1])
    engine, user = security[0][1], security[3][1]
    if not engine:  # discovery: the report that names the engine
        report = pdu(0xA8, 0, [(UNKNOWN_ENGINE_IDS, integer(1, 0x41))])
        return v3_message(msgid, 0, user, b"", scoped_pdu(report))
    reqid = None
    if not flags & 0x02:  # a plain scoped PDU: its request id can be read
        scoped = dec_items(parts[3][1])
        reqid = dec_int(dec_items(scoped[2][1])[0][1])
    value = [(VARIABLE, integer(777))]
    if mode in ("v2c-answer", "v1-answer"):
        return seq(integer(1 if mode == "v2c-answer" else 0), tlv(0x04, b"Harbor57"),
                   pdu(0xA2, reqid or 1, value))
    if mode in ("noauth-answer", "noauth-get"):
        tag = 0xA2 if mode == "noauth-answer" else 0xA0
        return v3_message(msgid, 0, user, b"", scoped_pdu(pdu(tag, reqid or 1, value)))
    if mode == "bad-digest":
        digest = bytes(len(security[4][1]))
        return v3_message(msgid, flags & 0x03, user, digest,
                          scoped_pdu(pdu(0xA2, reqid or 1, value)))
    report = pdu(0xA8, reqid or 0, [(WRONG_DIGESTS, integer(1, 0x41))])
    return v3_message(msgid, 0, user, b"", scoped_pdu(report))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", choices=["v2c-answer", "v1-answer", "bad-digest", "unauth-report",
                                               "noauth-answer", "noauth-get"],
                        required=True)
    args = parser.parse_args()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", args.port))
    while True:
        data, peer = sock.recvfrom(65535)
        try:
            reply = answer(data, args.mode)
        except (IndexError, ValueError):
            continue
        sock.sendto(reply, peer)


if __name__ == "__main__":
    main()
