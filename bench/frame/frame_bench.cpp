// Whole 1280x720 frames (or of another size) on the offscreen context at a
// fixed set of positions: median milliseconds per frame (draw and read back)
// for each position.
//
//   frame_bench [--frames N] [--shadow-cap N] [--size WxH]
//                                               times the shipped program, or one
//                                               with another shadow step cap
//   frame_bench --shadow-report [--shadow-cap N]  per position: the most shadow
//                                               steps a pixel takes, how many pixels
//                                               the cap stops, and how far the capped
//                                               picture differs from an uncapped one
#include "bench/support/bench_scene.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The defaults stand unless --size overwrites both; main settles them before it makes the context
// and the buffers, and use_fragment_text restores the viewport from them.
static int width = screen_width;
static int height = screen_height;
static const int32_t positions[] = {441000, 1323000, 2866500, 4410000, 6615000};
// Must match the fragment text character for character, since with_cap finds the line by plain
// search.
static const char* const cap_line = "const int shadow_step_cap = 1000;";

// Swaps the first occurrence only. A missing match ends the program with status 1, so a changed
// shader can't be measured under a cap or counter that was never put in.
static std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "frame_bench: the fragment text has no \"%s\"\n", from.c_str());
        std::exit(1);
    }
    return text.replace(at, from.size(), to);
}

static std::string with_cap(const std::string& text, long cap)
{
    return replaced(text, cap_line, "const int shadow_step_cap = " + std::to_string(cap) + ";");
}

// The shadow steps of both passes, summed per pixel, in place of the colour.
static std::string counting(std::string text)
{
    text = replaced(text, "float softshadow(", "float shadow_steps_taken = 0.0;\nfloat softshadow(");
    // The match includes the indent and the newline, so reformatting that loop in the shader stops
    // the report.
    text = replaced(text, "        t = t + h;\n", "        t = t + h;\n        shadow_steps_taken += 1.0;\n");
    // The match ends in the middle of a statement. The new text therefore closes with the same
    // opening words behind if (false), so what follows still parses but no longer overwrites the
    // count.
    text = replaced(text, "    gl_FragColor = (vec4(outrgb, 1.0)",
                    "    gl_FragColor = vec4(shadow_steps_taken);\n    if (false) gl_FragColor = (vec4(outrgb, 1.0)");
    return text;
}

// Builds the text and makes it the program for slides with text; the blank slides keep theirs. The
// throwaway one-pixel frame makes the driver finish its compile here, cheaply, so that the next
// frame_ms doesn't time it.
static void use_fragment_text(const std::string& text)
{
    unsigned program = 0;
    build_shader_program(&program, vertex_text, text.c_str());
    intro_use_programs(program, intro_gl().blank_slide_program);
    offscreen_gl_viewport(1, 1);
    intro_do(positions[0], bench_camera());
    offscreen_gl_finish();
    offscreen_gl_viewport(width, height);
}

// The read-back waits for the drawing to end, so the clock covers the whole frame. rgb must
// already hold width * height * 3 bytes.
static double frame_ms(int32_t position, std::vector<unsigned char>& rgb)
{
    auto start = std::chrono::steady_clock::now();
    intro_do(position, bench_camera());
    offscreen_gl_read_rgb(rgb.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv)
{
    int frames = 5;
    long cap = 1000;
    bool report = false;
    // Numbers below 1, and words that atoi or atol read as 0, become 1. A size that doesn't parse
    // or lies outside 1 to 8192 falls through to the usage message.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--shadow-cap") && i + 1 < argc)
            cap = std::max(1L, std::atol(argv[++i]));
        else if (!std::strcmp(argv[i], "--shadow-report"))
            report = true;
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc &&
                 std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0 &&
                 width <= 8192 && height <= 8192)
            continue;
        else {
            std::fprintf(stderr, "usage: frame_bench [--frames N] [--shadow-cap N] [--size WxH] [--shadow-report]\n");
            return 2;
        }
    }
    // The report needs float pixels: an 8-bit target would clamp every count above 1.0.
    if (!bench_scene_init("frame_bench", width, height, report ? OffscreenFormat::rgba32f : OffscreenFormat::rgba8))
        return 1;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);

    if (!report) {
        use_fragment_text(with_cap(fragment_text, cap));
        std::printf("%dx%d frames on %s, shadow step cap %ld, median of %d\n", width, height, offscreen_gl_backend(),
                    cap, frames);
        for (int32_t position : positions) {
            std::vector<double> ms;
            for (int k = 0; k < frames; ++k)
                ms.push_back(frame_ms(position, rgb));
            // With 5 frames this takes index 2, the middle one; with 4 it also takes index 2, the
            // slower of the middle two.
            std::sort(ms.begin(), ms.end());
            std::printf("position %8d (%6.2f s): %8.1f ms/frame\n", position, position / static_cast<double>(sample_rate), ms[ms.size() / 2]);
        }
        return 0;
    }

    // The largest 32-bit signed value, so the shader's int constant still holds it.
    const long uncapped = 2147483647L;
    std::vector<float> counts(static_cast<std::size_t>(width) * height * 4);
    std::printf("shadow steps per pixel (both passes) on %s; cap %ld against none\n", offscreen_gl_backend(), cap);
    for (int32_t position : positions) {
        // Three programs are built for each position: one that counts without a cap, then the
        // uncapped and the capped picture.
        use_fragment_text(counting(with_cap(fragment_text, uncapped)));
        intro_do(position, bench_camera());
        offscreen_gl_read_rgba_float(counts.data());
        std::vector<float> steps;
        // All four channels carry the same count, so the first of each four is enough.
        for (std::size_t i = 0; i < counts.size(); i += 4)
            steps.push_back(counts[i]);
        std::sort(steps.begin(), steps.end());
        // Strictly more: at a cap of 1000, a pixel with 1000 steps is left out and one with 1001
        // is counted.
        long over = std::count_if(steps.begin(), steps.end(), [&](float s) { return s > static_cast<float>(cap); });

        use_fragment_text(with_cap(fragment_text, uncapped));
        double free_ms = frame_ms(position, rgb);
        // Copied because the capped frame overwrites rgb.
        std::vector<unsigned char> free_rgb = rgb;
        use_fragment_text(with_cap(fragment_text, cap));
        double capped_ms = frame_ms(position, rgb);
        long changed = 0;
        int largest = 0;
        // Compares channels, not pixels, so one pixel can add up to 3 to changed.
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            int d = std::abs(int(rgb[i]) - int(free_rgb[i]));
            changed += d > 0;
            largest = std::max(largest, d);
        }
        // The counts are sorted, so an index is a percentile: at 1280x720, 921600 * 999 / 1000
        // gives 920678, which leaves 921 pixels above it.
        std::printf("position %8d: median %5.0f, 99.9%% %6.0f, max %7.0f steps; %ld pixels over the cap; "
                    "%.0f ms uncapped, %.0f ms capped; %ld channel values differ, by at most %d\n",
                    position, steps[steps.size() / 2], steps[steps.size() * 999 / 1000], steps.back(), over,
                    free_ms, capped_ms, changed, largest);
    }
    return 0;
}
