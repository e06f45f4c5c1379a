// The command line of the real binary: help, option errors and bounds, and
// tools/run.sh around it.
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

TEST(Cli, HelpListsOptionsAndKeys)
{
    ProcessResult r = run_process({intro_binary(), "--help"}, {}, 30);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    for (const char* part : {"--window", "--capture", "--from", "--to", "--fps", "--scale F|auto", "--target-fps",
                             "Esc", "F1", "Ctrl", "Backspace", "Pause / F5", "PageUp",
                             "Shift", "Home", "INTRO_NO_DIALOGS"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(Cli, OptionErrorsAreClearAndNonZero)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option: --frobnicate"},
        {{"--capture", "d", "--fps", "abc"}, "bad frame rate"},
        {{"--capture", "d", "--from", "soon"}, "bad time for --from"},
        {{"--capture"}, "needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{intro_binary()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 30);
        ASSERT_FALSE(r.timed_out);
        EXPECT_NE(r.exit_code, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

int count_lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Every count that follows from the options is checked before anything is
// allocated or created: a usage error, one line, exit 2, and no capture
// directory left behind. No song is needed to tell.
TEST(Cli, SpansAndRatesBeyondTheBoundsAreOneLineAndExitTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        // Its one frame lasted 68 000 s: positions wrapped, the sound track's size with them.
        {{"--fps", "1.47e-5", "--to", "0.01"}, "bad frame rate for --fps"},
        {{"--fps", "1e-4"}, "(a number from 0.01 to 1000)"},
        {{"--fps", "1e-5", "--from", "60", "--to", "60"}, "bad frame rate"},
        {{"--from", "50000", "--to", "50000"}, "beyond the last position to capture (163.333 s, the end of the fade)"},
        {{"--from", "60", "--to", "1e300"}, "--to 1e+300 s lies beyond"},
        {{"--from", "170"}, "--from 170 s lies beyond the last position"},
        {{"--capture", "other"}, "--capture is given more than once"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> argv{intro_binary(), "--capture", "frames"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("intro: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("frames"))) << r.err;
    }
}

// tools/run.sh builds in the repository but runs intro in the caller's
// folder: a relative --music and --capture mean what they mean there, and
// the song or its stand-in is looked for there. INTRO names the built binary,
// so nothing is built here.
TEST(RunScript, RelativePathsMeanTheCallersFolder)
{
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    const struct {
        const char* name;
        const char* song_here;  // the song's name in the caller's folder, "" for none
        std::vector<std::string> args;
        bool stand_in;
    } cases[] = {
        {"--music relative", "relative.mp3", {"--music", "relative.mp3"}, false},
        {"the song in the folder", "Kalvatorppa_05.mp3", {}, false},
        {"no song: the stand-in", "", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caller;
        if (*c.song_here)
            std::filesystem::copy_file(song, caller.file(c.song_here));
        // Without --to the capture reads the song: the whole of it, so one
        // frame at a rate of 0.01 spans it.
        std::vector<std::string> argv{"sh", std::string(INTRO_SOURCE_DIR) + "/tools/run.sh"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        for (const char* a : {"--capture", "relframes", "--from", "65", "--fps", "0.01", "--size", "320x180",
                              "--scale", "0.0625"})
            argv.push_back(a);
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1", "INTRO=" + intro_binary()}, 240, caller.path());
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(caller.file("relframes/frame_000000.png"))) << r.err;
        EXPECT_EQ(r.err.find("without music"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("stand-in") != std::string::npos, c.stand_in) << r.err;
        EXPECT_FALSE(std::filesystem::exists(std::string(INTRO_SOURCE_DIR) + "/relframes"));
    }
}

}  // namespace
