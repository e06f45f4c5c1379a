/*
 * Runs the cross-built presentation under wine and follows it through its X windows. SetUp insists
 * on a prefix and a built program; start then joins wine_env and wine_command into a child
 * process. The id that wait_for_window returns is what answer_box needs to press keys on the box.
 * TearDown ends whatever still runs in the x64 prefix, so x64 tests sharing that prefix must not
 * overlap.
 */
#include "tests/windows/wine.h"

#include "tests/support/x11_tools.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

std::string windows_exe(WindowsArch arch)
{
    return std::string(INTRO_SOURCE_DIR) + (arch == WindowsArch::x86 ? "/build-win32" : "/build-win64") +
           "/intro.exe";
}

std::string wine_prefix(WindowsArch arch)
{
    std::ifstream in(std::string(INTRO_BINARY_DIR) +
                     (arch == WindowsArch::x86 ? "/i686-prefix.txt" : "/wine-prefix.txt"));
    // Stays empty when the file is missing or blank; SetUp and wine_end_all test for that.
    std::string path;
    std::getline(in, path);
    return path;
}

std::vector<std::string> wine_env(const XServer& x, WindowsArch arch)
{
    return {x.env(), "WINEPREFIX=" + wine_prefix(arch), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
            arch == WindowsArch::x86 ? "WINEARCH=win32" : "WINEARCH=win64"};
}

std::vector<std::string> wine_command(const std::string& exe, const std::vector<std::string>& args, WindowsArch arch)
{
    std::vector<std::string> argv;
    if (arch == WindowsArch::x86)
        argv = {"sh", std::string(INTRO_SOURCE_DIR) + "/tools/i686-wine.sh", exe};
    else
        argv = {"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void wine_end_all()
{
    const std::string prefix = wine_prefix(WindowsArch::x64);
    // TearDown runs even after SetUp failed for want of a prefix, so an empty one is expected
    // here.
    if (prefix.empty())
        return;
    run_process({"wineserver", "-k"}, {"WINEPREFIX=" + prefix}, 30);
    // Returns once the prefix's server has ended, so the next test does not meet one still
    // shutting down.
    run_process({"wineserver", "-w"}, {"WINEPREFIX=" + prefix}, 30);
}

std::string without_carriage_returns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void WineTest::SetUp()
{
    ASSERT_FALSE(wine_prefix(arch_).empty()) << "no wine prefix: the fixture that makes it did not run";
    ASSERT_TRUE(std::filesystem::exists(windows_exe(arch_))) << "run tools/build-windows.sh first";
}

void WineTest::TearDown()
{
    if (arch_ == WindowsArch::x64)
        wine_end_all();
}

ChildProcess WineTest::start(const XServer& x, const std::vector<std::string>& args, const std::string& cwd,
                             bool dialogs)
{
    std::vector<std::string> env = wine_env(x, arch_);
    env.push_back(dialogs ? "INTRO_NO_DIALOGS=0" : "INTRO_NO_DIALOGS=1");
    return spawn_process(wine_command(windows_exe(arch_), args, arch_), env, cwd);
}

std::string WineTest::wait_for_window(const XServer& x, ChildProcess& child, const std::string& text,
                                      double seconds)
{
    std::string id;
    // A run that ended without the window is not waited for to the deadline.
    const bool found =
        wait_until([&] { return !(id = window_named(x, text)).empty() || process_ended(child); }, seconds) &&
        !id.empty();
    if (!found) {
        // The whole group: an x86 run is a wrapper script's child.
        kill(-child.pid, SIGKILL);
        ProcessResult r = wait_process(child, 10);
        // Not a fatal failure: the caller runs on and must check for the empty id.
        ADD_FAILURE() << "no window named \"" << text << "\" appeared; exit " << r.exit_code << ", stderr:\n"
                      << r.err;
        return "";
    }
    return id;
}

void WineTest::answer_box(const XServer& x, const std::string& id, const std::string& text, const char* key,
                          const ChildProcess& child, double seconds)
{
    press(x, id, key);
    int polls = 0;
    wait_until(
        [&] {
            // A different window with the same caption also counts as gone, so a following box
            // never gets this key.
            if (process_ended(child) || window_named(x, text) != id)
                return true;
            // Again after two seconds with the box still there.
            if (++polls % 20 == 0)
                press(x, id, key);
            return false;
        },
        seconds);
}

void WineDesktopTest::SetUp()
{
    WineTest::SetUp();
    // A failed ASSERT in the base returns only from the base's SetUp, so it has to be checked
    // here.
    if (HasFatalFailure())
        return;
    x_ = xorg_dummy_server(log_dir_.file("Xorg.log"));
    if (!x_)
        GTEST_SKIP() << "Xorg with the dummy driver could not start on this machine (it needs root or a "
                        "setuid Xorg, and xserver-xorg-video-dummy)";
    ASSERT_EQ(screen_size(*x_), "1920x1080");
}
