// Plays a tone of FRAMES sample frames through the Windows audio output as
// the player does (open, the whole buffer with play, the position read until
// it stands at the end, then stop and close at once, as the frame loop's end
// test and the teardown do), then again from the middle on a device opened
// anew, as a pause or a seek does. Every reading is printed, "read N", and
// each run ends with "end N". No sample of the tone is 0, so a recording of
// what was played tells how much of it was heard. Exit 0 when every check
// held: the position never went back, never passed the length, took several
// values on the way and stopped exactly at the length; 1 otherwise; 3
// without a device.
// Usage: waveout_clock.exe FRAMES
#include "platform/audio_output.h"
#include <string>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

static int play_through(const AudioOutputOps* out, const uint8_t* data, uint64_t frames)
{
    uint32_t latency = 0;
    std::string error;
    if (!out->open(nullptr, nullptr, &latency, error)) {
        std::printf("no device: %s\n", error.c_str());
        return 3;
    }
    if (!out->play(data, static_cast<uint32_t>(frames * 4), error)) {
        std::printf("play failed: %s\n", error.c_str());
        out->close();
        return 1;
    }
    int ok = 1;
    uint64_t last = 0;
    int values = 0;
    // A deadline only so that a stuck device cannot hang the test: 60 s of
    // readings for a song of at most a few seconds.
    for (int i = 0; i < 12000 && last != frames; ++i) {
        uint64_t p = out->position();
        std::printf("read %llu\n", static_cast<unsigned long long>(p));
        if (p < last || p > frames)
            ok = 0;
        if (p != last)
            ++values;
        last = p;
        if (p != frames)
            Sleep(5);
    }
    // At the end it stays there.
    for (int i = 0; i < 3; ++i) {
        uint64_t p = out->position();
        std::printf("read %llu\n", static_cast<unsigned long long>(p));
        ok = ok && p == last;
    }
    out->stop();
    out->close();
    std::printf("end %llu\n", static_cast<unsigned long long>(last));
    return ok && values >= 3 && last == frames ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: waveout_clock FRAMES\n");
        return 2;
    }
    uint64_t frames = std::strtoull(argv[1], nullptr, 10);
    std::vector<int16_t> tone(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<int16_t>(static_cast<int>(8000 * std::sin(static_cast<double>(i) * 0.0627)) | 1);
    const AudioOutputOps* out = &platform_audio_output();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tone.data());
    int first = play_through(out, bytes, frames);
    if (first != 0)
        return first;
    // From the middle on, on a device opened anew: the position counts from 0.
    uint64_t half = frames / 2;
    return play_through(out, bytes + half * 4, frames - half);
}
