// Runs a command several times and prints its median wall time and its peak
// resident memory as one markdown table fragment, "12.3 ms | 4.5 MiB":
//   vorl_measure_command RUNS COMMAND [ARGS...]
// The command's output is discarded; a run that fails prints "failed (N)".
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    const int runs = argc >= 3 ? std::atoi(argv[1]) : 0;
    if (runs < 1) {
        std::fprintf(stderr, "usage: %s RUNS COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    std::vector<double> milliseconds;
    long peakKiB = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        milliseconds.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        // A script's children count too: take the largest of them.
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        peakKiB = std::max({peakKiB, usage.ru_maxrss, children.ru_maxrss});
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("failed (%d) | |\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return 1;
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%.1f ms | %.1f MiB\n", milliseconds[milliseconds.size() / 2], static_cast<double>(peakKiB) / 1024.0);
    return 0;
}
