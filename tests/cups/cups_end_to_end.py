#!/usr/bin/python3
"""The CUPS filter and CUPS queues as an output, against a real scheduler.

Starts a private cupsd of its own (configuration, spool, logs and the
filter, plug-in and data it runs in a temporary directory; listening on
127.0.0.1 and a free port only; no browsing, no web interface), makes a
queue from the shipped maintenance PPD whose device is a small backend that
keeps every job's bytes, and checks:
  - the three attributes the desktop tools read to offer the buttons;
  - every command of a command file, sent with lp: the bytes that reach the
    device equal the expected jobs (tests/support/expected_jobs), and the
    stream decoder finds no problem in them; German and Japanese job
    locales give the same bytes;
  - a German job's messages and state in German, one English line per job
    in the log;
  - bad command files: their ERROR:/WARNING: messages as the job's state,
    and nothing at the device for a refused command;
  - the states a job leaves: a done job keeps its summary, the queue's
    state after a German job is German, a refused file stops only its job;
  - vorl's queue output (when the program has it): a whole alignment run,
    a missing queue, a stopped queue, and a stopped scheduler;
  - vorl devices and vorl list-queues: each queue's state, description,
    device, model and the scheduler's default;
  - a queue's supplies and state reasons (from printers.conf, and from a
    backend that reports them while a job runs) as vorl status, vorl
    devices and the start page of vorl serve show them, compared with what
    the scheduler reports; marker lists a driver got wrong;
  - the scheduler is stopped at the end whatever happens, and no process
    is left behind.

  cups_end_to_end.py BUILD_DIR SOURCE_DIR

Needs root (the scheduler runs filters and backends as user lp) and Debian's
cups-daemon, cups-client and python3-cups. Ends with "N passed, N failed".
"""

import ctypes
import html
import http.client
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import cups

EPOCH = "1205589909"  # the jobs' time stamp, as SOURCE_DATE_EPOCH
QUEUE = "vorltest"
COMMANDS = ["Clean", "PrintSelfTestPage", "PrintAlignmentPage", "SetAlignment"]
JOB_WAIT = 30.0  # seconds one job may take; every job here takes well under one


def die_with_parent():
    """In the child before exec: SIGTERM when this test goes away, even killed."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def stop_on_signal(number, frame):
    raise SystemExit(f"stopped by signal {number}")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Scheduler:
    """A private cupsd in a temporary directory."""

    def __init__(self, build, source):
        self.build = build
        self.source = source
        self.root = tempfile.mkdtemp(prefix="vorl-cups-")
        self.process = None
        self.port = None
        os.chmod(self.root, 0o755)  # lp must reach the filter, plug-in and data
        self.dirs = {}
        for name in ["etc", "etc/ppd", "etc/ssl", "spool", "spool/tmp", "cache", "state", "log", "bin",
                     "bin/filter", "bin/backend", "bin/daemon", "lib", "data", "data/sheets", "capture"]:
            path = os.path.join(self.root, name)
            os.makedirs(path, exist_ok=True)
            os.chmod(path, 0o755)
            self.dirs[name] = path
        lp = __import__("pwd").getpwnam("lp")
        os.chown(self.dirs["capture"], lp.pw_uid, lp.pw_gid)
        os.chown(self.dirs["spool"], 0, lp.pw_gid)
        os.chmod(self.dirs["spool"], 0o710)
        os.chmod(self.dirs["spool/tmp"], 0o1777)
        self.install()

    def copy(self, source, target, mode):
        shutil.copyfile(source, target)
        os.chmod(target, mode)  # never writable by others: cupsd refuses such filters

    def install(self):
        b, s, d = self.build, self.source, self.dirs
        self.copy(os.path.join(b, "bin/commandtovorl"), os.path.join(d["bin/filter"], "commandtovorl"), 0o755)
        self.copy(os.path.join(s, "tests/cups/capture-backend"), os.path.join(d["bin/backend"], "vorlcapture"),
                  0o755)
        self.copy(os.path.join(s, "tests/cups/busy-backend"), os.path.join(d["bin/backend"], "vorlbusy"), 0o755)
        self.copy(os.path.join(s, "tests/cups/marker-backend"), os.path.join(d["bin/backend"], "vorlmarkers"),
                  0o755)
        self.copy("/usr/lib/cups/daemon/cups-exec", os.path.join(d["bin/daemon"], "cups-exec"), 0o755)
        self.copy(os.path.join(b, "src/libvorl.so"), os.path.join(d["lib"], "libvorl.so"), 0o644)
        self.copy(os.path.join(s, "data/vorl.cat"), os.path.join(d["data"], "vorl.cat"), 0o644)
        for sheet in ["black.prn", "color.prn"]:
            self.copy(os.path.join(s, "data/sheets", sheet), os.path.join(d["data/sheets"], sheet), 0o644)
        # The printer's own sheet data, as a person installs it: binary, no stand-in marker.
        self.own_black = os.path.join(self.root, "own-black.prn")
        self.own_color = os.path.join(self.root, "own-color.prn")
        for path, seed in [(self.own_black, 3), (self.own_color, 11)]:
            with open(path, "wb") as out:
                out.write(bytes((seed + i * 7) % 256 for i in range(1500 + seed * 40)))
            os.chmod(path, 0o644)
        self.ppd = os.path.join(s, "data/cups/vorl-maintenance.ppd")
        # The translations of the filter's messages, readable by lp.
        self.locale = os.path.join(self.root, "locale")
        shutil.copytree(os.path.join(b, "share/locale"), self.locale)
        for top, dirs, files in os.walk(self.locale):
            os.chmod(top, 0o755)
            for name in files:
                os.chmod(os.path.join(top, name), 0o644)

    def write_config(self):
        d = self.dirs
        with open(os.path.join(d["etc"], "cupsd.conf"), "w") as conf:
            conf.write(f"""Listen 127.0.0.1:{self.port}
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
LogLevel debug
MaxLogSize 0
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""")
        with open(os.path.join(d["etc"], "cups-files.conf"), "w") as conf:
            conf.write(f"""ServerRoot {d["etc"]}
RequestRoot {d["spool"]}
TempDir {d["spool/tmp"]}
CacheDir {d["cache"]}
StateDir {d["state"]}
ServerBin {d["bin"]}
ServerKeychain {d["etc/ssl"]}
AccessLog {d["log"]}/access_log
ErrorLog {d["log"]}/error_log
PageLog {d["log"]}/page_log
Printcap {self.root}/printcap
CreateSelfSignedCerts no
User lp
Group lp
SystemGroup root
FileDevice Yes
SetEnv SOURCE_DATE_EPOCH {EPOCH}
SetEnv VORL_PLUGIN {d["lib"]}/libvorl.so
SetEnv VORL_DATADIR {d["data"]}
SetEnv VORL_SHEET_BLACK {self.own_black}
SetEnv VORL_SHEET_COLOR {self.own_color}
SetEnv VORL_LOCALEDIR {self.locale}
""")

    def start(self):
        for _ in range(5):
            self.port = free_port()
            self.write_config()
            self.process = subprocess.Popen(
                ["/usr/sbin/cupsd", "-f", "-c", os.path.join(self.dirs["etc"], "cupsd.conf"),
                 "-s", os.path.join(self.dirs["etc"], "cups-files.conf")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True, preexec_fn=die_with_parent)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                    os.environ["CUPS_SERVER"] = f"127.0.0.1:{self.port}"
                    cups.setServer("127.0.0.1")
                    cups.setPort(self.port)
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop()  # the port was taken meanwhile, or cupsd failed: try another
        raise RuntimeError("cupsd did not start; see " + os.path.join(self.dirs["log"], "error_log"))

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        # Filters and backends the scheduler started live in its session.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process = None

    def add_printer_lines(self, queue, lines):
        """Stops the scheduler, puts lines into the queue's entry of
        printers.conf, as a printer's driver leaves them there, and starts
        it again (on another port)."""
        self.stop()
        path = os.path.join(self.dirs["etc"], "printers.conf")
        with open(path, "rb") as f:
            conf = f.read()
        start = conf.index(b"<Printer " + queue.encode() + b">")
        end = conf.index(b"</Printer>", start)
        with open(path, "wb") as f:
            f.write(conf[:end] + b"".join(line + b"\n" for line in lines) + conf[end:])
        self.start()

    def error_log(self):
        path = os.path.join(self.dirs["log"], "error_log")
        return open(path, errors="replace").read() if os.path.exists(path) else ""

    def remove(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class EndToEnd:
    def __init__(self, build, source):
        self.build = build
        self.source = source
        self.passed = 0
        self.failed = 0
        self.vorl = os.path.join(build, "bin/vorl")
        self.expected_tool = os.path.join(build, "tests/cups/cups_expected")

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED: {what}" + (f"\n  {detail}" if detail else ""), flush=True)

    def expected(self, *jobs):
        env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)
        return subprocess.run([self.expected_tool, *jobs], check=True, capture_output=True, env=env).stdout

    def decode_is_clean(self, path):
        result = subprocess.run([self.vorl, "decode", path], capture_output=True, text=True)
        return result.returncode == 0, result.stdout[-300:]

    def submit(self, text, lang="C.UTF-8", name="command", queue=QUEUE, options=()):
        path = os.path.join(self.cupsd.root, f"{name}-{time.monotonic_ns()}.cmd")
        with open(path, "wb") as out:
            out.write(text if isinstance(text, bytes) else text.encode())
        env = dict(os.environ, LANG=lang, LC_ALL=lang)
        result = subprocess.run(["lp", "-d", queue, "-o", "document-format=application/vnd.cups-command",
                                 *options, path],
                                capture_output=True, text=True, env=env)
        if result.returncode != 0:
            raise RuntimeError("lp failed: " + result.stderr)
        # "request id is vorltest-12 (1 file(s))"
        return int(result.stdout.split(f"{queue}-")[1].split()[0])

    def wait_job(self, job):
        deadline = time.monotonic() + JOB_WAIT
        while True:
            attributes = self.connection.getJobAttributes(job)
            state = attributes.get("job-state", 0)
            if state >= cups.IPP_JOB_STOPPED or time.monotonic() > deadline:
                return attributes
            time.sleep(0.05)

    def capture(self, job):
        path = os.path.join(self.cupsd.dirs["capture"], f"job-{job}.prn")
        if not os.path.exists(path):
            return None, path
        with open(path, "rb") as f:
            return f.read(), path

    def new_jobs(self, before):
        """The ids of the jobs captured since the listing before, in order."""
        names = set(os.listdir(self.cupsd.dirs["capture"])) - before
        return sorted(int(name.split("-")[1].split(".")[0]) for name in names if name.endswith(".prn"))

    # --- the cases -------------------------------------------------------

    def queue_offers_the_buttons(self):
        attributes = self.connection.getPrinterAttributes(QUEUE)
        self.check(attributes["printer-type"] & cups.CUPS_PRINTER_COMMANDS,
                   "printer-type has the commands bit", hex(attributes["printer-type"]))
        self.check("application/vnd.cups-command" in attributes["document-format-supported"],
                   "document-format-supported lists application/vnd.cups-command",
                   str(attributes["document-format-supported"]))
        commands = attributes.get("printer-commands", [])
        commands = [commands] if isinstance(commands, str) else commands
        self.check(sorted(commands) == sorted(COMMANDS), "printer-commands lists exactly the filter's commands",
                   str(commands))

    def every_command_reaches_the_device(self):
        b, c = self.cupsd.own_black, self.cupsd.own_color
        cases = [
            ("Clean all", ["clean:0"]),
            ("Clean black", ["clean:1"]),
            ("Clean color", ["clean:2"]),
            ("Clean Cyan", ["clean:0"]),
            ("clean", ["clean:0"]),
            ("PrintSelfTestPage", ["nozzle-check"]),
            ("PrintAlignmentPage", ["sheet:1"]),
            ("PrintAlignmentPage 2", [f"sheet:2:{b}"]),
            ("PrintAlignmentPage 3", [f"sheet:3:{c}"]),
            ("SetAlignment 1 1,2,3,4,5", ["set:1:1,2,3,4,5"]),
            ("SetAlignment 2 6", ["set:2:6"]),
            ("SETALIGNMENT 3 2", ["set:3:2"]),
            ("Clean black\n# then\nPrintSelfTestPage\nSetAlignment 1 7 6 5 4 3", ["clean:1", "nozzle-check",
                                                                               "set:1:7,6,5,4,3"]),
        ]
        jobs = [(text, expected, self.submit("#CUPS-COMMAND\n" + text + "\n")) for text, expected in cases]
        for text, expected, job in jobs:
            attributes = self.wait_job(job)
            what = repr(text)
            self.check(attributes.get("job-state") == cups.IPP_JOB_COMPLETED, f"{what}: the job completes",
                       f"{attributes.get('job-state')} {attributes.get('job-printer-state-message')}")
            got, path = self.capture(job)
            want = self.expected(*expected)
            self.check(got == want, f"{what}: the device gets the expected bytes",
                       f"{len(got) if got is not None else 'no'} bytes, expected {len(want)}")
            if got:
                clean, listing = self.decode_is_clean(path)
                self.check(clean, f"{what}: vorl decode finds no problem", listing)

    def job_locale_changes_no_byte(self):
        text = "#CUPS-COMMAND\nClean color\nPrintAlignmentPage\nSetAlignment 2 3\n"
        want = self.expected("clean:2", "sheet:1", "set:2:3")
        for lang, name in [("de_DE.UTF-8", "German"), ("ja_JP.UTF-8", "Japanese"), ("C", "English")]:
            job = self.submit(text, lang=lang)
            attributes = self.wait_job(job)
            got, _ = self.capture(job)
            self.check(attributes.get("job-state") == cups.IPP_JOB_COMPLETED and got == want,
                       f"a job in {lang} gives the same bytes",
                       f"{attributes.get('job-state')} {len(got) if got else 0} bytes")
            self.check(f"[Job {job}] commandtovorl: pages in {name}" in self.cupsd.error_log(),
                       f"the filter of the job in {lang} shows its pages in {name}")

    def job_language_is_the_messages_language(self):
        # The person sees the job's state in the job's language; the
        # administrator's log gets one English line at the end of each job.
        # lp sends the locale's language as attributes-natural-language; cupsd
        # sets the filter's LANG from it (an -o job-natural-language does not).
        refused = self.submit("#CUPS-COMMAND\nClean black\nSetAlignment 2 9\n", lang="de_DE.UTF-8", name="de")
        attributes = self.wait_job(refused)
        shown = attributes.get("job-printer-state-message", "")
        self.check(attributes.get("job-state") == cups.IPP_JOB_STOPPED and
                   "Befehlsdatei:3: Ausrichtungswert „9“: jeder Wert ist 1 bis 7" in shown,
                   "a refused command of a German job is the job's state in German", shown)
        logged = [line for line in self.cupsd.error_log().splitlines() if line.startswith("E [") and
                  f"[Job {refused}] commandtovorl: job failed: 1 of 2 commands sent; refused or failed: line 3" in line]
        self.check(len(logged) == 1, "the German job's failure is one English ERROR line in the log",
                   "\n".join(l for l in self.cupsd.error_log().splitlines() if f"[Job {refused}]" in l)[-1500:])
        self.connection.cancelJob(refused)
        skipped = self.submit("#CUPS-COMMAND\nClean all\nReportLevels\n", lang="de_DE.UTF-8", name="de")
        attributes = self.wait_job(skipped)
        shown = attributes.get("job-printer-state-message", "")
        self.check(attributes.get("job-state") == cups.IPP_JOB_COMPLETED and
                   shown == "commandtovorl: Auftrag fertig: 1 von 2 Befehlen gesendet; übersprungen: Zeile(n) 3",
                   "a German job with a skipped command ends with its state in German", shown)
        log = self.cupsd.error_log().splitlines()
        english = [line for line in log if line.startswith("W [") and f"[Job {skipped}] commandtovorl: job done: "
                   "1 of 2 commands sent; skipped: line(s) 3" in line]
        german_lines = [line for line in log if f"[Job {skipped}] Befehlsdatei:3: ReportLevels: der Drucker" in line]
        self.check(len(english) == 1 and german_lines, "the skipped command is told in German and once in English",
                   "\n".join(l for l in log if f"[Job {skipped}]" in l)[-1500:])
        # An English job: its own lines, and the job-end line once.
        plain = self.submit("#CUPS-COMMAND\nSetAlignment 2 9\n", name="en")
        attributes = self.wait_job(plain)
        shown = attributes.get("job-printer-state-message", "")
        ends = [line for line in self.cupsd.error_log().splitlines() if f"[Job {plain}] commandtovorl: job " in line]
        self.check('command file:2: alignment value "9": each value is 1 to 7' in shown and len(ends) == 1,
                   "an English job keeps its English state and one job-end line", f"{shown} {ends}")
        self.connection.cancelJob(plain)
        # The filter by hand: LANG as the scheduler sets it gives German INFO lines, no LANG English ones.
        d = self.cupsd.dirs
        env = {"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": EPOCH, "VORL_PLUGIN": d["lib"] + "/libvorl.so",
               "VORL_DATADIR": d["data"], "VORL_LOCALEDIR": self.cupsd.locale}
        filter_path = os.path.join(d["bin/filter"], "commandtovorl")
        outputs = {}
        for lang in ["de_DE.UTF-8", "C"]:
            outputs[lang] = subprocess.run([filter_path, "1", "user", "title", "1", ""], user="lp", group="lp",
                                           input=b"#CUPS-COMMAND\nClean black\nPrintSelfTestPage\n",
                                           capture_output=True, env=dict(env, LANG=lang), timeout=60)
        german_run, english_run = outputs["de_DE.UTF-8"], outputs["C"]
        text = german_run.stderr.decode(errors="replace")
        self.check(german_run.returncode == 0 and
                   "INFO: Befehlsdatei:2: Druckkopfreinigung, nur Schwarz gesendet (" in text and
                   "INFO: Befehlsdatei:3: Düsentestmuster gesendet (" in text and
                   "WARNING: commandtovorl: job done: 2 of 2 commands sent\n" in text and
                   text.endswith("WARNING: commandtovorl: Auftrag fertig: 2 von 2 Befehlen gesendet\n"),
                   "the filter run with LANG=de_DE.UTF-8 prints German INFO lines and one English job-end line", text)
        text = english_run.stderr.decode(errors="replace")
        self.check(english_run.returncode == 0 and "INFO: command file:2: sent head cleaning, black only (" in text and
                   text.count("commandtovorl: job done") == 1, "the filter run in the C locale stays English", text)
        self.check(german_run.stdout == english_run.stdout == self.expected("clean:1", "nozzle-check"),
                   "the German and the English run send the same bytes")

    def bad_files_are_refused(self):
        long_line = "Clean " + "a" * 1019
        cases = [
            # text, state, message in the job's state, jobs that still reach the device
            ("Clean all\n", cups.IPP_JOB_STOPPED, "not a command file", []),
            (b"%PDF-1.4\n\x00\x01\x02", cups.IPP_JOB_STOPPED, "not a command file", []),
            ("#CUPS-COMMAND\n" + long_line + "\n", cups.IPP_JOB_STOPPED, "line longer than 1024 bytes", []),
            (b"#CUPS-COMMAND\nClean \x1b[2J\n", cups.IPP_JOB_STOPPED, "is not text", []),
            ("#CUPS-COMMAND\nPrintAlignmentPage 4\n", cups.IPP_JOB_STOPPED, 'alignment pass "4"', []),
            ("#CUPS-COMMAND\nSetAlignment 1 4 4 4 4\n", cups.IPP_JOB_STOPPED, "takes 5 values", []),
            ("#CUPS-COMMAND\nSetAlignment 2 9\n", cups.IPP_JOB_STOPPED, 'alignment value "9"', []),
            ("#CUPS-COMMAND\nClean black\nSetAlignment 3 0\nClean color\n", cups.IPP_JOB_STOPPED,
             'alignment value "0"', ["clean:1", "clean:2"]),
            ("#CUPS-COMMAND\nReportLevels\n", cups.IPP_JOB_COMPLETED, "cannot report back", []),
            ("#CUPS-COMMAND\nAutoConfigure\nPurge\n", cups.IPP_JOB_COMPLETED, 'unknown command "Purge"', []),
        ]
        jobs = [(text, state, message, sent, self.submit(text, name="bad")) for text, state, message, sent in cases]
        for text, state, message, sent, job in jobs:
            attributes = self.wait_job(job)
            what = repr(text[:40])
            self.check(attributes.get("job-state") == state, f"{what}: the job ends in state {state}",
                       f"{attributes.get('job-state')} {attributes.get('job-printer-state-message')}")
            # The scheduler logs ERROR: lines at level E and WARNING: lines at W, quotes escaped.
            level = "E" if state == cups.IPP_JOB_STOPPED else "W"
            logged = message.replace('"', '\\"')
            shown = [line for line in self.cupsd.error_log().splitlines()
                     if line.startswith(level + " [") and f"[Job {job}] command file:" in line and logged in line]
            self.check(shown, f"{what}: the job's messages say {message!r}")
            if state == cups.IPP_JOB_STOPPED:
                shown = attributes.get("job-printer-state-message", "")
                self.check(message in shown, f"{what}: the job's state is the filter's message", shown)
            got, _ = self.capture(job)
            want = self.expected(*sent) if sent else b""
            self.check((got or b"") == want, f"{what}: only what was not refused reaches the device",
                       f"{len(got or b'')} bytes, expected {len(want)}")
            if state == cups.IPP_JOB_STOPPED:
                self.connection.cancelJob(job)
        printer = self.connection.getPrinterAttributes(QUEUE)
        self.check(printer["printer-state"] != cups.IPP_PRINTER_STOPPED, "a refused command file leaves the queue enabled")

    def a_done_job_keeps_its_summary_as_its_state(self):
        # The scheduler clears an INFO: state when a job completes; the job-end line stays.
        cases = [("C.UTF-8", "commandtovorl: job done: 2 of 2 commands sent"),
                 ("de_DE.UTF-8", "commandtovorl: Auftrag fertig: 2 von 2 Befehlen gesendet")]
        jobs = [(lang, want, self.submit("#CUPS-COMMAND\nClean black\nPrintSelfTestPage\n", lang=lang, name="done"))
                for lang, want in cases]
        for lang, want, job in jobs:
            attributes = self.wait_job(job)
            time.sleep(0.3)  # what the scheduler does once the job is completed
            attributes = self.connection.getJobAttributes(job)
            self.check(attributes.get("job-state") == cups.IPP_JOB_COMPLETED and
                       attributes.get("job-printer-state-message") == want,
                       f"a done job in {lang} keeps its summary as its state",
                       f"{attributes.get('job-state')} {attributes.get('job-printer-state-message')!r}")

    def the_queue_state_after_a_job_is_in_the_jobs_language(self):
        # The queue's state is the job's last line: never the English line for the log.
        cases = [("#CUPS-COMMAND\nClean black\nSetAlignment 2 9\n", "Befehlsdatei:3: Ausrichtungswert „9“"),
                 ("not a command file\n", "keine Befehlsdatei"),
                 ("#CUPS-COMMAND\nClean all\n", None)]
        for text, want in cases:
            job = self.submit(text, lang="de_DE.UTF-8", name="de")
            attributes = self.wait_job(job)
            time.sleep(0.3)
            state = self.connection.getPrinterAttributes(QUEUE).get("printer-state-message", "")
            shown = self.connection.getJobAttributes(job).get("job-printer-state-message", "")
            fine = "commandtovorl: job" not in state and (state == "" if want is None else
                                                           want in state and state == shown)
            self.check(fine, f"after the German job {text[:30]!r} the queue's state is the job's, in German",
                       f"queue {state!r}, job {shown!r}")
            if attributes.get("job-state") == cups.IPP_JOB_STOPPED:
                self.connection.cancelJob(job)

    def a_refused_file_fails_its_job_and_the_queue_goes_on(self):
        # A filter that exits with a failure stops its job whatever the queue's
        # printer-error-policy; the queue stays enabled and prints what follows.
        refused = self.submit("#CUPS-COMMAND\nSetAlignment 2 9\n", name="refused")
        attributes = self.wait_job(refused)
        reasons = attributes.get("job-state-reasons", [])
        reasons = [reasons] if isinstance(reasons, str) else reasons
        self.check(attributes.get("job-state") == cups.IPP_JOB_STOPPED and "job-completed-with-errors" in reasons,
                   "a refused command file ends its job stopped, completed with errors",
                   f"{attributes.get('job-state')} {reasons}")
        after = self.submit("#CUPS-COMMAND\nClean black\n", name="after")
        done = self.wait_job(after)
        printer = self.connection.getPrinterAttributes(QUEUE)
        got, _ = self.capture(after)
        self.check(done.get("job-state") == cups.IPP_JOB_COMPLETED and got == self.expected("clean:1") and
                   printer["printer-state"] != cups.IPP_PRINTER_STOPPED and printer["printer-is-accepting-jobs"],
                   "behind a refused command file the queue stays enabled and prints the next job",
                   f"{done.get('job-state')} {printer['printer-state']} {printer['printer-is-accepting-jobs']}")
        self.connection.cancelJob(refused)

    def refusals_are_the_state_behind_a_busy_backend(self):
        # The scheduler reads the filter's messages from a pipe the backend
        # writes too, and reaps the filter on its own: the refusal must be the
        # job's state, never "Filter failed", however busy the pipe is.
        subprocess.run(["lpadmin", "-p", "vorlbusy", "-E", "-v", "vorlbusy:/", "-P", self.cupsd.ppd], check=True,
                       capture_output=True)
        cases = [("Clean all\n", "not a command file"),
                 ("#CUPS-COMMAND\nSetAlignment 2 9\n", 'alignment value "9"'),
                 ("#CUPS-COMMAND\nClean black\nSetAlignment 3 0\n", 'alignment value "0"')] * 12
        jobs = [(message, self.submit(text, name="busy", queue="vorlbusy")) for text, message in cases]
        wrong = []
        for message, job in jobs:
            attributes = self.wait_job(job)
            shown = attributes.get("job-printer-state-message", "")
            if attributes.get("job-state") != cups.IPP_JOB_STOPPED or message not in shown:
                wrong.append(f"job {job}: {attributes.get('job-state')} {shown!r}")
            self.connection.cancelJob(job)
        self.check(not wrong, f"behind a busy backend, {len(jobs)} refused files each end with the filter's message",
                   "; ".join(wrong))
        subprocess.run(["lpadmin", "-x", "vorlbusy"], capture_output=True)

    def filter_needs_only_what_its_command_reads(self):
        # The data directory as CUPS's user lp sees it: the catalogue, no
        # sample images, a black sheet lp cannot read and no color sheet.
        d = self.cupsd.dirs
        data = tempfile.mkdtemp(dir=self.cupsd.root)
        os.chmod(data, 0o755)
        os.makedirs(os.path.join(data, "sheets"), mode=0o755)
        self.cupsd.copy(os.path.join(d["data"], "vorl.cat"), os.path.join(data, "vorl.cat"), 0o644)
        self.cupsd.copy(self.cupsd.own_black, os.path.join(data, "sheets/black.prn"), 0o600)
        env = {"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": EPOCH, "VORL_PLUGIN": d["lib"] + "/libvorl.so",
               "VORL_DATADIR": data}
        filter_path = os.path.join(d["bin/filter"], "commandtovorl")
        cases = [
            # command file, exit status, jobs sent, the one ERROR: line expected (None: no ERROR: or WARNING:)
            ("Clean all", 0, ["clean:0"], None),
            ("Clean black\nPrintSelfTestPage\nPrintAlignmentPage 1\nSetAlignment 1 4,4,4,4,4", 0,
             ["clean:1", "nozzle-check", "sheet:1", "set:1:4,4,4,4,4"], None),
            ("Clean all\nPrintAlignmentPage 2", 1, ["clean:0"], b"ERROR: command file:3: pass 2 "),
            ("PrintAlignmentPage 3\nClean color", 1, ["clean:2"], b"ERROR: command file:2: pass 3 "),
        ]
        for text, code, jobs, needed in cases:
            result = subprocess.run([filter_path, "1", "user", "title", "1", ""], user="lp", group="lp",
                                    input=f"#CUPS-COMMAND\n{text}\n".encode(), capture_output=True, env=env, timeout=60)
            # Besides the job's own lines, one English job-end line (ERROR: when the job failed).
            lines = result.stderr.splitlines()
            ends = [line for line in lines if line.startswith((b"WARNING: ", b"ERROR: ")) and b" commandtovorl: job " in line]
            errors = [line for line in lines if line.startswith((b"ERROR:", b"WARNING:")) and line not in ends]
            end = b"ERROR: commandtovorl: job failed: " if code else b"WARNING: commandtovorl: job done: "
            fine = (result.returncode == code and result.stdout == self.expected(*jobs) and
                    len(ends) == 1 and ends[0].startswith(end) and
                    (not errors if needed is None else len(errors) == 1 and errors[0].startswith(needed)))
            self.check(fine, f"{text!r} without sample images, with an unreadable black sheet: exit {code}, "
                       + ("no ERROR: or WARNING: line" if needed is None else "one ERROR: line for the pass"),
                       f"exit {result.returncode}, {len(result.stdout)} bytes: " + result.stderr.decode(errors="replace"))

    def filter_finds_its_plugin_through_a_link(self):
        # CUPS runs filters through links in its filter directory: the
        # plug-in and data are found beside the file the link names, here
        # the build tree's, with nothing set in the environment.
        work = tempfile.mkdtemp(dir=self.cupsd.root)
        link = os.path.join(work, "commandtovorl")
        os.symlink(os.path.join(self.build, "bin/commandtovorl"), link)
        env = {"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": EPOCH}
        result = subprocess.run([link, "1", "user", "title", "1", ""], input=b"#CUPS-COMMAND\nClean all\n",
                                capture_output=True, env=env, timeout=60)
        self.check(result.returncode == 0 and result.stdout == self.expected("clean:0") and b"ERROR" not in result.stderr,
                   "the filter started through a link finds the plug-in and data beside its own file",
                   f"exit {result.returncode}: " + result.stderr.decode(errors="replace"))
        for args in [[], ["1", "user", "title"], ["1", "user", "title", "1", "", "file", "more"]]:
            result = subprocess.run([link, *args], capture_output=True, env=env, timeout=60)
            self.check(result.returncode == 1 and result.stdout == b"" and result.stderr.startswith(b"ERROR: usage: "),
                       f"{len(args)} arguments are a usage ERROR: line", result.stderr.decode(errors="replace"))

    def stand_in_sheets_are_refused(self):
        # The filter as the scheduler runs it, on the shipped data.
        d = self.cupsd.dirs
        env = {"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": EPOCH, "VORL_PLUGIN": d["lib"] + "/libvorl.so",
               "VORL_DATADIR": d["data"]}
        for command in ["PrintAlignmentPage 2", "PrintAlignmentPage 3", "SetAlignment 2 4", "SetAlignment 3 4"]:
            result = subprocess.run([os.path.join(d["bin/filter"], "commandtovorl"), "1", "user", "title", "1", ""],
                                    input=f"#CUPS-COMMAND\n{command}\n".encode(), capture_output=True, env=env)
            self.check(result.returncode == 1 and result.stdout == b"" and
                       b"ERROR: command file:2: pass " in result.stderr and b"shipped stand-in" in result.stderr,
                       f"{command} on the shipped stand-in sheet data is refused, nothing sent",
                       result.stderr.decode(errors="replace"))
        huge = b"#CUPS-COMMAND\n" + b"# padding\n" * 110000 + b"Clean all\n"
        result = subprocess.run([os.path.join(d["bin/filter"], "commandtovorl"), "1", "user", "title", "1", ""],
                                input=huge, capture_output=True, env=env)
        self.check(result.returncode == 1 and result.stdout == b"" and b"larger than the limit of 1 MiB" in
                   result.stderr, "a file past 1 MiB is no command file", result.stderr.decode(errors="replace"))

    def filter_checks_what_it_reads(self):
        d = self.cupsd.dirs
        filter_path = os.path.join(d["bin/filter"], "commandtovorl")
        base = {"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": EPOCH, "VORL_PLUGIN": d["lib"] + "/libvorl.so",
                "VORL_DATADIR": d["data"], "VORL_SHEET_COLOR": self.cupsd.own_color}
        work = tempfile.mkdtemp(dir=self.cupsd.root)
        empty = os.path.join(work, "empty.prn")
        open(empty, "wb").close()
        fifo = os.path.join(work, "fifo")
        os.mkfifo(fifo)
        # A sheet that is no regular file, or empty, refuses its pass and nothing else; a FIFO must not hang.
        for sheet, message in [("/dev/zero", b"a character device, not a regular file"),
                               (fifo, b"a pipe, not a regular file"), (empty, b"is empty (0 bytes)")]:
            result = subprocess.run([filter_path, "1", "user", "title", "1", ""],
                                    input=b"#CUPS-COMMAND\nPrintAlignmentPage 2\nPrintSelfTestPage\n",
                                    capture_output=True, env=dict(base, VORL_SHEET_BLACK=sheet), timeout=60)
            self.check(result.returncode == 1 and message in result.stderr and
                       b"ERROR: command file:2: pass 2 needs the printer's own black sheet data" in result.stderr and
                       result.stdout == self.expected("nozzle-check"),
                       f"the black sheet {sheet} refuses pass 2 only",
                       f"exit {result.returncode}: " + result.stderr.decode(errors="replace"))
        # The printer's own black data prints pass 2 while the color data is still the shipped stand-in.
        env = dict(base, VORL_SHEET_BLACK=self.cupsd.own_black)
        del env["VORL_SHEET_COLOR"]
        result = subprocess.run([filter_path, "1", "user", "title", "1", ""],
                                input=b"#CUPS-COMMAND\nPrintAlignmentPage 2\n", capture_output=True, env=env, timeout=60)
        self.check(result.returncode == 0 and result.stdout == self.expected(f"sheet:2:{self.cupsd.own_black}"),
                   "pass 2 on the own black sheet is sent beside a stand-in color sheet",
                   f"exit {result.returncode}: " + result.stderr.decode(errors="replace"))
        # A command file that cannot be read names the file and the reason.
        missing = os.path.join(work, "missing.cmd")
        result = subprocess.run([filter_path, "1", "user", "title", "1", "", missing], capture_output=True,
                                env=base, timeout=60)
        self.check(result.returncode == 1 and f"ERROR: the command file {missing}: ".encode() in result.stderr and
                   b"No such file or directory" in result.stderr, "an unreadable command file is named with its reason",
                   result.stderr.decode(errors="replace"))
        # SIGTERM (a cancelled job) during a job: that job is finished, the next command is not run.
        process = subprocess.Popen([filter_path, "1", "user", "title", "1", ""], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=base)
        process.stdin.write(b"#CUPS-COMMAND\nPrintAlignmentPage 1\nClean all\n")
        process.stdin.close()
        got = process.stdout.read(4096)
        process.send_signal(signal.SIGTERM)
        got += process.stdout.read()
        errors = process.stderr.read()
        code = process.wait(timeout=60)
        self.check(code == 1 and got == self.expected("sheet:1") and b"was finished and nothing after it was sent"
                   in errors and b"ERROR: command file:2: the command file was stopped" in errors,
                   "SIGTERM finishes the job under way and runs nothing after it",
                   f"exit {code}, {len(got)} bytes: " + errors.decode(errors="replace"))
        # Every line is one the scheduler reads: a prefix, and no Ctrl-C (CUPS has none).
        prefixes = (b"INFO: ", b"WARNING: ", b"ERROR: ", b"DEBUG: ")
        self.check(b"INFO: stop requested: finishing the job being sent" in errors and b"Ctrl-C" not in errors and
                   all(line.startswith(prefixes) for line in errors.splitlines()),
                   "the stop is told in the scheduler's log lines", errors.decode(errors="replace"))

    def a_file_queue_is_told_as_it_is(self):
        """A queue whose device is a file: CUPS reports the job completed even
        when the file received nothing (here it belongs to root, and the
        scheduler may write it as lp); then the job failed, in the exit status
        and in the history. Behind a FIFO the file's size tells nothing: vorl
        says so and compares nothing (a reader stands by for the scheduler,
        which may complete the job without opening the FIFO)."""
        history = os.path.join(os.environ["XDG_STATE_HOME"], "vorl", "history")

        def last_end():
            with open(history) as lines:
                return lines.read().splitlines()[-1].split("\t")[6]  # TIME HOST COMMAND CHOICES OUTPUT BYTES END [PRINTER]

        def run_on(device):
            subprocess.run(["lpadmin", "-p", "vorlfile", "-E", "-v", "file://" + device, "-P", self.cupsd.ppd],
                           check=True, capture_output=True)
            return subprocess.run([self.vorl, "nozzle-check", "--queue", "vorlfile"], capture_output=True, text=True,
                                  env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, LC_ALL="C.UTF-8"), timeout=100)

        try:
            target = os.path.join(self.cupsd.dirs["capture"], "file-queue.prn")
            with open(target, "wb"):
                pass
            os.chmod(target, 0o644)
            result = run_on(target)
            got = os.path.getsize(target)
            if got == 0:
                self.check(result.returncode == 4 and "Sent" not in result.stdout and
                           f"the queue's device file {target} received nothing of its 139 bytes" in result.stderr and
                           last_end() == "failed",
                           "a file: queue whose file received nothing is a failed job",
                           f"exit {result.returncode}: {result.stdout}{result.stderr}")
            else:
                self.check(result.returncode == 0 and got == 139 and "received nothing" not in result.stdout and
                           last_end() == "finished",
                           "a file: queue whose file received the job reports it", f"{got} bytes: {result.stdout}")

            fifo = os.path.join(self.cupsd.dirs["capture"], "file-queue.fifo")
            os.mkfifo(fifo)
            os.chmod(fifo, 0o666)
            received = []

            def read():
                with open(fifo, "rb") as pipe:
                    received.append(pipe.read())

            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            result = run_on(fifo)
            if not received:
                with open(fifo, "wb"):  # the reader ends
                    pass
            reader.join(30)
            self.check(result.returncode == 0 and
                       f"the queue's device file {fifo} is a FIFO or device, whose size does not tell what reached it"
                       in result.stdout and "received nothing" not in result.stdout,
                       "behind a FIFO a file: queue's size is not compared",
                       f"exit {result.returncode}, {len(received[0]) if received else 'no'} bytes: "
                       f"{result.stdout}{result.stderr}")
        finally:
            subprocess.run(["lpadmin", "-x", "vorlfile"], capture_output=True)

    def both_lists_show_the_queues_as_the_scheduler_has_them(self):
        """vorl devices and vorl list-queues read one listing of the scheduler:
        a second queue, the default, refusing jobs and with a description,
        beside the test's queue."""
        aside = "vorlaside"
        subprocess.run(["lpadmin", "-p", aside, "-E", "-v", "file:///dev/null", "-D", "Desk by the window",
                        "-P", self.cupsd.ppd], check=True, capture_output=True)
        subprocess.run(["lpadmin", "-d", aside], check=True, capture_output=True)
        subprocess.run(["cupsreject", aside], check=True, capture_output=True)
        try:
            listed = subprocess.run([self.vorl, "list-queues"], capture_output=True, text=True, timeout=60)
            # A queue made without -D is described by its name.
            lines = set(listed.stdout.splitlines())
            self.check(listed.returncode == 0 and f"{aside}  idle, not accepting jobs  Desk by the window" in lines
                       and f"{QUEUE}  idle  {QUEUE}" in lines, "vorl list-queues gives each queue's state and description",
                       listed.stdout + listed.stderr)
            devices = subprocess.run([self.vorl, "devices", "--json"], capture_output=True, text=True, timeout=60)
            shown = {}
            if devices.returncode == 0:
                report = json.loads(devices.stdout)
                shown = {p["name"]: p for p in report["printers"] if p["kind"] == "cups"}
            model = "vorl maintenance queue, raw printing"
            want = {
                QUEUE: {"device_uri": "vorlcapture:" + self.cupsd.dirs["capture"], "make_and_model": model,
                        "state": "idle", "accepting": True, "default": False},
                aside: {"device_uri": "file:///dev/null", "make_and_model": model, "state": "idle",
                        "accepting": False, "default": True},
            }
            got = {name: {key: shown.get(name, {}).get(key) for key in want[name]} for name in want}
            self.check(got == want and list(shown) == sorted(shown),
                       "vorl devices gives each queue's device, model, state and the default, by name",
                       f"{got}\n{devices.stdout}{devices.stderr}")
        finally:
            subprocess.run(["lpadmin", "-x", aside], capture_output=True)

    # --- the printer's status: vorl status, vorl devices, vorl serve ----------

    def scheduler_status(self, queue):
        """What the scheduler reports for the queue, in the terms of vorl status --json."""
        a = self.connection.getPrinterAttributes(queue)
        def listed(name):
            value = a.get(name, [])
            return value if isinstance(value, list) else [value]
        states = {cups.IPP_PRINTER_IDLE: "idle", cups.IPP_PRINTER_PROCESSING: "processing",
                  cups.IPP_PRINTER_STOPPED: "stopped"}
        supplies = []
        names, colors, levels = listed("marker-names"), listed("marker-colors"), listed("marker-levels")
        types, lows, highs = listed("marker-types"), listed("marker-low-levels"), listed("marker-high-levels")
        meanings = {-1: "not-available", -2: "unknown", -3: "some-remaining"}
        for i, name in enumerate(names):
            level = levels[i]
            supplies.append({"name": name, "color": colors[i].lower(), "level": level if level >= 0 else None,
                             "meaning": meanings.get(level), "type": types[i], "low_level": lows[i],
                             "high_level": highs[i]})
        return {"state": states.get(a["printer-state"]), "accepting": a["printer-is-accepting-jobs"],
                "reasons": [r for r in listed("printer-state-reasons") if r != "none"],
                "message": a.get("printer-state-message", ""), "supplies": supplies}

    def vorl_status(self, queue, *args, language=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LANG", "LC_"))}
        env.update(LC_ALL="C.UTF-8", NO_COLOR="1")
        options = ["--language", language] if language else []
        return subprocess.run([self.vorl, *options, "status", "--queue", queue, *args], capture_output=True,
                              env=env, timeout=60)

    def compare_status(self, queue, when):
        want = self.scheduler_status(queue)
        shown = self.vorl_status(queue, "--json")
        got = {}
        if shown.returncode == 0:
            report = json.loads(shown.stdout)
            got = {key: report.get(key) for key in want}
            self.check(report.get("source") == "cups" and report.get("printer") == "cups:" + queue,
                       f"vorl status --json names the queue and the scheduler ({when})", shown.stdout.decode())
        self.check(got == want, f"vorl status --json is what the scheduler reports ({when})",
                   f"scheduler {want}\nvorl {got}\n{shown.stderr.decode()}")
        devices = subprocess.run([self.vorl, "devices", "--json"], capture_output=True, text=True, timeout=60)
        listed = {}
        if devices.returncode == 0:
            listed = {p["name"]: p for p in json.loads(devices.stdout)["printers"] if p["kind"] == "cups"}
        status = (listed.get(queue) or {}).get("status") or {}
        self.check({key: status.get(key) for key in want} == want,
                   f"vorl devices --json gives the queue's status as the scheduler reports it ({when})",
                   f"{want}\n{devices.stdout[-2000:]}{devices.stderr}")
        return want

    def status_lines(self, want):
        """The supply lines of vorl status without colour: "  Black 81%"."""
        words = {"not-available": "not available", "unknown": "unknown", "some-remaining": "some left"}
        return [f"  {s['name']} " + (f"{s['level']}%" if s["meaning"] is None else words[s["meaning"]])
                for s in want["supplies"]]

    def start_page(self, queue):
        """vorl serve on the queue, logged in: a function that fetches the
        start page, and the server to stop."""
        env = dict(os.environ, LC_ALL="C.UTF-8")
        server = subprocess.Popen([self.vorl, "serve", "--listen", "127.0.0.1:0", "--queue", queue],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        line = server.stdout.readline().strip()
        address = line.split("open http://", 1)[1]
        authority, token = address.split("/?token=")
        port = int(authority.rsplit(":", 1)[1])

        def fetch(path, cookie=None):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
            connection.request("GET", path, headers={"Host": authority, **({"Cookie": cookie} if cookie else {})})
            response = connection.getresponse()
            body = response.read().decode()
            connection.close()
            return response, body

        response, _ = fetch("/?token=" + token)
        cookie = response.getheader("Set-Cookie").split(";")[0]
        return (lambda: fetch("/", cookie)[1]), server

    def page_supplies(self, page):
        """(name, level words, fill colour) of each supply on the start page."""
        out = []
        for item in re.findall(r'<li class="supply">(.*?)</li>', page):
            name = re.search(r'class="supply-name">([^<]*)<', item).group(1)
            level = re.search(r'class="supply-level[^"]*">([^<]*)<', item).group(1)
            fill = re.search(r'class="supply-fill[^"]*"[^>]*?(?: fill="([^"]*)")?/>', item)
            out.append((html.unescape(name), html.unescape(level), fill.group(1) if fill else None))
        return out

    def want_on_page(self, want):
        words = {"not-available": "not available", "unknown": "unknown", "some-remaining": "some left"}
        return [(s["name"], f"{s['level']}%" if s["meaning"] is None else words[s["meaning"]],
                 s["color"] if s["meaning"] is None and s["level"] > 0 else None) for s in want["supplies"]]

    def supplies_as_the_scheduler_reports_them(self):
        """A queue whose printers.conf carries the supplies and a state reason,
        as a driver leaves them, and a backend that reports new levels and an
        empty paper tray while a job runs: vorl status (and --json), vorl
        devices (and --json) and the start page of vorl serve show what the
        scheduler reports, before and after the job, in English and German."""
        queue = "vorlmarkers"
        directory = os.path.join(self.cupsd.root, "markers")
        os.makedirs(directory, exist_ok=True)
        lp = __import__("pwd").getpwnam("lp")
        os.chown(directory, lp.pw_uid, lp.pw_gid)
        with open(os.path.join(directory, "levels"), "w") as f:
            f.write("40,0,-3,12\n")
        subprocess.run(["lpadmin", "-p", queue, "-E", "-v", "vorlmarkers:" + directory, "-P", self.cupsd.ppd],
                       check=True, capture_output=True)
        self.cupsd.add_printer_lines(queue, [
            b"Attribute marker-names Black,Cyan,Magenta,Yellow",
            b"Attribute marker-colors \\#000000,\\#00FFFF,\\#FF00FF,\\#FFFF00",
            b"Attribute marker-levels 81,4,-3,60",
            b"Attribute marker-types ink-cartridge,ink-cartridge,ink-cartridge,ink-cartridge",
            b"Attribute marker-low-levels 5,5,5,5",
            b"Attribute marker-high-levels 100,100,100,100",
            b"Reason door-open-warning",
        ])
        self.connection = cups.Connection()
        server = None
        try:
            before = self.compare_status(queue, "from printers.conf")
            self.check(len(before["supplies"]) == 4 and "door-open-warning" in before["reasons"],
                       "the scheduler took the supplies and the reason from printers.conf", str(before))
            english = self.vorl_status(queue)
            lines = english.stdout.decode().splitlines()
            self.check(english.returncode == 0 and all(line in lines for line in self.status_lines(before))
                       and "State: idle" in lines and any("door open (warning)" in line for line in lines),
                       "vorl status shows the state, the reason and each level in words", english.stdout.decode())
            german = self.vorl_status(queue, language="de")
            lines = german.stdout.decode().splitlines()
            self.check(german.returncode == 0 and all(line in lines for line in self.status_lines(before)[:2])
                       and any("bereit" in line for line in lines)
                       and any("Klappe offen (Warnung)" in line for line in lines),
                       "vorl status in German", german.stdout.decode())
            listing = subprocess.run([self.vorl, "devices"], capture_output=True, text=True, timeout=60,
                                     env=dict(os.environ, LC_ALL="C.UTF-8"))
            self.check("    status: idle, door open (warning); Black 81%, Cyan 4%, Magenta some left, Yellow 60%" in
                       listing.stdout.splitlines(), "vorl devices shows the queue's state and levels", listing.stdout)

            fetch, server = self.start_page(queue)
            page = fetch()
            self.check(self.page_supplies(page) == self.want_on_page(before),
                       "the start page shows the levels as the scheduler reports them",
                       f"{self.page_supplies(page)}\n{self.want_on_page(before)}")
            notice = re.search(r'<div class="notice warning printer-notice".*?</div>', page, re.S)
            self.check(notice and "door open (warning)" in notice.group(0),
                       "the start page's notice names the open door", page[-3000:])

            # A job: the backend reports new levels and an empty tray, as a printer does.
            job = self.submit("#CUPS-COMMAND\nClean\n", queue=queue)
            done = self.wait_job(job)
            self.check(done.get("job-state") == cups.IPP_JOB_COMPLETED, "the job to the supplies backend completes",
                       str(done))
            after = self.compare_status(queue, "after a job")
            self.check([s["level"] for s in after["supplies"]] == [40, 0, None, 12] and
                       "media-empty-error" in after["reasons"],
                       "the backend's levels and reason reached the scheduler", str(after))
            # The start page reads again once its status is a few seconds old.
            time.sleep(3.5)
            fetch()
            page = fetch()
            self.check(self.page_supplies(page) == self.want_on_page(after),
                       "the start page shows the levels the job left",
                       f"{self.page_supplies(page)}\n{self.want_on_page(after)}")
            notice = re.search(r'<div class="notice warning printer-notice".*?</div>', page, re.S)
            self.check(notice and "out of paper (error)" in notice.group(0) and "Cyan is empty" in notice.group(0),
                       "the start page's notice names the empty tray and the empty ink", page[-3000:])
        finally:
            if server is not None:
                server.terminate()
                server.communicate(timeout=30)
            subprocess.run(["lpadmin", "-x", queue], capture_output=True)

    def hostile_supplies_are_text_or_notes(self):
        """Marker lists a driver got wrong: of unequal length, a name with a
        control byte, levels outside -3..100, colours that are not #rrggbb.
        vorl status shows them as text or leaves them out with a note."""
        queue = "vorlhostile"
        subprocess.run(["lpadmin", "-p", queue, "-E", "-v", "file:///dev/null", "-P", self.cupsd.ppd],
                       check=True, capture_output=True)
        self.cupsd.add_printer_lines(queue, [
            b"Attribute marker-names Black,Cy\x01an,Magenta,Yellow,Light\x1b[31mCyan",
            b"Attribute marker-colors \\#000000,red,\\#12345,\\#zzzzzz",
            b"Attribute marker-levels 150,-7,40",
            b"Attribute marker-types ink-cartridge,toner",
        ])
        self.connection = cups.Connection()
        try:
            shown = self.vorl_status(queue, "--json")
            report = json.loads(shown.stdout) if shown.returncode == 0 else {}
            supplies = report.get("supplies", [])
            self.check(shown.returncode == 0 and supplies and report.get("notes") and
                       all(s["level"] is None or 0 <= s["level"] <= 100 for s in supplies) and
                       all(s["color"] is None or re.fullmatch(r"#[0-9a-f]{6}", s["color"]) for s in supplies),
                       "vorl status --json keeps only levels and colours it can take, with notes",
                       shown.stdout.decode() + shown.stderr.decode())
            text = self.vorl_status(queue)
            self.check(text.returncode == 0 and b"\x01" not in text.stdout and b"\x1b" not in text.stdout
                       and b"Cy" in text.stdout, "vorl status shows control bytes in names as text",
                       repr(text.stdout) + text.stderr.decode())
            if os.environ.get("VORL_CUPS_SHOW"):
                print(shown.stdout.decode(), text.stdout.decode(), sep="\n")
            devices = subprocess.run([self.vorl, "devices"], capture_output=True, timeout=60)
            self.check(devices.returncode == 0 and b"\x01" not in devices.stdout and b"\x1b" not in devices.stdout,
                       "vorl devices shows them as text", repr(devices.stdout[-1000:]))
        finally:
            subprocess.run(["lpadmin", "-x", queue], capture_output=True)

    def vorl_sends_to_a_queue(self):
        listed = subprocess.run([self.vorl, "list-queues"], capture_output=True, text=True)
        self.check(listed.returncode == 0 and QUEUE in listed.stdout, "vorl list-queues lists the queue",
                   listed.stdout + listed.stderr)
        env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, LANG="de_DE.UTF-8")
        before = set(os.listdir(self.cupsd.dirs["capture"]))
        # Buttons and pickers by number: Next, Print, the five values and Next, Print, a value and Next,
        # Print, a value and Finish.
        answers = ["2", "3", "1=1;2=2;3=3;4=4;5=5;3", "3", "1=6;3", "2", "1=2;3"]
        args = [self.vorl, "--sheet-black", self.cupsd.own_black, "--sheet-color", self.cupsd.own_color,
                "run", "head-alignment", "--queue", QUEUE]
        for answer in answers:
            args += ["-a", answer]
        result = subprocess.run(args, capture_output=True, text=True, env=env, timeout=120)
        self.check(result.returncode == 0, "vorl run head-alignment --queue finishes", result.stderr[-500:])
        got = [self.capture(job)[0] for job in self.new_jobs(before)]
        want = [self.expected(job) for job in ["sheet:1", "set:1:1,2,3,4,5", f"sheet:2:{self.cupsd.own_black}",
                                                "set:2:6", f"sheet:3:{self.cupsd.own_color}", "set:3:2"]]
        self.check(got == want, "a whole alignment run reaches the device byte for byte, one job per printer job",
                   f"{len(got)} jobs of {[len(g or b'') for g in got]} bytes, expected {[len(w) for w in want]}")

        # The maintenance commands: the filter's table from a terminal, one CUPS job each.
        own = ["--sheet-black", self.cupsd.own_black, "--sheet-color", self.cupsd.own_color]
        cases = [
            (["clean", "black", "--queue", QUEUE], ["clean:1"]),
            (["clean", "-o", "cups:" + QUEUE], ["clean:0"]),
            (["nozzle-check", "--queue", QUEUE], ["nozzle-check"]),
            (["alignment-sheet", "3", "--queue", QUEUE], [f"sheet:3:{self.cupsd.own_color}"]),
            (["set-alignment", "1", "7,6,5", "4", "3", "--queue", QUEUE], ["set:1:7,6,5,4,3"]),
            (["set-alignment", "2", "5", "--queue", QUEUE], ["set:2:5"]),
        ]
        for args, jobs in cases:
            before = set(os.listdir(self.cupsd.dirs["capture"]))
            result = subprocess.run([self.vorl, *own, *args], capture_output=True, text=True, env=env, timeout=60)
            got = [self.capture(job)[0] for job in self.new_jobs(before)]
            self.check(result.returncode == 0 and got == [self.expected(*jobs)], f"vorl {' '.join(args)} sends its job",
                       f"exit {result.returncode}, {[len(g or b'') for g in got]} bytes: {result.stderr[-300:]}")
        for args, code, message in [
            (["alignment-sheet", "2", "--queue", QUEUE], 2, "is the shipped stand-in"),
            (["set-alignment", "3", "4", "--queue", QUEUE], 2, "is the shipped stand-in"),
            (["set-alignment", "2", "9", "--queue", QUEUE], 2, 'alignment value "9"'),
            (["clean", "--queue", QUEUE, "-o", "-"], 2, "name two printers"),
            (["clean", "--queue", "../printers/x"], 2, "cannot be the name of a CUPS queue"),
        ]:
            before = set(os.listdir(self.cupsd.dirs["capture"]))
            # The refusals are read in English; the program's words follow the locale.
            english = {k: v for k, v in env.items() if not k.startswith(("LANG", "LC_"))}
            english["LC_ALL"] = "C.UTF-8"
            result = subprocess.run([self.vorl, *args], capture_output=True, text=True, env=english, timeout=60)
            self.check(result.returncode == code and message in result.stderr and not self.new_jobs(before),
                       f"vorl {' '.join(args)} is refused, nothing sent", f"exit {result.returncode}: {result.stderr}")

        missing = subprocess.run([self.vorl, "run", "nozzle-check", "--queue", "nosuchqueue", "-a", "Print",
                                  "-a", "Finish"], capture_output=True, text=True)
        self.check(missing.returncode == 4 and "nosuchqueue" in missing.stderr and QUEUE in missing.stderr,
                   "a missing queue is refused before any page, naming the queues", missing.stderr)
        # The web wizard checks its queue before it listens.
        served = subprocess.run([self.vorl, "serve", "--listen", "127.0.0.1:0", "--queue", "nosuchqueue"],
                                capture_output=True, text=True, timeout=60)
        self.check(served.returncode == 4 and "nosuchqueue" in served.stderr and "open http" not in served.stdout,
                   "vorl serve refuses a missing queue before it listens", served.stderr)
        # A queue whose device fails: the scheduler holds the job, and vorl says so at once.
        subprocess.run(["lpadmin", "-p", "vorlbroken", "-E", "-v", "vorlcapture:/nonexistent/vorl", "-P",
                        self.cupsd.ppd], check=True, capture_output=True)
        started = time.monotonic()
        broken = subprocess.run([self.vorl, "clean", "--queue", "vorlbroken"], capture_output=True, text=True,
                                timeout=100)
        self.check(broken.returncode == 4 and "on CUPS queue vorlbroken is held" in broken.stderr and
                   time.monotonic() - started < 20, "a queue that stops under a job is reported, not waited out",
                   f"exit {broken.returncode} after {time.monotonic() - started:.1f} s: {broken.stderr}")
        subprocess.run(["cancel", "-a", "vorlbroken"], capture_output=True)
        subprocess.run(["lpadmin", "-x", "vorlbroken"], capture_output=True)

        subprocess.run(["cupsdisable", QUEUE], check=True)
        stopped = subprocess.run([self.vorl, "clean", "--queue", QUEUE], capture_output=True, text=True)
        subprocess.run(["cupsenable", QUEUE], check=True)
        self.check(stopped.returncode == 4 and "stopped" in stopped.stderr, "a stopped queue is refused",
                   stopped.stderr)

    def stopped_scheduler(self):
        result = subprocess.run([self.vorl, "run", "nozzle-check", "--queue", QUEUE, "-a", "Print", "-a", "Finish"],
                                capture_output=True, text=True, timeout=60)
        self.check(result.returncode == 4 and "cannot reach the CUPS scheduler" in result.stderr,
                   "a stopped scheduler is refused before any page", result.stderr)

    def run(self):
        self.cupsd = Scheduler(self.build, self.source)
        started = time.monotonic()
        try:
            self.cupsd.start()
            result = subprocess.run(["lpadmin", "-p", QUEUE, "-E", "-v", "vorlcapture:" + self.cupsd.dirs["capture"],
                                     "-P", self.cupsd.ppd], capture_output=True, text=True)
            if result.returncode != 0:
                raise RuntimeError("lpadmin failed: " + result.stderr)
            self.connection = cups.Connection()
            for case in [self.queue_offers_the_buttons, self.every_command_reaches_the_device,
                         self.job_locale_changes_no_byte, self.job_language_is_the_messages_language,
                         self.bad_files_are_refused, self.a_done_job_keeps_its_summary_as_its_state,
                         self.the_queue_state_after_a_job_is_in_the_jobs_language,
                         self.a_refused_file_fails_its_job_and_the_queue_goes_on,
                         self.refusals_are_the_state_behind_a_busy_backend, self.filter_needs_only_what_its_command_reads,
                         self.filter_finds_its_plugin_through_a_link,
                         self.stand_in_sheets_are_refused, self.filter_checks_what_it_reads,
                         self.vorl_sends_to_a_queue, self.a_file_queue_is_told_as_it_is,
                         self.both_lists_show_the_queues_as_the_scheduler_has_them,
                         self.supplies_as_the_scheduler_reports_them, self.hostile_supplies_are_text_or_notes]:
                try:
                    case()
                except Exception:
                    self.check(False, case.__name__, traceback.format_exc())
            self.cupsd.stop()
            self.stopped_scheduler()
        except Exception:
            self.check(False, "the scheduler runs", traceback.format_exc() + self.cupsd.error_log()[-3000:])
        finally:
            if self.failed and os.environ.get("VORL_CUPS_KEEP"):
                self.cupsd.stop()
                print("kept " + self.cupsd.root)
            else:
                log = self.cupsd.error_log() if self.failed else ""
                self.cupsd.remove()
                if log:
                    print("scheduler log (end):\n" + log[-4000:])
        left = subprocess.run(["pgrep", "-f", self.cupsd.root], capture_output=True, text=True).stdout.split()
        self.check(not left, "no process is left behind", " ".join(left))
        print(f"cups: {time.monotonic() - started:.1f} s")
        print(f"{self.passed} passed, {self.failed} failed")
        return 0 if self.failed == 0 else 1


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("cups_end_to_end.py: needs root: the scheduler runs filters and backends as user lp")
        return 2
    # The scheduler is stopped whatever ends the test.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, stop_on_signal)
    # vorl's settings and maintenance history, never the real home's.
    home = tempfile.mkdtemp(prefix="vorl-cups-home-")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(home, "config")
    os.environ["XDG_STATE_HOME"] = os.path.join(home, "state")
    os.environ.pop("VORL_PRINTER", None)
    # No system bus: vorl devices browses no real network.
    os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(home, "no-system-bus")
    try:
        return EndToEnd(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])).run()
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
