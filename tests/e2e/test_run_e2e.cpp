// Whole runs of the presentation: it ends with its song, reports a missing
// song, flies its camera from real key presses, takes a key tapped within a
// frame, starts where it is told, and
// exports a video whose sound is the song to the sample.
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "fixtures/process.h"
#include "tests/support/x11_tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using std::chrono::steady_clock;

// A run directory holding the song under the name the presentation reads.
void put_song(const TempDir& dir, int bars)
{
    std::string song = test_song(bars);
    ASSERT_FALSE(song.empty()) << "the test song could not be made";
    std::filesystem::create_symlink(song, dir.file("Kalvatorppa_05.mp3"));
}

std::string wait_for_window(const XServer& x, ChildProcess& child, double seconds)
{
    std::string id;
    if (!wait_until([&] { return !(id = status_window(x)).empty(); }, seconds)) {
        ProcessResult r = wait_process(child, 0);
        ADD_FAILURE() << "no window with a status line appeared; exit " << r.exit_code << ", stderr:\n" << r.err;
        return "";
    }
    return id;
}

TEST(Song, AShortSongEndsTheRunByItself)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    put_song(dir, 2);  // 3 1/3 s
    const auto start = steady_clock::now();
    ProcessResult r = run_process({intro_binary(), "--window"}, {x.env(), "INTRO_NO_DIALOGS=1"}, 60, dir.path());
    const double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
    ASSERT_FALSE(r.timed_out) << "the run did not end with its song";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // It ran the song out rather than stopping at once.
    EXPECT_GE(seconds, 10.0 / 3.0) << r.err;
}

// A start at or past the song's end is refused in one line with 2, as a
// capture's span past the song is; one just inside it runs.
TEST(Song, AStartAtOrPastTheSongsEndIsRefused)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    put_song(dir, 2);  // 3 1/3 s
    for (const char* start : {"b2", "1000"}) {
        SCOPED_TRACE(start);
        ProcessResult r = run_process({intro_binary(), "--window", "--scale", "0.25", "--start", start},
                                      {x.env(), "INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("lies at or past the end of the song (3.333 s)"), std::string::npos) << r.err;
    }
    ProcessResult inside = run_process({intro_binary(), "--window", "--scale", "0.25", "--start", "3"},
                                       {x.env(), "INTRO_NO_DIALOGS=1"}, 60, dir.path());
    ASSERT_FALSE(inside.timed_out);
    EXPECT_EQ(inside.exit_code, 0) << inside.err;
    EXPECT_EQ(inside.err.find("past the end"), std::string::npos) << inside.err;
}

// A FIFO at the song's name is no song either: it is not waited on, which
// no key and no close of the window could end.
TEST(Song, AMissingSongIsReportedAtItsLineAndEndsTheRunWithThree)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "nothing");
        TempDir dir;
        if (fifo) {
            ASSERT_EQ(mkfifo(dir.file("Kalvatorppa_05.mp3").c_str(), 0600), 0);
        }
        ProcessResult r = run_process({intro_binary(), "--window"}, {x.env(), "INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 3);
        for (const char* part : {"File: mp3player", "Line: 52", "Expression: hFile != INVALID_HANDLE_VALUE"})
            EXPECT_NE(r.err.find(part), std::string::npos) << part << " in:\n" << r.err;
        EXPECT_EQ(status_window(x), "");
    }
}

// Waits until the window's title has changed this many times: every change
// is a frame begun since the call (the title is set at the top of each
// frame). A frame whose title repeats the last one only makes the wait
// longer. False at the deadline.
bool wait_frames(const XServer& x, const std::string& id, int frames, double seconds)
{
    std::string last = x_tool(x, {"xdotool", "getwindowname", id});
    int seen = 0;
    return wait_until(
        [&] {
            std::string now = x_tool(x, {"xdotool", "getwindowname", id});
            if (now != last) {
                ++seen;
                last = now;
            }
            return seen >= frames;
        },
        seconds);
}

// The camera reads held keys once a frame, so a key is held until frames
// have gone by, however slow they are on a loaded machine.
bool hold(const XServer& x, const std::string& id, const char* key, int frames)
{
    x_tool(x, {"xdotool", "keydown", key});
    bool seen = wait_frames(x, id, frames, 60);
    x_tool(x, {"xdotool", "keyup", key});
    return seen;
}

// A windowed run that takes keys: a 48-bar song, started at bar 8 and focused.
// A quarter of the resolution keeps llvmpipe at several frames a second.
// From bar 8 the song has 66 s left: enough for every key to show its
// effect in the slowest build (the sanitizers) before the song ends.
void start_for_keys(const XServer& x, const TempDir& dir, ChildProcess& child, std::string& id)
{
    put_song(dir, 48);
    child = spawn_process({intro_binary(), "--window", "--scale", "0.25", "--start", "b8"},
                          {x.env(), "INTRO_NO_DIALOGS=1"}, dir.path());
    id = wait_for_window(x, child, 60);
    ASSERT_FALSE(id.empty());
    x_tool(x, {"xdotool", "windowfocus", "--sync", id});
}

struct Eye {
    double x, y, z;
};

// The eyes printed by P so far.
std::vector<Eye> printed_eyes(const ChildProcess& child)
{
    std::vector<Eye> eyes;
    std::string out = read_file(child.out_path);
    std::regex line("eye (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)  target");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        eyes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    return eyes;
}

TEST(FreeFlight, F1AndAHeldArrowMoveTheCameraAndEscStillEndsTheRun)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    ChildProcess child;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(start_for_keys(x, dir, child, id));

    // P prints once a press, in free flight only: held until its line is out.
    auto print_eye = [&](std::size_t count) {
        x_tool(x, {"xdotool", "keydown", "p"});
        bool printed = wait_until([&] { return printed_eyes(child).size() == count; }, 60);
        x_tool(x, {"xdotool", "keyup", "p"});
        return printed;
    };
    ASSERT_TRUE(hold(x, id, "F1", 3)) << "no frames: " << read_file(child.err_path);
    ASSERT_TRUE(print_eye(1)) << read_file(child.err_path);
    const Eye before = printed_eyes(child)[0];
    auto picture_before = x11_grab(x, 0, 0, screen_width, screen_height);

    ASSERT_TRUE(hold(x, id, "Up", 3)) << read_file(child.err_path);
    ASSERT_TRUE(print_eye(2)) << read_file(child.err_path);
    const Eye after = printed_eyes(child)[1];
    // The picture of a frame drawn after the move.
    ASSERT_TRUE(wait_frames(x, id, 2, 60));
    auto picture_after = x11_grab(x, 0, 0, screen_width, screen_height);

    // Up raises the eye 0.2 a frame along world up, and nothing else moves it in free flight.
    EXPECT_GE(after.y - before.y, 0.2 - 1e-3);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.z, before.z, 1e-3);
    EXPECT_GT(mean_difference(picture_before, picture_after), 0.5);

    x_tool(x, {"xdotool", "key", "Escape"});
    ProcessResult r = wait_process(child, 60);
    EXPECT_FALSE(r.timed_out) << "Esc did not end the run";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The bar in a status line, or -1.
double title_bar(const std::string& title)
{
    std::smatch m;
    return std::regex_search(title, m, std::regex("bar: ([0-9.]+)")) ? std::stod(m[1]) : -1.0;
}

// Holds the keys (pressed in order, released in reverse) until the title
// meets the condition, however slow the frames are; the last title seen,
// empty at the deadline.
std::string hold_until(const XServer& x, const std::string& id, std::vector<const char*> keys,
                       const std::function<bool(const std::string&)>& condition)
{
    for (const char* key : keys)
        x_tool(x, {"xdotool", "keydown", key});
    std::string title;
    bool met = wait_until([&] { return condition(title = x_tool(x, {"xdotool", "getwindowname", id})); }, 60);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        x_tool(x, {"xdotool", "keyup", *key});
    return met ? title : "";
}

TEST(PlayerKeys, PauseHoldsThePictureAndPageKeysAndHomeSeekByBars)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    ChildProcess child;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(start_for_keys(x, dir, child, id));
    const auto paused = [](const std::string& t) { return t.find(" paused") != std::string::npos; };
    // Free flight, so that P prints: a line is a frame gone by.
    ASSERT_TRUE(hold(x, id, "F1", 3)) << "no frames: " << read_file(child.err_path);

    std::string title = hold_until(x, id, {"Pause"}, paused);
    ASSERT_FALSE(title.empty()) << "Pause did not pause: " << read_file(child.err_path);
    // Frames go on while paused (each P press prints in its own frame), and
    // they show the same bar and the same picture. The picture is read once
    // the frame that paused has surely been replaced.
    // A release and the next press may fall between the same two frames,
    // which then see P still held: pressed again until a line comes.
    const auto print_eye = [&] {
        const std::size_t count = printed_eyes(child).size() + 1;
        return wait_until(
            [&] {
                x_tool(x, {"xdotool", "keydown", "p"});
                bool printed = wait_until([&] { return printed_eyes(child).size() >= count; }, 2);
                x_tool(x, {"xdotool", "keyup", "p"});
                return printed;
            },
            60);
    };
    ASSERT_TRUE(print_eye()) << "no frames while paused: " << read_file(child.err_path);
    // The frame that paused may show the bar it read before the key (a slow
    // frame, under the sanitizers, is a tenth of a bar); the bar held is the
    // one of the frames after it.
    title = x_tool(x, {"xdotool", "getwindowname", id});
    const double bar = title_bar(title);
    ASSERT_GE(bar, 8.0) << title;
    ASSERT_TRUE(print_eye()) << read_file(child.err_path);
    auto picture_before = x11_grab(x, 0, 0, screen_width, screen_height);
    ASSERT_TRUE(print_eye()) << read_file(child.err_path);
    ASSERT_TRUE(print_eye()) << read_file(child.err_path);
    auto picture_after = x11_grab(x, 0, 0, screen_width, screen_height);
    ASSERT_FALSE(picture_before.empty());
    EXPECT_EQ(mean_difference(picture_before, picture_after), 0.0);
    title = x_tool(x, {"xdotool", "getwindowname", id});
    EXPECT_TRUE(paused(title)) << title;
    EXPECT_EQ(title_bar(title), bar) << title;

    // A seek while paused lands on a bar's start and stays paused. Home comes
    // first: the title shows the bar to a tenth, so from a held bar that reads
    // as a whole one (8.97 shows as 9.0) the next bar's start could not be told
    // from the title; from the start every landing is a whole bar shown exactly.
    title = hold_until(x, id, {"Home"}, [&](const std::string& t) { return title_bar(t) == 0.0; });
    ASSERT_FALSE(title.empty()) << "Home did not reach the start";
    EXPECT_TRUE(paused(title)) << title;
    title = hold_until(x, id, {"Next"}, [&](const std::string& t) { return title_bar(t) == 1.0; });
    ASSERT_FALSE(title.empty()) << "PageDown did not reach bar 1";
    EXPECT_TRUE(paused(title)) << title;
    title = hold_until(x, id, {"shift", "Next"}, [&](const std::string& t) { return title_bar(t) == 5.0; });
    ASSERT_FALSE(title.empty()) << "Shift+PageDown did not reach bar 5";
    title = hold_until(x, id, {"shift", "Prior"}, [&](const std::string& t) { return title_bar(t) == 1.0; });
    ASSERT_FALSE(title.empty()) << "Shift+PageUp did not reach bar 1";
    EXPECT_TRUE(paused(title)) << title;

    // F5 resumes from there: the bar moves on from 1.
    title = hold_until(x, id, {"F5"}, [&](const std::string& t) { return !paused(t) && title_bar(t) > 1.0; });
    ASSERT_FALSE(title.empty()) << "F5 did not resume";
    EXPECT_LT(title_bar(title), 8.0) << title;

    x_tool(x, {"xdotool", "key", "Escape"});
    ProcessResult r = wait_process(child, 60);
    EXPECT_FALSE(r.timed_out) << "Esc did not end the run";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Start, AWindowStartedAtBar39ShowsTheSceneAndBar39AtOnce)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    put_song(dir, 48);
    ChildProcess child =
        spawn_process({intro_binary(), "--window", "--start", "b39"}, {x.env(), "INTRO_NO_DIALOGS=1"}, dir.path());
    std::string id = wait_for_window(x, child, 60);
    ASSERT_FALSE(id.empty());
    // The first status line already shows the bar the run starts at, and key index 14.
    std::string title = x_tool(x, {"xdotool", "getwindowname", id});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(title, m, std::regex("bar: ([0-9.]+), ind: ([0-9]+)"))) << title;
    EXPECT_GE(std::stod(m[1]), 39.0) << title;
    EXPECT_LT(std::stod(m[1]), 40.0) << title;
    EXPECT_EQ(m[2], "15") << title;

    // Once a frame is up the window shows the scene: bright, varied, not one colour.
    std::vector<unsigned char> picture;
    ASSERT_TRUE(wait_until(
        [&] {
            picture = x11_grab(x, 0, 0, screen_width, screen_height);
            return mean_level(picture) > 40.0;
        },
        30))
        << "mean level " << mean_level(picture);
    EXPECT_GT(level_deviation(picture), 30.0);

    x_tool(x, {"xdotool", "windowfocus", "--sync", id});
    x_tool(x, {"xdotool", "key", "Escape"});
    ProcessResult r = wait_process(child, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Presses and releases key a few milliseconds apart, in one X client: far
// shorter than a frame of the full-size picture on a software renderer, so
// the key is down and up again between two of the presentation's polls.
void tap(const XServer& x, const char* key)
{
    x_tool(x, {"xdotool", "keydown", key, "sleep", "0.005", "keyup", key});
}

// A tap shorter than a frame is a press: Pause pauses (the title says so and
// its bar stands still while frames go on), and a second tap resumes (the bar
// moves on). Full size, so that each frame takes long on llvmpipe.
TEST(PlayerKeys, PauseTappedWithinAFramePausesAndASecondTapResumes)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    put_song(dir, 48);
    ChildProcess child =
        spawn_process({intro_binary(), "--window", "--start", "b8"}, {x.env(), "INTRO_NO_DIALOGS=1"}, dir.path());
    const std::string id = wait_for_window(x, child, 60);
    ASSERT_FALSE(id.empty());
    x_tool(x, {"xdotool", "windowfocus", "--sync", id});
    const auto title = [&] { return x_tool(x, {"xdotool", "getwindowname", id}); };
    const auto paused = [](const std::string& t) { return t.find(" paused") != std::string::npos; };
    // Free flight, so that a tap of P prints: a line is a frame gone by.
    ASSERT_TRUE(hold(x, id, "F1", 2)) << "no frames: " << read_file(child.err_path);
    const auto frame_gone_by = [&] {
        const std::size_t count = printed_eyes(child).size() + 1;
        tap(x, "p");
        return wait_until([&] { return printed_eyes(child).size() >= count; }, 60);
    };
    ASSERT_TRUE(frame_gone_by()) << "a tap of P printed nothing: " << read_file(child.err_path);

    tap(x, "Pause");
    std::string seen;
    ASSERT_TRUE(wait_until([&] { return paused(seen = title()); }, 60))
        << "the tap did not pause: " << seen << "\n" << read_file(child.err_path);
    // The frame that paused may show the bar it read before the key; the
    // frames after it hold one bar.
    ASSERT_TRUE(frame_gone_by()) << read_file(child.err_path);
    const std::string held_title = title();
    const double held = title_bar(held_title);
    ASSERT_GE(held, 8.0) << held_title;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(frame_gone_by()) << read_file(child.err_path);
        seen = title();
        EXPECT_TRUE(paused(seen)) << seen;
        EXPECT_EQ(title_bar(seen), held) << seen << " after " << held_title;
    }

    tap(x, "Pause");
    ASSERT_TRUE(wait_until([&] { return !paused(seen = title()); }, 60))
        << "the second tap did not resume: " << seen << "\n" << read_file(child.err_path);
    ASSERT_TRUE(wait_until([&] { return title_bar(seen = title()) > held; }, 60))
        << "the bar stands still after the second tap: " << seen << " after " << held_title;
    EXPECT_FALSE(paused(seen)) << seen;

    tap(x, "Escape");
    ProcessResult r = wait_process(child, 60);
    EXPECT_FALSE(r.timed_out) << "a tap of Esc did not end the run";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Capture, BarsAndSecondsNameTheSameFrame)
{
    TempDir by_bars, by_seconds;
    ProcessResult a = run_process({intro_binary(), "--capture", by_bars.path(), "--from", "b39", "--to", "b39"},
                                  {"INTRO_NO_DIALOGS=1"}, 120);
    ProcessResult b = run_process({intro_binary(), "--capture", by_seconds.path(), "--from", "65", "--to", "65"},
                                  {"INTRO_NO_DIALOGS=1"}, 120);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    std::string frame_a = read_file(by_bars.file("frame_000000.png"));
    ASSERT_FALSE(frame_a.empty());
    EXPECT_TRUE(frame_a == read_file(by_seconds.file("frame_000000.png")));
    EXPECT_FALSE(std::filesystem::exists(by_bars.file("frame_000001.png")));
}

TEST(Capture, VideoHoldsTheFramesAndTheSongToTheSample)
{
    std::string song = test_song(40);  // 66 2/3 s
    ASSERT_FALSE(song.empty());
    TempDir dir;
    // MKV keeps the sound lossless (FLAC); an MP4's AAC is checked with the export tests.
    std::string out = dir.file("out.mkv");
    ProcessResult r = run_process({intro_binary(), "--capture", out, "--from", "60", "--to", "62", "--music", song,
                                   "--scale", "0.25"},
                                  {"INTRO_NO_DIALOGS=1"}, 240);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("captured 120 frames in"), std::string::npos) << r.err;

    ProcessResult video = run_process({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                       "-show_entries", "stream=width,height,r_frame_rate,nb_read_frames", "-of",
                                       "default=noprint_wrappers=1", out},
                                      {}, 60);
    for (const char* part : {"width=1280", "height=720", "r_frame_rate=60/1", "nb_read_frames=120"})
        EXPECT_NE(video.out.find(part), std::string::npos) << part << " in:\n" << video.out;

    std::string raw = dir.file("sound.raw");
    ProcessResult audio = run_process(
        {"ffmpeg", "-v", "error", "-i", out, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", "44100", raw}, {}, 60);
    ASSERT_EQ(audio.exit_code, 0) << audio.err;
    std::string bytes = read_file(raw);
    ASSERT_EQ(bytes.size(), 88200u * 4) << "2 s of sound, to the sample";

    mp3_start(music_platform_services());
    std::string error;
    ASSERT_TRUE(mp3_load_file(song.c_str(), error)) << error;
    const std::size_t first = std::size_t{60} * sample_rate;
    ASSERT_GE(mp3_pcm_buffer_size(), (first + 88200) * 4);
    EXPECT_EQ(0, std::memcmp(bytes.data(), mp3_pcm_buffer() + first * 4, bytes.size()))
        << "the sound track is the decoded song from 60 s on";
    music_end();
}

TEST(Options, AMusicFileThatCannotBeReadIsAClearError)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.mp3").c_str(), 0600), 0);
    std::fclose(std::fopen(dir.file("huge.mp3").c_str(), "wb"));
    std::filesystem::resize_file(dir.file("huge.mp3"), mp3_largest_file + 1);  // sparse
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.file("missing.mp3"), "cannot read the music file"},
        {dir.path(), "is not a regular file"},
        {dir.file("fifo.mp3"), "is not a regular file"},
        {dir.file("huge.mp3"), "is too large to be a song: 1.63 GB"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_process({intro_binary(), "--window", "--music", c.path}, {"INTRO_NO_DIALOGS=1"}, 30);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}


// Root without a login session or a display, as in CI: no runtime directory,
// no DISPLAY. Whatever the libraries underneath try, standard error carries
// the presentation's own lines only.
TEST(NoDisplay, StandardErrorCarriesOnlyOurOwnLines)
{
    std::string song = test_song(48);
    ASSERT_FALSE(song.empty());
    // Fullscreen and windowed.
    for (bool windowed : {false, true}) {
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "XDG_RUNTIME_DIR",
                                         "-u", "SDL_VIDEODRIVER", intro_binary(), "--music", song};
        if (windowed)
            argv.push_back("--window");
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 60);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("error: window_init()!\n"), std::string::npos) << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("intro: ", 0) == 0 || line == "error: window_init()!") << "not ours: " << line;
    }
}

}  // namespace
