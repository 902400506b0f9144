#include "apps/commandtovorl/message_drain.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <thread>

namespace vorl::cups {

void waitForMessagesRead(std::chrono::milliseconds limit) {
    std::cerr.flush();
    std::fflush(stderr);
    struct stat info {};
    if (::fstat(STDERR_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    // FIONREAD on either end of a pipe is the count of bytes not yet read.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int unread = 0;
    while (::ioctl(STDERR_FILENO, FIONREAD, &unread) == 0 && unread > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace vorl::cups
