#!/usr/bin/env python3
"""The SNMPv3 keys (RFC 3414's Ku and the key localized to an engine) of
passphrases read from standard input, one "DIGEST PASSPHRASE ENGINE-HEX"
per line (DIGEST: sha1, sha256, ...). For each line it prints two lines of
hex, Ku then the localized key, each byte XORed with 0xa5: the process that
searches its memory for them then never holds the keys themselves.
"""

import hashlib
import sys

MASK = 0xA5


def ku(digest, passphrase):
    data = passphrase.encode()
    stream = (data * (1048576 // len(data) + 1))[:1048576]
    return hashlib.new(digest, stream).digest()


def masked(key):
    return bytes(b ^ MASK for b in key).hex()


for line in sys.stdin:
    digest, passphrase, engine = line.split()
    k = ku(digest, passphrase)
    print(masked(k))
    print(masked(hashlib.new(digest, k + bytes.fromhex(engine) + k).digest()))
