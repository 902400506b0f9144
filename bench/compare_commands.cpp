// Times whole processes against each other in interleaved rounds: every round
// runs each command once, in an order shuffled anew each round, so that the
// load of a shared machine falls on all of them alike. After one untimed
// warm-up round it prints, per command, the median, the fastest and the
// slowest wall time and the peak resident memory:
//   NAME MEDIAN_MS MIN_MS MAX_MS PEAK_KIB
//   vorl_compare_commands ROUNDS -- NAME [<IN] [>OUT] PROGRAM [ARGS...] -- NAME ...
// <IN and >OUT redirect the command's standard input and output (default
// /dev/null for both; standard error always goes to /dev/null). The program is
// started with posix_spawn, without a shell, so nothing but the command is
// timed. A command that fails stops the run (exit status 1).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Command {
    std::string name;
    std::string input = "/dev/null";
    std::string output = "/dev/null";
    std::vector<char *> argv;  // null-terminated
    std::vector<double> milliseconds;
    long peakKiB = 0;
};

bool runOnce(Command &command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, command.argv[0], &actions, nullptr, command.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", command.name.c_str(), command.argv[0],
                     std::strerror(spawned));
        return false;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s failed (status %d)\n", command.name.c_str(), command.argv[0], status);
        return false;
    }
    command.milliseconds.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    command.peakKiB = std::max(command.peakKiB, usage.ru_maxrss);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc >= 2 ? std::atoi(argv[1]) : 0;
    std::vector<Command> commands;
    for (int at = 2; at < argc; ++at) {
        if (std::strcmp(argv[at], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        if (commands.empty()) break;
        Command &command = commands.back();
        if (command.name.empty()) {
            command.name = argv[at];
        } else if (command.argv.empty() && argv[at][0] == '<') {
            command.input = argv[at] + 1;
        } else if (command.argv.empty() && argv[at][0] == '>') {
            command.output = argv[at] + 1;
        } else {
            command.argv.push_back(argv[at]);
        }
    }
    const bool valid = rounds >= 1 && !commands.empty() &&
                       std::all_of(commands.begin(), commands.end(), [](const Command &c) { return !c.argv.empty(); });
    if (!valid) {
        std::fprintf(stderr, "usage: %s ROUNDS -- NAME [<IN] [>OUT] PROGRAM [ARGS...] [-- NAME ...]\n", argv[0]);
        return 2;
    }
    for (Command &command : commands) command.argv.push_back(nullptr);

    std::vector<size_t> order(commands.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 shuffle(20081215);
    for (int round = 0; round <= rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const size_t i : order) {
            if (!runOnce(commands[i])) return 1;
        }
        if (round == 0) {  // the warm-up round: page cache, dynamic linker cache
            for (Command &command : commands) command.milliseconds.clear();
        }
    }
    for (const Command &command : commands) {
        const auto [fastest, slowest] = std::minmax_element(command.milliseconds.begin(), command.milliseconds.end());
        std::printf("%s %.3f %.3f %.3f %ld\n", command.name.c_str(), median(command.milliseconds), *fastest, *slowest,
                    command.peakKiB);
    }
    return 0;
}
