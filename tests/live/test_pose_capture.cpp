// A view found in free flight, kept as the --eye and --target that P prints:
// the capture started with them renders the very frame free flight showed.
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "fixtures/process.h"
#include "platform/key_codes.h"
#include "platform/offscreen_gl.h"
#include "platform/png_file.h"
#include "tests/live/draw_frame.h"
#include "tests/support/held_keys.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int width = 320, height = 180;

// One frame's key step with these keys held: each goes down in the first
// step it is held in.
void step(InputFrame& input, std::initializer_list<uint32_t> held)
{
    input_frame_holding(input, held);
    camera_keys(frame_camera, input.keys);
}

std::vector<unsigned char> draw(int32_t position) { return draw_frame(width, height, position); }

std::vector<unsigned char> capture_at(const std::string& seconds, const std::vector<std::string>& extra)
{
    TempDir dir;
    std::vector<std::string> argv = {intro_binary(), "--capture", dir.file("frames"), "--from", seconds, "--to",
                                     seconds, "--size", "320x180"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 300, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::string png_error;
    EXPECT_TRUE(png_read_rgb(dir.file("frames/frame_000000.png").c_str(), w, h, rgb, png_error)) << png_error;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return rgb;
}

TEST(PoseCapture, TheCaptureWithThePrintedOptionsEqualsTheFreeFlightFrame)
{
    std::string error;
    ASSERT_TRUE(offscreen_gl_init(width, height, OffscreenFormat::rgba8, error)) << error;
    ASSERT_TRUE(demo_start(frame_camera));
    ASSERT_TRUE(render_scale_init(1.0, width, height));
    const int32_t position = static_cast<int32_t>(std::lround(65.0 * sample_rate));
    draw(position);  // the scripted eye of this bar, where free flight starts from

    // Into free flight, then up, right and a turn: a pose no script holds.
    InputFrame input{};
    step(input, {key_f1});
    for (int i = 0; i < 5; ++i)
        step(input, {key_arrow_up, key_arrow_right});
    for (int i = 0; i < 3; ++i)
        step(input, {key_control, key_arrow_left});
    step(input, {});
    StreamCapture out(stdout);
    step(input, {key_p});
    const std::string line = out.finish();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("--eye (\\S+) --target (\\S+)\n"))) << line;
    const std::vector<unsigned char> flight = draw(position);
    offscreen_gl_end();

    const auto pasted = capture_at("65", {"--eye", m[1], "--target", m[2]});
    ASSERT_EQ(pasted.size(), flight.size());
    EXPECT_TRUE(pasted == flight) << "the capture at " << m[1] << " / " << m[2] << " is not the free-flight frame";

    // The options are what makes it so: the scripted capture is another picture.
    const auto scripted = capture_at("65", {});
    ASSERT_EQ(scripted.size(), flight.size());
    EXPECT_FALSE(scripted == flight);
}

}  // namespace
