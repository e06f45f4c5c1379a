// The real binary under injected faults, on Xvfb: each ends with a clear
// message and a defined exit code, without hanging; the start-up failure
// boxes show for real and close with Enter; and the window shows its class
// background until the first frame.
#include "fixtures/process.h"
#include "tests/support/x11_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The working directory of a run, with a short generated song in it under
// the name the presentation reads.
void prepare_run_dir(const TempDir& dir, int bars)
{
    std::string song = test_song(bars);
    ASSERT_FALSE(song.empty()) << "the test song could not be made";
    std::filesystem::create_symlink(song, dir.file("Kalvatorppa_05.mp3"));
}

// A fontconfig set-up that knows no fonts at all.
std::string write_empty_font_config(const TempDir& dir)
{
    std::string path = dir.file("no-fonts.conf");
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><dir>"
                        << dir.file("no-fonts") << "</dir><cachedir>" << dir.file("fc-cache")
                        << "</cachedir></fontconfig>\n";
    return path;
}

struct StartFailure {
    const char* name;
    const char* screen;       // Xvfb's screen
    bool window;              // --window
    bool no_fonts;            // FONTCONFIG_FILE names a set-up without fonts
    const char* extra_env;    // or ""
    const char* box;          // the caption's text: "window_init()!" or "intro_init()!"
    const char* why;          // what standard error says about the cause
};

const StartFailure start_failures[] = {
    {"display_without_1280x720", "800x600x24", false, false, "", "window_init()!", "offers no 1280x720 mode"},
    {"no_gl_2", "1280x720x24", true, false, "MESA_GL_VERSION_OVERRIDE=1.4", "window_init()!",
     "cannot create the OpenGL context"},
    {"no_font_for_times_new_roman", "1280x720x24", true, true, "", "intro_init()!",
     "font \"Times New Roman\" not found"},
};

// Each start-up failure shows its box for real; Enter closes it and the run
// ends with 0, its cause said on standard error.
TEST(StartFailureBoxes, ShowAndCloseWithEnter)
{
    for (const StartFailure& c : start_failures) {
        SCOPED_TRACE(c.name);
        XServer x({"-screen", "0", c.screen});
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        TempDir dir;
        prepare_run_dir(dir, 8);
        std::vector<std::string> env{x.env(), "INTRO_NO_DIALOGS=0"};
        if (c.no_fonts)
            env.push_back("FONTCONFIG_FILE=" + write_empty_font_config(dir));
        if (*c.extra_env)
            env.push_back(c.extra_env);
        std::vector<std::string> argv{intro_binary()};
        if (c.window)
            argv.push_back("--window");
        ChildProcess child = spawn_process(argv, env, dir.path());
        std::string box;
        bool shown = wait_until([&] { return !(box = window_named(x, "\"error\"")).empty(); }, 60);
        if (!shown) {
            ProcessResult r = wait_process(child, 0);
            FAIL() << "no box appeared; exit " << r.exit_code << ", stderr:\n" << r.err;
        }
        // No other window is left behind the box: the display was given back first.
        EXPECT_EQ(window_named(x, "testiholve"), "");
        press(x, box, "Return");
        ProcessResult r = wait_process(child, 30);
        ASSERT_FALSE(r.timed_out) << "Enter did not close the box";
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("error: ") + c.box), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(window_named(x, "\"error\""), "") << "the box is gone";
    }
}

// From its creation until the first frame is swapped in (a second or more on
// llvmpipe), the window shows its class background: red 48, green 32, blue 16.
TEST(Window, ShowsTheClassBackgroundUntilTheFirstFrame)
{
    XServer x({"-screen", "0", "1280x720x24"});
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    prepare_run_dir(dir, 8);
    ChildProcess child = spawn_process({intro_binary(), "--window"}, {x.env(), "INTRO_NO_DIALOGS=1"}, dir.path());
    std::vector<unsigned char> pixel;
    // The window is titled "testiholve" until the frame loop sets the status line.
    bool seen = wait_until(
        [&] {
            if (window_named(x, "\"testiholve\"").empty())
                return false;
            pixel = x11_grab(x, 640, 360, 1, 1);
            return true;
        },
        60);
    bool before_first_frame = !window_named(x, "\"testiholve\"").empty();
    signal_process(child, SIGTERM);
    ProcessResult r = wait_process(child, 30);
    ASSERT_TRUE(seen) << "no window appeared; stderr:\n" << r.err;
    ASSERT_TRUE(before_first_frame) << "the first frame came before the window could be read";
    ASSERT_EQ(pixel.size(), 3u);
    EXPECT_EQ(int(pixel[0]), 48);
    EXPECT_EQ(int(pixel[1]), 32);
    EXPECT_EQ(int(pixel[2]), 16);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// No sound device to open: said once, and the song keeps time silently to its end.
TEST(Sound, NoDeviceRunsSilentlyToTheSongsEnd)
{
    XServer x({"-screen", "0", "1280x720x24"});
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    prepare_run_dir(dir, 3);  // 5 s
    auto started = std::chrono::steady_clock::now();
    ProcessResult r = run_process({intro_binary(), "--window", "--scale", "0.25"},
                                  {x.env(), "INTRO_NO_DIALOGS=1", "SDL_AUDIODRIVER=pulseaudio",
                                   "PULSE_SERVER=unix:" + dir.file("no-such-socket")},
                                  60, dir.path());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("no sound: "), std::string::npos) << r.err;
    EXPECT_GE(seconds, 5.0) << "the silent clock ran ahead of the song";
}

// The sound server goes away in the middle of the song: the clock keeps time
// and the song still ends the run.
TEST(Sound, DeviceLostMidSongStillEndsTheRun)
{
    XServer x({"-screen", "0", "1280x720x24"});
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    auto pulse = std::make_unique<PulseServer>();
    if (pulse->server().empty())
        GTEST_SKIP() << "PulseAudio did not start";
    TempDir dir;
    prepare_run_dir(dir, 6);  // 10 s
    auto started = std::chrono::steady_clock::now();
    ChildProcess child = spawn_process({intro_binary(), "--window", "--scale", "0.25"},
                                       {x.env(), "INTRO_NO_DIALOGS=1", "SDL_AUDIODRIVER=pulseaudio", pulse->env(),
                                        "HOME=" + dir.path()},
                                       dir.path());
    // Playing: the status line shows a bar past the first.
    bool playing = wait_until(
        [&] {
            std::string id = status_window(x);
            std::string title = id.empty() ? "" : x_tool(x, {"xdotool", "getwindowname", id});
            return title.find("bar: 1.") != std::string::npos || title.find("bar: 2.") != std::string::npos;
        },
        60);
    pulse.reset();  // the server is killed
    ProcessResult r = wait_process(child, 60);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(playing) << r.err;
    ASSERT_FALSE(r.timed_out) << "the run did not end after the device was lost";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GE(seconds, 10.0) << "the song ended early";
}

// A whole run to the song's end at a quarter of the size: in the sanitizer
// build this is the real binary under AddressSanitizer, UBSan and
// LeakSanitizer, which report on standard error and fail the exit code.
TEST(WholeRun, AThirtySecondSongPlaysToItsEndAtAQuarterOfTheSize)
{
    XServer x({"-screen", "0", "1280x720x24"});
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    prepare_run_dir(dir, 18);  // 18 bars of 5/3 s: 30 s
    ProcessResult r = run_process({intro_binary(), "--window", "--scale", "0.25"}, {x.env(), "INTRO_NO_DIALOGS=1"},
                                  150, dir.path());
    ASSERT_FALSE(r.timed_out) << "the run did not end with its song";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

}  // namespace
