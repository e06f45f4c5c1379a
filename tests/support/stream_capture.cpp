/*
 * Points the stream's descriptor at an unnamed temporary file and keeps a duplicate of the old
 * one, so that finish(), which the destructor also calls, can restore it and read the file from
 * its start.
 */
#include "tests/support/stream_capture.h"

#include <unistd.h>

StreamCapture::StreamCapture(FILE* stream) : stream_(stream)
{
    std::fflush(stream_);
    file_ = std::tmpfile();
    if (!file_)
        return;
    saved_fd_ = dup(fileno(stream_));
    if (saved_fd_ < 0 || dup2(fileno(file_), fileno(stream_)) < 0) {
        if (saved_fd_ >= 0)
            close(saved_fd_);
        saved_fd_ = -1;
        std::fclose(file_);
        file_ = nullptr;
    }
}

StreamCapture::~StreamCapture()
{
    finish();
}

std::string StreamCapture::finish()
{
    if (!file_)
        return "";
    // Buffered text must reach the file before the descriptor is switched back.
    std::fflush(stream_);
    dup2(saved_fd_, fileno(stream_));
    close(saved_fd_);
    saved_fd_ = -1;
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}
