// The live folder's reload, many times over: the resident memory after
// each hundred saves of scene.frag, each save a program that differs from
// the one before (so each is built), on the offscreen context. A reload
// that keeps anything of the program it replaces shows as a rise per save.
//
//   reload_bench [SAVES] [--built-in]
//
// SAVES defaults to 1000; --built-in saves the presentation's own program
// (about 14 kB, slow to build on a software driver) instead of a small one.
#include "app/workbench/live.h"
#include "camera/camera.h"
#include "demo/intro.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// The reason of the latest start step that failed.
static std::string failure_reason;

static double resident_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1.0;
}

int main(int argc, char** argv)
{
    int saves = 1000;
    bool built_in = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--built-in") == 0)
            built_in = true;
        else
            saves = std::atoi(argv[i]);
    }
    if (saves < 1) {
        std::fprintf(stderr, "usage: reload_bench [SAVES] [--built-in]\n");
        return 2;
    }
    std::string error;
    if (!offscreen_gl_init(160, 90, OffscreenFormat::rgba8, error)) {
        std::fprintf(stderr, "reload_bench: %s\n", error.c_str());
        return 1;
    }
    static FreeCamera camera;
    if (!demo_start(camera, failure_reason)) {
        std::fprintf(stderr, "reload_bench: the demo did not start: %s\n", failure_reason.c_str());
        return 1;
    }
    char folder[] = "/tmp/reload_bench_XXXXXX";
    if (!mkdtemp(folder) || !live_start(folder, error)) {
        std::fprintf(stderr, "reload_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string frag = std::string(folder) + "/scene.frag";
    const std::string base = built_in ? std::string(fragment_text)
                                      : "uniform vec4 v[10];\nvoid main() { gl_FragColor = vec4(v[0].x, 0.0, 0.0, 1.0); }\n";
    std::printf("%d saves of a %zu-byte program\n", saves, base.size());
    const auto start = std::chrono::steady_clock::now();
    std::printf("  saves %5d   resident %7.1f MB\n", 0, resident_mb());
    for (int k = 1; k <= saves; ++k) {
        {
            std::ofstream out(frag, std::ios::binary | std::ios::trunc);
            out << base << "// save " << k << "\n";
        }
        char title[64];
        int taken = 0;
        for (int tries = 0; taken == 0 && tries < 100000; ++tries) {
            title[0] = '\0';
            taken = live_frame(title, sizeof title);
            if (!taken)
                usleep(200);
        }
        if (!taken || live_has_error()) {
            std::fprintf(stderr, "reload_bench: save %d was not taken\n", k);
            return 1;
        }
        if (k % 100 == 0)
            std::printf("  saves %5d   resident %7.1f MB\n", k, resident_mb());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f s, %.1f ms a reload\n", seconds, 1000.0 * seconds / saves);
    live_end();
    std::remove(frag.c_str());
    std::remove((std::string(folder) + "/tracks.txt").c_str());
    rmdir(folder);
    offscreen_gl_end();
    return 0;
}
