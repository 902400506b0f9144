#!/usr/bin/python3
"""The web wizard with a printer on the network (serve -o socket://...):
a printer of the test's own on 127.0.0.1 gets exactly the bytes a file
gets; one that does not answer is said before the server listens."""

import os
import re
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from serve_harness import SOURCE_DATE_EPOCH, VORL, Client, Server, cleanup_on_termination, expected_job


class TestPrinter:
    """A listening socket on 127.0.0.1 that keeps what each connection sends."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.listener.settimeout(0.1)
        self.port = self.listener.getsockname()[1]
        self.value = "socket://127.0.0.1:%d" % self.port
        self.jobs = []
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            job = b""
            with connection:
                connection.settimeout(30)
                while True:
                    chunk = connection.recv(65536)
                    if not chunk:
                        break
                    job += chunk
            self.jobs.append(job)

    def wait_for(self, count, timeout=20):
        deadline = time.time() + timeout
        while len(self.jobs) < count and time.time() < deadline:
            time.sleep(0.05)
        return list(self.jobs)

    def close(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()
        # The lock file the runs left for this address.
        for directory in ("/run/lock", "/tmp"):
            try:
                os.unlink(os.path.join(directory, "vorl-socket-127.0.0.1:%d.lock" % self.port))
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_nozzle_check(test, client):
    """Starts a nozzle check, prints, finishes; the start page that follows.
    A printer's first page comes once it was connected and its status asked."""
    def answer(button):
        sequence = re.search(r'name="page" value="(\d+)"', client.page_showing('name="page"')).group(1)
        test.assertEqual(client.post("/answer", page=sequence, button=button)[0], 303)

    test.assertEqual(client.post("/start", command="1")[0], 303)  # Nozzle Check
    answer("1")  # Print
    client.page_showing('value="1"')
    answer("1")  # Finish
    return client.page_showing("Finished.")


class NetworkPrinter(unittest.TestCase):
    def test_a_wizard_sends_the_printer_what_a_file_gets(self):
        with TestPrinter() as printer, Server("-o", printer.value) as server:
            self.assertEqual(server.process.stdout.readline(), "output: the printer at 127.0.0.1:%d\n" % printer.port)
            # Checked at start: a connection that sent nothing.
            self.assertEqual(printer.wait_for(1), [b""])
            client = Client(server)
            client.log_in()
            self.assertIn("The jobs go to the printer at 127.0.0.1:%d." % printer.port, client.page())

            self.assertIn("Finished.", run_nozzle_check(self, client))
            jobs = printer.wait_for(2)
            self.assertEqual(len(jobs), 2, jobs)
            self.assertEqual(jobs[1], expected_job("nozzle"))
            self.assertEqual(server.terminate(), 0)

    def test_no_printer_answers_before_the_server_listens(self):
        closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        closed.bind(("127.0.0.1", 0))  # bound, never listening: refused
        port = closed.getsockname()[1]
        try:
            with tempfile.TemporaryDirectory() as home:
                env = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH, LC_ALL="C.UTF-8", HOME=home,
                           XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_STATE_HOME=os.path.join(home, ".state"))
                result = subprocess.run([VORL, "serve", "--listen", "127.0.0.1:0", "-o",
                                         "socket://127.0.0.1:%d" % port],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60, env=env)
        finally:
            closed.close()
            for directory in ("/run/lock", "/tmp"):
                try:
                    os.unlink(os.path.join(directory, "vorl-socket-127.0.0.1:%d.lock" % port))
                except OSError:
                    pass
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("no printer answers at 127.0.0.1:%d (Connection refused); is it on and on this network?" % port,
                      result.stderr)
        self.assertNotIn("open http", result.stdout)


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
