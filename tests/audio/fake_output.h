// A fake audio device and a fake monotonic clock, driven by the test.
#pragma once
#include "platform/audio_output.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FakeOutput {
    bool open_fails = false;
    bool start_fails = false;
    uint32_t latency = 0;
    int opened = 0, started = 0, stopped = 0, closed = 0;
    std::vector<const char*> calls; // "open", "start", "stop", "close" in order
    AudioPull pull = nullptr;
    void* user = nullptr;
    std::vector<uint8_t> played; // everything pulled, in order
    // A device that is handed one buffer: what it was handed, and the frames
    // it says it has played.
    const uint8_t* handed = nullptr;
    uint32_t handed_bytes = 0;
    uint64_t position = 0;
};

inline FakeOutput fake_a, fake_b;
inline uint64_t fake_now = 0;

inline uint64_t fake_clock()
{
    return fake_now;
}

template <FakeOutput* F> struct FakeOps {
    static bool open(AudioPull pull, void* user, uint32_t* latency, std::string& error)
    {
        F->calls.push_back("open");
        if (F->open_fails) {
            error = "fake device refuses";
            return false;
        }
        F->opened = 1;
        F->pull = pull;
        F->user = user;
        *latency = F->latency;
        return true;
    }
    static bool start(uint64_t, std::string& error)
    {
        F->calls.push_back("start");
        F->started = 1;
        if (F->start_fails)
            error = "fake device does not start";
        return !F->start_fails;
    }
    static void stop()
    {
        F->calls.push_back("stop");
        F->stopped = 1;
    }
    static void close()
    {
        F->calls.push_back("close");
        F->closed = 1;
        F->pull = nullptr;
    }
    static const AudioOutputOps* ops()
    {
        static const AudioOutputOps o = {"fake", open, start, nullptr, stop, close, nullptr, nullptr};
        return &o;
    }
};

// A device that plays one buffer handed to it whole and counts what it played.
template <FakeOutput* F> struct FakeBufferOps {
    static bool play(const uint8_t* data, uint32_t bytes, std::string& error)
    {
        F->calls.push_back("play");
        F->handed = data;
        F->handed_bytes = bytes;
        F->position = 0;
        if (F->start_fails)
            error = "fake device does not play";
        return !F->start_fails;
    }
    static uint64_t position() { return F->position; }
    static const AudioOutputOps* ops()
    {
        static const AudioOutputOps o = {"fake_buffer",         FakeOps<F>::open, FakeOps<F>::start, nullptr,
                                         FakeOps<F>::stop,      FakeOps<F>::close, play,             position};
        return &o;
    }
};

// The device's thread asks for frames at the fake time.
inline void fake_pull(FakeOutput& f, uint32_t frames)
{
    std::vector<uint8_t> buffer(frames * 4u, 0xAA);
    f.pull(f.user, buffer.data(), frames * 4u);
    f.played.insert(f.played.end(), buffer.begin(), buffer.end());
}

inline void reset_fakes()
{
    fake_a = FakeOutput{};
    fake_b = FakeOutput{};
    fake_now = 1000000000ull;
}
