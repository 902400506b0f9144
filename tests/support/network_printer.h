// A network printer of the tests' own: a listening socket on 127.0.0.1 (and
// nowhere else) that keeps what each connection sends, one job per
// connection, with the faults a real one has. Stopped and joined when it
// goes out of scope.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorl::test {

class NetworkPrinter {
public:
    enum class Fault {
        none,        // reads to the end, then closes its side
        neverRead,   // accepts and reads nothing (a small receive buffer)
        dropAfter,   // reads `after` bytes, then resets the link
        closeEarly,  // closes as soon as it accepts, reading nothing
        slow,        // reads 2 KiB every 2 ms
        keepOpen,    // reads to the end and never closes its side
    };
    explicit NetworkPrinter(Fault fault = Fault::none, size_t after = 0);
    ~NetworkPrinter();
    NetworkPrinter(const NetworkPrinter &) = delete;
    NetworkPrinter &operator=(const NetworkPrinter &) = delete;

    uint16_t port() const { return port_; }
    // socket://127.0.0.1:PORT
    std::string value() const;
    // The connections that have ended, each what it received, once there
    // are at least count of them or wait has passed.
    std::vector<std::string> jobs(size_t count = 1, std::chrono::milliseconds wait = std::chrono::seconds(20));
    // Connections accepted so far.
    size_t accepted();

    // A port of 127.0.0.1 where nothing listens: connecting is refused.
    static uint16_t refusingPort();

private:
    void serve();
    void talk(int fd);

    Fault fault_;
    size_t after_;
    int listener_ = -1;
    uint16_t port_ = 0;
    bool stopping_ = false;
    size_t accepted_ = 0;
    std::vector<std::string> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace vorl::test
