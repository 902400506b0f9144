"""Runs `vorl serve` for a test: on 127.0.0.1 and a free port, in a fresh
directory, with the clock fixed by SOURCE_DATE_EPOCH; and a headless
Debian chromium for the browser tests. Whatever is started is stopped
again, also when a test fails."""

import http.client
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

VORL = os.environ["VORL_BINARY"]
EXPECTED_JOB = os.environ["VORL_EXPECTED_JOB"]
DATA_DIR = os.environ["VORL_DATA_DIR"]
DOCS_DIR = os.environ["VORL_DOCS_DIR"]
ARTIFACTS = os.environ["VORL_ARTIFACTS"]

# 2008-03-15 14:05:09 UTC, the moment the tests' expected jobs carry.
SOURCE_DATE_EPOCH = "1205589909"


def cleanup_on_termination():
    """A test run that is stopped (SIGTERM, SIGHUP) unwinds as Ctrl-C does,
    so that every server and browser it started is stopped by its finally
    block or context manager and nothing is left behind (unittest records
    other exceptions and goes on with the next test; this one it lets
    through)."""
    def stop(_signum, _frame):
        raise KeyboardInterrupt
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)


def expected_job(*jobs):
    """The bytes the printer must get for the jobs, in order (see expected_job.cpp)."""
    env = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH)
    return subprocess.run([EXPECTED_JOB, *jobs], env=env, check=True, stdout=subprocess.PIPE).stdout


def black_sheet():
    return "black-sheet:" + os.path.join(DATA_DIR, "sheets", "black.prn")


def color_sheet():
    return "color-sheet:" + os.path.join(DATA_DIR, "sheets", "color.prn")


class Server:
    """`vorl serve --listen 127.0.0.1:0 ARGS` in its own temporary directory
    (with the variables of env on top of the server's own)."""

    def __init__(self, *args, env=None):
        self.dir = tempfile.mkdtemp(prefix="vorl-serve-")
        variables = env or {}
        # The server's own settings and history, never the real home's.
        env = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH, LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(self.dir, ".config"), XDG_STATE_HOME=os.path.join(self.dir, ".state"))
        env.pop("LANG", None)
        env.pop("VORL_PRINTER", None)
        # No system bus: the start page finds no printers on this machine's
        # network (a test that wants some gives the bus of its own in env).
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.dir, "no-system-bus")
        env.update(variables)
        self.process = subprocess.Popen(
            [VORL, "serve", "--listen", "127.0.0.1:0", *args],
            cwd=self.dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.stderr_lines = []
        line = self._first_line()
        match = re.match(r"vorl serve: open (http://127\.0\.0\.1:(\d+))/\?token=([0-9a-f]{32})$", line)
        if not match:
            self.stop()
            raise AssertionError("unexpected first line: %r; stderr: %s" % (line, self.stderr()))
        self.base, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
        self.url = "%s/?token=%s" % (self.base, self.token)
        self.host = "127.0.0.1:%d" % self.port
        self.exit_code = None

    def _first_line(self):
        result = []

        def read():
            result.append(self.process.stdout.readline().rstrip("\n"))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(30)
        if not result:
            self.stop()
            raise AssertionError("the server printed no address within 30 s")
        threading.Thread(target=self._drain, daemon=True).start()
        return result[0]

    def _drain(self):
        for line in self.process.stderr:
            self.stderr_lines.append(line)

    def stderr(self):
        return "".join(self.stderr_lines)

    def path(self, name):
        return os.path.join(self.dir, name)

    def capture(self):
        """What the virtual printer captured (None: nothing was ever sent)."""
        path = self.path("vorl-capture.prn")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def wait(self, timeout):
        """The exit status once the server ends by itself (an error after timeout)."""
        try:
            self.exit_code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the server did not stop within %d s" % timeout)
        return self.exit_code

    def terminate(self, timeout=60):
        """SIGTERM, then the exit status (SIGKILL after timeout, and an error)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.exit_code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the server did not stop within %d s of SIGTERM" % timeout)
        return self.exit_code

    def stop(self):
        try:
            if self.process.poll() is None:
                self.terminate()
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process.stderr.close()
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Client:
    """Plain HTTP requests with one browser's cookie and form token."""

    def __init__(self, server):
        self.server = server
        self.cookie = None

    def request(self, method, path, body=None, headers=None, host=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            connection.putheader("Host", host if host is not None else self.server.host)
            all_headers = dict(headers or {})
            if self.cookie and "Cookie" not in all_headers:
                all_headers["Cookie"] = "vorl_session=" + self.cookie
            if body is not None:
                all_headers.setdefault("Content-Type", "application/x-www-form-urlencoded")
                all_headers["Content-Length"] = str(len(body))
            for name, value in all_headers.items():
                connection.putheader(name, value)
            connection.endheaders(body.encode() if isinstance(body, str) else body)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def log_in(self):
        status, headers, _ = self.request("GET", "/?token=" + self.server.token)
        assert status == 303, status
        self.cookie = re.match(r"vorl_session=([0-9a-f]+);", headers["Set-Cookie"]).group(1)
        return headers

    def page(self):
        status, _, body = self.request("GET", "/")
        assert status == 200, status
        return body.decode()

    def page_showing(self, wanted, timeout=20):
        """The page once it shows wanted (a progress page shows while a job
        goes out, a working page while a printer is got ready), or the page
        at the timeout."""
        deadline = time.time() + timeout
        while True:
            page = self.page()
            if wanted in page or time.time() > deadline:
                return page
            time.sleep(0.05)

    def form_token(self):
        return re.search(r'name="form" value="([0-9a-f]+)"', self.page()).group(1)

    def post(self, path, **fields):
        if "form" not in fields:
            fields["form"] = self.form_token()
        return self.request("POST", path, urllib.parse.urlencode(fields))


def chromium(width=1000, height=1000, javascript=True):
    """A headless Debian chromium with a new empty profile (removed on quit)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="vorl-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--hide-scrollbars", "--force-device-scale-factor=1",
                 "--lang=en-US", "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    try:
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    except Exception:
        shutil.rmtree(profile, ignore_errors=True)
        raise
    original_quit = driver.quit

    def quit():
        try:
            original_quit()
        finally:
            shutil.rmtree(profile, ignore_errors=True)

    driver.quit = quit
    return driver


class SlowReader:
    """A FIFO as the printer, read at about `rate` bytes a second (and not at
    all while paused) into `received`."""

    def __init__(self, directory, rate):
        self.path = os.path.join(directory, "printer.fifo")
        os.mkfifo(self.path)
        self.rate = rate
        self.received = bytearray()
        self.paused = threading.Event()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        # Opened for reading and writing: the FIFO never reports an end
        # between the server's jobs, and the open does not wait for a writer.
        fd = os.open(self.path, os.O_RDWR)
        try:
            import fcntl
            fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ: the pipe holds one page, not 64 KiB
            chunk = max(1, self.rate // 20)
            while not self.done.is_set():
                if self.paused.is_set():
                    time.sleep(0.05)
                    continue
                import select
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    self.received += os.read(fd, chunk)
                    time.sleep(0.05)
        finally:
            os.close(fd)

    def wait_for(self, size, timeout):
        deadline = time.time() + timeout
        while len(self.received) < size and time.time() < deadline:
            time.sleep(0.05)
        return len(self.received) >= size

    def close(self):
        self.done.set()
        self.thread.join(5)


def processes_left(pid):
    """Pids of the processes whose parent is pid (none once it is gone)."""
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], stdout=subprocess.PIPE, text=True).stdout
    return [int(p) for p in out.split()]
