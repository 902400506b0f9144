#!/usr/bin/python3
"""The web wizard's door, knocked on with plain HTTP requests: every request
that should be refused is refused with no page content and nothing sent to
the printer; the one that should get in gets a cookie and loses the token;
and a page's default, what one stray Enter clicks, is the page's own."""

import re
import socket
import subprocess
import time
import unittest

from serve_harness import VORL, Client, Server, cleanup_on_termination


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.client = Client(self.server)

    def assertRefused(self, response, status):
        code, _, body = response
        self.assertEqual(code, status)
        self.assertEqual(body, b"")
        self.assertFalse(self.server.capture(), "something reached the printer")

    def test_the_token_is_exchanged_for_a_strict_cookie_and_leaves_the_address(self):
        headers = self.client.log_in()
        self.assertEqual(headers["Location"], "/")
        cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        self.assertNotIn(self.server.token, cookie)
        page = self.client.page()
        self.assertIn("Nozzle Check", page)
        self.assertNotIn(self.server.token, page)

    def test_no_entry_without_the_token_or_its_cookie(self):
        wrong = "0" * 32 if self.server.token != "0" * 32 else "1" * 32
        cases = [
            ("no token", "/", {}),
            ("wrong token", "/?token=" + wrong, {}),
            ("token cut short", "/?token=" + self.server.token[:-1], {}),
            ("token on another path", "/progress.json?token=" + self.server.token, {}),
            ("made-up cookie", "/", {"Cookie": "vorl_session=" + wrong}),
            ("the token as cookie", "/", {"Cookie": "vorl_session=" + self.server.token}),
            ("no cookie for the script's channel", "/progress.json", {}),
            ("no cookie for an image", "/image/4", {}),
        ]
        for title, path, headers in cases:
            with self.subTest(title):
                response = self.client.request("GET", path, headers=headers)
                if path.split("?")[0] != "/":
                    self.assertRefused(response, 403)
                    continue
                # The address a person opens says which one to open instead,
                # and shows nothing of the wizard or the output.
                code, _, body = response
                self.assertEqual(code, 403)
                self.assertIn(b"?token=", body)
                for secret in (b"Nozzle Check", b'name="form"', b"capture"):
                    self.assertNotIn(secret, body)

    def test_a_foreign_host_header_is_refused_even_with_the_cookie(self):
        self.client.log_in()
        for host in ("evil.example:%d" % self.server.port, "localhost:%d" % self.server.port,
                     "127.0.0.1:%d" % (self.server.port + 1), "127.0.0.1", ""):
            with self.subTest(host):
                self.assertRefused(self.client.request("GET", "/", host=host), 403)
        # The token exchange too: a rebound name never gets a cookie.
        code, headers, body = self.client.request("GET", "/?token=" + self.server.token, host="evil.example")
        self.assertEqual((code, body), (403, b""))
        self.assertNotIn("Set-Cookie", headers)

    def test_every_state_change_needs_a_post_with_this_browsers_form_token(self):
        self.client.log_in()
        other = Client(self.server)
        other.log_in()
        cases = [
            ("no form token", "POST", "/start", "command=1"),
            ("wrong form token", "POST", "/start", "command=1&form=" + "0" * 32),
            ("another browser's form token", "POST", "/start", "command=1&form=" + other.form_token()),
        ]
        for title, method, path, body in cases:
            with self.subTest(title):
                self.assertRefused(self.client.request(method, path, body), 403)
        # A GET cannot start anything: there is no such page.
        self.assertRefused(self.client.request("GET", "/start?command=1"), 404)
        # A POST from a page elsewhere names its origin.
        self.assertRefused(self.client.request("POST", "/start", "command=1&form=" + self.client.form_token(),
                                               headers={"Origin": "http://evil.example"}), 403)
        self.assertNotIn("busy", other.page())

    def test_requests_name_pages_never_files(self):
        self.client.log_in()
        for path in ("/etc/passwd", "/image/2", "/image/3", "/image/5", "/image/../../../../etc/passwd",
                     "/image/%2e%2e%2fetc%2fpasswd", "/assets/../serve_command.cpp", "/assets/vorl.cat",
                     "/image/4?path=/etc/passwd/..", "//etc/passwd"):
            with self.subTest(path):
                code, _, body = self.client.request("GET", path)
                if path.startswith("/image/4"):
                    # The slot's own image, whatever the query says.
                    self.assertEqual(code, 200)
                    self.assertEqual(body[:2], b"BM")
                else:
                    self.assertRefused((code, None, body), 404)
        self.assertRefused(self.client.request("DELETE", "/"), 405)

    def test_oversized_requests_are_refused(self):
        self.client.log_in()
        token = self.client.form_token()
        self.assertRefused(self.client.request("POST", "/start", "command=1&form=%s&pad=%s" % (token, "x" * 9000)), 413)
        code, _, _ = self.client.request("GET", "/" + "a" * 20000)
        self.assertIn(code, (414, 431))
        code, _, _ = self.client.request("GET", "/", headers={"X-Pad": "b" * 20000})
        self.assertIn(code, (413, 431))
        self.assertFalse(self.server.capture())

    def test_every_response_forbids_inline_script_framing_and_sniffing(self):
        self.client.log_in()
        for path in ("/", "/assets/style.css", "/progress.json", "/nowhere"):
            with self.subTest(path):
                _, headers, _ = self.client.request("GET", path)
                policy = headers["Content-Security-Policy"]
                self.assertIn("script-src 'self'", policy)
                self.assertIn("frame-ancestors 'none'", policy)
                self.assertNotIn("unsafe-inline", policy)
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
                self.assertEqual(headers["X-Frame-Options"], "DENY")
        self.assertNotRegex(self.client.page(), r"<script(?![^>]*\bsrc=)|\son[a-z]+=")


class OneWizardAtATime(unittest.TestCase):
    def test_a_second_browser_sees_busy_and_cannot_click_in(self):
        with Server() as server:
            owner, second = Client(server), Client(server)
            owner.log_in()
            second.log_in()
            token = second.form_token()
            self.assertEqual(owner.post("/start", command="1")[0], 303)
            page = owner.page()
            sequence = re.search(r'name="page" value="(\d+)"', page).group(1)
            busy = second.page()
            self.assertIn("busy", busy)
            self.assertRegex(busy, r"since \d\d:\d\d:\d\d")
            self.assertNotIn('name="page"', busy)
            # Button 1 is "Print": it would send the nozzle check.
            self.assertEqual(second.post("/answer", form=token, page=sequence, button="1")[0], 409)
            self.assertEqual(second.post("/start", form=token, command="2")[0], 409)
            self.assertEqual(second.post("/stop", form=token)[0], 409)
            self.assertFalse(server.capture())
            # An answer to a page already answered does nothing.
            self.assertEqual(owner.post("/answer", page=sequence, button="0")[0], 303)  # Cancel
            self.assertEqual(owner.post("/answer", page=sequence, button="1")[0], 303)
            self.assertIn("Cancelled.", owner.page())
            self.assertFalse(server.capture())
            self.assertEqual(server.terminate(), 0)


class Defaults(unittest.TestCase):
    def test_a_second_cleaning_opens_at_cancel(self):
        def shown(page):
            return (re.search(r'id="enter-hint">([^<]*)<', page).group(1),
                    re.search(r'value="(\d+)" class="default" autofocus', page).group(1),
                    re.search(r'name="radio" id="radio\d" value="(\d)" checked', page).group(1))

        def answer(client, **fields):
            sequence = re.search(r'name="page" value="(\d+)"', client.page()).group(1)
            self.assertEqual(client.post("/answer", page=sequence, **fields)[0], 303)


        with Server() as server:
            client = Client(server)
            client.log_in()
            for run in ("first", "second"):
                with self.subTest(run):
                    self.assertEqual(client.post("/start", command="2")[0], 303)
                    # Cancel (button 0) and All Colors (radio 0): Enter spends no ink.
                    self.assertEqual(shown(client.page()), ("Enter: Cancel", "0", "0"))
                    answer(client, button="1", radio="2")  # Start, Black Only
                    self.assertIn("Enter: Print Nozzle Check Pattern",
                                  client.page_showing("Enter: Print Nozzle", timeout=10))
                    answer(client, button="1")  # Finish
                    self.assertIn("Finished.", client.page_showing("Finished.", timeout=10))
            self.assertEqual(server.terminate(), 0)


class Connections(unittest.TestCase):
    def test_many_connections_each_get_an_answer_or_are_closed_and_late_requests_end(self):
        with Server() as server:
            client = Client(server)
            client.log_in()
            # 48 connections at once, each with a whole request: every one is
            # answered (403, no cookie) or closed unserved to make room, none
            # is left hanging; the server keeps at most 16 waiting for more.
            request = b"GET / HTTP/1.1\r\nHost: " + server.host.encode() + b"\r\n\r\n"
            sockets = []
            try:
                for _ in range(48):
                    s = socket.create_connection(("127.0.0.1", server.port), timeout=5)
                    s.sendall(request)
                    sockets.append(s)
                served = closed = 0
                deadline = time.time() + 4
                for s in sockets:
                    s.settimeout(max(0.05, deadline - time.time()))
                    try:
                        head = s.recv(12)
                        served += head.startswith(b"HTTP/1.1 403")
                        closed += head == b""
                    except ConnectionResetError:
                        closed += 1
                    except socket.timeout:
                        pass
                self.assertEqual(served + closed, 48)
                self.assertGreaterEqual(served, 16)
            finally:
                for s in sockets:
                    s.close()
            # A connection that starts a request and goes quiet is closed at
            # the request's deadline (5 s), before the idle limit (10 s).
            quiet = socket.create_connection(("127.0.0.1", server.port), timeout=20)
            try:
                quiet.sendall(b"GET / HTTP/1.1\r\nHost: " + server.host.encode() + b"\r\n")
                start = time.time()
                try:
                    self.assertEqual(quiet.recv(1), b"")
                except ConnectionResetError:
                    pass
                self.assertGreater(time.time() - start, 4)
                self.assertLess(time.time() - start, 8)
            finally:
                quiet.close()
            # And the server still answers.
            self.assertIn("Nozzle Check", client.page())
            self.assertEqual(server.terminate(), 0)


    def test_pipelined_requests_without_a_session_get_a_few_answers_then_the_connection_ends(self):
        with Server() as server:
            owner = Client(server)
            owner.log_in()
            for title, cookie, answers in (("no session", None, 8), ("the session", owner.cookie, 20)):
                with self.subTest(title):
                    head = "GET /assets/style.css HTTP/1.1\r\nHost: %s\r\n" % server.host
                    if cookie:
                        head += "Cookie: vorl_session=%s\r\n" % cookie
                    s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
                    try:
                        s.sendall((head + "\r\n").encode() * 20)
                        if cookie:
                            s.shutdown(socket.SHUT_WR)  # the server closes once all 20 are answered
                        data = b""
                        while True:
                            chunk = s.recv(65536)
                            if not chunk:
                                break
                            data += chunk
                    except ConnectionResetError:
                        pass
                    finally:
                        s.close()
                    self.assertEqual(data.count(b"HTTP/1.1 200 OK"), answers)
                    if not cookie:
                        last = data.rsplit(b"HTTP/1.1 200 OK", 1)[1].split(b"\r\n\r\n", 1)[0]
                        self.assertIn(b"\r\nConnection: close", last)
            self.assertEqual(server.terminate(), 0)


class CommandLine(unittest.TestCase):
    def run_vorl(self, *args, env=None, timeout=30):
        return subprocess.run([VORL, "serve", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=timeout, env=env)

    def test_what_cannot_be_served_is_refused_before_listening(self):
        cases = [
            (["--listen", "localhost:0"], "not an IP address"),
            (["--listen", "127.0.0.1"], "give ADDRESS:PORT"),
            (["--listen", "127.0.0.1:99999"], "the port must be a number"),
            (["-o", "-"], "standard output carries the address"),
            (["-o", "job.prn", "--capture", "c.prn"], "--capture names the virtual printer's file, but the output is"),
        ]
        for args, message in cases:
            with self.subTest(args):
                result = self.run_vorl(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("open http", result.stdout)

    def test_the_output_line_shows_a_hostile_path_as_text(self):
        path = "v\x1b]0;PWN\x07.prn"
        for args, env in [(["-o", path], None), ([], {"VORL_PRINTER": path})]:
            with self.subTest(env=env), Server(*args, env=env) as server:
                line = server.process.stdout.readline()
                self.assertEqual(line, "output: the file v\\e]0;PWN\\x07.prn\n")


if __name__ == "__main__":
    cleanup_on_termination()
    unittest.main(verbosity=2)
