// The desktop's display mode comes back on every way out of the process, and
// the real report boxes, shown on real X servers, are answered with real key
// presses and clicks.
#include "fixtures/process.h"
#include "tests/support/x11_tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>

namespace {

const char* const report_caption = "mp3player: assertion failed";

// Xorg with the dummy driver can switch modes, unlike Xvfb.
class DesktopMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = xorg_dummy_server(log_dir_.file("Xorg.log"));
        if (!x_)
            GTEST_SKIP() << "Xorg with the dummy driver could not start on this machine (it needs root or a "
                            "setuid Xorg, and xserver-xorg-video-dummy)";
        ASSERT_EQ(screen_size(*x_), "1920x1080");
    }

    // Starts the presentation in fullscreen in an empty directory (no song
    // there), with the real boxes unless dialogs is false.
    ChildProcess start_without_song(const TempDir& dir, bool dialogs)
    {
        std::vector<std::string> env{x_->env()};
        env.push_back(dialogs ? "INTRO_NO_DIALOGS=0" : "INTRO_NO_DIALOGS=1");
        return spawn_process({intro_binary()}, env, dir.path());
    }

    // The report box of the missing song, once it shows with the mode switched.
    std::string report_box(ChildProcess& child)
    {
        std::string id;
        if (!wait_until([&] { return !(id = window_named(*x_, report_caption)).empty(); }, 60)) {
            ProcessResult r = wait_process(child, 0);
            ADD_FAILURE() << "no report box appeared; exit " << r.exit_code << ", stderr:\n" << r.err;
            return "";
        }
        EXPECT_EQ(screen_size(*x_), "1280x720") << "the box shows over the switched display";
        return id;
    }

    // Starts a run without its song and presses key on the report box it
    // shows: the box, or "" when none showed (the test has failed then).
    std::string press_on_report_box(const TempDir& dir, ChildProcess& child, const char* key)
    {
        child = start_without_song(dir, true);
        const std::string box = report_box(child);
        if (!box.empty())
            press(*x_, box, key);
        return box;
    }

    TempDir log_dir_;
    std::unique_ptr<XServer> x_;
};

TEST_F(DesktopMode, EveryWayOutGivesTheModeBack)
{
    struct Case {
        const char* way;
        int exit_code;  // -1: ended by a signal
        int dies_by;
    } const cases[] = {{"return", 0, 0},        {"exit", 1, 0},          {"guard_exit", 3, 0},
                       {"terminate", -1, SIGABRT}, {"segv", -1, SIGSEGV}, {"abort", -1, SIGABRT},
                       {"hangup", -1, SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ProcessResult r = run_process({MODE_GUARD_PROBE, c.way}, {x_->env()}, 30);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, "switched\n") << r.err;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.term_signal, c.dies_by) << r.err;
        EXPECT_EQ(screen_size(*x_), "1920x1080") << "the desktop's mode is back";
    }
}

TEST_F(DesktopMode, MissingSongInFullscreenEndsWithThreeAndTheModeBack)
{
    TempDir dir;
    ChildProcess child = start_without_song(dir, false);
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(screen_size(*x_), "1920x1080");
    auto report = r.err.find("Line: 52");
    auto hint = r.err.find("hint: put Kalvatorppa_05.mp3 in the working directory");
    ASSERT_NE(report, std::string::npos) << r.err;
    ASSERT_NE(hint, std::string::npos) << r.err;
    EXPECT_GT(hint, report) << "the hint follows the report";
    EXPECT_NE(r.err.find("--music PATH"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tools/run.sh"), std::string::npos) << r.err;
}

TEST_F(DesktopMode, EnterOnTheReportBoxIsAbort)
{
    TempDir dir;
    ChildProcess child;
    ASSERT_FALSE(press_on_report_box(dir, child, "Return").empty());
    ProcessResult r = wait_process(child, 30);
    ASSERT_FALSE(r.timed_out) << "Enter did not answer the box";
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(screen_size(*x_), "1920x1080");
}

TEST_F(DesktopMode, EscDoesNotAnswerTheReportBoxAndIgnoreGoesOn)
{
    TempDir dir;
    ChildProcess child;
    const std::string box = press_on_report_box(dir, child, "Escape");
    ASSERT_FALSE(box.empty());
    // Had Esc answered, the run would now end with 3; Ignore instead goes on
    // without a song, which ends the run at its first frame with 0.
    ASSERT_TRUE(click_box_button(*x_, box, 2)) << "the box's buttons were not found";
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out) << "the click on Ignore did not answer the box";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screen_size(*x_), "1920x1080");
}

TEST_F(DesktopMode, InterruptWhileTheBoxWaitsEndsTheRunAsAbort)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        ChildProcess child = start_without_song(dir, true);
        std::string box = report_box(child);
        ASSERT_FALSE(box.empty());
        signal_process(child, sig);
        ProcessResult r = wait_process(child, 30);
        ASSERT_FALSE(r.timed_out) << "the signal left the process blocked in the box";
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_EQ(screen_size(*x_), "1920x1080");
        EXPECT_TRUE(wait_until([&] { return window_named(*x_, report_caption).empty(); }, 10));
    }
}

}  // namespace
