// The i686 build, the one for the platform the presentation was made for,
// run where the kernel runs no 32-bit code: by the 32-bit wine of an i386
// root under user-mode emulation (tools/i686-wine.sh). Everything runs
// about fifty times slower than natively, so the runs are small: a frame
// at 320x180, windows at a quarter of their size, songs of a few bars.
#include "fixtures/process.h"
#include "platform/png_file.h"
#include "tests/support/x11_tools.h"
#include "tests/windows/wine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class I686 : public WineTest {
protected:
    I686() : WineTest(WindowsArch::x86) {}
};

TEST_F(I686, HelpSaysTheUsageOfBothModes)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    ProcessResult r = run_process(wine_command(windows_exe(arch_), {"--help"}, arch_), wine_env(x, arch_), 300,
                                  dir_.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string usage = without_carriage_returns(r.out + r.err);
    EXPECT_NE(usage.find("usage: intro [--window]"), std::string::npos) << usage;
    EXPECT_NE(usage.find("intro --capture DIR"), std::string::npos) << usage;
}

// Every GL entry point is called through a pointer with GL's own calling
// convention: a wrong one leaves the stack pointer wrong at the first call
// and the run dies before a frame. Both builds draw with wine's WGL on
// Mesa, so the same instant matches closely.
TEST_F(I686, TheFrameAt65sMatchesTheX64Builds)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    const std::vector<std::string> span = {"--from", "65", "--to", "65", "--fps", "1", "--size", "320x180"};
    struct Run {
        WindowsArch arch;
        const char* folder;
    } const runs[] = {{WindowsArch::x64, "x64"}, {WindowsArch::x86, "x86"}};
    std::vector<unsigned char> rgb[2];
    for (int i = 0; i < 2; ++i) {
        const Run& run = runs[i];
        SCOPED_TRACE(run.folder);
        std::vector<std::string> args = {"--capture", dir_.file(run.folder)};
        args.insert(args.end(), span.begin(), span.end());
        ProcessResult r =
            run_process(wine_command(windows_exe(run.arch), args, run.arch), wine_env(x, run.arch), 300, dir_.path());
        ASSERT_FALSE(r.timed_out) << r.err;
        ASSERT_EQ(r.exit_code, 0) << r.err;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(png_read_rgb((dir_.file(run.folder) + "/frame_000000.png").c_str(), width, height, rgb[i], error))
            << error;
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 180);
    }
    wine_end_all();
    // A black or flat frame would match anything black.
    EXPECT_GT(level_deviation(rgb[1]), 10.0);
    const double psnr = psnr_db(rgb[0], rgb[1]);
    std::printf("PSNR of the i686 frame at 65 s against the x64 one: %.2f dB\n", psnr);
    EXPECT_GE(psnr, 40.0);
}

// A song of two bars (3.3 s) in a window: the title carries the status
// line while it plays, and the song's end ends the run with 0.
TEST_F(I686, AShortSongsWindowedRunShowsTheStatusLineAndEndsByItself)
{
    XServer x({"-screen", "0", "1920x1080x24"});
    ASSERT_FALSE(x.display().empty());
    const std::string song = test_song(2);
    ASSERT_FALSE(song.empty());
    ChildProcess child = start(x, {"--window", "--music", song, "--scale", "0.25"}, dir_.path(), false);
    const std::string id = wait_for_window(x, child, "fps, bar: ", 300);
    ASSERT_FALSE(id.empty());
    ProcessResult r = wait_process(child, 300);
    ASSERT_FALSE(r.timed_out) << "the run did not end at the song's end";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The report box of a song that is not there, answered "i": Ignore goes on
// without a song, which ends the run at its first frame with 0.
TEST_F(I686, TheReportBoxOfAMissingSongAnswersIWithIgnore)
{
    XServer x({"-screen", "0", "1920x1080x24"});
    ASSERT_FALSE(x.display().empty());
    TempDir empty;
    ChildProcess child = start(x, {"--window", "--scale", "0.25"}, empty.path());
    const std::string box = wait_for_window(x, child, report_caption, 300);
    ASSERT_FALSE(box.empty());
    answer_box(x, box, report_caption, "i", child);
    ProcessResult r = wait_process(child, 300);
    ASSERT_FALSE(r.timed_out) << "the key did not answer the box";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(without_carriage_returns(r.err).find("Expression: hFile != INVALID_HANDLE_VALUE"), std::string::npos)
        << r.err;
}

// Xorg with the dummy driver switches modes: 1920x1080 -> 1280x720 while
// the presentation runs fullscreen, and back when it ends. Fullscreen draws
// at full size (no --scale there), a frame every couple of minutes under
// emulation, so the run ended is the one the report box ends at once.
class I686DesktopMode : public WineDesktopTest {
protected:
    I686DesktopMode() : WineDesktopTest(WindowsArch::x86) {}
};

TEST_F(I686DesktopMode, AbortOnTheReportBoxEndsWithThreeAndGivesTheModeBack)
{
    ChildProcess child = start(*x_, {}, dir_.path());
    const std::string box = wait_for_window(*x_, child, report_caption, 300);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(screen_size(*x_), "1280x720") << "the box shows over the switched display";
    answer_box(*x_, box, report_caption, "Return", child);
    ProcessResult r = wait_process(child, 300);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(screen_size(*x_), "1920x1080");
}

}  // namespace
