// vorl status and vorl devices against real network daemons of the test's
// own, all on 127.0.0.1: snmpd serving the Printer MIB values a test
// chooses, ippeveprinter as an IPP printer whose supplies a test sets, and
// avahi-daemon on a D-Bus of its own announcing test printers. The IPP and
// DNS-SD tests run in a private network (only a loopback of their own);
// where the machine cannot give one or lacks a daemon, they say why and
// skip.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/vorl/tests/run_vorl.h"
#include "tests/network/private_daemons.h"
#include "tests/support/network_printer.h"
#include "tests/support/temp_dir.h"

namespace vorl::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kExitFinished = 0;
constexpr int kExitCancelled = 3;
constexpr int kExitPrinter = 4;
constexpr int kExitPrinterStatus = 9;

// Where a printer on the network is asked for its status: its own IPP and SNMP ports.
constexpr int kIppPort = 631;
constexpr int kSnmpPort = 161;

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string port(int number) { return std::to_string(number); }

// An SNMP agent whose only values are the overrides ("OID TYPE VALUE").
struct SnmpAgent {
    SnmpAgent(const TempDir &dir, const std::string &community, const std::vector<std::string> &overrides,
              int at = freePort(SOCK_DGRAM))
        : port(at) {
        std::string config =
            "agentaddress udp:127.0.0.1:" + std::to_string(port) + "\nrocommunity " + community + " 127.0.0.1\n";
        for (const std::string &line : overrides) config += "override " + line + "\n";
        writeFile(dir / "snmpd.conf", config);
        daemon = std::make_unique<Daemon>(
            std::vector<std::string>{findProgram("snmpd"), "-f", "-C", "-c", dir / "snmpd.conf", "-Lo", "-p",
                                     dir / "snmpd.pid"},
            dir / "snmpd.log",
            std::vector<std::pair<std::string, std::string>>{{"SNMP_PERSISTENT_DIR", dir / "snmp"}, {"MIBS", ""}});
        ready = waitForUdp(port, 10s);
    }
    int port;
    std::unique_ptr<Daemon> daemon;
    bool ready = false;
};

std::string supplyOid(int column, int row) { return "1.3.6.1.2.1.43.11.1.1." + port(column) + ".1." + port(row); }

// vorl run with a signal after a pause; the exit code, stderr and how long it ran.
struct Timed {
    int exitCode = -1;
    std::string out;
    std::string err;
    Clock::duration took{};
};
Timed runTimed(const std::vector<std::string> &args, std::optional<std::chrono::milliseconds> interruptAfter) {
    TempDir dir;
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen((dir / "err").c_str(), "w", stderr);
        std::freopen((dir / "out").c_str(), "w", stdout);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<std::string> copy = args;
        std::vector<char *> argv{const_cast<char *>(VORL_BINARY)};
        for (std::string &arg : copy) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(VORL_BINARY, argv.data());
        _exit(127);
    }
    if (interruptAfter) {
        std::this_thread::sleep_for(*interruptAfter);
        ::kill(child, SIGINT);
    }
    int status = 0;
    // Never longer than 20 s, whatever the program does.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() - start > 20s) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    Timed result;
    result.took = Clock::now() - start;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(dir / "err");
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    std::ifstream out(dir / "out");
    result.out.assign(std::istreambuf_iterator<char>(out), {});
    return result;
}

class SnmpStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (findProgram("snmpd").empty()) GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
    }
    TempDir dir;
};

// Each special value keeps its meaning; a level counts against its
// capacity; colours come through the colorant table; hostile descriptions
// reach the output only as visible text; the host MIB's state and error
// bits become a state and IPP reasons.
TEST_F(SnmpStatusTest, ReadsThePrinterMibAsTheAgentServesIt) {
    struct Row {
        std::string description;
        int level;
        int max;
        int colorant;
    };
    const std::vector<Row> rows{
        {"Black ink", 40, 200, 1},
        {"Cyan ink", -3, 100, 2},
        {"Waste box", -2, -2, 0},
        {"Maintenance", -1, 100, 0},
        {"\x1b]0;owned\x07Yellow\xff", 150, 100, 3},
        {"Magenta ink", 30, -2, 4},
    };
    std::vector<std::string> overrides;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i + 1);
        overrides.push_back(supplyOid(6, row) + " octet_str \"" + rows[i].description + "\"");
        overrides.push_back(supplyOid(9, row) + " integer " + port(rows[i].level));
        overrides.push_back(supplyOid(8, row) + " integer " + port(rows[i].max));
        overrides.push_back(supplyOid(3, row) + " integer " + port(rows[i].colorant));
        overrides.push_back(supplyOid(5, row) + " integer 6");
    }
    const char *colorants[] = {"black", "cyan", "yellow", "magenta"};
    for (int i = 0; i < 4; ++i)
        overrides.push_back("1.3.6.1.2.1.43.12.1.1.4.1." + port(i + 1) + " octet_str \"" + colorants[i] + "\"");
    overrides.push_back("1.3.6.1.2.1.25.3.5.1.1.1 integer 5");        // warming up
    overrides.push_back("1.3.6.1.2.1.25.3.5.1.2.1 octet_str \"@\"");  // 0x40: no paper
    const SnmpAgent agent(dir, "public", overrides);
    ASSERT_TRUE(agent.ready) << agent.daemon->log();

    const std::string uri = "snmp://127.0.0.1:" + port(agent.port);
    const Result json = runVorl({.args = {"status", "--status-uri", uri, "--json"}});
    ASSERT_EQ(json.exitCode, kExitFinished) << json.err;
    EXPECT_NE(json.out.find("\"source\": \"snmp\", \"state\": \"processing\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"reasons\": [\"media-empty-error\"]"), std::string::npos) << json.out;
    for (const char *expected :
         {"{\"name\": \"Black ink\", \"color\": \"#000000\", \"level\": 20, \"meaning\": null, \"type\": "
          "\"ink-cartridge\"",
          "{\"name\": \"Cyan ink\", \"color\": \"#00ffff\", \"level\": null, \"meaning\": \"some-remaining\"",
          "{\"name\": \"Waste box\", \"color\": null, \"level\": null, \"meaning\": \"unknown\"",
          "{\"name\": \"Maintenance\", \"color\": null, \"level\": null, \"meaning\": \"not-available\"",
          "\"color\": \"#ffff00\", \"level\": null, \"meaning\": \"unknown\"",
          "{\"name\": \"Magenta ink\", \"color\": \"#ff00ff\", \"level\": null, \"meaning\": \"unknown\"",
          "the level 150 is out of range"}) {
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n" << json.out;
    }
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);

    const Result text = runVorl({.args = {"status", "--status-uri", uri}});
    ASSERT_EQ(text.exitCode, kExitFinished) << text.err;
    EXPECT_NE(text.out.find("Black ink"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Yellow"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x07'), std::string::npos) << text.out;
}

// The community is public unless VORL_SNMP_COMMUNITY or --community says
// otherwise; an agent that keeps silent for a wrong one is a printer error
// within the time limit.
TEST_F(SnmpStatusTest, AsksWithTheConfiguredCommunity) {
    const SnmpAgent agent(
        dir, "private-1",
        {supplyOid(6, 1) + " octet_str \"Black\"", supplyOid(9, 1) + " integer 5", supplyOid(8, 1) + " integer 100"});
    ASSERT_TRUE(agent.ready) << agent.daemon->log();
    const std::string uri = "snmp://127.0.0.1:" + port(agent.port);
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::pair<std::string, std::string>> env;
        int exitCode;
    };
    const std::vector<Case> cases{
        {{}, {}, kExitPrinter},
        {{"--community", "private-1"}, {}, kExitFinished},
        {{}, {{"VORL_SNMP_COMMUNITY", "private-1"}}, kExitFinished},
        {{"--community", "public"}, {{"VORL_SNMP_COMMUNITY", "private-1"}}, kExitPrinter},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"status", "--status-uri", uri, "--timeout", "1", "--json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto start = Clock::now();
        const Result result = runVorl({.args = args, .env = c.env});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_LT(Clock::now() - start, 4s);
        if (c.exitCode == kExitFinished) {
            EXPECT_NE(result.out.find("\"level\": 5,"), std::string::npos) << result.out;
        }
        if (c.exitCode == kExitPrinter) {
            EXPECT_NE(result.err.find("no SNMP agent answers at 127.0.0.1:"), std::string::npos);
        }
    }
}

// A printer that never answers: SNMP to a UDP socket that reads and keeps
// silent, IPP to a TCP socket whose connections are taken and never
// answered. Each query ends by its time limit as a printer error, and at
// once on Ctrl-C as a stop.
TEST(NetworkStatusLimits, SilentPrintersEndByTheLimitAndOnAStop) {
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(udp, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int udpPort = ntohs(address.sin_port);
    address.sin_port = 0;
    ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(tcp, 8), 0);
    ASSERT_EQ(::getsockname(tcp, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int tcpPort = ntohs(address.sin_port);

    for (const std::string &uri : std::vector<std::string>{"snmp://127.0.0.1:" + port(udpPort),
                                                           "ipp://127.0.0.1:" + port(tcpPort) + "/ipp/print"}) {
        const Timed limited = runTimed({"status", "--status-uri", uri, "--timeout", "1"}, std::nullopt);
        EXPECT_EQ(limited.exitCode, kExitPrinter) << uri << limited.err;
        EXPECT_NE(limited.err.find("within 1 s"), std::string::npos) << limited.err;
        EXPECT_GE(limited.took, 900ms) << uri;
        EXPECT_LT(limited.took, 4s) << uri;

        const Timed stopped = runTimed({"status", "--status-uri", uri, "--timeout", "30"}, 500ms);
        EXPECT_EQ(stopped.exitCode, kExitCancelled) << uri << stopped.err;
        EXPECT_NE(stopped.err.find("stopped before the printer at"), std::string::npos) << stopped.err;
        EXPECT_LT(stopped.took, 2500ms) << uri;
    }
    ::close(udp);
    ::close(tcp);

    // Where nothing listens, the host says so and the query ends at once.
    const int nobody = freePort(SOCK_DGRAM);
    const Timed refused =
        runTimed({"status", "--status-uri", "snmp://127.0.0.1:" + port(nobody), "--timeout", "30"}, std::nullopt);
    EXPECT_EQ(refused.exitCode, kExitPrinter) << refused.err;
    EXPECT_NE(refused.err.find("no SNMP agent at 127.0.0.1:" + port(nobody) + " (Connection refused)"),
              std::string::npos)
        << refused.err;
    EXPECT_LT(refused.took, 2s);
}

// No Avahi daemon (no system bus at all): devices lists what it finds
// otherwise and says why no network printer is listed, and does not fail.
TEST(NetworkDiscovery, WithoutAnAvahiDaemonIsANote) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> env{
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-bus")}, {"CUPS_SERVER", dir / "no-cups"}};
    const Result text = runVorl({.args = {"devices", "--timeout", "2"}, .env = env});
    EXPECT_EQ(text.exitCode, kExitFinished) << text.err;
    EXPECT_NE(text.out.find("Note: no printers on the network listed: no Avahi daemon runs on this machine"),
              std::string::npos)
        << text.out;
    const Result json = runVorl({.args = {"devices", "--json", "--timeout", "2"}, .env = env});
    EXPECT_EQ(json.exitCode, kExitFinished) << json.err;
    EXPECT_NE(json.out.find("\"network\": \"unavailable\", \"network_note\": \"no printers on the network listed"),
              std::string::npos)
        << json.out;
}

// A bus on which the Avahi daemon's name is taken by a program that never
// answers (a daemon that hangs): devices ends by its time limit with a note,
// and at once on Ctrl-C.
TEST(NetworkDiscovery, AHungDaemonEndsByTheLimitAndOnAStop) {
    const std::string python = findProgram("python3");
    if (findProgram("dbus-daemon").empty() || python.empty())
        GTEST_SKIP() << "needs dbus-daemon and python3 with its dbus module (Debian packages dbus, python3-dbus)";
    TempDir dir;
    const std::string address = "unix:path=" + (dir / "bus");
    writeFile(dir / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>system</type><listen>" +
                  address +
                  "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                  "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
                  "</busconfig>\n");
    const Daemon bus({findProgram("dbus-daemon"), "--config-file=" + (dir / "bus.conf"), "--nofork"}, dir / "dbus.log");
    for (int i = 0; i < 100 && !exists(dir / "bus"); ++i) std::this_thread::sleep_for(50ms);
    writeFile(dir / "hung.py",
              "import sys, time, dbus\n"
              "bus = dbus.bus.BusConnection(sys.argv[1])\n"
              "bus.request_name('org.freedesktop.Avahi')\n"
              "print('owned', flush=True)\n"
              "time.sleep(120)\n");
    Daemon hung({python, dir / "hung.py", address}, dir / "hung.log");
    if (!hung.waitForLog("owned", 10s)) GTEST_SKIP() << "python3's dbus module cannot take the name:\n" << hung.log();

    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    const Timed limited = runTimed({"devices", "--timeout", "1"}, std::nullopt);
    EXPECT_EQ(limited.exitCode, kExitFinished) << limited.err;
    EXPECT_NE(limited.out.find("Note: no printers on the network listed: "), std::string::npos) << limited.out;
    EXPECT_LT(limited.took, 5s);
    const Timed stopped = runTimed({"devices", "--timeout", "20"}, 1500ms);
    EXPECT_EQ(stopped.exitCode, kExitCancelled) << stopped.err;
    EXPECT_NE(stopped.err.find("stopped while looking for printers on the network"), std::string::npos) << stopped.err;
    EXPECT_LT(stopped.took, 3500ms);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// A printer on the network named by its raw port (socket://) is asked for
// its status itself, at its own ports: IPP (631) when something answers
// there, else SNMP (161). The tests' own network, where those ports are
// theirs.
class SocketPrinterStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (findProgram("snmpd").empty()) GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
        if (const std::string why = enterPrivateNetwork(); !why.empty()) GTEST_SKIP() << why;
    }
    Result vorl(std::vector<std::string> args) {
        return runVorl({.args = std::move(args),
                        .env = {{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}},
                        .cwd = dir.path()});
    }
    TempDir dir;
};

// Nothing at either port: both said at once, neither waited out (the host
// refuses the IPP connection and says no agent listens at 161). An agent
// at 161: its status, with why IPP was not used.
TEST_F(SocketPrinterStatusTest, AsksSnmpWhenNothingAnswersForIpp) {
    NetworkPrinter printer;
    const auto start = Clock::now();
    const Result none = vorl({"status", "-o", printer.value(), "--timeout", "5"});
    EXPECT_EQ(none.exitCode, kExitPrinter) << none.err;
    EXPECT_NE(none.err.find("no IPP at 127.0.0.1:631 (Connection refused), and no SNMP agent at 127.0.0.1:161 "
                            "(Connection refused)"),
              std::string::npos)
        << none.err;
    EXPECT_LT(Clock::now() - start, 2s);

    const SnmpAgent agent(dir, "public",
                          {supplyOid(6, 1) + " octet_str \"Black ink\"", supplyOid(9, 1) + " integer 30",
                           supplyOid(8, 1) + " integer 100", "1.3.6.1.2.1.25.3.5.1.1.1 integer 3"},
                          kSnmpPort);
    ASSERT_TRUE(agent.ready) << agent.daemon->log();
    const Result json = vorl({"status", "-o", printer.value(), "--json"});
    ASSERT_EQ(json.exitCode, kExitFinished) << json.err;
    EXPECT_NE(json.out.find("\"source\": \"snmp\", \"state\": \"idle\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"Black ink\", \"color\": null, \"level\": 30"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("no IPP at 127.0.0.1:631 (Connection refused); read over SNMP"), std::string::npos)
        << json.out;
    // No job is sent to ask: the printer saw no connection.
    EXPECT_EQ(printer.accepted(), 0u);
}

// Before a job that prints a page, what the printer says over the network
// speaks as a queue's state does: out of paper, a run nobody answers is
// refused with nothing sent; told to ignore it, the job goes, byte for
// byte what a file gets. A printer whose status cannot be read is sent to
// with a note.
TEST_F(SocketPrinterStatusTest, TheCheckBeforeAJobAsksThePrinter) {
    const Result file = vorl({"nozzle-check", "-o", dir / "job.prn"});
    ASSERT_EQ(file.exitCode, kExitFinished) << file.err;
    std::ifstream in(dir / "job.prn", std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(job.size(), 139u);

    {
        NetworkPrinter printer;
        const auto start = Clock::now();
        const Result unread = vorl({"nozzle-check", "-o", printer.value()});
        EXPECT_EQ(unread.exitCode, kExitFinished) << unread.err;
        EXPECT_NE(unread.err.find("The printer's status could not be read (no IPP at 127.0.0.1:631"), std::string::npos)
            << unread.err;
        EXPECT_LT(Clock::now() - start, 2s);
        const std::vector<std::string> jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0] == job);
    }

    // hrPrinterDetectedErrorState 0x40: no paper.
    const SnmpAgent agent(
        dir, "public", {"1.3.6.1.2.1.25.3.5.1.1.1 integer 3", "1.3.6.1.2.1.25.3.5.1.2.1 octet_str \"@\""}, kSnmpPort);
    ASSERT_TRUE(agent.ready) << agent.daemon->log();
    NetworkPrinter printer;
    const Result refused = vorl({"nozzle-check", "-o", printer.value()});
    EXPECT_EQ(refused.exitCode, kExitPrinterStatus) << refused.err;
    EXPECT_NE(refused.err.find("The printer is out of paper. Nothing was sent"), std::string::npos) << refused.err;
    const Result sent = vorl({"nozzle-check", "--ignore-status", "-o", printer.value()});
    EXPECT_EQ(sent.exitCode, kExitFinished) << sent.err;
    EXPECT_NE(sent.err.find("The printer is out of paper. Sent anyway."), std::string::npos) << sent.err;
    // The refused run connected (the printer is asked once it answered) and sent nothing.
    const std::vector<std::string> jobs = printer.jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], "");
    EXPECT_TRUE(jobs[1] == job);
}

// A private network with its own system bus and Avahi daemon.
class PrivateNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *program : {"dbus-daemon", "avahi-daemon", "ippeveprinter", "avahi-publish"}) {
            if (findProgram(program).empty())
                GTEST_SKIP() << program << " is not installed (Debian packages dbus, avahi-daemon, avahi-utils, "
                             << "cups-ipp-utils)";
        }
        if (const std::string why = enterPrivateNetwork(); !why.empty()) GTEST_SKIP() << why;
        writeFile(dir / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>system</type><listen>unix:path=" +
                      (dir / "bus") +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                      "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
                      "</busconfig>\n");
        writeFile(dir / "avahi.conf",
                  "[server]\nallow-interfaces=lo\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=yes\n"
                  "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        bus = std::make_unique<Daemon>(
            std::vector<std::string>{findProgram("dbus-daemon"), "--config-file=" + (dir / "bus.conf"), "--nofork"},
            dir / "dbus.log");
        for (int i = 0; i < 100 && !exists(dir / "bus"); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(exists(dir / "bus")) << bus->log();
        // Every process of the test uses it; the program under test is told in env.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "bus")).c_str(), 1);
        ::setenv("CUPS_SERVER", (dir / "no-cups").c_str(), 1);
        avahi =
            std::make_unique<Daemon>(std::vector<std::string>{findProgram("avahi-daemon"), "--no-drop-root",
                                                              "--no-chroot", "--no-rlimits", "-f", dir / "avahi.conf"},
                                     dir / "avahi.log");
        if (!avahi->waitForLog("Server startup complete", 10s))
            GTEST_SKIP() << "avahi-daemon does not start here:\n" << avahi->log();
    }

    // ippeveprinter with the attributes of conf, announced as name.
    std::unique_ptr<Daemon> startIppPrinter(const std::string &name, const std::string &conf, int *ippPort,
                                            int at = freePort(SOCK_STREAM)) {
        *ippPort = at;
        writeFile(dir / "ipp.conf", conf);
        ::mkdir((dir / "spool").c_str(), 0700);
        auto printer = std::make_unique<Daemon>(
            std::vector<std::string>{findProgram("ippeveprinter"), "-a", dir / "ipp.conf", "-n", "localhost", "-p",
                                     port(*ippPort), "-d", dir / "spool", name},
            dir / "ipp.log");
        if (!waitForTcp(*ippPort, 10s)) ADD_FAILURE() << printer->log();
        return printer;
    }

    std::vector<std::pair<std::string, std::string>> busEnv() const {
        return {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "bus")}};
    }

    TempDir dir;
    std::unique_ptr<Daemon> bus;
    std::unique_ptr<Daemon> avahi;
};

const char *kSupplies =
    "ATTR octetString printer-supply "
    "\"index=1;class=supplyThatIsConsumed;type=inkCartridge;unit=percent;maxcapacity=100;level=42;colorantname=cyan;\","
    "\"index=2;class=supplyThatIsConsumed;type=inkCartridge;maxcapacity=100;level=-3;colorantname=black;\","
    "\"index=3;class=receptacleThatIsFilled;type=wasteInk;maxcapacity=500;level=250;\","
    "\"index=4;type=inkCartridge;level=-2;colorantname=yellow;\","
    "\"index=5;type=inkCartridge;maxcapacity=100;level=900;colorantname=magenta;\"\n"
    "ATTR textWithoutLanguage printer-supply-description \"Cyan ink\",\"Black ink\",\"Waste ink\","
    "\"Yellow\x1b[2J ink\",\"Magenta ink\"\n";

// The supplies ippeveprinter was given come out as set: percent of the
// capacity, the special levels as meanings, a level past the capacity a
// note; the printer's state too.
TEST_F(PrivateNetworkTest, IppStatusReadsTheSuppliesThePrinterReports) {
    int ippPort = 0;
    const std::unique_ptr<Daemon> printer = startIppPrinter("Test IPP", kSupplies, &ippPort);
    const Result json =
        runVorl({.args = {"status", "--status-uri", "ipp://127.0.0.1:" + port(ippPort) + "/ipp/print", "--json"}});
    ASSERT_EQ(json.exitCode, kExitFinished) << json.err << printer->log();
    EXPECT_NE(json.out.find("\"source\": \"ipp\", \"state\": \"idle\", \"accepting\": true"), std::string::npos)
        << json.out;
    for (const char *expected :
         {"{\"name\": \"Cyan ink\", \"color\": \"#00ffff\", \"level\": 42, \"meaning\": null, \"type\": "
          "\"ink-cartridge\"",
          "{\"name\": \"Black ink\", \"color\": \"#000000\", \"level\": null, \"meaning\": \"some-remaining\"",
          "{\"name\": \"Waste ink\", \"color\": null, \"level\": 50, \"meaning\": null, \"type\": \"waste-ink\"",
          "\"color\": \"#ffff00\", \"level\": null, \"meaning\": \"unknown\"",
          "{\"name\": \"Magenta ink\", \"color\": \"#ff00ff\", \"level\": null, \"meaning\": \"unknown\"",
          "Magenta ink: the level 900 is out of range"}) {
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n" << json.out;
    }
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
}

// A printer that offers IPP at its port 631 is asked there: its supplies
// as it reports them, SNMP not asked.
TEST_F(PrivateNetworkTest, ASocketPrinterIsAskedOverIpp) {
    int ippPort = 0;
    const std::unique_ptr<Daemon> ipp = startIppPrinter("Raw and IPP", kSupplies, &ippPort, kIppPort);
    NetworkPrinter printer;
    const Result json = runVorl({.args = {"status", "-o", printer.value(), "--json", "--timeout", "2"}});
    ASSERT_EQ(json.exitCode, kExitFinished) << json.err << ipp->log();
    EXPECT_NE(json.out.find("\"source\": \"ipp\", \"state\": \"idle\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"Cyan ink\", \"color\": \"#00ffff\", \"level\": 42"), std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.find("SNMP"), std::string::npos) << json.out;
}

// devices lists the printers the daemon announces: the raw port's printer
// with the socket:// value to use and its TXT make and model (hostile bytes
// shown as text), an IPP printer with the address its status is read at,
// and that address gives its status.
TEST_F(PrivateNetworkTest, DevicesListsTheAnnouncedPrinters) {
    int ippPort = 0;
    const std::unique_ptr<Daemon> printer = startIppPrinter("Office IPP", kSupplies, &ippPort);
    const int rawPort = freePort(SOCK_STREAM);
    Daemon raw({findProgram("avahi-publish"), "-s", "Raw printer", "_pdl-datastream._tcp", port(rawPort),
                "ty=Maker Model\x1b[31m X", "TY=not this one", "usb_MFG=Maker", "note=Room 1\x07", "product=(X)"},
               dir / "publish.log");
    const Daemon plain({findProgram("avahi-publish"), "-s", "Plain port", "_pdl-datastream._tcp", "9100",
                        "usb_MFG=Acme", "usb_MDL=Jet 5"},
                       dir / "publish-plain.log");
    raw.waitForLog("Established", 10s);

    std::string out;
    // The announcements may take a moment to reach the daemon's cache.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto start = Clock::now();
        const Result json = runVorl({.args = {"devices", "--json", "--timeout", "3"}, .env = busEnv()});
        ASSERT_EQ(json.exitCode, kExitFinished) << json.err;
        EXPECT_LT(Clock::now() - start, 8s);
        out = json.out;
        if (out.find("Raw printer") != std::string::npos && out.find("Office IPP") != std::string::npos &&
            out.find("Plain port") != std::string::npos)
            break;
    }
    EXPECT_NE(out.find("{\"output\": \"socket://127.0.0.1:" + port(rawPort) +
                       "\", \"kind\": \"network\", \"name\": \"Raw printer\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"make_and_model\": \"Maker Model\\u001b[31m X\", \"note\": \"Room 1\\u0007\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("{\"output\": \"socket://127.0.0.1\", \"kind\": \"network\", \"name\": \"Plain port\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"make_and_model\": \"Acme Jet 5\""), std::string::npos) << out;
    const std::string statusUri = "ipp://127.0.0.1:" + port(ippPort) + "/ipp/print";
    EXPECT_NE(out.find("\"name\": \"Office IPP\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"status_uri\": \"" + statusUri + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"network\": \"ok\""), std::string::npos) << out;

    const Result text = runVorl({.args = {"devices", "--timeout", "3"}, .env = busEnv()});
    EXPECT_EQ(text.exitCode, kExitFinished) << text.err;
    EXPECT_NE(text.out.find("socket://127.0.0.1:" + port(rawPort) + "  network printer \"Raw printer\""),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x07'), std::string::npos) << text.out;

    const Result status = runVorl({.args = {"status", "--status-uri", statusUri, "--json"}});
    EXPECT_EQ(status.exitCode, kExitFinished) << status.err;
    EXPECT_NE(status.out.find("\"level\": 42"), std::string::npos) << status.out;
}

}  // namespace
}  // namespace vorl::test
