/*
 * Takes a bench to the point where it can draw. The context must come first, because demo_start
 * resolves entry points and creates GL objects in the current one.
 */
#include "bench/support/bench_scene.h"

#include "camera/camera.h"
#include "demo/intro.h"

#include <cstdio>
#include <string>

// The reason of the latest start step that failed.
static std::string failure_reason;

FreeCamera& bench_camera()
{
    // Built on the first call; every caller shares this one pose.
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
    if (!demo_start(bench_camera(), failure_reason)) {
        std::fprintf(stderr, "%s: intro_init()!\n%s: %s\n", program, program, failure_reason.c_str());
        return 0;
    }
    return 1;
}
