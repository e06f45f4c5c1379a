// The per-frame timeline step and the one-off drawing of the 40 text slides.
#include "camera/camera.h"
#include "demo/scene_params.h"
#include "demo/text_slides.h"
#include "demo/timeline.h"

#include <benchmark/benchmark.h>

// The reason of the latest start step that failed.
static std::string failure_reason;

static void bm_timeline_update(benchmark::State& state)
{
    SceneParams block{};
    int32_t position = 0;
    for (auto _ : state) {
        timeline_update(position, block, true);
        benchmark::DoNotOptimize(block);
        // Moves through the positions and wraps below 7300000: 7299285 goes to 20, so the next lap
        // lands on different positions.
        position = (position + 735) % 7300000;
    }
}
BENCHMARK(bm_timeline_update);

static void bm_text_slides_init(benchmark::State& state)
{
    for (auto _ : state) {
        if (!text_slides_init("Times New Roman", failure_reason)) {
            state.SkipWithError("the face is missing");
            break;
        }
        benchmark::DoNotOptimize(slide_pixels(0)[0]);
    }
}
BENCHMARK(bm_text_slides_init)->Unit(benchmark::kMillisecond);
