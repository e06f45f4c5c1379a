// tools/export.sh: chunks rendered by GNU parallel, locally or through its
// ssh logins, joined into exactly the single export; interrupted or failed
// runs resume with only the missing chunks. Small frames keep it cheap.
#include "tests/support/media.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Ends every process working in folder, as a crash of the machine would,
// and waits until none is left: GNU parallel starts each job in a process
// group of its own, so killing the export's group leaves its jobs running.
// Every process of an export runs in its folder. 1 once none is left.
bool kill_all_in(const std::string& folder, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int quiet_scans = 0;
    while (quiet_scans < 3) {
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ec;
            const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ec);
            if (ec || cwd.string() != folder)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const auto paren = line.rfind(')');
            if (paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z')
                continue;
            kill(std::stoi(name), SIGKILL);
            found = true;
        }
        quiet_scans = found ? 0 : quiet_scans + 1;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

const std::string export_script = std::string(INTRO_SOURCE_DIR) + "/tools/export.sh";

// One second at 30 fps, 320x180 rendered at half size: 30 frames.
std::vector<std::string> span_args(const std::string& song)
{
    return {"--from", "60", "--to", "61", "--fps", "30", "--size", "320x180", "--scale", "0.5", "--music", song};
}

// A stand-in for intro that writes the chunk it was asked for into record,
// fails chunk fail_chunk while the file fail_flag exists, and else runs the real one.
std::string recording_intro(const TempDir& dir)
{
    std::string path = dir.file("intro-recorder");
    write_script(path, "echo \"$*\" | sed -n 's/.*--chunk \\([0-9]*\\)\\/.*/\\1/p' >> '" + dir.file("record") +
                           "'\n"
                           "if [ -e '" + dir.file("fail-flag") + "' ] && echo \"$*\" | grep -q -- '--chunk 3/'; then\n"
                           "    echo 'intro: made to fail for the test' >&2; exit 1\nfi\n"
                           "exec '" + intro_binary() + "' \"$@\"\n");
    return path;
}

ProcessResult run_export(const TempDir& dir, const std::string& intro, std::vector<std::string> args,
                         const std::vector<std::string>& env = {})
{
    args.insert(args.begin(), {"sh", export_script});
    std::vector<std::string> all_env{"INTRO=" + intro, "INTRO_NO_DIALOGS=1"};
    all_env.insert(all_env.end(), env.begin(), env.end());
    return run_process(args, all_env, 280, dir.path());
}

// The single export of the span, made once for the suite.
class Export : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        song_ = test_song(40);
        if (song_.empty())
            return;
        reference_ = new TempDir;
        std::vector<std::string> argv{intro_binary(), "--capture", reference_->file("single.mkv"), "--lossless"};
        std::vector<std::string> span = span_args(song_);
        argv.insert(argv.end(), span.begin(), span.end());
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 120);
        if (r.exit_code != 0)
            return;
        single_md5_ = frame_md5s(reference_->file("single.mkv"));
        single_sound_ = decode_sound(reference_->file("single.mkv"));
    }
    static void TearDownTestSuite()
    {
        delete reference_;
        reference_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(song_.empty());
        ASSERT_EQ(single_md5_.size(), 30u);
        ASSERT_EQ(single_sound_.size(), 44100u * 2) << "one second of stereo sound";
    }
    static void expect_equals_single(const std::string& path)
    {
        EXPECT_EQ(frame_md5s(path), single_md5_) << "the frames, byte for byte";
        EXPECT_TRUE(decode_sound(path) == single_sound_) << "the sound, sample for sample";
    }
    static std::string song_;
    static TempDir* reference_;
    static std::vector<std::string> single_md5_;
    static std::vector<int16_t> single_sound_;
};
std::string Export::song_;
TempDir* Export::reference_;
std::vector<std::string> Export::single_md5_;
std::vector<int16_t> Export::single_sound_;

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Export, LosslessChunksJoinIntoTheSingleExport)
{
    TempDir dir;
    ProcessResult r = run_export(dir, intro_binary(),
                                 with({"out.mkv", "--chunks", "3", "--jobs", "2", "--lossless"}, span_args(song_)));
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("3 of 3 chunks done"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frames/s overall"), std::string::npos) << r.err;
    expect_equals_single(dir.file("out.mkv"));
    // Only the result is left once the join is checked.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << r.err;
}

// The chunks' sound is ALAC, the join encodes AAC once: the sound is the
// song's within AAC's accuracy everywhere, the chunk boundaries included.
TEST_F(Export, Mp4ChunksJoinWithOneAacEncodeAndNoClick)
{
    TempDir dir;
    ProcessResult r =
        run_export(dir, intro_binary(), with({"out.mp4", "--chunks", "3", "--jobs", "2"}, span_args(song_)));
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = dir.file("out.mp4");
    EXPECT_EQ(count_video_frames(out), 30);
    SoundEdit edit = mp4_sound_edit(out);
    EXPECT_EQ(edit.media_time, 1024) << "the priming is cut";
    EXPECT_EQ(edit.duration, 44100) << "the sound plays for the span, to the sample";

    std::vector<int16_t> got = decode_sound(out);
    ASSERT_GE(got.size(), single_sound_.size());
    got.resize(single_sound_.size());
    const double snr = snr_db(single_sound_, got);
    std::printf("AAC against the song's samples: SNR %.1f dB\n", snr);
    EXPECT_GT(snr, 25.0);

    // The error around each boundary (frames 10 and 20, samples 14700 and
    // 29400) is no louder than the error elsewhere.
    auto window_error = [&](std::size_t centre) {
        double sum = 0.0;
        for (std::size_t i = (centre - 256) * 2; i < (centre + 256) * 2; ++i) {
            const double e = static_cast<double>(got[i]) - single_sound_[i];
            sum += e * e;
        }
        return std::sqrt(sum / 1024.0);
    };
    double loudest_elsewhere = 0.0;
    for (std::size_t c = 2048; c + 2048 < 44100; c += 2048)
        loudest_elsewhere = std::max(loudest_elsewhere, window_error(c));
    for (std::size_t boundary : {14700u, 29400u})
        EXPECT_LE(window_error(boundary), loudest_elsewhere * 1.5 + 1.0) << "at sample " << boundary;
}

// Killed after its first chunk, then run again with a chunk that fails, then
// once more: each run renders only the chunks that are missing, a failure
// keeps the parts, and the end result is the uninterrupted export.
TEST_F(Export, AnInterruptedExportResumesWithTheMissingChunksOnly)
{
    TempDir dir;
    const std::string intro = recording_intro(dir);
    const std::vector<std::string> args = with({"out.mkv", "--chunks", "3", "--jobs", "1", "--lossless"},
                                               span_args(song_));
    std::vector<std::string> argv = with({"sh", export_script}, args);
    ChildProcess first = spawn_process(argv, {"INTRO=" + intro, "INTRO_NO_DIALOGS=1"}, dir.path());
    // Wait for the job log to show chunk 1 done, then kill the whole run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    bool chunk_done = false;
    while (!chunk_done && std::chrono::steady_clock::now() < deadline) {
        std::string log = read_file(dir.file("out.joblog"));
        chunk_done = log.find("\n1\t") != std::string::npos;
        if (!chunk_done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(chunk_done) << "chunk 1 never finished";
    kill(-first.pid, SIGKILL);
    ProcessResult killed = wait_process(first, 30);
    ASSERT_FALSE(killed.timed_out);
    // The render of chunk 2 may have started in a process group of its own:
    // it goes too, and is gone before the rerun starts.
    ASSERT_TRUE(kill_all_in(std::filesystem::canonical(dir.path()).string(), std::chrono::seconds(30)))
        << "a render of the killed run is still running";
    ASSERT_TRUE(std::filesystem::exists(dir.file("out.part1.mkv")));
    std::filesystem::remove(dir.file("record"));

    // Chunk 3 fails: a clear error, a non-zero exit, the parts kept.
    std::ofstream(dir.file("fail-flag")) << "";
    ProcessResult failed = run_export(dir, intro, args);
    ASSERT_FALSE(failed.timed_out);
    EXPECT_EQ(failed.exit_code, 1) << failed.err;
    EXPECT_NE(failed.err.find("chunks already done: 1"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("chunk 3 failed: intro: made to fail for the test"), std::string::npos) << failed.err;
    EXPECT_EQ(read_file(dir.file("record")), "2\n3\n") << "only the chunks the kill left";
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.part1.mkv")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.part2.mkv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mkv")));

    std::filesystem::remove(dir.file("fail-flag"));
    std::filesystem::remove(dir.file("record"));
    ProcessResult resumed = run_export(dir, intro, args);
    ASSERT_FALSE(resumed.timed_out);
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("rendering 1 of 3 chunks"), std::string::npos) << resumed.err;
    EXPECT_EQ(read_file(dir.file("record")), "3\n");
    expect_equals_single(dir.file("out.mkv"));
}

// The ssh path of GNU parallel runs for real, with an ssh that runs the
// command on this machine (every machine sees the same paths).
TEST_F(Export, ChunksRunThroughParallelsSshLogins)
{
    TempDir dir;
    write_script(dir.file("fake-ssh"),
                 "# Drops ssh's options and the host, and runs the command here.\n"
                 "while [ $# -gt 0 ]; do\n"
                 "    case \"$1\" in\n"
                 "    -l | -p | -o | -i | -S) shift 2 ;;\n"
                 "    --) shift ;;\n"
                 "    -*) shift ;;\n"
                 "    *) echo \"$1\" >> '" + dir.file("ssh-hosts") + "'; shift; break ;;\n"
                 "    esac\n"
                 "done\n"
                 "[ \"${1-}\" = \"--\" ] && shift\n"
                 "# sshd gives the far side the login shell in SHELL, and parallel's\n"
                 "# worker execs it; a CI runner may start us without one.\n"
                 "export SHELL=\"${SHELL:-/bin/sh}\"\n"
                 "exec sh -c \"$*\"\n");
    std::ofstream(dir.file("logins")) << "2/render-a\n1/render-b\n";
    ProcessResult r = run_export(dir, intro_binary(),
                                 with({"out.mkv", "--chunks", "3", "--sshlogin-file", dir.file("logins"), "--lossless"},
                                      span_args(song_)),
                                 {"PARALLEL_SSH=" + dir.file("fake-ssh")});
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string hosts = read_file(dir.file("ssh-hosts"));
    EXPECT_NE(hosts.find("render-"), std::string::npos) << "the chunks went through ssh: " << hosts;
    expect_equals_single(dir.file("out.mkv"));
}

// The chunk command is the unit a batch system runs, one index a task; the
// script then only joins. A missing part stops the join.
TEST_F(Export, PartsMadeElsewhereAreJoinedByJoinOnly)
{
    TempDir dir;
    for (int k : {1, 3, 2}) {
        std::vector<std::string> argv{intro_binary(), "--capture", dir.file("out.mkv"), "--lossless", "--chunk",
                                      std::to_string(k) + "/3"};
        ProcessResult r = run_process(with(argv, span_args(song_)), {"INTRO_NO_DIALOGS=1"}, 120);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (k == 1) {
            std::filesystem::rename(dir.file("out.part1.mkv"), dir.file("aside.mkv"));
            ProcessResult missing = run_export(dir, intro_binary(), {"out.mkv", "--chunks", "3", "--join-only"});
            EXPECT_EQ(missing.exit_code, 1) << missing.err;
            EXPECT_NE(missing.err.find("part 1 is missing"), std::string::npos) << missing.err;
            std::filesystem::rename(dir.file("aside.mkv"), dir.file("out.part1.mkv"));
        }
    }
    ProcessResult r = run_export(dir, intro_binary(), {"out.mkv", "--chunks", "3", "--join-only"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_equals_single(dir.file("out.mkv"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.part2.mkv")));
}

TEST(ExportScript, BadArgumentsAreOneLineAndExitTwo)
{
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"out.webm"}, "must be an .mp4 or an .mkv"},
        {{"out.mp4", "--chunks", "0"}, "bad number for --chunks"},
        {{"out.mp4", "--jobs", "x"}, "bad number for --jobs"},
        {{"out.mp4", "--chunk", "1/2"}, "--chunk is not for tools/export.sh"},
        {{"out.mp4", "--sshlogin-file", dir.file("none")}, "cannot read the ssh login file"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_export(dir, intro_binary(), c.args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
