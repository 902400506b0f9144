"""A network of the test's own for the tests that need DNS-SD: this test
process moves (once) into a network namespace with only a loopback
interface and its own /run, starts a system-type dbus-daemon on a socket in
a temporary directory (env() names it for the programs under test) and an
avahi-daemon on it, and announces services
with avahi-publish. Each daemon runs in its own process group, killed when
the network is closed. Every address in it is 127.0.0.1."""

import atexit
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

CLONE_NEWNS = 0x00020000
CLONE_NEWNET = 0x40000000
MS_BIND = 4096
MS_REC = 16384
MS_PRIVATE = 1 << 18

PROGRAMS = ("dbus-daemon", "avahi-daemon", "avahi-publish", "ip")

BUS_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path={bus}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
"""

AVAHI_CONF = """[server]
allow-interfaces=lo
use-ipv4=yes
use-ipv6=no
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
"""

_entered = None


def _enter():
    """Empty when this process is in its own network, else why not."""
    global _entered
    if _entered is not None:
        return _entered
    _entered = "?"
    if os.geteuid() != 0:
        _entered = "a private network needs root (unshare of the network and the mounts)"
        return _entered
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET | CLONE_NEWNS) != 0:
        _entered = "this machine refuses a private network: " + os.strerror(ctypes.get_errno())
        return _entered
    # The process's own /run, removed when it ends; the lock files of the
    # outputs (/run/lock) stay in it.
    run = tempfile.mkdtemp(prefix="vorl-run-")
    atexit.register(shutil.rmtree, run, True)
    if (libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0 or
            libc.mount(run.encode(), b"/run", None, MS_BIND, None) != 0):
        _entered = "no private /run: " + os.strerror(ctypes.get_errno())
        return _entered
    os.mkdir("/run/lock", 0o755)
    up = subprocess.run([shutil.which("ip") or "/usr/sbin/ip", "link", "set", "lo", "up", "multicast", "on"],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    _entered = "" if up.returncode == 0 else "the private loopback cannot be brought up: " + up.stdout
    return _entered


def _program(name):
    for directory in ("/usr/sbin", "/usr/bin", "/sbin", "/bin"):
        path = os.path.join(directory, name)
        if os.access(path, os.X_OK):
            return path
    return None


class PrivateNetwork:
    """The bus and the daemon; unusable() says why they cannot run here."""

    def __init__(self):
        self.dir = None
        self.bus = None
        self.daemons = []

    @staticmethod
    def unusable():
        for name in PROGRAMS:
            if _program(name) is None:
                return "%s is not installed (Debian packages dbus, avahi-daemon, avahi-utils, iproute2)" % name
        return _enter()

    def _start(self, args, log):
        env = dict(os.environ, **(self.env() if self.bus else {}))
        with open(os.path.join(self.dir, log), "wb") as out:
            process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, start_new_session=True, env=env)
        self.daemons.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _wait_for_log(self, name, text, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.log(name):
                return True
            time.sleep(0.05)
        return False

    def open(self):
        """Empty when the daemon runs, else why not (all stopped again)."""
        self.dir = tempfile.mkdtemp(prefix="vorl-dnssd-")
        bus = os.path.join(self.dir, "bus")
        with open(os.path.join(self.dir, "bus.conf"), "w") as f:
            f.write(BUS_CONF.format(bus=bus))
        with open(os.path.join(self.dir, "avahi.conf"), "w") as f:
            f.write(AVAHI_CONF)
        self._start([_program("dbus-daemon"), "--config-file=" + os.path.join(self.dir, "bus.conf"), "--nofork"],
                    "dbus.log")
        deadline = time.time() + 5
        while not os.path.exists(bus) and time.time() < deadline:
            time.sleep(0.05)
        if not os.path.exists(bus):
            return "dbus-daemon does not start here: " + self.log("dbus.log")
        self.bus = "unix:path=" + bus
        self._start([_program("avahi-daemon"), "--no-drop-root", "--no-chroot", "--no-rlimits", "-f",
                     os.path.join(self.dir, "avahi.conf")], "avahi.log")
        if not self._wait_for_log("avahi.log", "Server startup complete"):
            return "avahi-daemon does not start here: " + self.log("avahi.log")
        return ""

    def env(self):
        """The variables that put a program on this network's bus."""
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.bus}

    def announce(self, name, service, port, *txt):
        """avahi-publish of a service on this machine's name (127.0.0.1)."""
        log = "publish-%d.log" % len(self.daemons)
        self._start([_program("avahi-publish"), "-s", name, service, str(port), *txt], log)
        if not self._wait_for_log(log, "Established"):
            raise AssertionError("avahi-publish did not announce %r: %s" % (name, self.log(log)))

    def close(self):
        for process in reversed(self.daemons):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            process.wait()
        self.daemons = []
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
