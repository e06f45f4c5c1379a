// What drawing a program from the live folder in bands costs: frames of a
// copy of the built-in program (so not the built-in one, which is drawn
// whole) at 1280x720 on the offscreen context, drawn in bands as a windowed
// run draws them and drawn whole, alternately at the same positions. Prints
// the median milliseconds of a frame each way and their ratio.
//
//   band_bench [ROUNDS]
//
// ROUNDS (default 5) frames each way at each of five positions.
#include "app/workbench/live.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "platform/mono_clock.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <GL/gl.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The reason of the latest start step that failed.
static std::string failure_reason;

static bool never_stop()
{
    return false;
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: band_bench [ROUNDS]\n");
        return 2;
    }
    std::string error;
    if (!offscreen_gl_init(screen_width, screen_height, OffscreenFormat::rgba8, error)) {
        std::fprintf(stderr, "band_bench: %s\n", error.c_str());
        return 1;
    }
    static FreeCamera camera;
    if (!demo_start(camera, failure_reason)) {
        std::fprintf(stderr, "band_bench: the demo did not start: %s\n", failure_reason.c_str());
        return 1;
    }
    char folder[] = "/tmp/band_bench_XXXXXX";
    if (!mkdtemp(folder) || !live_start(folder, error)) {
        std::fprintf(stderr, "band_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string frag = std::string(folder) + "/scene.frag";
    {
        std::ofstream out(frag, std::ios::binary | std::ios::trunc);
        out << fragment_text << "// edited\n";
    }
    char title[64] = "";
    for (int tries = 0; live_frame(title, sizeof title) == 0 && tries < 100000; ++tries)
        usleep(200);
    if (live_has_error()) {
        std::fprintf(stderr, "band_bench: the copy was not taken\n");
        return 1;
    }
    const double seconds[] = {20.0, 45.0, 65.0, 100.0, 150.0};
    std::vector<double> banded, whole;
    const auto frame_ms = [&](double at, bool bands) {
        live_bound_draws(bands ? never_stop : nullptr);
        glFinish();
        const uint64_t began = mono_now_ns();
        intro_do(static_cast<int32_t>(at * sample_rate), camera);
        glFinish();
        return static_cast<double>(mono_now_ns() - began) / 1e6;
    };
    // One frame each way first: the driver builds its code at the first draw.
    frame_ms(seconds[0], true);
    frame_ms(seconds[0], false);
    for (int r = 0; r < rounds; ++r)
        for (double at : seconds) {
            banded.push_back(frame_ms(at, true));
            whole.push_back(frame_ms(at, false));
        }
    if (live_has_error()) {
        std::fprintf(stderr, "band_bench: the copy was dropped as too slow\n");
        return 1;
    }
    const double b = median(banded), w = median(whole);
    std::printf("%zu frames each way at 1280x720: in bands %.1f ms, whole %.1f ms (median), ratio %.3f\n",
                banded.size(), b, w, b / w);
    live_end();
    std::remove(frag.c_str());
    std::remove((std::string(folder) + "/tracks.txt").c_str());
    rmdir(folder);
    offscreen_gl_end();
    return 0;
}
