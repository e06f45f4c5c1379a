// The real binary on real X servers with real key presses: the window, its
// status line, the ways to end a run, and the display-mode switch.
#include "fixtures/process.h"
#include "tests/support/x11_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace {

// Matches a title such as "60.0 fps, bar: 1.0, ind: 1". The rate may be inf, ind may be negative,
// and the anchors leave no room for a suffix such as " paused".
const char* const status_line_pattern = "^(inf|[0-9]+\\.[0-9]) fps, bar: [0-9]+\\.[0-9], ind: -?[0-9]+$";

// The working directory of a run, with a short generated song in it under
// the name the presentation reads.
void prepare_run_dir(const TempDir& dir)
{
    std::string song = test_song(8);
    // A failed ASSERT leaves this helper alone: the test that called it is marked failed but runs
    // on.
    ASSERT_FALSE(song.empty()) << "the test song could not be made";
    // Throws if the link exists, so each run needs a directory of its own. The name is the music
    // path the options default to.
    std::filesystem::create_symlink(song, dir.file("Kalvatorppa_05.mp3"));
}

void expect_status_line(const std::string& title)
{
    EXPECT_TRUE(std::regex_match(title, std::regex(status_line_pattern))) << "title: \"" << title << "\"";
    EXPECT_LE(title.size(), 49u) << title;
}

TEST(WindowedPresentation, TitleIsTheStatusLineAndKeysEndTheRun)
{
    // Server, directory and process are new for each key, so the second key cannot pass on what
    // the first run left.
    for (const char* key : {"Escape", "alt+F4"}) {
        SCOPED_TRACE(key);
        XServer x({"-screen", "0", "1280x720x24"});
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        TempDir dir;
        prepare_run_dir(dir);
        ChildProcess child = spawn_process({intro_binary(), "--window"}, {x.env(), "INTRO_NO_DIALOGS=1"}, dir.path());

        std::string id;
        // The lambda stores its last answer in id, so once the wait succeeds id names the window
        // that shows a status line.
        bool shown = wait_until([&] { return !(id = status_window(x)).empty(); }, 60);
        if (!shown) {
            ProcessResult r = wait_process(child, 0);
            FAIL() << "no window with a status line appeared; exit " << r.exit_code << ", stderr:\n" << r.err;
        }
        expect_status_line(x_tool(x, {"xdotool", "getwindowname", id}));
        EXPECT_EQ(window_geometry(x, id), "0,0 1280x720");
        EXPECT_EQ(screen_size(x), "1280x720");

        // xdotool key types into the window that has the focus, and the test starts no window
        // manager to give it, so the window is focused first.
        x_tool(x, {"xdotool", "windowfocus", id});
        x_tool(x, {"xdotool", "key", key});
        ProcessResult r = wait_process(child, 60);
        EXPECT_FALSE(r.timed_out) << key << " did not end the run";
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(status_window(x), "") << "the window is gone";
    }
}

TEST(FullscreenPresentation, DisplayWithoutTheModeReportsWindowInitAndExits)
{
    XServer x({"-screen", "0", "800x600x24"});
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    prepare_run_dir(dir);
    ProcessResult r = run_process({intro_binary()}, {x.env(), "INTRO_NO_DIALOGS=1"}, 30, dir.path());
    ASSERT_FALSE(r.timed_out) << "the run waited for something";
    // A failed start still exits with 0, so the text on standard error is what tells it from a
    // normal run.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("error: window_init()!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("intro_init()!"), std::string::npos) << r.err;
    // The report comes first, then the way out.
    auto hint = r.err.find("hint: intro --window runs the presentation in a window");
    // find gives npos, the largest value, for a missing hint, and that would satisfy the order
    // check below, so its presence is checked on its own.
    EXPECT_NE(hint, std::string::npos) << r.err;
    EXPECT_GT(hint, r.err.find("error: window_init()!")) << r.err;
    EXPECT_EQ(screen_size(x), "800x600");
    std::string tree = x_tool(x, {"xwininfo", "-root", "-children"});
    EXPECT_NE(tree.find("0 children"), std::string::npos) << "a window was left behind:\n" << tree;
}

TEST(Presentation, WithoutAnyDisplayReportsWindowInitAndExits)
{
    const struct {
        const char* option;
        const char* display;  // DISPLAY's value
        const char* why;      // the reason standard error gives
    } cases[] = {
        {"", "", "DISPLAY and WAYLAND_DISPLAY name none"},
        {"--window", "", "DISPLAY and WAYLAND_DISPLAY name none"},
        // A display that is named but not there is tried again, then said so.
        {"--window", ":9876", "names cannot be reached"},
    };
    // Each run gets an empty WAYLAND_DISPLAY and its own directory as XDG_RUNTIME_DIR, so a
    // Wayland session on the testing machine is not picked up through the default socket.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " DISPLAY=" + c.display);
        TempDir dir;
        prepare_run_dir(dir);
        std::vector<std::string> argv{intro_binary()};
        if (*c.option)
            argv.push_back(c.option);
        // No INTRO_NO_DIALOGS: with no display there is no box to wait for anyway.
        ProcessResult r = run_process(
            argv, {std::string("DISPLAY=") + c.display, "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + dir.path()}, 30,
            dir.path());
        ASSERT_FALSE(r.timed_out) << "the run went on without a display";
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.err.find("error: window_init()!"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

// Xorg with the dummy driver can switch modes, unlike Xvfb.
class DisplayModeSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = xorg_dummy_server(dir_.file("Xorg.log"));
        if (!x_) {
            std::string log = read_file(dir_.file("Xorg.log"));
            if (log.size() > 3000)
                log = log.substr(log.size() - 3000);
            // Skipping in SetUp keeps the test body from running, so the body can use x_ without a
            // null check.
            GTEST_SKIP() << "Xorg with the dummy driver could not start on this machine (it needs root or a "
                            "setuid Xorg, and xserver-xorg-video-dummy). Log tail:\n"
                         << log;
        }
    }

    // Declared before x_ and so destroyed after it: the server object goes first, then the
    // directory its log is in.
    TempDir dir_;
    std::unique_ptr<XServer> x_;
};

TEST_F(DisplayModeSwitch, PresentationSwitchesTo1280x720AndGivesTheModeBack)
{
    const XServer& x = *x_;
    ASSERT_EQ(screen_size(x), "1920x1080");
    // SIGINT and SIGTERM end the run as Esc does; a crash or a hang-up ends it
    // by its signal, but the desktop's mode still comes back.
    struct Case {
        const char* ending;
        bool by_key;
        int sig;
        int dies_by;  // the signal that ends the process, 0: exit code 0
    } cases[] = {{"Esc", true, 0, 0},
                 {"SIGTERM", false, SIGTERM, 0},
                 {"SIGINT", false, SIGINT, 0},
                 {"SIGSEGV", false, SIGSEGV, SIGSEGV},
                 {"SIGHUP", false, SIGHUP, SIGHUP}};
    // The cases share one server, so each starts from the mode the run before it gave back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        TempDir run_dir;
        prepare_run_dir(run_dir);
        ChildProcess child = spawn_process({intro_binary()}, {x.env(), "INTRO_NO_DIALOGS=1"}, run_dir.path());

        std::string id;
        // Both have to hold in the same poll. The size is tested first, so id is filled when the
        // mode is already switched.
        bool running = wait_until(
            [&] { return screen_size(x) == "1280x720" && !(id = status_window(x)).empty(); }, 60);
        if (!running) {
            // Read before wait_process, so that the message shows the mode at the time the wait
            // for the window gave up.
            std::string size = screen_size(x);
            ProcessResult r = wait_process(child, 0);
            FAIL() << "no switch to 1280x720 with the window up (screen " << size << "); exit " << r.exit_code
                   << ", stderr:\n"
                   << r.err;
        }
        // xrandr puts a star after the rate in use, so the pattern tells the current mode from one
        // that is merely listed.
        std::string modes = x_tool(x, {"xrandr", "--current"});
        EXPECT_TRUE(std::regex_search(modes, std::regex("1280x720 +[0-9.]+\\*"))) << modes;
        EXPECT_EQ(window_geometry(x, id), "0,0 1280x720") << "the window covers the screen";
        expect_status_line(x_tool(x, {"xdotool", "getwindowname", id}));

        if (c.by_key) {
            x_tool(x, {"xdotool", "windowfocus", id});
            x_tool(x, {"xdotool", "key", "Escape"});
        } else {
            signal_process(child, c.sig);
        }
        ProcessResult r = wait_process(child, 60);
        EXPECT_FALSE(r.timed_out) << c.ending << " did not end the run";
        if (c.dies_by) {
            EXPECT_EQ(r.term_signal, c.dies_by) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
        }
        // Read after the wait for the process, so for SIGSEGV and SIGHUP too the mode must be back
        // although the run had no normal exit.
        EXPECT_EQ(screen_size(x), "1920x1080") << "the desktop's mode is back";
    }
}

}  // namespace
