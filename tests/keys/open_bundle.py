#!/usr/bin/python3
"""Opens an export bundle with implementations independent of the program's own: the reference
Argon2 library for the key and Python's cryptography package for ChaCha20-Poly1305 (RFC 8439).
Usage: open_bundle.py FILE, the password on standard input; prints the document."""
import ctypes
import sys

from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305


def argon2id(password: bytes, salt: bytes) -> bytes:
    lib = ctypes.CDLL("libargon2.so.1")
    key = ctypes.create_string_buffer(32)
    # t_cost 2 passes, m_cost 19456 KiB, 1 lane; the library's default version is 0x13.
    rc = lib.argon2id_hash_raw(ctypes.c_uint32(2), ctypes.c_uint32(19456), ctypes.c_uint32(1),
                               password, ctypes.c_size_t(len(password)), salt, ctypes.c_size_t(len(salt)),
                               key, ctypes.c_size_t(32))
    if rc != 0:
        sys.exit("argon2id_hash_raw failed: %d" % rc)
    return key.raw


def main() -> None:
    data = open(sys.argv[1], "rb").read()
    if len(data) <= 48 or data[:5] != b"QVEX1":
        sys.exit("not a bundle")
    salt, nonce, sealed = data[5:21], data[21:33], data[33:]
    key = argon2id(sys.stdin.buffer.read(), salt)
    sys.stdout.buffer.write(ChaCha20Poly1305(key).decrypt(nonce, sealed, None))


main()
