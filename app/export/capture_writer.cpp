/*
 * Passes rendered frames to a single writer thread through a fixed pool of buffers. A buffer's
 * index moves from free to filling, on to queued, and back to free once its pixels are converted;
 * the lock guards these moves, while the pixels are touched outside it by the side holding the
 * index. After capture_writer_begin, each frame takes capture_writer_buffer and then
 * capture_writer_submit, until capture_writer_finish drains the queue or capture_writer_end drops
 * it. Both join the thread before freeing the state.
 */
#include "app/export/capture_writer.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Queued {
    int buffer = 0;
    int k = 0;
};

// Everything but the thread handle is shared with the writer under lock.
struct WriterState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<unsigned char>> buffers;
    std::deque<int> free;      // buffers the renderer may fill
    std::deque<Queued> queued; // frames waiting for the sink, in order
    int filling = -1;          // the buffer handed out by capture_writer_buffer
    int width = 0;
    int height = 0;
    FrameSink sink;
    bool closing = false;  // no more frames come: write the queue, then end
    bool stopping = false; // end now, dropping the queue
    bool failed = false;
    std::string error;  // the sink's reason, set on the writer thread
    int written = 0;
    std::thread thread;
};
std::unique_ptr<WriterState> writer;

// GL's bottom-up RGBA rows to top-down RGB.
void to_rgb(const unsigned char* rgba, int width, int height, unsigned char* rgb)
{
    for (int y = 0; y < height; ++y) {
        // Rows are mirrored: with height 4, output row 0 reads input row 3. The cast keeps the
        // offset from overflowing int.
        const unsigned char* from = rgba + static_cast<std::size_t>(height - 1 - y) * width * 4;
        unsigned char* to = rgb + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to += 3;
            from += 4;
        }
    }
}

void write_frames(WriterState& w)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w.width) * w.height * 3);
    for (;;) {
        Queued next;
        {
            std::unique_lock<std::mutex> hold(w.lock);
            w.changed.wait(hold, [&] { return w.stopping || w.closing || !w.queued.empty(); });
            // closing alone does not end the loop while frames remain: with two queued, two more
            // passes run and the third finds the queue empty.
            if (w.stopping || w.queued.empty())
                return;
            next = w.queued.front();
            w.queued.pop_front();
        }
        // The buffer is the writer's alone until it goes back to free.
        to_rgb(w.buffers[static_cast<std::size_t>(next.buffer)].data(), w.width, w.height, rgb.data());
        {
            std::lock_guard<std::mutex> hold(w.lock);
            // Given back before the sink runs, because rgb already holds the converted copy: the
            // renderer can fill this buffer during a slow write.
            w.free.push_back(next.buffer);
        }
        w.changed.notify_all();
        std::string error;
        const bool ok = w.sink(next.k, rgb.data(), error);
        {
            std::lock_guard<std::mutex> hold(w.lock);
            if (ok) {
                ++w.written;
            } else {
                w.failed = true;
                w.error = error;
            }
        }
        w.changed.notify_all();
        if (!ok)
            return;
    }
}

}  // namespace

bool capture_writer_begin(int width, int height, int buffers, FrameSink sink, std::string& error)
{
    // A joinable thread must not be destroyed, so an earlier writer is joined before its state is
    // replaced.
    capture_writer_end();
    auto w = std::make_unique<WriterState>();
    w->width = width;
    w->height = height;
    w->sink = std::move(sink);
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    for (int i = 0; i < (buffers < 1 ? 1 : buffers); ++i) {
        w->buffers.emplace_back(bytes);
        w->free.push_back(i);
    }
    try {
        // Started last, as the thread reads the size and sink without the lock. Its reference
        // outlives the move into writer, which transfers the pointer and leaves the WriterState in
        // place.
        w->thread = std::thread(write_frames, std::ref(*w));
    } catch (const std::system_error& e) {
        error = std::string("cannot start the frame writer thread: ") + e.what();
        return false;
    }
    writer = std::move(w);
    return true;
}

unsigned char* capture_writer_buffer()
{
    WriterState& w = *writer;
    std::unique_lock<std::mutex> hold(w.lock);
    // failed must also end the wait: after a sink error the thread is gone and frees no more
    // buffers.
    w.changed.wait(hold, [&] { return w.failed || !w.free.empty(); });
    if (w.failed)
        return nullptr;
    w.filling = w.free.front();
    w.free.pop_front();
    return w.buffers[static_cast<std::size_t>(w.filling)].data();
}

void capture_writer_submit(int k)
{
    WriterState& w = *writer;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        // Needs a non-null capture_writer_buffer before each call; otherwise filling is -1, which
        // the writer thread would use as an index.
        w.queued.push_back({w.filling, k});
        w.filling = -1;
    }
    w.changed.notify_all();
}

int capture_writer_written()
{
    std::lock_guard<std::mutex> hold(writer->lock);
    return writer->written;
}

bool capture_writer_failed()
{
    std::lock_guard<std::mutex> hold(writer->lock);
    return writer->failed;
}

bool capture_writer_finish(std::string& error)
{
    if (!writer) {
        error = "no frame writer runs";
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(writer->lock);
        writer->closing = true;
    }
    writer->changed.notify_all();
    writer->thread.join();
    // Read without the lock, since the join has ended the only other user.
    const bool ok = !writer->failed;
    if (!ok)
        error = writer->error;
    writer.reset();
    return ok;
}

void capture_writer_end()
{
    if (!writer)
        return;
    {
        std::lock_guard<std::mutex> hold(writer->lock);
        writer->stopping = true;
    }
    writer->changed.notify_all();
    if (writer->thread.joinable())
        writer->thread.join();
    writer.reset();
}
