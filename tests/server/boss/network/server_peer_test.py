#!/usr/bin/env python3
"""Independent peer for the stand-alone server: starts OrvaneServer on a free
loopback port with a password file, logs in with its own implementation of
the challenge-response login (hashlib's SHA-512, libxcrypt's bcrypt through
the crypt module) and sends hostile bytes before and after login.

usage: server_peer_test.py <OrvaneServer> <work dir>
"""
import ctypes
import ctypes.util
import hashlib
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import warnings

import lz4.block
import msgpack

# The frame and list encoding is the wire-format peer's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "components", "serialization"))
from wire_peer_test import MAGIC, VERSIONS, frame, header, list_bytes, pack  # noqa: E402

STATUS = 5
CAPABILITIES = 6
SHUTDOWN = 2
PAYLOAD = 0x20000
REPLY_PAYLOAD = 0x20001
SALT_PREFIX = "$2y$10$"
SALT_LENGTH = 29
SERVE_LIMIT = 5.0  # seconds another client may wait while a hostile one stalls
RSS_GROWTH_LIMIT_KIB = 64 * 1024


def bcrypt_hash(password, salt):
    """The 60-character "$2y$" hash, from libxcrypt as the server computes it."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            import crypt
        return crypt.crypt(password, salt)
    except ImportError:
        # Python 3.13 dropped the module; call libcrypt directly.
        library = ctypes.CDLL(ctypes.util.find_library("crypt") or "libcrypt.so.1")
        library.crypt_r.restype = ctypes.c_char_p
        library.crypt_r.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
        data = ctypes.create_string_buffer(32768)  # larger than struct crypt_data
        result = library.crypt_r(password.encode(), salt.encode(), data)
        return result.decode() if result else None


def proof_for(password, salt, challenge):
    """key XOR SHA-512(key || challenge), key = SHA-512 of the bcrypt hash."""
    hashed = bcrypt_hash(password, salt)
    assert hashed and len(hashed) == 60 and hashed.startswith(SALT_PREFIX), "bcrypt hash %r" % hashed
    key = hashlib.sha512(hashed.encode()).digest()
    digest = hashlib.sha512(key + challenge).digest()
    return bytes(a ^ b for a, b in zip(key, digest))


def list_frame(entries, kind="plain"):
    return frame(list_bytes(entries, kind))


def request(command, query_ref, payload=None):
    entries = [(0, command), (3, query_ref)]
    if payload is not None:
        entries.append((PAYLOAD, payload))
    return list_frame(entries)


def parse_list(body):
    """A plain or compressed list body as a dict of key to value."""
    assert body[0] == 2 and struct.unpack_from("<i", body, 1)[0] == MAGIC, "magic header"
    version = struct.unpack_from("<i", body, 6)[0]
    assert body[5] == 2 and version in VERSIONS.values(), "version header %d" % version
    unpacker = msgpack.Unpacker(raw=False, strict_map_key=False)
    unpacker.feed(body[10:])
    items = list(unpacker)
    assert len(items) % 2 == 0, "keys and values pair up"
    entries = {}
    for key, value in zip(items[0::2], items[1::2]):
        if version == VERSIONS["compressed"]:
            plain = lz4.block.decompress(value["CompressedBuffer"], uncompressed_size=value["DecompressedSize"])
            value = msgpack.unpackb(plain, raw=False, strict_map_key=False)
        entries[key] = value
    return entries


class Peer:
    """One TCP connection to the server, reading whole frames with a deadline."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buffer = b""
        self.ended = False  # the server closed the connection

    def send(self, data):
        """False when the server has already dropped the connection."""
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def _fill(self, size, deadline):
        while len(self.buffer) < size:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return False
            except OSError:  # reset: the server closed with our bytes unread
                self.ended = True
                return False
            if not chunk:
                self.ended = True
                return False
            self.buffer += chunk
        return True

    def receive(self, limit=10.0):
        """The next list as a dict, or None on time-out or a closed connection."""
        deadline = time.monotonic() + limit
        if not self._fill(5, deadline):
            return None
        assert self.buffer[0] == 2, "frame header byte"
        (length,) = struct.unpack_from("<i", self.buffer, 1)
        assert length >= 5, "frame length %d" % length
        if not self._fill(length, deadline):
            return None
        body, self.buffer = self.buffer[5:length], self.buffer[length:]
        return parse_list(body)

    def outcome(self, limit):
        """What the server did with a hostile frame: "reply", "error reply",
        "closed", or "silence" when nothing came within limit."""
        reply = self.receive(limit)
        if reply is not None:
            return "error reply" if reply.get(2) == 1 and 5 in reply and 6 in reply else "reply"
        return "closed" if self.ended else "silence"

    def close(self):
        self.sock.close()


def login_request(user):
    return list_frame([(0, 1), (101, 1), (102, 1), (103, user)])


def challenge_parts(challenge):
    assert challenge and challenge.get(1) == 1, "challenge tag: %r" % challenge
    nonce, salt = challenge[104], challenge[105]
    salt = salt.decode() if isinstance(salt, bytes) else salt
    assert len(nonce) == 256, "challenge of %d bytes" % len(nonce)
    assert len(salt) == SALT_LENGTH and salt.startswith(SALT_PREFIX), "salt %r" % salt
    return nonce, salt


def verdict_of(reply):
    """0 accepted, 3 refused, 2 no usable reply (the client's login results)."""
    if not reply or reply.get(1) != 1 or 2 not in reply:
        return 2
    return 0 if reply[2] == 0 else 3


def login(port, user, password):
    """(peer, result): the connection is returned only when accepted."""
    peer = Peer(port)
    peer.send(login_request(user))
    challenge = peer.receive(15)
    if challenge is None:
        peer.close()
        return None, 2
    nonce, salt = challenge_parts(challenge)
    peer.send(list_frame([(0, 1), (106, proof_for(password, salt, nonce))]))
    result = verdict_of(peer.receive(15))
    if result != 0:
        peer.close()
        return None, result
    return peer, 0


def login_with_foreign_proof(port, user, password):
    """A right proof, but computed for another connection's challenge."""
    victim, thief = Peer(port), Peer(port)
    victim.send(login_request(user))
    thief.send(login_request(user))
    victim_nonce, victim_salt = challenge_parts(victim.receive(15))
    challenge_parts(thief.receive(15))
    thief.send(list_frame([(0, 1), (106, proof_for(password, victim_salt, victim_nonce))]))
    result = verdict_of(thief.receive(15))
    victim.close()
    thief.close()
    return result


# What a current viewer says about itself when it asks for capabilities.
CLIENT = {"Version": bytes([10, 0, 0]), "RequiredVersion": bytes([10, 0, 0]), "Features": list(range(8))}


def answers_capabilities(peer, query_ref):
    """Whether a capabilities request is answered without error, by the two workers."""
    if not peer.send(request(CAPABILITIES, query_ref, CLIENT)):
        return False
    reply = peer.receive()
    return (bool(reply) and reply.get(1) == CAPABILITIES and reply.get(3) == query_ref and reply.get(2) == 0
            and isinstance(reply.get(REPLY_PAYLOAD), dict) and reply[REPLY_PAYLOAD].get("WorkerCount") == 2)


class Server:
    """OrvaneServer as a child process with its standard output collected."""

    def __init__(self, program, password_file):
        self.process = subprocess.Popen(
            [program, "--ports", "0", "--workers", "2", "--password-file", password_file],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.errors = []
        self.changed = threading.Condition()
        self.readers = [threading.Thread(target=self._collect, args=(self.process.stdout, self.lines)),
                        threading.Thread(target=self._collect, args=(self.process.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    def _collect(self, stream, into):
        for line in stream:
            with self.changed:
                into.append(line.rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def line_after(self, prefix, limit=20.0):
        def found():
            return next((line[len(prefix):] for line in self.lines if line.startswith(prefix)), None)
        with self.changed:
            self.changed.wait_for(lambda: found() is not None or self.process.poll() is not None, limit)
            return found()

    def alive(self):
        return self.process.poll() is None

    def rss_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return -1

    def stop_hard(self):
        if self.alive():
            self.process.kill()
        self.process.wait(10)
        for reader in self.readers:
            reader.join(10)


def hostile_rows():
    """(name, bytes, what a logged-in sender gets): each is sent on a fresh
    connection that stays open. Before login no row gets any reply."""
    capabilities = request(CAPABILITIES, 1)
    list_start = header(MAGIC) + header(VERSIONS["plain"])
    huge_list = frame(list_start + pack(0) + pack(CAPABILITIES) + pack(3) + pack(1)
                      + pack(PAYLOAD) + b"\xdd\xff\xff\xff\xff" + b"\x00" * 16)
    deep = frame(list_start + pack(0) + pack(CAPABILITIES) + pack(3) + pack(1)
                 + pack(PAYLOAD) + b"\x91" * 10 ** 6 + b"\xc0")

    def compressed_status(claimed_size):
        """A status request whose command value states claimed_size bytes."""
        plain = pack(STATUS)
        block = lz4.block.compress(plain, store_size=False)
        return frame(header(MAGIC) + header(VERSIONS["compressed"])
                     + pack(0) + pack({"CompressedBuffer": block, "DecompressedSize": claimed_size(plain)})
                     + pack(3) + pack({"CompressedBuffer": lz4.block.compress(pack(1), store_size=False),
                                       "DecompressedSize": len(pack(1))}))

    rows = [
        ("header then silence", header(1000), "silence"),
        ("half a body", capabilities[:5 + (len(capabilities) - 5) // 2], "silence"),
        ("a length below 5", header(3) + b"\x00" * 16, "closed"),
        ("a negative length", header(-1) + b"\x00" * 16, "closed"),
        ("a length of 2^31-1", header(0x7FFFFFFF) + b"x" * 64, "closed"),
        ("a wrong lead byte", b"\x07" + struct.pack("<i", 16) + b"\x00" * 11, "closed"),
        ("a list claiming 2^32 elements", huge_list, "closed"),
        ("nesting 10^6 deep", deep, "closed"),
        # The same request with its true size is answered: only the claim differs.
        ("a compressed request", compressed_status(len), "reply"),
        ("a compressed value claiming 2^40 bytes", compressed_status(lambda plain: 2 ** 40), "closed"),
        ("key 0 as a string", list_frame([(0, "capabilities"), (3, 1)]), "error reply"),
    ]
    # Open and load read their record and refuse a string; the others have
    # none and ignore it.
    for command, name, outcome in ((3, "open", "error reply"), (4, "load", "error reply"), (5, "status", "reply"),
                                   (7, "abort load", "reply"), (8, "close", "reply")):
        rows.append(("control command %d (%s) with a string payload" % (command, name),
                     request(command, 1, "x" * 100), outcome))
    return rows


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    password = "peer-" + os.urandom(9).hex()
    password_file = os.path.join(work, "password")
    descriptor = os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w") as f:
        f.write(password + "\n")

    results = []

    def check(name, condition, detail=""):
        results.append(bool(condition))
        print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + str(detail)), flush=True)
        return bool(condition)

    server = Server(program, password_file)
    peers = []
    try:
        address = server.line_after("Server listens on: ")
        user = server.line_after("User: ")
        if not check("server prints its address and user", address and user, "\n".join(server.errors)):
            return 1
        port = int(address.rsplit(":", 1)[1])

        # The login, right and wrong. The refusals come first: a success
        # afterwards clears the slow-down for repeated failures.
        attempts = [
            ("a wrong password is refused", lambda: login(port, user, password + "x")[1], 3),
            ("a wrong user is refused", lambda: login(port, user + "x", password)[1], 3),
            ("a proof for another challenge is refused", lambda: login_with_foreign_proof(port, user, password), 3),
        ]
        for name, attempt, expected in attempts:
            got = attempt()
            check(name, got == expected, "result %d" % got)
        # An unknown name cannot be told from the real one by its salt.
        salts = {}
        for name in (user, user + "x", user + "x"):
            probe = Peer(port)
            probe.send(login_request(name))
            salts.setdefault(name, []).append(challenge_parts(probe.receive(15))[1])
            probe.close()
        check("an unknown user gets a salt of the real form, the same each time",
              len(set(salts[user + "x"])) == 1 and salts[user + "x"][0] != salts[user][0], repr(salts))

        client, result = login(port, user, password)
        check("the right password is accepted", result == 0, "result %d" % result)
        if client:
            check("capabilities are answered after login", answers_capabilities(client, 11))
            peers.append(client)

        # Hostile peers, each left connected: the process lives, stays small,
        # and the next client is let in and answered promptly.
        rss_before = server.rss_kib()
        check("VmRSS is readable", rss_before > 0)
        query_ref = 100
        for logged_in in (False, True):
            for name, data, expected in hostile_rows():
                name += " after login" if logged_in else " before login"
                if logged_in:
                    peer, result = login(port, user, password)
                    if not check(name + ": the hostile peer logs in", result == 0, "result %d" % result):
                        continue
                else:
                    peer = Peer(port)
                peer.send(data)
                peers.append(peer)
                # Silence is awaited for a second only; the others come at once.
                got = peer.outcome(1.0)
                if logged_in:
                    check(name + ": the sender gets " + expected, got == expected, got)
                else:
                    check(name + ": the sender gets no reply", got in ("closed", "silence"), got)
                if not check(name + ": the process lives", server.alive(),
                             "exit %s\n%s" % (server.process.poll(), "\n".join(server.errors[-20:]))):
                    return 1
                start = time.monotonic()
                other, result = login(port, user, password)
                query_ref += 1
                answered = other is not None and answers_capabilities(other, query_ref)
                took = time.monotonic() - start
                check(name + ": another client is served", answered and took < SERVE_LIMIT,
                      "result %d, %.2f s" % (result, took))
                if other:
                    other.close()
                rss = server.rss_kib()
                check(name + ": VmRSS stays bounded", 0 < rss and rss - rss_before < RSS_GROWTH_LIMIT_KIB,
                      "%d kB before, %d kB now" % (rss_before, rss))

        # The shutdown command ends the process promptly, hostile peers and
        # all still connected.
        closer, result = login(port, user, password)
        if check("a client logs in to shut the server down", result == 0, "result %d" % result):
            closer.send(request(SHUTDOWN, 1))
            peers.append(closer)
            start = time.monotonic()
            try:
                code = server.process.wait(5)
            except subprocess.TimeoutExpired:
                code = None
            check("the shutdown command ends the process within 5 s", code == 0,
                  "exit %s after %.1f s" % (code, time.monotonic() - start))
    finally:
        for peer in peers:
            peer.close()
        server.stop_hard()
        if not all(results):
            print("server output:\n  " + "\n  ".join(server.lines[-30:]))
            print("server errors:\n  " + "\n  ".join(server.errors[-30:]))

    passed = sum(results)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
