// Daemons of a test's own: each started in its own process group with its
// output in a log file, killed (group and all) when the test is done or
// the test process dies, and a private network for those that need one.
// Every address they use is 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vorl::test {

class Daemon {
public:
    // Starts program with args (and env on top of the test's), its stdout
    // and stderr in log.
    Daemon(std::vector<std::string> args, std::string log, std::vector<std::pair<std::string, std::string>> env = {});
    ~Daemon();
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;
    // True while it runs.
    bool running();
    // Waits until the log holds text (or the daemon ended, or the limit).
    bool waitForLog(const std::string &text, std::chrono::milliseconds limit);
    std::string log() const;

private:
    pid_t pid_ = -1;
    std::string log_;
};

// A port on 127.0.0.1 nothing listens on now (type SOCK_STREAM or SOCK_DGRAM).
int freePort(int type);
// Waits until a TCP connection to 127.0.0.1:port is accepted.
bool waitForTcp(int port, std::chrono::milliseconds limit);
// Waits until something listens on UDP 127.0.0.1:port (/proc/net/udp).
bool waitForUdp(int port, std::chrono::milliseconds limit);

// Moves this test process, once, into a network of its own (only a
// loopback interface, up, with multicast) and gives it its own /run (a
// temporary directory), so that daemons that keep files there see none of
// the machine's. Empty when done, else why it cannot be done here.
std::string enterPrivateNetwork();

// The program's path, or empty when it is not installed.
std::string findProgram(const std::string &name);

}  // namespace vorl::test
