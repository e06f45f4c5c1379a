/*
 * Makes the offscreen context before starting the demo on it, and stops at the first failure. The
 * demo gets the same static camera that bench_camera later hands to every caller.
 */
#include "bench/support/bench_scene.h"

#include "camera/camera.h"
#include "demo/intro.h"

#include <cstdio>
#include <string>

FreeCamera& bench_camera()
{
    static FreeCamera camera;
    return camera;
}

int bench_scene_init(const char* program, int width, int height, OffscreenFormat format)
{
    std::string error;
    if (!offscreen_gl_init(width, height, format, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 0;
    }
    if (!demo_start(bench_camera())) {
        std::fprintf(stderr, "%s: intro_init()!\n", program);
        return 0;
    }
    return 1;
}
