#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

Seeds are the well-formed cases each target starts from; inputs that once
crashed are added to the same folders by hand (named crash-*) and are never
regenerated here.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "python"))

from snmp_ber import enc_oid, enc_signed, enc_unsigned, tlv  # noqa: E402

ROOT = [1, 3, 6, 1, 4, 1, 2011, 6, 178, 1, 1, 9, 12]
LONG = struct.calcsize("l")  # net-snmp keeps integers in a C long


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# --- decode: type, suffix count, suffix components (u32 LE), value bytes ---
def decode_seed(type_code, suffix, value):
    return bytes([type_code, len(suffix)]) + b"".join(struct.pack("<I", c) for c in suffix) + value


def var_suffix(table, column):
    return [table, 1, column, 4112]


def c_long(v):
    return struct.pack("<q" if LONG == 8 else "<i", v)


DECODE = {
    "integer": decode_seed(0x02, var_suffix(1, 2), c_long(-230)),
    "gauge": decode_seed(0x42, var_suffix(1, 3), c_long(4000000000)),
    "counter": decode_seed(0x41, var_suffix(1, 7), c_long(17)),
    "timeticks": decode_seed(0x43, var_suffix(1, 8), c_long(123456)),
    "float": decode_seed(0x48, var_suffix(1, 9), struct.pack("<f", 49.95)),
    "decimal-text": decode_seed(0x04, var_suffix(1, 10), b" 231.5 \n"),
    "bad-decimal-text": decode_seed(0x04, var_suffix(1, 10), b"23x"),
    "text": decode_seed(0x04, var_suffix(1, 5), b"Cabinet A"),
    "long-text": decode_seed(0x04, var_suffix(1, 6), b"L" * 60),
    "empty-text": decode_seed(0x04, var_suffix(2, 2), b""),
    "ipaddress": decode_seed(0x40, var_suffix(1, 2), bytes([127, 0, 0, 1])),
    "unknown-column": decode_seed(0x02, var_suffix(1, 99), c_long(1)),
    "short-name": decode_seed(0x02, [1, 1, 2], c_long(1)),
    "short-value": decode_seed(0x02, var_suffix(1, 2), b"\x01"),
}


# --- walk_response: a BER-encoded response PDU ---
def ber_int(v, tag=0x02):
    return tlv(tag, enc_signed(v))


def ber_uint(v, tag):
    return tlv(tag, enc_unsigned(v))


def response(varbinds, errstat=0, errindex=0, reqid=4242):
    binds = b"".join(tlv(0x30, enc_oid(name) + value) for name, value in varbinds)
    return tlv(0xA2, ber_int(reqid) + ber_int(errstat) + ber_int(errindex) + tlv(0x30, binds))


def in_tree(table, column):
    return ROOT + var_suffix(table, column)


WALK = {
    "one-integer": response([(in_tree(1, 2), ber_int(2305))]),
    "gauge-and-text": response([(in_tree(1, 3), ber_uint(50, 0x42)),
                                (in_tree(1, 5), tlv(0x04, b"Cabinet A"))]),
    "opaque-float": response([(in_tree(1, 9), tlv(0x44, b"\x9f\x78\x04" + struct.pack(">f", 49.9)))]),
    "end-of-mib": response([(in_tree(1, 2), ber_int(1)), (in_tree(1, 3), tlv(0x82, b""))]),
    "past-subtree": response([(in_tree(1, 2), ber_int(1)), (ROOT[:-1] + [13, 1], ber_int(7))]),
    "error-status": response([(ROOT, tlv(0x05, b""))], errstat=2, errindex=1),
    "no-variables": response([]),
    "did-not-advance": response([(in_tree(1, 3), ber_int(1)), (in_tree(1, 2), ber_int(2))]),
    "root-itself": response([(ROOT, ber_int(1))]),
    "unknown-variable": response([(ROOT + [7, 1, 1, 1], tlv(0x04, b"x"))]),
}


# --- settings: JSON, a zero byte, the INI file ---
INI = b"[AI]\nPhaseAVoltage = 0418101001,Phase A voltage\n[ALARM]\nMainsFailure = 0418301001\n"
MODE5 = (b'{"appSetting": {"b_mode": "5"}, "thresholdSetting": {"a": {'
         b'"SignalName": "PhaseAVoltage", "ID": 7, "UpValue": 250, "UpReconverValue": "245",'
         b' "UpAlarmLevel": 2, "Up2Value": "260.5", "Up2ReconverValue": 255, "Up2AlarmLevel": "3",'
         b' "LowValue": "  1.9e2", "LowReconverValue": 195, "LowAlarmLevel": 2.7,'
         b' "Low2Value": 180, "Low2ReconverValue": "abc", "Low2AlarmLevel": "4 urgent"}}}')
MODE3 = (b'{"appSetting": {"b_mode": 3}, "thresholdSetting": {"a": {"SignalName": "A",'
         b' "NMAlarmID": "N1", "ID": 7, "SignalNumber": 12}, "b": {"SignalName": "B"}}}')

SETTINGS = {
    "mode1-ini": b'{"appSetting": {"b_mode": "1"}}\0' + INI,
    "mode1-no-file": b'{"appSetting": {"b_mode": 1}}',
    "mode1-no-ai": b'{"appSetting": {"b_mode": "1"}}\0[ALARM]\nb = 2\n',
    "mode1-bad-line": b'{"appSetting": {"b_mode": "1"}}\0[AI]\nno equals sign\n',
    "mode1-repeated-key": b'{"appSetting": {"b_mode": "1"}}\0[AI]\na = 1,A\na = 2,B\n[ALARM]\n',
    "mode3": MODE3,
    "mode5": MODE5,
    "mode-array": b'{"appSetting": {"b_mode": [5]}}',
    "community": b'{"appSetting": {"snmp_community": "private", "b_mode": "0"}}',
    "thread": b'{"appSetting": {"use_thread": "1", "b_mode": "0"}}',
    "not-an-object": b'[1, 2, 3]',
}

# --- engine_report: the discovery request's message id (4 bytes, big-endian), then a datagram ---
# corpus/engine_report/snmpd-report is not made here: it is the answer of Debian 12's
# snmpd (5.9.3) to the driver's discovery request, as it came off the wire.
ENGINE = bytes.fromhex("80001f8880c0ffee0012345678")
UNKNOWN_ENGINE_IDS = [1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0]


def engine_report(msgid=1234, engine=ENGINE, boots=ber_int(7), time=ber_int(4000),
                  version=3, pdu_tag=0xA8):
    report = tlv(pdu_tag, ber_int(0) + ber_int(0) + ber_int(0) +
                 tlv(0x30, tlv(0x30, enc_oid(UNKNOWN_ENGINE_IDS) + ber_uint(1, 0x41))))
    header = tlv(0x30, ber_int(msgid) + ber_int(65507) + tlv(0x04, b"\x00") + ber_int(3))
    usm = tlv(0x04, tlv(0x30, tlv(0x04, engine) + boots + time + tlv(0x04, b"") +
                        tlv(0x04, b"") + tlv(0x04, b"")))
    scoped = tlv(0x30, tlv(0x04, engine) + tlv(0x04, b"") + report)
    return struct.pack(">I", 1234) + tlv(0x30, ber_int(version) + header + usm + scoped)


ENGINE_REPORT = {
    "report": engine_report(),
    "boots-five-bytes": engine_report(boots=tlv(0x02, b"\x00\xff\xff\xff\xff")),
    "boots-past-32-bits": engine_report(boots=tlv(0x02, b"\x01\x00\x00\x00\x00")),
    "negative-time": engine_report(time=tlv(0x02, b"\xff")),
    "short-engine-id": engine_report(engine=b"\x80\x00\x1f\x88"),
    "long-engine-id": engine_report(engine=b"\x80" * 33),
    "other-message-id": engine_report(msgid=1235),
    "v2c": engine_report(version=1),
    "response-not-report": engine_report(pdu_tag=0xA2),
}

if __name__ == "__main__":
    for target, seeds in (("decode", DECODE), ("walk_response", WALK), ("settings", SETTINGS),
                          ("engine_report", ENGINE_REPORT)):
        for name, data in seeds.items():
            write(target, name, data)
