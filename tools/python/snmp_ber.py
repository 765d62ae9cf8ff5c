"""SNMP's BER encoding and the snmprec data file, for the project's Python tools.

Used by the scripted agent (tests/agents/scripted_agent.py), the SNMPv3
impostor (tests/agents/v3_impostor.py), the fuzz seed
maker (fuzz/make_seeds.py) and the benchmark (bench/agents.py). Standard
library only. An snmprec file has one variable a line, OID|TAG|VALUE, with
blank lines and lines starting with # ignored.

TAG is a decimal BER tag: 2 INTEGER, 4 OCTET STRING, 5 NULL, 6 OBJECT
IDENTIFIER, 64 IpAddress, 65 Counter32, 66 Gauge32, 67 TimeTicks, 70
Counter64. A tag followed by "x" (e.g. 4x, 72x) gives VALUE in hex digits,
the raw contents of that tag.
"""

# --- encoding ----------------------------------------------------------------

def enc_len(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, body):
    return bytes([tag]) + enc_len(len(body)) + body


def enc_signed(n):
    """The shortest two's complement contents of an INTEGER."""
    length = 1
    while not -(1 << (8 * length - 1)) <= n < (1 << (8 * length - 1)):
        length += 1
    return n.to_bytes(length, "big", signed=True)


def enc_unsigned(n):
    return enc_signed(n)  # a leading zero byte keeps the top bit clear


def enc_oid(parts):
    """A whole OBJECT IDENTIFIER element (tag 6) of `parts`."""
    body = bytearray()
    first = [parts[0] * 40 + parts[1]] + list(parts[2:])
    for sub in first:
        chunk = [sub & 0x7F]
        sub >>= 7
        while sub:
            chunk.append(0x80 | (sub & 0x7F))
            sub >>= 7
        body += bytes(reversed(chunk))
    return tlv(0x06, bytes(body))


# --- decoding ----------------------------------------------------------------

def dec_tlv(data, pos):
    """(tag, contents, position after the element) of the element at `pos`."""
    tag = data[pos]
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    end = pos + length
    if end > len(data):
        raise ValueError("truncated")
    return tag, data[pos:end], end


def dec_items(body):
    items, pos = [], 0
    while pos < len(body):
        tag, value, pos = dec_tlv(body, pos)
        items.append((tag, value))
    return items


def dec_int(body):
    return int.from_bytes(body, "big", signed=True)


def dec_oid(body):
    parts, sub = [], 0
    for byte in body:
        sub = (sub << 7) | (byte & 0x7F)
        if not byte & 0x80:
            parts.append(sub)
            sub = 0
    if not parts:
        return ()
    first = parts[0]
    head = [min(first // 40, 2), first - 40 * min(first // 40, 2)]
    return tuple(head + parts[1:])


def oid_text(parts):
    return ".".join(str(p) for p in parts)


# --- snmprec -----------------------------------------------------------------

def read_snmprec(path):
    """(oid, tag, value) text rows of an snmprec file, in file order."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            oid, tag, value = line.split("|", 2)
            rows.append((oid, tag, value))
    return rows


def encode_value(tag_text, value):
    """The BER element of one snmprec value."""
    if tag_text.endswith("x"):
        return tlv(int(tag_text[:-1]), bytes.fromhex(value))
    tag = int(tag_text)
    if tag == 2:
        return tlv(0x02, enc_signed(int(value)))
    if tag == 4:
        return tlv(0x04, value.encode())
    if tag == 5:
        return tlv(0x05, b"")
    if tag == 6:
        return enc_oid([int(p) for p in value.strip(".").split(".")])
    if tag == 64:
        return tlv(0x40, bytes(int(p) for p in value.split(".")))
    if tag in (65, 66, 67, 70):
        return tlv(tag, enc_unsigned(int(value)))
    raise ValueError("unknown tag %s" % tag_text)


def load_snmprec(path):
    """(OID tuple, BER element) of each variable of an snmprec file, in OID order."""
    rows = [(tuple(int(p) for p in name.strip(".").split(".")), encode_value(tag, value))
            for name, tag, value in read_snmprec(path)]
    rows.sort()
    return rows
