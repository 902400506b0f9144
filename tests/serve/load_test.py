#!/usr/bin/python3
"""The web wizard under load, for at most 60 s on 127.0.0.1: one browser
(scripted, with its session cookie) prints a 100 MiB alignment sheet to a
FIFO read at 5 MiB/s while 20 other browsers poll the progress every 100 ms
and 40 clients without a token open connections and drop them. It holds
when the printer gets exactly the expected bytes, the wizard's own requests
are answered within 1 s at the 99th percentile, the server's memory stays
under 64 MiB and every other request gets its answer or a clean refusal.
The figures go to standard output (and docs/reliability.md)."""

import fcntl
import hashlib
import html
import http.client
import os
import random
import re
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from serve_harness import EXPECTED_JOB, SOURCE_DATE_EPOCH, Client, Server, cleanup_on_termination

SHEET_BYTES = 100 * 1024 * 1024
READ_RATE = 5 * 1024 * 1024  # bytes a second
LOAD_SECONDS = 60
POLLERS = 20
DROPPERS = 40
MEMORY_LIMIT = 64 * 1024 * 1024


def make_sheet(path):
    """100 MiB of printable stripes with CR LF line ends, as the shipped stand-ins."""
    line = b"".join(bytes([0x41 + i % 26]) * 78 + b"\r\n" for i in range(26))
    with open(path, "wb") as f:
        for _ in range(SHEET_BYTES // len(line)):
            f.write(line)
        f.write(line[:SHEET_BYTES % len(line)])


def expected_digest(sheet):
    """Length and SHA-256 of the black sheet's job (see expected_job.cpp)."""
    env = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH)
    process = subprocess.Popen([EXPECTED_JOB, "black-sheet:" + sheet], env=env, stdout=subprocess.PIPE)
    digest, size = hashlib.sha256(), 0
    while True:
        chunk = process.stdout.read(1 << 20)
        if not chunk:
            break
        digest.update(chunk)
        size += len(chunk)
    process.stdout.close()
    assert process.wait(60) == 0
    return size, digest.hexdigest()


class FifoPrinter:
    """A FIFO read at READ_RATE bytes a second; only the count and digest of what came are kept."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "printer.fifo")
        os.mkfifo(self.path)
        self.digest, self.size = hashlib.sha256(), 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        fd = os.open(self.path, os.O_RDWR)  # never an end between jobs
        try:
            fcntl.fcntl(fd, 1031, 1 << 20)  # F_SETPIPE_SZ
            start = time.time()
            while not self.done.is_set():
                # Ahead of the rate: wait; else read what is there.
                ahead = self.size / READ_RATE - (time.time() - start)
                if ahead > 0:
                    time.sleep(min(ahead, 0.05))
                    continue
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    chunk = os.read(fd, 256 * 1024)
                    self.digest.update(chunk)
                    self.size += len(chunk)
        finally:
            os.close(fd)

    def close(self):
        self.done.set()
        self.thread.join(5)


class Tally:
    """Outcomes of one kind of client, counted under a lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.latencies = []

    def add(self, outcome, latency=None):
        with self.lock:
            self.counts[outcome] = self.counts.get(outcome, 0) + 1
            if latency is not None:
                self.latencies.append(latency)


def timed_request(server, cookie, method, path, body=None):
    """(status, body, seconds) of one request on a new connection; an OSError if it is refused."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    start = time.time()
    try:
        headers = {"Host": server.host, "Cookie": "vorl_session=" + cookie}
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        data = response.read()
        return response.status, data, time.time() - start
    finally:
        connection.close()


def poller(server, cookie, stop, tally):
    while not stop.is_set():
        try:
            status, body, seconds = timed_request(server, cookie, "GET", "/progress.json")
            ok = status == 200 and body.startswith(b'{"sequence":') and body.endswith(b"}")
            tally.add("answered" if ok else "wrong answer %d" % status, seconds)
        except (ConnectionRefusedError, ConnectionResetError, http.client.RemoteDisconnected):
            tally.add("refused")
        except OSError as error:
            tally.add("error " + type(error).__name__)
        stop.wait(0.1)


def dropper(server, stop, tally, seed):
    """Connects and drops: at once, after half a request, or after reading the refusal."""
    rng = random.Random(seed)
    whole = b"GET / HTTP/1.1\r\nHost: " + server.host.encode() + b"\r\n\r\n"
    while not stop.is_set():
        way = rng.randrange(3)
        try:
            s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        except OSError:
            tally.add("refused")
            stop.wait(0.05)
            continue
        try:
            if way == 0:
                tally.add("dropped")
            elif way == 1:
                s.sendall(whole[:rng.randrange(1, len(whole) - 1)])
                tally.add("dropped")
            else:
                s.sendall(whole)
                head = s.recv(4096)
                # A refusal: empty, or the short page that says which address to open.
                if head.startswith(b"HTTP/1.1 403 ") and b"<form" not in head:
                    tally.add("refused 403")
                elif head == b"":
                    tally.add("closed")
                else:
                    tally.add("wrong answer")
        except (ConnectionResetError, BrokenPipeError):
            tally.add("closed")
        except OSError as error:
            tally.add("error " + type(error).__name__)
        finally:
            s.close()
        stop.wait(rng.uniform(0, 0.05))


def memory(pid):
    """(VmRSS, RssAnon) of pid in bytes."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "RssAnon"):
                values[name] = int(rest.split()[0]) * 1024
    return values["VmRSS"], values["RssAnon"]


def sanitized(binary):
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


class Wizard:
    """The scripted browser: clicks by button index, each request timed."""

    def __init__(self, server, tally):
        self.server, self.tally = server, tally
        client = Client(server)
        client.log_in()
        self.cookie = client.cookie
        self.form = None
        self.page()

    def request(self, method, path, body=None):
        # A connection the server closed before it read the request (its
        # guard makes room under a flood of others) is tried once more, as a
        # browser does; the request had not been read, so nothing happened twice.
        for attempt in (1, 2):
            try:
                status, data, seconds = timed_request(self.server, self.cookie, method, path, body)
                break
            except (http.client.RemoteDisconnected, ConnectionResetError) as error:
                if attempt == 2:
                    self.tally.add("failed " + type(error).__name__)
                    raise
                self.tally.add("retried")
            except OSError as error:
                self.tally.add("failed " + type(error).__name__)
                raise
        self.tally.add("answered" if status in (200, 303) else "status %d" % status, seconds)
        return status, data.decode()

    def page(self):
        status, page = self.request("GET", "/")
        assert status == 200, status
        found = re.search(r'name="form" value="([0-9a-f]+)"', page)
        self.form = found.group(1) if found else self.form
        return page

    def buttons(self, page):
        return {html.unescape(label): value for value, label in
                re.findall(r'<button type="submit" name="button" value="(\d+)"'
                           r'(?: class="default" autofocus aria-keyshortcuts="Enter")?>([^<]*)<',
                           page)}

    def post(self, path, **fields):
        fields["form"] = self.form
        body = "&".join("%s=%s" % item for item in fields.items())
        status, _ = self.request("POST", path, body)
        assert status == 303, status

    def click(self, label):
        page = self.page()
        sequence = re.search(r'name="page" value="(\d+)"', page).group(1)
        self.post("/answer", page=sequence, button=self.buttons(page)[label])


class Load(unittest.TestCase):
    def test_a_long_job_with_pollers_and_droppers_around_it(self):
        directory = tempfile.mkdtemp(prefix="vorl-load-")
        self.addCleanup(shutil.rmtree, directory, True)
        sheet = os.path.join(directory, "black-sheet.prn")
        make_sheet(sheet)
        expected_size, expected_sha = expected_digest(sheet)
        printer = FifoPrinter(directory)
        self.addCleanup(printer.close)
        # A sanitized build keeps freed blocks in quarantine (256 MiB by
        # default) to catch late uses: its own store, kept small here so that
        # what is measured is the server's.
        saved = os.environ.get("ASAN_OPTIONS")
        os.environ["ASAN_OPTIONS"] = (saved + ":" if saved else "") + "quarantine_size_mb=16"
        try:
            server = Server("--sheet-black", sheet, "--sheet-color", sheet, "-o", printer.path)
        finally:
            if saved is None:
                del os.environ["ASAN_OPTIONS"]
            else:
                os.environ["ASAN_OPTIONS"] = saved
        self.addCleanup(server.stop)

        own, polls, drops = Tally(), Tally(), Tally()
        wizard = Wizard(server, own)
        poller_cookies = []
        for _ in range(POLLERS):
            client = Client(server)
            client.log_in()
            poller_cookies.append(client.cookie)
        idle_rss, idle_anon = memory(server.process.pid)
        peak = [idle_rss, idle_anon]

        stop = threading.Event()
        threads = [threading.Thread(target=poller, args=(server, c, stop, polls)) for c in poller_cookies]
        threads += [threading.Thread(target=dropper, args=(server, stop, drops, i)) for i in range(DROPPERS)]
        start = time.time()
        for t in threads:
            t.start()
        try:
            # Head alignment: on to the black sheet, which is printed.
            wizard.post("/start", command="3")
            wizard.click("Next >")
            wizard.click("Skip >>")
            wizard.click("Print")
            # The browser's page and its progress, as its script asks for them.
            while printer.size < expected_size and time.time() - start < LOAD_SECONDS:
                wizard.request("GET", "/progress.json")
                if int((time.time() - start) * 4) % 4 == 0:
                    wizard.page()
                rss, anon = memory(server.process.pid)
                peak = [max(peak[0], rss), max(peak[1], anon)]
                time.sleep(0.25)
            sent_seconds = time.time() - start
            # The next page is shown once the job is in; nothing more is sent.
            deadline = time.time() + 10
            while 'name="page"' not in wizard.page() and time.time() < deadline:
                time.sleep(0.2)
            wizard.click("Cancel")
            self.assertIn("Cancelled.", wizard.page())
        finally:
            stop.set()
            for t in threads:
                t.join(15)
        time.sleep(0.5)
        printer.close()

        p99 = percentile(own.latencies, 0.99)
        print("\nload: %d MiB job in %.1f s; the wizard's %d requests: p50 %.3f s, p99 %.3f s, max %.3f s"
              % (SHEET_BYTES >> 20, sent_seconds, len(own.latencies), percentile(own.latencies, 0.5), p99,
                 max(own.latencies)))
        print("load: pollers %s, p99 %.3f s; droppers %s" % (polls.counts, percentile(polls.latencies, 0.99),
                                                               drops.counts))
        print("load: server memory: VmRSS %.1f MiB idle, %.1f MiB peak; RssAnon %.1f MiB idle, %.1f MiB peak%s"
              % (idle_rss / 2**20, peak[0] / 2**20, idle_anon / 2**20, peak[1] / 2**20,
                 " (sanitized build)" if sanitized(os.environ["VORL_BINARY"]) else ""))

        self.assertEqual((printer.size, printer.digest.hexdigest()), (expected_size, expected_sha))
        # Every request of the wizard's browser was answered; a retry of a
        # connection closed before its request was read is rare.
        self.assertLessEqual(set(own.counts), {"answered", "retried"}, own.counts)
        self.assertLessEqual(own.counts.get("retried", 0), own.counts.get("answered", 0) // 10, own.counts)
        # Within a second at the 99th percentile; a sanitized build checks
        # every memory access of the server, and on a busy machine gets twice.
        self.assertLess(p99, 2.0 if sanitized(os.environ["VORL_BINARY"]) else 1.0)
        self.assertGreater(polls.counts.get("answered", 0), POLLERS * 10)
        self.assertLessEqual(set(polls.counts), {"answered", "refused"}, polls.counts)
        self.assertLessEqual(set(drops.counts), {"dropped", "refused", "refused 403", "closed"}, drops.counts)
        self.assertGreater(drops.counts.get("refused 403", 0), 0)
        # The server's memory. A sanitized build maps some 35 MiB of program
        # text and keeps shadow memory and redzones beside every block: there
        # the growth under load is bounded, elsewhere the whole RSS.
        if sanitized(os.environ["VORL_BINARY"]):
            self.assertLess(peak[1] - idle_anon, MEMORY_LIMIT)
        else:
            self.assertLess(peak[0], MEMORY_LIMIT)
        self.assertEqual(server.terminate(), 0)


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
