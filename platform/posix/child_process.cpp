/*
 * Starts a child program with one or two pipes to or from it, writes to it and collects its exit
 * status. child_start resolves the program, makes the pipes and spawns; the caller then owns the
 * descriptors in the ChildProcessPipe until child_finish closes them and waits. Every pipe end is
 * close-on-exec, so the child gets just the copies that the spawn actions place at fixed numbers.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

std::string child_find_program(const char* program)
{
    if (std::strchr(program, '/'))
        return access(program, X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry count: "/bin:" has size 5, and the second pass starts at 5,
    // finds an empty name and tries the current directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat info;
        // Directories can pass the X_OK test too, so a regular file is required as well.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool child_start(const std::vector<std::string>& argv, ChildPipe pipe, bool quiet, ChildProcessPipe& child,
                 std::string& error)
{
    child = ChildProcessPipe{};
    if (argv.empty()) {
        error = "no program to start";
        return false;
    }
    std::string program = child_find_program(argv[0].c_str());
    if (program.empty()) {
        error = argv[0] + " not found in PATH";
        return false;
    }
    // A dead reader must show up as a failed write, not end the process.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // For a pipe to the child we keep the write end, fds[1]; for one from it, the read end,
    // fds[0].
    const bool to_child = pipe != ChildPipe::from_child_fd;
    const int ours = to_child ? fds[1] : fds[0];
    const int theirs = to_child ? fds[0] : fds[1];
    int second[2] = {-1, -1};
    if (pipe == ChildPipe::to_stdin_and_pipe_fd && pipe2(second, O_CLOEXEC) != 0) {
        // errno is saved because the closes may change it before the message is built.
        const int e = errno;
        close(ours);
        close(theirs);
        error = std::string("cannot make a pipe: ") + std::strerror(e);
        return false;
    }

    // dup2 in the child clears close-on-exec on the copy only, so our end and
    // the original of theirs are closed by the exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (to_child) {
        posix_spawn_file_actions_adddup2(&actions, theirs, 0);
        if (second[0] >= 0)
            posix_spawn_file_actions_adddup2(&actions, second[0], child_pipe_fd);
    } else {
        // A child that writes to us gets an empty stdin, so it cannot consume the terminal input
        // of this process.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs, child_pipe_fd);
    }
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so the SIGPIPE setting above would reach the child
    // unless it is put back to the default here.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> c_argv;
    // The pointers refer to the strings in argv, which outlive the spawn call.
    for (const auto& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);
    pid_t pid = -1;
    // The resolved path is what runs, while the child still sees argv[0] as the caller wrote it.
    // Failure comes back as the return value, not in errno.
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, c_argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the child's ends must go: while we held a write end, our reads would never
    // meet end of file, and while we held a read end, a dead child would not make writes fail.
    close(theirs);
    if (second[0] >= 0)
        close(second[0]);
    if (failed != 0) {
        close(ours);
        if (second[1] >= 0)
            close(second[1]);
        error = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return false;
    }
    child.pid = pid;
    child.fd = ours;
    child.second_fd = second[1];
    return true;
}

bool child_write(ChildProcessPipe& child, const void* data, std::size_t size, std::string& error)
{
    return child_write_fd(child.fd, data, size, error);
}

bool child_write_fd(int fd, const void* data, std::size_t size, std::string& error)
{
    const char* bytes = static_cast<const char*>(data);
    // A pipe may accept only part of the data, so the loop advances by what was taken. A size of 0
    // succeeds even on a closed descriptor.
    while (size > 0) {
        if (fd < 0) {
            error = "the child's pipe is closed";
            return false;
        }
        ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("the child stopped reading: ") + std::strerror(errno);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void child_close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    // The -1 makes a second close do nothing and lets child_write_fd report a closed pipe. This is
    // how a caller can end the input early and still call child_finish.
    fd = -1;
}

bool child_finish(ChildProcessPipe& child, std::string& error)
{
    // Closed before the wait: a child that reads until end of file would otherwise never exit, and
    // waitpid would block for good.
    child_close_fd(child.fd);
    child_close_fd(child.second_fd);
    if (child.pid <= 0) {
        error = "was never started";
        return false;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait, which is then started again.
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The process has been reaped and its id may be reused, so a second finish must not wait on
    // it.
    child.pid = -1;
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0)
            return true;
        error = "failed with exit code " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    if (WIFSIGNALED(status)) {
        error = "was killed by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    error = "ended in an unknown way";
    return false;
}
