// A child program fed through its standard input (ffmpeg for video export).
// Arguments go straight to exec, never through a shell.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct ChildProcessPipe {
    pid_t pid = -1;
    int stdin_fd = -1;
};

// Full path of program found in PATH; empty when there is none.
std::string child_find_program(const char* program);
// Starts argv (argv[0] searched in PATH) with a pipe to its standard input.
// 1 on success, 0 with error filled when it could not be started.
int child_start(const std::vector<std::string>& argv, ChildProcessPipe& child, std::string& error);
// Writes all bytes to the child's standard input. 0 when the child stopped
// reading (it exited or was killed); SIGPIPE never ends our process.
int child_write(ChildProcessPipe& child, const void* data, std::size_t size);
// Closes the pipe and waits for the child. Returns 1 when it exited with 0;
// otherwise 0 with a description ("exited with code 1", "was killed by signal 9").
int child_finish(ChildProcessPipe& child, std::string& how_it_ended);
