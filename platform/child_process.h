// A child program joined to us by a pipe: ffmpeg and lame read what we write
// to their standard input; an X server writes its display number into a
// descriptor we read. ffmpeg may take a second stream (the sound beside the
// picture) through a second pipe. Arguments go straight to exec, never through a shell.
// Every call that can fail returns true on success and false with a one-line
// reason in error.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

enum class ChildPipe {
    to_stdin,             // we write into fd, the child reads its standard input
    to_stdin_and_pipe_fd, // as to_stdin, and we write into second_fd, the child reads child_pipe_fd
    from_child_fd         // the child writes into its descriptor child_pipe_fd, we read fd
};

// The child's end of the second pipe ("-displayfd 3" to an X server, "pipe:3"
// to ffmpeg).
constexpr int child_pipe_fd = 3;

struct ChildProcessPipe {
    pid_t pid = -1;
    int fd = -1;         // our end of the pipe
    int second_fd = -1;  // our end of the second pipe (to_stdin_and_pipe_fd)
};

// Full path of program found in PATH; empty when there is none.
std::string child_find_program(const char* program);
// Starts argv (argv[0] searched in PATH) with the pipes. quiet sends the
// child's standard output and error to /dev/null; otherwise they are ours.
// The child starts with no signal blocked and SIGPIPE, SIGINT, SIGTERM and
// SIGHUP at their defaults, whatever this process does with them. A caller
// that must know the pid before a signal can come blocks its stopping signals
// around this call. False when it could not be started.
bool child_start(const std::vector<std::string>& argv, ChildPipe pipe, bool quiet, ChildProcessPipe& child,
                 std::string& error);
// Writes all bytes into the pipe. False when the child stopped reading (it
// exited or was killed); SIGPIPE never ends our process.
bool child_write(ChildProcessPipe& child, const void* data, std::size_t size, std::string& error);
// The same into our end fd of either pipe (child.fd or child.second_fd), so
// that two threads can feed the two pipes, each blocking on its own.
bool child_write_fd(int fd, const void* data, std::size_t size, std::string& error);
// Closes our end fd of a pipe (the child reads its end of file there) and
// sets it to -1. Safe on -1.
void child_close_fd(int& fd);
// Closes our ends of the pipes and waits for the child. True when it exited
// with 0; otherwise false with the reason "failed with exit code 1" or "was
// killed by signal 9".
bool child_finish(ChildProcessPipe& child, std::string& error);
