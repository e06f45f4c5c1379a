// Catches what this process writes to standard error or standard output, by
// the C stream and by the file descriptor alike (a library's own write(2)
// calls are caught too).
#pragma once
#include <cstdio>
#include <string>

class StreamCapture {
public:
    // Starts capturing stream (stderr or stdout) into a temporary file.
    explicit StreamCapture(FILE* stream = stderr);
    // Puts the stream back if finish() was not called.
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    // Puts the stream back and returns what was written since the start;
    // empty on a second call.
    std::string finish();

private:
    FILE* stream_;
    int saved_fd_ = -1;
    FILE* file_ = nullptr;
};
