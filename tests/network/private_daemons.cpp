/*
 * Starts daemons as child processes, polls until they are ready, and moves the test process into
 * network and mount namespaces of its own. Each child leads its own process group and writes to a
 * log file, which waitForLog reads back while checking that the process still runs. The polling
 * helpers give up at a deadline on a monotonic clock. A daemon that needs the private network must
 * be started after enterPrivateNetwork, because a child inherits the namespaces its parent has at
 * the fork.
 */
#include "tests/network/private_daemons.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace vorl::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Daemon::Daemon(std::vector<std::string> args, std::string log, std::vector<std::pair<std::string, std::string>> env)
    : log_(std::move(log)) {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // Dies with the test, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died earlier, getppid
        // no longer matches the pid read before the fork, and the child exits here.
        if (::getppid() != parent) _exit(126);
        // Close-on-exec closes these two originals, while the dup2 copies on 0, 1 and 2 stay open
        // in the new program.
        const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || null < 0) _exit(126);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        for (const auto &[name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        // execv does no PATH search, so args[0] must be the program's path; the array has to end
        // in a null pointer.
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers the child
        // copied from the test.
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever of them runs first and
    // kill(-pid_) can reach it.
    if (pid_ > 0) ::setpgid(pid_, pid_);
}

Daemon::~Daemon() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    // WNOHANG yields 0 while the daemon lives, so the loop ends once it is reaped or, after three
    // seconds, by SIGKILL.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the daemon started in its group goes with it.
    ::kill(-pid_, SIGKILL);
}

bool Daemon::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The daemon is reaped and its pid may be reused, so -1 keeps the destructor from
        // signalling a stranger.
        pid_ = -1;
        return false;
    }
    return true;
}

bool Daemon::waitForLog(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Searched before the process check, so a daemon that wrote the text and then ended still
        // counts as a success.
        if (log().find(text) != std::string::npos) return true;
        if (!running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Daemon::log() const { return readAll(log_); }

// Binds to port 0 so that the kernel picks a port, then reads it back with getsockname. Gives 0 on
// failure; nothing holds the port after the close.
int freePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool waitForTcp(int port, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool waitForUdp(int port, std::chrono::milliseconds limit) {
    char local[32];
    std::snprintf(local, sizeof(local), "0100007F:%04X", port);
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (readAll("/proc/net/udp").find(local) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

namespace {

std::string enterOnce() {
    if (::geteuid() != 0) return "a private network needs root (unshare of the network and the mounts)";
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("this machine refuses a private network: ") + std::strerror(errno);
    // The process's own /run, for as long as the process lives.
    static const TempDir run;
    // Mounts must be private first, or the bind over /run could propagate back to the machine's
    // own mount namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(run.path().c_str(), "/run", nullptr, MS_BIND, nullptr) != 0) {
        return std::string("no private /run: ") + std::strerror(errno);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up ? "" : std::string("the private loopback cannot be brought up: ") + std::strerror(errno);
}

}  // namespace

std::string enterPrivateNetwork() {
    // The static runs enterOnce a single time; later calls get the same answer, a failure
    // included.
    static const std::string why = enterOnce();
    return why;
}

std::string findProgram(const std::string &name) {
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

}  // namespace vorl::test
