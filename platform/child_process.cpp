/*
 * Runs another program with its standard input connected to a pipe that this process writes into.
 * child_start finds the program and forks, child_write feeds it, and child_finish closes the pipe
 * and waits for the exit, so each started child needs one child_finish to be reaped. The
 * ChildProcessPipe carries the process id and the write end between these calls, with -1 marking
 * what is not open.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string child_find_program(const char* program)
{
    if (std::strchr(program, '/'))
        return access(program, X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry count: for "/bin:" the second round starts at 5, the length,
    // and finds an empty name, which stands for the current directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat info;
        // Directories usually have the execute bit too, so only a regular file counts as a
        // program.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

int child_start(const std::vector<std::string>& argv, ChildProcessPipe& child, std::string& error)
{
    // Forgets the old values without closing anything, so a child still running under this handle
    // has to be finished first.
    child = ChildProcessPipe{};
    if (argv.empty()) {
        error = "no program to start";
        return 0;
    }
    std::string program = child_find_program(argv[0].c_str());
    if (program.empty()) {
        error = argv[0] + " not found in PATH";
        return 0;
    }
    // A dead reader must show up as a failed write, not end the process.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // With O_CLOEXEC both ends vanish from the child at exec, leaving the copy dup2 makes. If the
    // child kept the write end, it would never see the end of its input.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return 0;
    }
    // Built before the fork, because allocating in the child can hang when another thread held the
    // allocator's lock. The pointers lead into argv.
    std::vector<char*> c_argv;
    for (const auto& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the default has to be restored here.
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[0], 0);
        execv(program.c_str(), c_argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent; the caller learns of it as exit code 127 in child_finish.
        _exit(127);
    }
    // With our copy of the read end gone, a write after the child's death fails instead of filling
    // a pipe nobody reads.
    close(fds[0]);
    child.pid = pid;
    child.stdin_fd = fds[1];
    return 1;
}

int child_write(ChildProcessPipe& child, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (child.stdin_fd < 0)
            return 0;
        // A pipe may take only part of the data, so the loop goes on from where the write stopped;
        // a signal before the first byte just repeats it.
        ssize_t n = write(child.stdin_fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}

int child_finish(ChildProcessPipe& child, std::string& how_it_ended)
{
    // Closing comes before waiting: a child that reads to the end of its input would otherwise
    // never exit, and both sides would wait forever.
    if (child.stdin_fd >= 0) {
        close(child.stdin_fd);
        child.stdin_fd = -1;
    }
    if (child.pid <= 0) {
        how_it_ended = "was never started";
        return 0;
    }
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A reaped id may be given to another process, so it must not be waited for again.
    child.pid = -1;
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) {
            how_it_ended = "exited with code 0";
            return 1;
        }
        how_it_ended = "exited with code " + std::to_string(WEXITSTATUS(status));
        return 0;
    }
    if (WIFSIGNALED(status)) {
        how_it_ended = "was killed by signal " + std::to_string(WTERMSIG(status));
        return 0;
    }
    how_it_ended = "ended in an unknown way";
    return 0;
}
