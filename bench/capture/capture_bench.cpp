// What a capture costs on top of its rendering, at frame_bench's positions:
// each round runs `intro --capture` over a short span at each position and,
// in this process, renders the same frames alone (draw and wait, no read-back),
// alternating which goes first. Both sides leave their start-up out: the
// capture's own "ms/frame" line, and the sum of this process's frame times.
//
//   capture_bench [--frames N] [--rounds R] [--fps F] [--kind png|mp4|mkv|lossless] [--music PATH] [--intro PATH]
//
// A video needs the song (--music PATH); --intro names another build's binary. Prints the median ms per frame of
// each side for each position, and the ratio capture / rendering for each
// position and on the sum, each the median over the rounds.
#include "app/export/capture.h"
#include "bench/support/bench_scene.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "platform/offscreen_gl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int width = screen_width;
const int height = screen_height;
const double positions[] = {10.0, 30.0, 65.0, 100.0, 150.0};  // frame_bench's
constexpr int position_count = sizeof positions / sizeof positions[0];

struct Settings {
    int frames = 4;
    int rounds = 3;
    double fps = 8.0;
    std::string kind = "png";
    std::string music;
    std::string intro = INTRO_BINARY;
};

std::string shell_quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The capture's own figure for a span of s.frames frames from from_seconds;
// exits with the capture's messages when it fails.
double capture_ms(const Settings& s, const std::string& dir, double from_seconds)
{
    std::string out = dir + "/frames";
    if (s.kind != "png")
        out = dir + "/out." + (s.kind == "lossless" ? std::string("mkv") : s.kind);
    char span[96];
    std::snprintf(span, sizeof span, " --from %.17g --to %.17g --fps %.17g", from_seconds,
                  from_seconds + s.frames / s.fps, s.fps);
    std::string command = shell_quoted(s.intro) + " --capture " + shell_quoted(out) + span;
    if (s.kind == "lossless")
        command += " --lossless";
    if (!s.music.empty())
        command += " --music " + shell_quoted(s.music);
    command += " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        std::perror("capture_bench: popen");
        std::exit(1);
    }
    std::string text;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    const int status = pclose(pipe);
    const std::size_t line = text.find("captured ");
    const std::size_t at = text.find(" s (", line);
    if (status != 0 || line == std::string::npos || at == std::string::npos) {
        std::fprintf(stderr, "capture_bench: %s failed:\n%s", command.c_str(), text.c_str());
        std::exit(1);
    }
    std::filesystem::remove_all(out);
    return std::atof(text.c_str() + at + 4);
}

// The same frames drawn here, each waited for: ms per frame.
double render_ms(const Settings& s, double from_seconds)
{
    double total = 0.0;
    for (int k = 0; k < s.frames; ++k) {
        const auto start = std::chrono::steady_clock::now();
        intro_do(capture_frame_position(from_seconds, s.fps, k), bench_camera());
        offscreen_gl_finish();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return total / s.frames;
}

int parse(int argc, char** argv, Settings& s)
{
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && more)
            s.frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds") && more)
            s.rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--fps") && more)
            s.fps = std::max(1.0, std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--kind") && more)
            s.kind = argv[++i];
        else if (!std::strcmp(argv[i], "--intro") && more)
            s.intro = argv[++i];
        else if (!std::strcmp(argv[i], "--music") && more)
            s.music = argv[++i];
        else
            return 0;
    }
    const bool known = s.kind == "png" || s.kind == "mp4" || s.kind == "mkv" || s.kind == "lossless";
    return known && (s.kind == "png" || !s.music.empty());
}

}  // namespace

int main(int argc, char** argv)
{
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr, "usage: capture_bench [--frames N] [--rounds R] [--fps F] "
                             "[--kind png|mp4|mkv|lossless] [--music PATH] [--intro PATH] (a video needs --music)\n");
        return 2;
    }
    char dir_template[] = "/tmp/capture_bench_XXXXXX";
    if (!mkdtemp(dir_template)) {
        std::perror("capture_bench: mkdtemp");
        return 1;
    }
    const std::string dir = dir_template;
    if (!bench_scene_init("capture_bench", width, height, OffscreenFormat::rgba8))
        return 1;
    // The driver compiles on the first draw: keep that out of the times.
    offscreen_gl_viewport(1, 1);
    intro_do(capture_frame_position(positions[0], s.fps, 0), bench_camera());
    offscreen_gl_finish();
    offscreen_gl_viewport(width, height);

    std::printf("%dx%d on %s, %s capture, %d frames at %g fps from each position, %d rounds\n", width, height,
                offscreen_gl_backend(), s.kind.c_str(), s.frames, s.fps, s.rounds);
    std::vector<std::vector<double>> captured(position_count), rendered(position_count), ratio(position_count);
    std::vector<double> sum_ratio;
    for (int r = 0; r < s.rounds; ++r) {
        double sum_captured = 0.0, sum_rendered = 0.0;
        for (int p = 0; p < position_count; ++p) {
            double c = 0.0, m = 0.0;
            // Alternate the order so that a drift in the machine's load falls on both.
            if ((r + p) % 2 == 0) {
                c = capture_ms(s, dir, positions[p]);
                m = render_ms(s, positions[p]);
            } else {
                m = render_ms(s, positions[p]);
                c = capture_ms(s, dir, positions[p]);
            }
            captured[static_cast<std::size_t>(p)].push_back(c);
            rendered[static_cast<std::size_t>(p)].push_back(m);
            ratio[static_cast<std::size_t>(p)].push_back(c / m);
            sum_captured += c;
            sum_rendered += m;
            std::fprintf(stderr, "round %d, %6.2f s: capture %7.1f ms/frame, rendering %7.1f ms/frame\n", r + 1,
                         positions[p], c, m);
        }
        sum_ratio.push_back(sum_captured / sum_rendered);
    }
    std::filesystem::remove_all(dir);
    std::printf("position   capture ms/frame   rendering ms/frame   ratio\n");
    for (int p = 0; p < position_count; ++p) {
        const std::size_t i = static_cast<std::size_t>(p);
        std::printf("%7.2f s   %16.1f   %18.1f   %5.3f\n", positions[p], median(captured[i]), median(rendered[i]),
                    median(ratio[i]));
    }
    std::printf("on the sum: capture / rendering = %.3f (median of %d rounds; rounds:", median(sum_ratio), s.rounds);
    for (double x : sum_ratio)
        std::printf(" %.3f", x);
    std::printf(")\n");
    return 0;
}
