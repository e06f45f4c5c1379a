// The cross-built Windows presentation: its executables as the loader sees
// them, and the x64 one run under wine on real X servers, answered with real
// key presses. The x86 one runs under emulation in its own tests
// (test_i686_e2e.cpp); here both are read as the loader sees them.
#include "fixtures/process.h"
#include "platform/png_file.h"
#include "tests/support/x11_tools.h"
#include "tests/windows/wine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(WindowsExe, EachIsAGuiProgramForItsMachineImportingOnlySystemDlls)
{
    struct Case {
        WindowsArch arch;
        const char* objdump;
        const char* format;
    } const cases[] = {{WindowsArch::x86, "i686-w64-mingw32-objdump", "file format pei-i386"},
                       {WindowsArch::x64, "x86_64-w64-mingw32-objdump", "file format pei-x86-64"}};
    // What every Windows has; the C++ run-time, libgcc and winpthreads are
    // linked in, so none of their DLLs may be asked for.
    const std::vector<std::string> system_dlls = {"kernel32.dll", "user32.dll",  "gdi32.dll",   "opengl32.dll",
                                                  "msvcrt.dll",   "ole32.dll",   "winmm.dll",   "msacm32.dll",
                                                  "advapi32.dll", "oleaut32.dll", "shell32.dll", "windowscodecs.dll"};
    for (const Case& c : cases) {
        const std::string exe = windows_exe(c.arch);
        SCOPED_TRACE(exe);
        ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is missing: run tools/build-windows.sh";
        ProcessResult r = run_process({c.objdump, "-p", exe}, {}, 60);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(c.format), std::string::npos) << "not the machine's format";
        EXPECT_NE(r.out.find("(Windows GUI)"), std::string::npos) << "a console program would open a console window";
        std::istringstream lines(r.out);
        std::vector<std::string> imported;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("DLL Name: ");
            if (at != std::string::npos)
                imported.push_back(lower(line.substr(at + 10)));
        }
        EXPECT_NE(std::find(imported.begin(), imported.end(), "kernel32.dll"), imported.end()) << r.out;
        for (const std::string& dll : imported)
            EXPECT_NE(std::find(system_dlls.begin(), system_dlls.end(), dll), system_dlls.end())
                << dll << " is no system DLL";
    }
}

class Wine : public WineTest {
};

// GDI must give the face asked for, not a stand-in: with the prefix's
// replacement gone the slides refuse to draw, and with it back they draw.
TEST_F(Wine, TimesNewRomanIsTheFaceGdiGivesOnlyThroughTheReplacement)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    const std::string key = "HKCU\\Software\\Wine\\Fonts\\Replacements";
    const std::vector<std::string> capture = {"--capture", dir_.file("frames"), "--from", "10", "--to", "10",
                                              "--fps", "1", "--size", "320x180"};
    ProcessResult removed = run_process(wine_command("reg", {"delete", key, "/v", "Times New Roman", "/f"}),
                                        wine_env(x), 60);
    ASSERT_EQ(removed.exit_code, 0) << removed.err;
    ProcessResult without = run_process(wine_command(windows_exe(WindowsArch::x64), capture), wine_env(x), 120, dir_.path());
    // The mapping back, by the very command the start-up line tells a user.
    const std::vector<std::string> told = {"add", key, "/v", "Times New Roman", "/d", "Liberation Serif", "/f"};
    ProcessResult restored = run_process(wine_command("reg", told), wine_env(x), 60);
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(without.exit_code, 1) << without.err;
    EXPECT_NE(without.err.find("the system has no font \"Times New Roman\" (it would draw with"), std::string::npos)
        << without.err;
    EXPECT_NE(without.err.find("under wine, map it to Liberation Serif: wine reg add \"" + key +
                               "\" /v \"Times New Roman\" /d \"Liberation Serif\" /f (sh tools/wine-prefix.sh DIR"),
              std::string::npos)
        << without.err;

    ProcessResult with = run_process(wine_command(windows_exe(WindowsArch::x64), capture), wine_env(x), 120, dir_.path());
    EXPECT_EQ(with.exit_code, 0) << with.err;
    EXPECT_TRUE(std::filesystem::exists(dir_.file("frames/frame_000000.png"))) << with.err;
}

// The same instant captured by the Linux build and by the Windows build under
// wine: the scene is the same shader on the same llvmpipe, the slide glyphs
// come from GDI on one side and FreeType on the other.
TEST_F(Wine, CapturedFramesMatchTheLinuxBuildsAtTheSameInstant)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    struct Case {
        const char* at;         // seconds
        double least_psnr_db;
        const char* what;
    } const cases[] = {{"65", 30.0, "slide 12's glyphs drawn by each platform's renderer"},
                       {"159", 40.0, "a blank slide (bar 95.4)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string linux_dir = dir_.file(std::string("linux-") + c.at);
        const std::string windows_dir = dir_.file(std::string("windows-") + c.at);
        const std::vector<std::string> span = {"--from", c.at, "--to", c.at, "--fps", "1"};
        std::vector<std::string> linux_args = {intro_binary(), "--capture", linux_dir};
        linux_args.insert(linux_args.end(), span.begin(), span.end());
        std::vector<std::string> windows_args = {"--capture", windows_dir};
        windows_args.insert(windows_args.end(), span.begin(), span.end());
        ProcessResult on_linux = run_process(linux_args, {}, 120, dir_.path());
        ASSERT_EQ(on_linux.exit_code, 0) << on_linux.err;
        ProcessResult on_windows =
            run_process(wine_command(windows_exe(WindowsArch::x64), windows_args), wine_env(x), 120, dir_.path());
        ASSERT_EQ(on_windows.exit_code, 0) << on_windows.err;
        EXPECT_NE(on_windows.err.find("(WGL hidden window)"), std::string::npos) << on_windows.err;

        int lw = 0, lh = 0, ww = 0, wh = 0;
        std::vector<unsigned char> linux_rgb, windows_rgb;
        std::string png_error;
        ASSERT_TRUE(png_read_rgb((linux_dir + "/frame_000000.png").c_str(), lw, lh, linux_rgb, png_error)) << png_error;
        ASSERT_TRUE(png_read_rgb((windows_dir + "/frame_000000.png").c_str(), ww, wh, windows_rgb, png_error)) << png_error;
        ASSERT_EQ(ww, 1280);
        ASSERT_EQ(wh, 720);
        ASSERT_EQ(lw, ww);
        ASSERT_EQ(lh, wh);
        // A black or flat frame would match anything black.
        EXPECT_GT(level_deviation(windows_rgb), 10.0);
        const double psnr = psnr_db(linux_rgb, windows_rgb);
        std::printf("PSNR at %s s (%s): %.2f dB\n", c.at, c.what, psnr);
        EXPECT_GE(psnr, c.least_psnr_db);
    }
}

// A name outside the ANSI code page reaches the file system as it was
// typed: the capture writes into that very folder (never into a look-alike
// the code page maps it to, such as an earlier capture's "Omega"), and a song
// of such a name is found and read.
TEST_F(Wine, NamesOutsideTheAnsiCodePageReachTheFileSystemAsTyped)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    const std::string song = test_song(2);
    ASSERT_FALSE(song.empty());
    std::filesystem::copy_file(song, dir_.file("\u03a9song \u6f22\u5b57.mp3"));
    // An earlier capture of four frames in the folder the code page would pick.
    std::filesystem::create_directory(dir_.file("Omega"));
    for (int k = 0; k < 4; ++k)
        std::ofstream(dir_.file("Omega/frame_00000" + std::to_string(k) + ".png")) << "an earlier frame";
    const struct {
        const char* folder;
        bool music;  // with --music naming the song of such a name
    } cases[] = {{"\u03a9mega", false}, {"\u6f22\u5b57", false}, {"\u00e9t\u00e9 \U0001F3B5", false},
                 {"song", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"--capture", c.folder, "--from", "1", "--to", "1", "--fps", "1",
                                         "--size", "320x180"};
        if (c.music)
            args.insert(args.end(), {"--music", "\u03a9song \u6f22\u5b57.mp3"});
        // Wine reads the names in the command line and writes them to the
        // file system in the locale's encoding: a user's UTF-8 one.
        std::vector<std::string> env = wine_env(x);
        env.push_back("LC_ALL=C.UTF-8");
        ProcessResult r = run_process(wine_command(windows_exe(WindowsArch::x64), args), env, 120, dir_.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file(std::string(c.folder) + "/frame_000000.png")))
            << r.err;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(read_file(dir_.file("Omega/frame_00000" + std::to_string(k) + ".png")), "an earlier frame");
    }
    // Exactly the folders asked for, and the earlier one, are there.
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    EXPECT_EQ(folders,
              (std::set<std::string>{"Omega", "\u03a9mega", "\u6f22\u5b57", "\u00e9t\u00e9 \U0001F3B5", "song"}));
}

// The player's report box for a song that is not there, answered from the
// keyboard: Enter is Abort (exit 3), "i" is Ignore and the run goes on
// without a song, which ends it at its first frame with 0; "r" is Retry,
// which with no debugger attached goes on as Ignore.
TEST_F(Wine, TheReportBoxOfAMissingSongAnswersEnterWithAbortAndIWithIgnore)
{
    struct Case {
        const char* key;
        int exit_code;
    } const cases[] = {{"Return", 3}, {"i", 0}, {"r", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        XServer x({"-screen", "0", "1920x1080x24"});
        ASSERT_FALSE(x.display().empty());
        TempDir empty;
        ChildProcess child = start(x, {"--window"}, empty.path());
        const std::string box = wait_for_window(x, child, report_caption);
        ASSERT_FALSE(box.empty());
        answer_box(x, box, report_caption, c.key, child);
        ProcessResult r = wait_process(child, 60);
        ASSERT_FALSE(r.timed_out) << "the key did not answer the box";
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        r.err = without_carriage_returns(r.err);
        EXPECT_NE(r.err.find("File: mp3player\nLine: 52\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Program: Z:\\"), std::string::npos) << "the program's own path: " << r.err;
        EXPECT_NE(r.err.find("intro.exe"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Expression: hFile != INVALID_HANDLE_VALUE"), std::string::npos) << r.err;
        // The ways out that a Windows user has: the zip holds no tools/run.sh.
        EXPECT_NE(r.err.find("intro: hint: put Kalvatorppa_05.mp3 in the working directory or name the song with "
                             "--music PATH\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("tools/"), std::string::npos) << r.err;
        wine_end_all();
    }
}

// ffmpeg would run as a child process fed through pipes, which this build
// does not start: a video OUT is a usage error said in one line, before
// anything is read or rendered.
TEST_F(Wine, AVideoExportIsRefusedInOneLine)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    ProcessResult r = run_process(wine_command(windows_exe(WindowsArch::x64), {"--capture", "out.mp4"}), wine_env(x), 60,
                                  dir_.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // Of our lines (wine itself may say something of its own first).
    std::istringstream lines(without_carriage_returns(r.err));
    std::vector<std::string> ours;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("intro:", 0) == 0)
            ours.push_back(line);
    ASSERT_EQ(ours.size(), 1u) << r.err;
    EXPECT_EQ(ours[0], "intro: --capture out.mp4: video export is not available on Windows (it runs ffmpeg as a "
                       "child process); capture PNG frames into a folder and encode them with ffmpeg");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.mp4")));
}

// The help of a build that exports no video names only what it takes, and
// nothing of the source tree the zip does not hold.
TEST_F(Wine, TheHelpNamesOnlyWhatWindowsTakes)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    ProcessResult r = run_process(wine_command(windows_exe(WindowsArch::x64), {"--help"}), wine_env(x), 60, dir_.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* part : {"--capture DIR", "--window", "--music PATH", "--live DIR", "--scale F|auto", "--chunk K/N"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " missing from:\n" << r.out;
    for (const char* part : {"--lossless", "--chunk-plan", "--containers", "OUT.mp4", "ffmpeg", "tools/"})
        EXPECT_EQ(r.out.find(part), std::string::npos) << part << " in:\n" << r.out;
    // The zip's README.txt names no option that this help does not list.
    const std::string readme = read_file(std::string(INTRO_SOURCE_DIR) + "/tools/windows-readme.txt");
    ASSERT_FALSE(readme.empty());
    std::smatch option;
    for (auto at = readme.cbegin(); std::regex_search(at, readme.cend(), option, std::regex("--[a-z][a-z-]*"));
         at = option.suffix().first)
        EXPECT_NE(r.out.find("  " + option.str()), std::string::npos) << option.str() << " is in README.txt";
}

// Xvfb offers no 1280x720: the mode change fails, the box says which step,
// and Enter ends the run with 0.
TEST_F(Wine, ADisplayWithoutTheModeShowsTheWindowInitBoxAndEndsWithZero)
{
    XServer x({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(x.display().empty());
    ChildProcess child = start(x, {}, dir_.path());
    const std::string box = wait_for_window(x, child, "\"error\"");
    ASSERT_FALSE(box.empty());
    answer_box(x, box, "\"error\"", "Return", child);
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out) << "Enter did not answer the box";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("error: window_init()!"), std::string::npos) << r.err;
    EXPECT_EQ(screen_size(x), "1024x768");
}

// A windowed run of a stand-in song: the title carries the status line, and
// Esc ends the run with 0.
TEST_F(Wine, AWindowedRunShowsTheStatusLineInItsTitleAndEscEndsItWithZero)
{
    XServer x({"-screen", "0", "1920x1080x24"});
    ASSERT_FALSE(x.display().empty());
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    ChildProcess child = start(x, {"--window", "--music", song, "--scale", "0.25"}, dir_.path(), false);
    std::string title_window;
    // A title of a frame past the first: the clock runs.
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string id = window_named(x, "fps, bar: ");
            if (id.empty())
                return false;
            title_window = id;
            return window_named(x, "fps, bar: 0.0,").empty();
        },
        90))
        << "no status line of a running clock in a title; stderr:\n"
        << wait_process(child, 1).err;
    press(x, title_window, "Escape");
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out) << "Esc did not end the run";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A tap of Pause (xdotool's key: down and up at once) pauses the windowed
// run, and a second one resumes it: the title says " paused" in between.
TEST_F(Wine, APauseTapPausesAndASecondOneResumes)
{
    XServer x({"-screen", "0", "1920x1080x24"});
    ASSERT_FALSE(x.display().empty());
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    ChildProcess child = start(x, {"--window", "--music", song, "--scale", "0.25"}, dir_.path(), false);
    std::string id;
    ASSERT_TRUE(wait_until([&] { return !(id = window_named(x, "fps, bar: ")).empty(); }, 90))
        << wait_process(child, 1).err;
    press(x, id, "Pause");
    EXPECT_TRUE(wait_until([&] { return !window_named(x, " paused").empty(); }, 30)) << "Pause did not pause";
    press(x, id, "Pause");
    EXPECT_TRUE(wait_until([&] { return window_named(x, " paused").empty(); }, 30)) << "Pause did not resume";
    press(x, id, "Escape");
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out) << "Esc did not end the run";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A song of two bars (3.3 s) ends the run by itself, with 0.
TEST_F(Wine, AShortSongEndsTheRunByItself)
{
    XServer x({"-screen", "0", "1920x1080x24"});
    ASSERT_FALSE(x.display().empty());
    const std::string song = test_song(2);
    ASSERT_FALSE(song.empty());
    ChildProcess child = start(x, {"--window", "--music", song, "--scale", "0.25"}, dir_.path(), false);
    ProcessResult r = wait_process(child, 120);
    ASSERT_FALSE(r.timed_out) << "the run did not end at the song's end";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Xorg with the dummy driver switches modes: 1920x1080 -> 1280x720 while the
// presentation runs fullscreen, and back after Esc and after Abort.
class WineDesktopMode : public WineDesktopTest {
};

TEST_F(WineDesktopMode, EscGivesTheModeBack)
{
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    ChildProcess child = start(*x_, {"--music", song}, dir_.path(), false);
    std::string id;
    ASSERT_TRUE(wait_until([&] { return !(id = window_named(*x_, "fps, bar: ")).empty(); }, 90))
        << wait_process(child, 1).err;
    EXPECT_EQ(screen_size(*x_), "1280x720");
    press(*x_, id, "Escape");
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screen_size(*x_), "1920x1080");
}

TEST_F(WineDesktopMode, AbortOnTheReportBoxGivesTheModeBack)
{
    ChildProcess child = start(*x_, {}, dir_.path());
    const std::string box = wait_for_window(*x_, child, report_caption);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(screen_size(*x_), "1280x720") << "the box shows over the switched display";
    answer_box(*x_, box, report_caption, "Return", child);
    ProcessResult r = wait_process(child, 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(screen_size(*x_), "1920x1080");
}

}  // namespace
