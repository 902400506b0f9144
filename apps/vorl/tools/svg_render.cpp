/*
 * Starts dot as a child process and pipes the graph to its standard input, while dot itself writes
 * the output file. The order matters: closing the write end tells dot that the text is complete,
 * and only then can the wait for its exit status finish.
 */
#include "apps/vorl/tools/svg_render.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char **environ;

namespace vorl::tools {

namespace {

// Feeds text to fd; a dot that exits early must not kill this process with
// SIGPIPE, so the signal is ignored while writing.
bool writeAll(int fd, const std::string &text) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Any other error, such as EPIPE after dot has exited, leaves done short of the size,
        // which the caller sees as false.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &previous, nullptr);
    return done == text.size();
}

}  // namespace

std::string renderSvg(const std::string &dot, const std::string &outputPath) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // If the child kept its copy of the write end, its standard input would never reach end of
    // file.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::string program = "dot", format = "-Tsvg", flag = "-o", path = outputPath;
    char *argv[] = {program.data(), format.data(), flag.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "dot", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) {
        ::close(pipeFds[1]);
        if (spawned == ENOENT)
            return "Graphviz's dot is not installed (apt-get install graphviz); --format dot writes the graph without "
                   "it";
        return std::string("cannot run dot: ") + std::strerror(spawned);
    }
    // A failed write is not returned at once: the child must still be waited for, or it stays a
    // zombie.
    const bool written = writeAll(pipeFds[1], dot);
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "dot failed to write " + outputPath;
    return {};
}

}  // namespace vorl::tools
