/*
 * Listens on the loopback address and records what each connection sends as one job, on a thread
 * of its own. The constructor binds and listens before it starts that thread, so a client can
 * connect as soon as it returns. serve() hands one connection at a time to talk(), which applies
 * the fault and stores the job when the connection is over. The thread shares stopping_, accepted_
 * and jobs_ with the test's calls under mutex_, and changed_ wakes a waiting jobs().
 */
#include "tests/support/network_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vorl::test {

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) std::abort();
    return ntohs(address.sin_port);
}

}  // namespace

NetworkPrinter::NetworkPrinter(Fault fault, size_t after) : fault_(fault), after_(after) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fault_ == Fault::neverRead) {
        // Inherited by the connections: the link fills after a few KiB.
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Port 0 lets the kernel pick a free port; boundPort() reads it back after the bind.
    const sockaddr_in address = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
        throw std::runtime_error("the test printer cannot listen on 127.0.0.1");
    }
    port_ = boundPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

NetworkPrinter::~NetworkPrinter() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    // The lock is released by now, since the thread takes it to see stopping_. The listener is
    // closed only after the join because serve() still polls it.
    thread_.join();
    ::close(listener_);
}

std::string NetworkPrinter::value() const { return "socket://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> NetworkPrinter::jobs(size_t count, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(mutex_);
    // On a timeout the caller gets the jobs there are, perhaps fewer than count.
    changed_.wait_for(hold, wait, [&] { return jobs_.size() >= count; });
    return jobs_;
}

size_t NetworkPrinter::accepted() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return accepted_;
}

uint16_t NetworkPrinter::refusingPort() {
    // Bound, never listening: the port stays this socket's while it is
    // open, and a connection to it is refused.
    static const int holder = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) std::abort();
        return fd;
    }();
    return boundPort(holder);
}

void NetworkPrinter::serve() {
    for (;;) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (stopping_) return;
        }
        pollfd watch{listener_, POLLIN, 0};
        // The 20 ms limit brings the loop back to stopping_ even when no client connects, so the
        // destructor's join can end.
        if (::poll(&watch, 1, 20) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            ++accepted_;
        }
        talk(fd);
    }
}

void NetworkPrinter::talk(int fd) {
    std::string job;
    const auto stopping = [&] {
        const std::lock_guard<std::mutex> hold(mutex_);
        return stopping_;
    };
    const auto reset = [&] {
        // With linger on and zero seconds, close() sends a reset instead of an orderly end.
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    };
    bool ended = false;
    while (!stopping() && fault_ != Fault::closeEarly) {
        // Such a connection is held until the destructor runs, so its job is not in jobs() before
        // that and no later connection is accepted.
        if (fault_ == Fault::neverRead || (ended && fault_ == Fault::keepOpen)) {
            ::usleep(10000);
            continue;
        }
        if (ended) break;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 20) <= 0) continue;
        size_t piece = fault_ == Fault::slow ? 2048 : 65536;
        // Never reads past after_: with 5000 and 3000 bytes already in, the next read asks for at
        // most 2000.
        if (fault_ == Fault::dropAfter) piece = std::min(piece, after_ - job.size());
        char buffer[65536];
        const ssize_t got = piece == 0 ? 0 : ::recv(fd, buffer, piece, 0);
        if (got > 0) job.append(buffer, static_cast<size_t>(got));
        if (fault_ == Fault::dropAfter && job.size() >= after_) {
            reset();
            break;
        }
        if (got <= 0) ended = true;
        if (fault_ == Fault::slow) ::usleep(2000);
    }
    ::close(fd);
    const std::lock_guard<std::mutex> hold(mutex_);
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

}  // namespace vorl::test
