// The frames of a capture leave the rendering thread at once: one writer
// thread turns each read-back into RGB and hands it to the sink (a PNG file,
// the ffmpeg pipe) while the next frame renders. A fixed set of buffers
// bounds the memory: rendering waits when the writer is that far behind.
#pragma once
#include <functional>
#include <string>

// Called on the writer thread, frames in the order given: frame k as width *
// height * 3 bytes of RGB, top row first. True when written whole; false with
// error filled, after which the sink is not called again.
using FrameSink = std::function<bool(int k, const unsigned char* rgb, std::string& error)>;

// Starts the writer with buffers (at least 1) read-back buffers of width *
// height * 4 bytes. True on success; false with error filled.
bool capture_writer_begin(int width, int height, int buffers, FrameSink sink, std::string& error);
// A free buffer for the next frame's RGBA read-back, bottom row first (GL's
// order); waits while every buffer is queued. Null when the writer failed.
unsigned char* capture_writer_buffer();
// Queues the buffer last returned by capture_writer_buffer as frame k.
void capture_writer_submit(int k);
// Frames the sink has written whole so far.
int capture_writer_written();
// True once the sink failed: rendering more frames is wasted.
bool capture_writer_failed();
// Waits until every queued frame is written and the thread has ended. True
// on success; false with the sink's error.
bool capture_writer_finish(std::string& error);
// Stops the writer without writing the queued frames and waits for its
// thread (a frame being written is finished first). Safe when none runs.
void capture_writer_end();
