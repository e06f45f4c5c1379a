// Capture from the command line, run as a user would: no song, a log file.
#include "audio/mp3player.h"
#include "platform/png_file.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

int count_lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// What stands at the song's name.
enum class AtSong { nothing, directory, fifo, too_large };

void put_at_song(const TempDir& dir, AtSong what)
{
    const std::string path = dir.file("Kalvatorppa_05.mp3");
    if (what == AtSong::directory)
        std::filesystem::create_directory(path);
    if (what == AtSong::fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (what == AtSong::too_large) {
        // Sparse: one byte more than a file of the longest song can have.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        std::filesystem::resize_file(path, mp3_largest_file + 1);
    }
}

// Without the song a video cannot be made: one line naming the file and the
// ways out, the usage exit code, and never the player's report. A FIFO there
// is refused at once rather than waited on, and a file too large to be a song
// before any of it is read.
TEST(CaptureSong, AVideoWithoutTheSongIsOneLineAndExitTwo)
{
    const struct {
        AtSong at_song;
        const char* why;
    } cases[] = {
        {AtSong::nothing, "No such file or directory"},
        {AtSong::directory, "not a regular file"},
        {AtSong::fifo, "not a regular file"},
        {AtSong::too_large, "1.63 GB, too large to be a song"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        put_at_song(dir, c.at_song);
        ProcessResult r = run_process({intro_binary(), "--capture", "out.mp4", "--from", "60", "--to", "62"},
                                      {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out) << c.why;
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        for (const char* part : {"Kalvatorppa_05.mp3", c.why, "--music PATH", "tools/run.sh", "stand-in"})
            EXPECT_NE(r.err.find(part), std::string::npos) << part << " in: " << r.err;
        EXPECT_EQ(r.err.find("Assertion"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
    }
}

// PNG frames need no song: what stands at its name instead is said, and the
// frames are rendered, whatever it is.
TEST(CaptureSong, PngFramesTellWhatStandsAtTheSongsName)
{
    for (AtSong at_song : {AtSong::fifo, AtSong::too_large}) {
        TempDir dir;
        put_at_song(dir, at_song);
        ProcessResult r = run_process({intro_binary(), "--capture", "frames", "--from", "60", "--to", "60",
                                       "--size", "320x180", "--scale", "0.0625"},
                                      {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(at_song == AtSong::fifo ? "(not a regular file): rendering the frames without music"
                                                     : "too large to be a song"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir.file("frames/frame_000000.png"))) << r.err;
    }
}

// A video's OUT is a regular file or a new name. A FIFO there would hold the
// export in open() until something read it; it is refused without opening it,
// as are a link to one, a directory and a device.
TEST(CaptureSong, AVideoOutputThatIsNoRegularFileIsOneLineAndExitTwo)
{
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.mp4").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("fifo.mp4"), dir.file("link.mkv"));
    std::filesystem::create_directory(dir.file("folder.webm"));
    std::filesystem::create_symlink("/dev/null", dir.file("null.mp4"));
    ASSERT_EQ(mkfifo(dir.file("chunk.part2.mkv").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"fifo.mp4"}, "the output fifo.mp4 is a FIFO"},
        {{"link.mkv"}, "the output link.mkv is a FIFO"},
        {{"folder.webm"}, "the output folder.webm is a directory"},
        {{"null.mp4"}, "the output null.mp4 is a device"},
        {{"chunk.mkv", "--chunk", "2/2"}, "the output chunk.part2.mkv is a FIFO"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{intro_binary(), "--capture"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        for (const char* a : {"--from", "60", "--to", "61", "--size", "320x180", "--scale", "0.0625", "--music"})
            argv.push_back(a);
        argv.push_back(song);
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out) << c.message;
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    struct stat info;
    ASSERT_EQ(stat(dir.file("fifo.mp4").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The span may run past a song shorter than the presentation, up to the end
// of the fade, and the run says where the song ends; past the fade it is
// refused. One frame is said as one frame.
TEST(CaptureSong, ASpanPastTheSongsEndIsSaidAndOnePastTheFadeRefused)
{
    const std::string song = test_song(40);  // 66.667 s
    ASSERT_FALSE(song.empty());
    TempDir dir;
    const std::vector<std::string> common{"--size", "320x180", "--scale", "0.0625", "--music", song};
    auto run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), intro_binary());
        argv.insert(argv.end(), common.begin(), common.end());
        return run_process(argv, {"INTRO_NO_DIALOGS=1"}, 120, dir.path());
    };
    ProcessResult past = run({"--capture", "past.mkv", "--from", "66", "--to", "67", "--fps", "1"});
    ASSERT_FALSE(past.timed_out);
    EXPECT_EQ(past.exit_code, 0) << past.err;
    EXPECT_NE(past.err.find("intro: the span runs past the end of the song at 66.667 s: the sound track is silent"),
              std::string::npos)
        << past.err;
    EXPECT_NE(past.err.find("captured 1 frame in "), std::string::npos) << past.err;

    ProcessResult within = run({"--capture", "within.mkv", "--from", "60", "--to", "61", "--fps", "2"});
    ASSERT_FALSE(within.timed_out);
    EXPECT_EQ(within.exit_code, 0) << within.err;
    EXPECT_EQ(within.err.find("past the end"), std::string::npos) << within.err;
    EXPECT_NE(within.err.find("captured 2 frames in "), std::string::npos) << within.err;

    ProcessResult beyond = run({"--capture", "beyond.mkv", "--from", "60", "--to", "170"});
    ASSERT_FALSE(beyond.timed_out);
    EXPECT_EQ(beyond.exit_code, 2) << beyond.err;
    EXPECT_EQ(count_lines(beyond.err), 1) << beyond.err;
    EXPECT_NE(beyond.err.find("--to 170 s lies beyond the last position to capture (163.333 s, the end of the fade)"),
              std::string::npos)
        << beyond.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("beyond.mkv")));
}

// A song that opens but is no MP3 fails the decoder's checks: still one line
// and exit 2, not the report.
TEST(CaptureSong, ASongThatIsNoMp3IsOneLineAndExitTwo)
{
    TempDir dir;
    {
        std::FILE* f = std::fopen(dir.file("Kalvatorppa_05.mp3").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not an mp3 file at all\n", f);
        std::fclose(f);
    }
    ProcessResult r = run_process({intro_binary(), "--capture", "out.mkv", "--from", "1", "--to", "2"},
                                  {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot read the song Kalvatorppa_05.mp3"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mkv")));
}

// PNG frames need no song when the span is given; the log says so. In a log
// file, progress comes as whole lines, never carriage returns.
TEST(CaptureSong, PngFramesWithoutTheSongRenderWithoutMusic)
{
    TempDir dir;
    ProcessResult r = run_process({intro_binary(), "--capture", "frames", "--from", "60", "--to", "60.1", "--fps",
                                   "20", "--scale", "0.0625"},
                                  {"INTRO_NO_DIALOGS=1"}, 120, dir.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("rendering the frames without music"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("captured 2 frames in"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("frames/frame_000001.png")));
}

double psnr_against_720p(const std::string& frame, const std::string& frame_720p)
{
    ProcessResult r = run_process({"ffmpeg", "-hide_banner", "-i", frame, "-i", frame_720p, "-filter_complex",
                                   "[0]scale=1280:720:flags=area[a];[a][1]psnr", "-f", "null", "-"},
                                  {}, 60);
    std::size_t at = r.err.find("average:");
    return at == std::string::npos ? -1.0 : std::atof(r.err.c_str() + at + 8);
}

// Other sizes show the same picture: scaled down to 1280x720 a frame is close
// to the 1280x720 frame of the same instant. (4K renders at a quarter of its
// size here, which keeps the test cheap and shows the size of the output.)
TEST(CaptureSize, LargerFramesShowThePictureOf720p)
{
    TempDir dir;
    auto capture = [&](const std::string& name, const std::vector<std::string>& extra, const char* at = "65") {
        std::vector<std::string> argv{intro_binary(), "--capture", dir.file(name), "--from", at, "--to", at};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 120);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return dir.file(name + "/frame_000000.png");
    };
    const std::string base = capture("720p", {});
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* dimensions;
        double min_psnr;
    } cases[] = {
        {"1080p", {"--size", "1920x1080"}, "1920,1080", 24.0},
        {"4k", {"--size", "3840x2160", "--scale", "0.25"}, "3840,2160", 22.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frame = capture(c.name, c.args);
        ProcessResult size = run_process(
            {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", frame}, {}, 30);
        EXPECT_EQ(size.out, std::string(c.dimensions) + "\n");
        EXPECT_GT(psnr_against_720p(frame, base), c.min_psnr);
    }
    // The measure tells pictures apart: another instant is far from it.
    EXPECT_LT(psnr_against_720p(capture("later", {}, "70"), base), 20.0);
}

// A full disk while PNG frames are written: a small file system of its own
// (tmpfs in a private mount namespace, so nothing outlives the test). The run
// ends with exit code 1 and a message naming the frame; every frame file left
// is a whole picture, with no gap and no temporary file.
TEST(CaptureFaults, AFullDiskLeavesOnlyWholeFrames)
{
    TempDir dir;
    const std::string script =
        "mkdir -p \"$1/small\" && mount -t tmpfs -o size=200k tmpfs \"$1/small\" || exit 100\n"
        "\"$2\" --capture \"$1/small/frames\" --from 60 --to 61 --fps 30 --size 320x180 --scale 0.0625\n"
        "code=$?\n"
        "cp -r \"$1/small/frames\" \"$1/frames\"\n"
        "exit $code\n";
    ProcessResult r = run_process({"unshare", "-m", "sh", "-c", script, "sh", dir.path(), intro_binary()},
                                  {"INTRO_NO_DIALOGS=1"}, 120);
    ASSERT_FALSE(r.timed_out);
    if (r.exit_code == 100)
        GTEST_SKIP() << "cannot mount a small file system here (needs root): " << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    int frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("frames")))
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    for (;; ++frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", frames);
        const std::string path = dir.file("frames") + name;
        if (!std::filesystem::exists(path))
            break;
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        std::string png_error;
        EXPECT_TRUE(png_read_rgb(path.c_str(), w, h, rgb, png_error)) << png_error;
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 180);
    }
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 30);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("frames")), {}), frames);
    EXPECT_NE(r.err.find("frame " + std::to_string(frames) + " not written"), std::string::npos) << r.err;
}

// The ffmpeg child of a running intro; -1 when there is none.
pid_t ffmpeg_child_of(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = read_file(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(ffmpeg)") == std::string::npos)
            continue;
        int ppid = -1;
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == parent)
            return static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    }
    return -1;
}

// ffmpeg killed in the middle of a video export: exit code 1, a message that
// says so, no partial file, and no wait for frames that can no longer go anywhere.
TEST(CaptureFaults, AKilledFfmpegEndsTheExport)
{
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    TempDir dir;
    ChildProcess intro = spawn_process({intro_binary(), "--capture", dir.file("out.mp4"), "--from", "60", "--to", "64",
                                        "--size", "320x180", "--scale", "0.25", "--music", song},
                                       {"INTRO_NO_DIALOGS=1"});
    pid_t ffmpeg = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ffmpeg < 0 && std::chrono::steady_clock::now() < deadline) {
        ffmpeg = ffmpeg_child_of(intro.pid);
        if (ffmpeg < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(ffmpeg, 0) << "intro never started ffmpeg";
    kill(ffmpeg, SIGKILL);
    ProcessResult r = wait_process(intro, 120);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg stopped taking frames: it was killed by signal 9"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("captured"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
}

}  // namespace

namespace {

// 1 when process pid has a file in dir open: ffmpeg has begun its output.
bool has_file_open_in(pid_t pid, const std::string& dir)
{
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && target.string().rfind(dir + "/", 0) == 0)
            return true;
    }
    return false;
}

// Ended: no such process, or one that only waits to be reaped.
bool process_ended(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void write_text(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// How a capture ended by each signal ends: the stopping signals after
// removing what is unfinished, exit code 1 or the signal again; SIGKILL as it
// always does.
struct SignalCase {
    int sig;
    int exit_code;    // -1 when it ends by a signal
    int term_signal;  // 0 when it exits
};

// Waits until the capture is writing, then sends the case's signal and waits
// for the capture to end as the case says. False, with the test failed, when
// it never began writing (never says what it was waiting for) or never ended.
bool interrupt_while_writing(ChildProcess& intro, const SignalCase& c, const std::function<bool()>& writing,
                             const char* never, std::string* err = nullptr)
{
    if (!wait_until(writing, 60)) {
        wait_process(intro, 1);
        ADD_FAILURE() << never;
        return false;
    }
    signal_process(intro, c.sig);
    ProcessResult r = wait_process(intro, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.term_signal, c.term_signal) << r.err;
    if (err)
        *err = r.err;
    return !r.timed_out;
}

// The one line a capture ended by a caught signal says, with what it leaves:
// a log shows why the capture ended.
void expect_stopped_line(const std::string& err, int sig, const std::string& words)
{
    const std::string line = std::string("intro: stopped by SIG") + sigabbrev_np(sig) + ": " + words + "\n";
    const std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << line << " in: " << err;
    EXPECT_TRUE(at == 0 || err[at - 1] == '\n') << err;
    EXPECT_EQ(err.find("stopped by", at + line.size()), std::string::npos) << "said once: " << err;
}

// A video export stopped by a signal, once ffmpeg has begun its output:
// nothing new under the output's name, an earlier file there as it was, and
// no sound track staged in TMPDIR. After SIGKILL, which cannot be caught,
// only a temporary name may be left.
TEST(CaptureSignals, AnInterruptedExportLeavesNoFileAndTheEarlierOneAsItWas)
{
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    const SignalCase cases[] = {{SIGTERM, 1, 0}, {SIGINT, 1, 0}, {SIGHUP, -1, SIGHUP}, {SIGKILL, -1, SIGKILL}};
    const std::string earlier = "an earlier export, to be kept until a new one is whole";
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        TempDir dir;
        TempDir tmp;
        write_text(dir.file("out.mp4"), earlier);
        ChildProcess intro =
            spawn_process({intro_binary(), "--capture", dir.file("out.mp4"), "--from", "60", "--to", "70", "--size",
                           "320x180", "--scale", "0.25", "--music", song},
                          {"INTRO_NO_DIALOGS=1", "TMPDIR=" + tmp.path()});
        pid_t ffmpeg = -1;
        const auto writing = [&] {
            if (ffmpeg < 0)
                ffmpeg = ffmpeg_child_of(intro.pid);
            return ffmpeg > 0 && has_file_open_in(ffmpeg, dir.path());
        };
        std::string err;
        if (!interrupt_while_writing(intro, c, writing, "ffmpeg never began its output", &err))
            return;
        if (c.sig != SIGKILL)
            expect_stopped_line(err, c.sig, dir.file("out.mp4") + " is not written, its unfinished file is removed");
        // ffmpeg ends too: killed along, or at the end of its input after SIGKILL.
        EXPECT_TRUE(wait_until([&] { return process_ended(ffmpeg); }, 60)) << "ffmpeg " << ffmpeg << " runs on";
        // (Compared whole: a video printed as text is of no help.)
        EXPECT_TRUE(read_file(dir.file("out.mp4")) == earlier) << "out.mp4 is not the earlier file any more";
        for (const auto& name : names_in(dir.path()))
            if (name != "out.mp4") {
                EXPECT_EQ(c.sig, SIGKILL) << name << " left behind";
                EXPECT_TRUE(ends_with(name, ".partial")) << name;
            }
        EXPECT_TRUE(names_in(tmp.path()).empty()) << "the sound track was staged in TMPDIR";
    }
}

// A PNG capture stopped by a signal while a frame is being written: the
// frame's temporary file goes, and every frame file left is a whole picture.
TEST(CaptureSignals, AnInterruptedPngCaptureLeavesOnlyWholeFrames)
{
    // At 3840x2160 writing a frame takes longer than rendering it (at
    // --scale 0.0625), so a frame is being written most of the time.
    const SignalCase cases[] = {{SIGTERM, 1, 0}, {SIGINT, 1, 0}, {SIGHUP, -1, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        TempDir dir;
        const std::string frames = dir.file("frames");
        ChildProcess intro = spawn_process({intro_binary(), "--capture", frames, "--from", "60", "--to", "63",
                                            "--fps", "10", "--size", "3840x2160", "--scale", "0.0625"},
                                           {"INTRO_NO_DIALOGS=1"});
        const auto writing = [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(frames, ec))
                if (ends_with(entry.path().string(), ".partial"))
                    return true;
            return false;
        };
        std::string err;
        if (!interrupt_while_writing(intro, c, writing, "no frame was ever being written", &err))
            return;
        expect_stopped_line(err, c.sig,
                            "the frames written so far are in " + frames + ", the one being written is removed");
        for (const auto& name : names_in(frames)) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(ends_with(name, ".png"));
            int w = 0, h = 0;
            std::vector<unsigned char> rgb;
            std::string png_error;
            EXPECT_TRUE(png_read_rgb((frames + "/" + name).c_str(), w, h, rgb, png_error)) << png_error;
            EXPECT_EQ(w, 3840);
            EXPECT_EQ(h, 2160);
        }
    }
}

// A frame's temporary name is made anew: a link found there (planted, or
// left) is removed and never written through, a killed run's file is replaced.
TEST(CaptureFrames, ATemporaryNameIsNeverWrittenThrough)
{
    TempDir dir;
    const std::string frames = dir.file("frames");
    std::filesystem::create_directory(frames);
    write_text(dir.file("victim"), "not a frame");
    std::filesystem::create_symlink(dir.file("victim"), frames + "/frame_000000.png.partial");
    write_text(frames + "/frame_000001.png.partial", "half a frame of a killed run");
    ProcessResult r = run_process({intro_binary(), "--capture", frames, "--from", "60", "--to", "60.2", "--fps", "10",
                                   "--size", "320x180", "--scale", "0.0625"},
                                  {"INTRO_NO_DIALOGS=1"}, 120);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(dir.file("victim")) == "not a frame") << "a frame was written through the link";
    EXPECT_EQ(names_in(frames), (std::set<std::string>{"frame_000000.png", "frame_000001.png"}));
    for (const char* name : {"frame_000000.png", "frame_000001.png"}) {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        std::string png_error;
        EXPECT_TRUE(png_read_rgb((frames + "/" + name).c_str(), w, h, rgb, png_error)) << png_error;
        EXPECT_FALSE(std::filesystem::is_symlink(frames + "/" + name)) << name;
    }
}

// Frames of an earlier, longer capture in the same folder would play on
// after this capture's: the frame files numbered from this span's count on
// are removed, and the run says so. A chunk does the same (the count is the
// whole span's) and leaves the other chunks' frames alone; other files stay.
TEST(CaptureFrames, AShorterCaptureRemovesTheFramesOfALongerOneBeyondIt)
{
    const struct {
        const char* chunk;  // empty: the whole span
        std::set<std::string> rendered;
    } cases[] = {
        {"", {"frame_000000.png", "frame_000001.png"}},
        {"1/2", {"frame_000000.png"}},
        {"2/2", {"frame_000001.png"}},
    };
    const std::set<std::string> others{"notes.txt", "frame_12.png", "frame_000003.jpg"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        TempDir dir;
        const std::string frames = dir.file("frames");
        std::filesystem::create_directory(frames);
        for (const char* name : {"frame_000000.png", "frame_000001.png", "frame_000002.png", "frame_000003.png",
                                 "frame_000009.png.partial", "frame_1000000.png"})
            write_text(frames + "/" + name, "an earlier capture's frame");
        for (const auto& name : others)
            write_text(frames + "/" + name, "not a frame");
        std::vector<std::string> argv{intro_binary(), "--capture", frames, "--from", "60", "--to", "60.1",
                                      "--fps", "20", "--size", "320x180", "--scale", "0.0625"};
        if (*c.chunk)
            argv.insert(argv.end(), {"--chunk", c.chunk});
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 120);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("removed 4 frame files numbered 2 and above from " + frames), std::string::npos)
            << r.err;
        std::set<std::string> want = others;
        want.insert({"frame_000000.png", "frame_000001.png"});
        EXPECT_EQ(names_in(frames), want);
        for (const auto& name : c.rendered) {
            int w = 0, h = 0;
            std::vector<unsigned char> rgb;
            std::string png_error;
            EXPECT_TRUE(png_read_rgb((frames + "/" + name).c_str(), w, h, rgb, png_error)) << name << ": " << png_error;
        }
    }
}

}  // namespace
