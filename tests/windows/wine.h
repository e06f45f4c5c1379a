// Test support for the Windows build under wine: where the cross-built
// programs are, the environment and command that run them in the test run's
// prefix (made once per run by a fixture, see CMakeLists.txt), and a test
// base that starts the presentation and waits for its windows.
#pragma once
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

enum class WindowsArch {
    x64,  // build-win64, run by the machine's wine64
    x86,  // build-win32, run by the i386 root's wine under emulation (tools/i686-wine.sh)
};

// The caption of the music player's report box.
inline constexpr const char* report_caption = "mp3player: assertion failed";

// The cross-built presentation of arch.
std::string windows_exe(WindowsArch arch);
// The prefix the fixture made for arch in this run; empty when there is none.
std::string wine_prefix(WindowsArch arch = WindowsArch::x64);
// WINEPREFIX, the quiet settings and DISPLAY for a wine program of arch on x.
std::vector<std::string> wine_env(const XServer& x, WindowsArch arch = WindowsArch::x64);
// The command that runs the Windows program exe (or a wine tool such as
// "reg") with args: {"wine", exe, args...} for x64, through
// tools/i686-wine.sh for x86.
std::vector<std::string> wine_command(const std::string& exe, const std::vector<std::string>& args,
                                      WindowsArch arch = WindowsArch::x64);
// Ends every process of the x64 prefix (a wine program left by a failed
// test, and the wineserver), so that the next test starts clean. An x86 run
// needs none: its wineserver ends with the run's namespace.
void wine_end_all();
// Standard error of a Windows program is a text stream: its lines end in CRLF.
std::string without_carriage_returns(std::string text);

// A test that runs the presentation of one arch under wine.
class WineTest : public ::testing::Test {
protected:
    explicit WineTest(WindowsArch arch = WindowsArch::x64) : arch_(arch) {}
    void SetUp() override;
    void TearDown() override;

    // The presentation with args on x, in cwd; dialogs off answers every
    // message box by itself (INTRO_NO_DIALOGS).
    ChildProcess start(const XServer& x, const std::vector<std::string>& args, const std::string& cwd,
                       bool dialogs = true);
    // The first window whose name holds text, waited for; "" when none came
    // (the test has failed then, with the run's output said).
    std::string wait_for_window(const XServer& x, ChildProcess& child, const std::string& text,
                                double seconds = 90);

    // Presses key on the box named text (found as window id) until the box
    // is gone or the run has ended: a key that comes before the box takes
    // input, as on a busy machine, is lost, and a box is answered only once.
    void answer_box(const XServer& x, const std::string& id, const std::string& text, const char* key,
                    const ChildProcess& child, double seconds = 60);

    WindowsArch arch_;
    TempDir dir_;
};

// A test on Xorg with the dummy driver, whose display starts at 1920x1080
// and switches modes as a real one does; skipped, saying why, where Xorg
// cannot start.
class WineDesktopTest : public WineTest {
protected:
    explicit WineDesktopTest(WindowsArch arch = WindowsArch::x64) : WineTest(arch) {}
    void SetUp() override;

    TempDir log_dir_;
    std::unique_ptr<XServer> x_;
};
