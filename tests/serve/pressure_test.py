#!/usr/bin/python3
"""The web wizard under pressure from other clients on the same machine:
clients that trickle their requests, browsers that exchange the token again
and again, and the token kept off every command line."""

import os
import re
import select
import shutil
import signal
import socket
import stat
import tempfile
import threading
import time
import unittest

from serve_harness import Client, Server, cleanup_on_termination, processes_left


class Trickler:
    """A client that opens a connection and sends one byte of a request
    every `pause` seconds, and a new one a moment after the server closes it;
    it records how long each connection lasted."""

    REQUEST = b"GET /?token=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + b"a" * 4000

    def __init__(self, port, pause, stop):
        self.port, self.pause, self.stop = port, pause, stop
        self.lifetimes = []
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop.is_set():
            try:
                s = socket.create_connection(("127.0.0.1", self.port), timeout=2)
            except OSError:
                self.stop.wait(0.2)
                continue
            opened = time.time()
            try:
                for byte in self.REQUEST:
                    s.sendall(bytes([byte]))
                    # Wait for the next byte's turn, or for the server to close.
                    ready, _, _ = select.select([s], [], [], self.pause)
                    if ready or self.stop.is_set():
                        break
            except OSError:
                pass
            finally:
                s.close()
                if not self.stop.is_set():
                    self.lifetimes.append(time.time() - opened)
            self.stop.wait(0.2)


class SlowClients(unittest.TestCase):
    def test_forty_trickling_clients_never_lock_out_the_wizard(self):
        with Server() as server:
            client = Client(server)
            client.log_in()
            stop = threading.Event()
            tricklers = []
            try:
                for _ in range(40):
                    tricklers.append(Trickler(server.port, 3.0, stop))
                time.sleep(1)  # every slot they can take is taken
                # The wizard's browser: 40 pages a quarter second apart (over
                # two deadlines of the tricklers), each answered in full.
                answered = 0
                retried = 0
                for _ in range(40):
                    # A connection closed before its request was read is
                    # tried once more, as a browser does.
                    for attempt in (1, 2):
                        try:
                            status, _, body = client.request("GET", "/")
                            answered += status == 200 and b"Nozzle Check" in body
                            break
                        except OSError:
                            retried += attempt == 1
                    time.sleep(0.25)
            finally:
                stop.set()
                for t in tricklers:
                    t.thread.join(5)
            self.assertEqual(answered, 40)
            self.assertLessEqual(retried, 4)  # rare: the wizard is not locked out
            # Their connections were closed at the request deadline (5 s) or
            # earlier to make room, never kept for the 10 s idle limit.
            lifetimes = [t for trickler in tricklers for t in trickler.lifetimes]
            self.assertGreater(len(lifetimes), 40)
            self.assertLess(max(lifetimes), 5 + 3 + 1)
            self.assertEqual(server.terminate(), 0)


class SlowReaders:
    """Clients that ask much and read little: connections from 127.0.0.1 and
    127.0.0.2, each with a 1 KiB receive buffer, that send `pipelined`
    requests for the style sheet at once, read 8 KiB every 3 s and connect
    again as soon as the server closes them. One thread drives them all and
    stops with `stop`."""

    READ_BYTES = 8 * 1024
    READ_PAUSE = 3.0

    def __init__(self, server, counts, pipelined, stop):
        request = ("GET /assets/style.css HTTP/1.1\r\nHost: %s\r\n\r\n" % server.host).encode()
        self.port, self.requests, self.stop = server.port, request * pipelined, stop
        self.sources = [addr for addr, n in counts for _ in range(n)]
        self.connections = 0
        self.received = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _connect(self, source):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        s.bind((source, 0))
        s.settimeout(2)
        try:
            s.connect(("127.0.0.1", self.port))
        except OSError:
            s.close()
            return None
        s.setblocking(False)
        self.connections += 1
        # [socket, bytes still to send, next read]
        return [s, memoryview(self.requests), time.time() + self.READ_PAUSE]

    def _run(self):
        slots = [None] * len(self.sources)
        retry = [0.0] * len(self.sources)
        poller = select.poll()
        try:
            while not self.stop.is_set():
                now = time.time()
                for i, source in enumerate(self.sources):
                    if slots[i] is None and now >= retry[i]:
                        slots[i] = self._connect(source)
                        retry[i] = now + 0.1
                        if slots[i] is not None:
                            poller.register(slots[i][0], select.POLLRDHUP)
                    slot = slots[i]
                    if slot is None:
                        continue
                    s, rest, next_read = slot
                    closed = False
                    try:
                        if rest:
                            slot[1] = rest[s.send(rest):]
                        if now >= next_read:
                            slot[2] = now + self.READ_PAUSE
                            wanted = self.READ_BYTES
                            while wanted > 0:
                                data = s.recv(wanted)
                                if not data:
                                    closed = True
                                    break
                                self.received += len(data)
                                wanted -= len(data)
                    except (BlockingIOError, InterruptedError):
                        pass
                    except OSError:
                        closed = True
                    if closed:
                        poller.unregister(s)
                        s.close()
                        slots[i] = None
                # A server that closes one is seen at once: it connects again.
                for fd, _ in poller.poll(50):
                    for i, slot in enumerate(slots):
                        if slot is not None and slot[0].fileno() == fd:
                            poller.unregister(fd)
                            slot[0].close()
                            slots[i] = None
        finally:
            for slot in slots:
                if slot is not None:
                    slot[0].close()


class SlowReadersAndNewcomers(unittest.TestCase):
    def test_clients_that_read_slowly_lock_out_neither_newcomers_nor_the_session(self):
        with Server() as server:
            owner = Client(server)
            owner.log_in()
            stop = threading.Event()
            readers = SlowReaders(server, [("127.0.0.1", 24), ("127.0.0.2", 8)], 2000, stop)
            newcomers, sessions, failures = 0, 0, []
            try:
                time.sleep(3)  # every slot they can take is taken, their buffers full
                # 120 new browsers with the token over 60 s, and the session's
                # browser asking for its page between them: each on a new
                # connection, answered at the first try.
                for i in range(120):
                    try:
                        newcomer = Client(server)
                        newcomer.log_in()
                        newcomers += 1
                    except (OSError, AssertionError) as error:
                        failures.append("newcomer %d: %r" % (i, error))
                    try:
                        status, _, body = owner.request("GET", "/")
                        sessions += status == 200 and b"Nozzle Check" in body
                    except OSError as error:
                        failures.append("session %d: %r" % (i, error))
                    time.sleep(0.5)
            finally:
                stop.set()
                readers.thread.join(10)
            print("\nslow readers: %d connections, %d bytes read; %d newcomers and %d session requests answered"
                  % (readers.connections, readers.received, newcomers, sessions))
            # The session's browser is always served; a newcomer may lose a
            # race for the last slot on a loaded machine (a browser retries),
            # but not more than one in twenty (3 of 120 got in before).
            self.assertEqual(sessions, 120, failures[:10])
            self.assertGreaterEqual(newcomers, 114, failures[:10])
            # The readers were closed and came back, again and again.
            self.assertGreater(readers.connections, 32 * 2)
            self.assertEqual(server.terminate(), 0)


def exchange(server):
    """One more browser exchanges the token: its cookie."""
    other = Client(server)
    other.log_in()
    return other.cookie


class SessionsUnderReuse(unittest.TestCase):
    def test_the_wizards_session_outlasts_any_number_of_other_browsers(self):
        with Server() as server:
            owner, first = Client(server), Client(server)
            owner.log_in()
            first.log_in()
            self.assertEqual(owner.post("/start", command="1")[0], 303)
            sequence = re.search(r'name="page" value="(\d+)"', owner.page()).group(1)
            for _ in range(100):
                exchange(server)
            # The wizard's browser is still in and can answer its page.
            self.assertIn('name="page" value="%s"' % sequence, owner.page())
            self.assertEqual(owner.post("/answer", page=sequence, button="0")[0], 303)  # Cancel
            self.assertIn("Cancelled.", owner.page())
            # A browser whose session made room is told so, not refused blank.
            status, _, body = first.request("GET", "/")
            self.assertEqual(status, 403)
            self.assertIn(b"Session ended", body)
            self.assertNotIn(server.token.encode(), body)
            # Its other requests, and made-up cookies, still get nothing.
            self.assertEqual(first.request("GET", "/progress.json")[::2], (403, b""))
            status, body = first.request("GET", "/", headers={"Cookie": "vorl_session=" + "1" * 32})[::2]
            self.assertEqual(status, 403)
            # The access page at most: what to open, no wizard and no session-ended notice.
            self.assertNotIn(b"<form", body)
            self.assertNotIn(b"session-ended", body)
            # Once the wizard is over, its browser is one like the others:
            # after 64 more it has made room too, and can come back with the token.
            for _ in range(64):
                exchange(server)
            status, _, body = owner.request("GET", "/")
            self.assertEqual(status, 403)
            self.assertIn(b"Session ended", body)
            owner.log_in()
            self.assertIn("Nozzle Check", owner.page())
            self.assertFalse(server.capture())
            self.assertEqual(server.terminate(), 0)


def command_lines():
    """Every process's command line, as bytes (those that went away skipped)."""
    lines = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    lines.append(f.read())
            except OSError:
                pass
    return lines


class OpenWithoutToken(unittest.TestCase):
    def test_open_hands_the_browser_a_private_file_and_no_token(self):
        directory = tempfile.mkdtemp(prefix="vorl-open-")
        self.addCleanup(shutil.rmtree, directory, True)
        record = os.path.join(directory, "record")
        # The stand-in browser records its arguments, the file's mode, its
        # directory's mode and its content, and stays a while like a browser.
        with open(os.path.join(directory, "xdg-open"), "w") as script:
            script.write("#!/bin/sh\n"
                         "f=${1#file://}\n"
                         "{ printf '%s\\n' \"$@\"; stat -c %a \"$f\"; stat -c %a \"${f%/*}\"; cat \"$f\"; } > "
                         + record + ".part\n"
                         "mv " + record + ".part " + record + "\n"
                         "sleep 2\n")
        os.chmod(os.path.join(directory, "xdg-open"), 0o755)
        runtime = os.path.join(directory, "runtime")
        os.mkdir(runtime, 0o700)
        saved = dict(os.environ)
        os.environ["PATH"] = directory + os.pathsep + os.environ["PATH"]
        os.environ["XDG_RUNTIME_DIR"] = runtime
        try:
            with Server("--open") as server:
                deadline = time.time() + 10
                while not os.path.exists(record) and time.time() < deadline:
                    time.sleep(0.05)
                seen = [line for line in command_lines() if server.token.encode() in line]
                self.assertEqual(seen, [])
                with open(record) as f:
                    argument, file_mode, directory_mode, content = f.read().split("\n", 3)
                self.assertRegex(argument, r"^file://" + re.escape(runtime) + r"/vorl-serve-\w+/open\.html$")
                self.assertNotIn(server.token, argument)
                self.assertEqual((file_mode, directory_mode), ("600", "700"))
                self.assertIn('http-equiv="refresh" content="0;url=%s"' % server.url, content)
                # The file takes the browser to the address: the token still works.
                self.assertEqual(Client(server).log_in()["Location"], "/")
                self.assertEqual(server.terminate(), 0)
                self.assertEqual(processes_left(server.process.pid), [])
            # Gone with the server.
            self.assertEqual(os.listdir(runtime), [])
        finally:
            os.environ.clear()
            os.environ.update(saved)


class StopRequests(unittest.TestCase):
    def test_a_fifo_nobody_reads_does_not_hold_off_a_stop(self):
        """A wizard started onto a FIFO that no program reads waits for a
        reader; SIGTERM (and SIGHUP, a dropped SSH session) ends that wait at
        once, and nothing was sent."""
        for signum in (signal.SIGTERM, signal.SIGHUP):
            directory = tempfile.mkdtemp(prefix="vorl-fifo-")
            try:
                fifo = os.path.join(directory, "printer")
                os.mkfifo(fifo)
                with Server("-o", fifo) as server:
                    owner = Client(server)
                    owner.log_in()
                    self.assertEqual(owner.post("/start", command="1")[0], 303)
                    deadline = time.time() + 10
                    while "waiting for a program to read" not in server.stderr() and time.time() < deadline:
                        time.sleep(0.05)
                    # The page waits: the output is opened when the wizard starts.
                    started = time.time()
                    server.process.send_signal(signum)
                    self.assertEqual(server.wait(10), 0)
                    self.assertLess(time.time() - started, 10)
            finally:
                shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
