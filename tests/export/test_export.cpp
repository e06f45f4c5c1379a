// tools/export.sh: chunks rendered by GNU parallel, locally or through its
// ssh logins, joined into exactly the single export; interrupted or failed
// runs resume with only the missing chunks. Small frames keep it cheap.
#include "tests/support/media.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The processes working in folder, zombies left out: every process of an
// export runs in its working folder.
std::vector<int> processes_in(const std::string& folder)
{
    std::vector<int> pids;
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
        pids.push_back(std::stoi(name));
    }
    return pids;
}

// Ends every process working in folder, as a crash of the machine would,
// and waits until none is left: GNU parallel starts each job in a process
// group of its own, so killing the export's group leaves its jobs running.
// 1 once none is left.
bool kill_all_in(const std::string& folder, std::chrono::seconds limit)
{
    int quiet_scans = 0;
    return wait_until(
        [&] {
            const std::vector<int> pids = processes_in(folder);
            for (int pid : pids)
                kill(pid, SIGKILL);
            quiet_scans = pids.empty() ? quiet_scans + 1 : 0;
            return quiet_scans >= 3;
        },
        static_cast<double>(limit.count()));
}

// 1 once no process works in folder, 0 when some still do after limit: a
// render left behind runs for minutes, far longer than an ending one takes.
bool none_left_in(const std::string& folder, std::chrono::seconds limit)
{
    return wait_until([&] { return processes_in(folder).empty(); }, static_cast<double>(limit.count()));
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until path exists; 0 after limit.
bool wait_for_file(const std::string& path, std::chrono::seconds limit)
{
    return wait_until([&] { return std::filesystem::exists(path); }, static_cast<double>(limit.count()));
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

// An ssh that drops its options and the host, and runs the command here in
// the environment a login starts with: nothing of ours crosses unless GNU
// parallel passes it. The hosts it was asked for go to dir/ssh-hosts.
void write_fake_ssh(const TempDir& dir)
{
    write_script(dir.file("fake-ssh"),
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
                 "# worker execs it; a CI runner may start us without one. The\n"
                 "# sanitizers' settings stand for the far machine's own set-up: a\n"
                 "# sanitizer build there is run with them.\n"
                 "exec env -i PATH=\"$PATH\" HOME=\"${HOME:-/}\" SHELL=\"${SHELL:-/bin/sh}\"\\\n"
                 "    ${ASAN_OPTIONS+\"ASAN_OPTIONS=$ASAN_OPTIONS\"} ${LSAN_OPTIONS+\"LSAN_OPTIONS=$LSAN_OPTIONS\"}\\\n"
                 "    ${UBSAN_OPTIONS+\"UBSAN_OPTIONS=$UBSAN_OPTIONS\"} ${LD_PRELOAD+\"LD_PRELOAD=$LD_PRELOAD\"}\\\n"
                 "    sh -c \"$*\"\n");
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

// Where a top-level box of an MP4 stands; the number of boxes when it is missing.
std::size_t box_index(const std::string& path, const char* type)
{
    const std::vector<std::string> boxes = mp4_top_level_boxes(path);
    return static_cast<std::size_t>(std::find(boxes.begin(), boxes.end(), type) - boxes.begin());
}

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
    EXPECT_LT(box_index(out, "moov"), box_index(out, "mdat")) << "the index comes first, for playing while it loads";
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
    const bool chunk_done =
        wait_until([&] { return read_file(dir.file("out.mkv.joblog")).find("\n1\t") != std::string::npos; }, 150);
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
    // A render killed outright leaves its temporary file: the rerun of its
    // chunk takes it away.
    std::ofstream(dir.file("out.part3.mkv.Ab12Cd.partial")) << "half a part";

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
    EXPECT_NE(resumed.err.find("3 of 3 chunks done, 10 frames this run,"), std::string::npos)
        << "the rate counts only the frames of this run: " << resumed.err;
    expect_equals_single(dir.file("out.mkv"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path() << " was left behind";
}

// Progress counts the frames of the chunks still rendering, read from their
// logs, so it shows from the start of a run, not once a chunk is done, and
// its time left follows the frames.
TEST_F(Export, ProgressCountsTheFramesOfTheChunksStillRendering)
{
    TempDir dir;
    const std::string intro = dir.file("intro-held");
    const std::string hold = dir.file("hold");
    // Chunk 1 says it has rendered 4 of its 10 frames, then waits for the
    // test before it renders them for real.
    write_script(intro, "if echo \"$*\" | grep -q -- '--chunk 1/' && [ -e '" + hold + "' ]; then\n"
                        "    echo 'frame 4 of 10, 1.00 fps, 6 s left' >&2\n"
                        "    while [ -e '" + hold + "' ]; do sleep 0.1; done\n"
                        "fi\n"
                        "exec '" + intro_binary() + "' \"$@\"\n");
    std::ofstream(hold) << "";
    // The options' "=" form, as intro takes it.
    const std::vector<std::string> args = with({"out.mkv", "--chunks=3", "--jobs=1", "--lossless"},
                                               span_args(song_));
    ChildProcess run = spawn_process(with({"sh", export_script}, args), {"INTRO=" + intro, "INTRO_NO_DIALOGS=1"},
                                     dir.path());
    std::string said;
    const bool shown = wait_until(
        [&] {
            said = read_file(run.err_path);
            return said.find("0 of 3 chunks done, 4 frames this run,") != std::string::npos;
        },
        120);
    std::filesystem::remove(hold);
    ProcessResult r = wait_process(run, 280);
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(shown) << "no progress while chunk 1 rendered: " << said;
    EXPECT_NE(r.err.find("rendering 3 of 3 chunks (30 frames)"), std::string::npos) << r.err;
    std::smatch left;
    EXPECT_TRUE(std::regex_search(r.err, left, std::regex("0 of 3 chunks done, 4 frames this run, [0-9.]+ frames/s "
                                                          "overall, about [0-9]+ s left")))
        << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("3 of 3 chunks done, 30 frames this run,"), std::string::npos) << r.err;
    expect_equals_single(dir.file("out.mkv"));
}

// The ssh path of GNU parallel runs for real, with an ssh that runs the
// command on this machine (every machine sees the same paths).
TEST_F(Export, ChunksRunThroughParallelsSshLogins)
{
    TempDir dir;
    write_fake_ssh(dir);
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
            ProcessResult missing =
                run_export(dir, intro_binary(), with({"out.mkv", "--chunks", "3", "--join-only"}, span_args(song_)));
            EXPECT_EQ(missing.exit_code, 1) << missing.err;
            EXPECT_NE(missing.err.find("part 1 is missing"), std::string::npos) << missing.err;
            std::filesystem::rename(dir.file("aside.mkv"), dir.file("out.part1.mkv"));
        }
    }
    ProcessResult r =
        run_export(dir, intro_binary(), with({"out.mkv", "--chunks", "3", "--join-only"}, span_args(song_)));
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
        {{"out.mp4", "--slurm", "--partition=x", "--array=1-3"}, "sbatch option --array is set by tools/export.sh"},
        {{"out.mp4", "--slurm", "-o", "log"}, "sbatch option -o is set by tools/export.sh"},
        {{"out.mp4", "--slurm", "--wrap=touch PWN"}, "sbatch option --wrap is set by tools/export.sh"},
        {{"out.mp4", "--join-only", "--slurm"}, "--join-only and --slurm: the join needs no Slurm"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_export(dir, intro_binary(), c.args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Four frames of one second: enough for two chunks, cheap to render.
std::vector<std::string> tiny_args()
{
    return {"--from", "60", "--to", "61", "--fps", "4", "--size", "320x180", "--scale", "0.5"};
}

// Every way a name could turn into code: GNU parallel's replacement strings
// and Perl, the shell's quotes, substitutions and separators, spaces, a
// leading dash and a newline. Run, any of it would make a file named PWN.
const std::string hostile = "-a {=qx(touch PWN)=} {} {1} {#} ' \" $(touch PWN) `touch PWN` ; touch PWN\nz";

// Any file named PWN under folder.
bool payload_ran(const std::string& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == "PWN")
            return true;
    return false;
}

// OUT, the song, the working folder and INTRO each named with everything a
// shell or GNU parallel could read as code, on this machine and through its
// ssh logins: nothing runs, and the export is made, or refused in one line.
TEST_F(Export, NoFileNameOrOptionValueRunsAsCode)
{
    const struct {
        const char* what;
        std::string out;     // as given, relative to the working folder
        std::string music;   // the song's name in the working folder
        std::string folder;  // the working folder, under the test's
        bool hostile_intro;  // INTRO is a stand-in of that name there
        bool ssh;
        bool made;  // else refused in one line
    } cases[] = {
        {"OUT", "./" + hostile + ".mkv", "song.mp3", "w", false, false, true},
        {"the song", "out.mkv", hostile + ".mp3", "w", false, false, true},
        {"the working folder, ending in a newline", "out.mkv", "song.mp3", hostile + "\n", false, false, true},
        {"INTRO", "out.mkv", "song.mp3", "w", true, false, true},
        {"all of them, through ssh", "./" + hostile + ".mkv", hostile + ".mp3", hostile, true, true, true},
        {"OUT that starts with a dash", hostile + ".mkv", "song.mp3", "w", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir.file(c.folder);
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(song_, folder + "/" + c.music);
        std::string intro = intro_binary();
        if (c.hostile_intro) {
            write_script(folder + "/" + hostile + "intro", "exec '" + intro_binary() + "' \"$@\"\n");
            intro = hostile + "intro";
        }
        std::vector<std::string> env{"INTRO=" + intro, "INTRO_NO_DIALOGS=1"};
        std::vector<std::string> args{"sh", export_script, c.out, "--chunks", "2", "--jobs", "2", "--music", c.music};
        if (c.ssh) {
            write_fake_ssh(dir);
            std::ofstream(dir.file("logins")) << "1/render-a\n1/render-b\n";
            args.insert(args.end(), {"--sshlogin-file", dir.file("logins")});
            env.push_back("PARALLEL_SSH=" + dir.file("fake-ssh"));
        }
        ProcessResult r = run_process(with(args, tiny_args()), env, 280, folder);
        ASSERT_FALSE(r.timed_out);
        EXPECT_FALSE(payload_ran(dir.path())) << r.err;
        if (c.made) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(count_video_frames(folder + "/" + c.out), 4) << r.err;
            if (c.ssh) {
                EXPECT_NE(read_file(dir.file("ssh-hosts")).find("render-"), std::string::npos) << r.err;
            }
            // Only the song, INTRO's stand-in and the video are left.
            EXPECT_EQ(names_in(folder).size(), c.hostile_intro ? 3u : 2u) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 2) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

// The join refuses what is not this export's: parts of another N and the
// files beyond it, parts made with other options, a part whose sound or
// picture was cut short. Each is named, the exit code is 1, and nothing is
// joined. Parts 1 to 4 of 4 are made once; each case works on a copy.
TEST_F(Export, TheJoinChecksEveryPartAgainstTheOptions)
{
    TempDir made;
    for (int k = 1; k <= 4; ++k) {
        std::vector<std::string> argv{intro_binary(), "--capture", made.file("out.mkv"), "--lossless", "--chunk",
                                      std::to_string(k) + "/4"};
        ProcessResult r = run_process(with(argv, span_args(song_)), {"INTRO_NO_DIALOGS=1"}, 120);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    const std::vector<std::string> join4 = with({"out.mkv", "--chunks", "4", "--join-only"}, span_args(song_));
    // ffmpeg rewrites a part: its sound cut to 1000 samples, or its picture to 5 frames.
    const auto rewrite = [](const std::string& path, std::vector<std::string> cut) {
        const std::string temp = path + ".cut.mkv";
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-map", "0:a"};
        argv = with(with(argv, cut), {temp});
        ProcessResult r = run_process(argv, {}, 60);
        std::filesystem::rename(temp, path);
        return r.exit_code == 0;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<bool(const TempDir&)> change;
        std::vector<std::string> named;
    } cases[] = {
        {"--chunks 2 where 4 parts are", with({"out.mkv", "--chunks", "2", "--join-only"}, span_args(song_)),
         nullptr, {"part 1 holds 7 frames", "not a part of 2 chunks: ", "out.part3.mkv", "out.part4.mkv"}},
        {"the span forgotten", {"out.mkv", "--chunks", "4", "--join-only", "--music", song_, "--lossless"}, nullptr,
         {"part 1 holds 7 frames", "out.part1.mkv"}},
        {"a log beyond N", join4,
         [](const TempDir& d) { return static_cast<bool>(std::ofstream(d.file("out.part5.mkv.log")) << "x"); },
         {"not a part of 4 chunks: ", "out.part5.mkv.log"}},
        {"a part whose sound was cut", join4,
         [&](const TempDir& d) {
             return rewrite(d.file("out.part2.mkv"), {"-c:v", "copy", "-af", "atrim=end_sample=1000", "-c:a", "flac"});
         },
         {"part 2 holds 8 frames and 1000 samples, the options give it 8 and 11760", "out.part2.mkv"}},
        {"a part whose picture was cut", join4,
         [&](const TempDir& d) { return rewrite(d.file("out.part3.mkv"), {"-c", "copy", "-frames:v", "5"}); },
         {"part 3 holds 5 frames", "out.part3.mkv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (int k = 1; k <= 4; ++k)
            std::filesystem::copy_file(made.file("out.part" + std::to_string(k) + ".mkv"),
                                       dir.file("out.part" + std::to_string(k) + ".mkv"));
        if (c.change) {
            ASSERT_TRUE(c.change(dir));
        }
        const std::vector<std::string> before = names_in(dir.path());
        ProcessResult r = run_export(dir, intro_binary(), c.args);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        for (const auto& text : c.named)
            EXPECT_NE(r.err.find(text), std::string::npos) << text << " in: " << r.err;
        EXPECT_EQ(names_in(dir.path()), before) << "nothing joined, nothing removed, nothing left: " << r.err;
    }
}

// The span's arguments with the value after name replaced, for a part made
// with one option other than the rest.
std::vector<std::string> changed(std::vector<std::string> args, const std::string& name, const std::string& value)
{
    const auto at = std::find(args.begin(), args.end(), name);
    if (at != args.end() && at + 1 != args.end())
        *(at + 1) = value;
    return args;
}

// The container metadata tag a part carries its record in; "" without one.
std::string part_record_of(const std::string& path)
{
    ProcessResult r = run_process({"ffprobe", "-v", "error", "-show_entries", "format_tags=intro_part", "-of",
                                   "default=nw=1:nk=1", path},
                                  {}, 60);
    std::string text = r.out;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A part that holds the right frame and sample counts but was made with
// another option is refused by the join, which names the option with the
// part's value and the one the options give: another size, another pose,
// another song of the same length, another scale, and a part that carries no
// record, and one of a live folder's program and tracks. Parts 1 to 4 are
// made once; each case puts its part 3 among them.
TEST_F(Export, TheJoinNamesTheOptionAPartWasMadeWithOtherwise)
{
    TempDir made;
    // Two frames a part keep the renders short.
    const std::vector<std::string> base = changed(span_args(song_), "--fps", "8");
    const auto render = [&](const std::string& out, int k, const std::vector<std::string>& args) {
        std::vector<std::string> argv{intro_binary(), "--capture", out, "--lossless", "--chunk",
                                      std::to_string(k) + "/4"};
        ProcessResult r = run_process(with(argv, args), {"INTRO_NO_DIALOGS=1"}, 120);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.exit_code == 0;
    };
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(render(made.file("out.mkv"), k, base));
    // The same song made quieter and encoded again: as long, other samples.
    const std::string wav = made.file("quieter.wav"), quieter = made.file("quieter.mp3");
    ProcessResult q = run_process({"ffmpeg", "-v", "error", "-i", song_, "-af", "volume=0.5", wav}, {}, 120);
    ASSERT_EQ(q.exit_code, 0) << q.err;
    q = run_process({"lame", "--silent", "-b", "192", "--cbr", wav, quieter}, {}, 120);
    ASSERT_EQ(q.exit_code, 0) << q.err;
    const std::string song_length = "song=([0-9]+):[0-9a-f]{16}, the options give song=\\1:[0-9a-f]{16}: ";
    // A live folder with a program and tracks of its own.
    const std::string live = made.file("live");
    std::filesystem::create_directory(live);
    std::ofstream(live + "/scene.frag") << "uniform vec4 v[10];\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    {
        std::ofstream tracks(live + "/tracks.txt");
        for (const char* name : {"eye_x", "eye_y", "eye_z", "light_r", "light_g", "light_b"}) {
            tracks << name;
            for (int i = 0; i < 28; ++i)
                tracks << " 1";
            tracks << "\n";
        }
    }
    const struct {
        const char* what;
        std::vector<std::string> args;  // part 3's capture options; empty: part 3 stripped of its record
        std::string named;              // a regular expression
    } cases[] = {
        {"another size", changed(base, "--size", "640x360"),
         "part 3 was made with size=640x360, the options give size=320x180: "},
        {"another pose", with(base, {"--eye", "1,2,3", "--target", "0,1.5,0"}),
         "part 3 was made with pose=1,2,3:0,1.5,0, the options give pose=scripted: "},
        {"another song of the same length", changed(base, "--music", quieter),
         "part 3 was made with " + song_length},
        {"another scale", changed(base, "--scale", "0.25"),
         "part 3 was made with scale=0.25, the options give scale=0.5: "},
        {"another program and other tracks", with(base, {"--live", live}),
         "part 3 was made with program=[0-9a-f]{16}, the options give program=built-in: \\S*out\\.part3\\.mkv\n"
         "export: part 3 was made with tracks=[0-9a-f]{16}, the options give tracks=built-in: "},
        {"no record", {}, "part 3 carries no record of the options it was made with: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (int k : {1, 2, 4})
            std::filesystem::copy_file(made.file("out.part" + std::to_string(k) + ".mkv"),
                                       dir.file("out.part" + std::to_string(k) + ".mkv"));
        if (c.args.empty()) {
            ProcessResult r = run_process({"ffmpeg", "-v", "error", "-i", made.file("out.part3.mkv"), "-map", "0",
                                           "-c", "copy", "-map_metadata", "-1", dir.file("out.part3.mkv")},
                                          {}, 60);
            ASSERT_EQ(r.exit_code, 0) << r.err;
        } else {
            ASSERT_TRUE(render(dir.file("out.mkv"), 3, c.args));
        }
        const std::vector<std::string> before = names_in(dir.path());
        ProcessResult r =
            run_export(dir, intro_binary(), with({"out.mkv", "--chunks", "4", "--join-only"}, base));
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(c.named + "\\S*out\\.part3\\.mkv\n"))) << c.named
                                                                                             << " in: " << r.err;
        EXPECT_EQ(r.err.find("part 1 "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(" holds "), std::string::npos) << "the counts are right: " << r.err;
        EXPECT_EQ(names_in(dir.path()), before) << "nothing joined, nothing removed, nothing left: " << r.err;
    }
    // The parts of one export join, and the whole file carries no part's record.
    ProcessResult r =
        run_export(made, intro_binary(), with({"out.mkv", "--chunks", "4", "--join-only"}, base));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frame_md5s(made.file("out.mkv")).size(), 8u);
    EXPECT_EQ(part_record_of(made.file("out.mkv")), "");
}

// A part's record names what made it, word by word.
TEST_F(Export, APartRecordsWhatMadeIt)
{
    TempDir dir;
    std::vector<std::string> argv{intro_binary(), "--capture", dir.file("out.mp4"), "--chunk", "2/3", "--eye",
                                  "1,2,3", "--target", "0,1.5,0"};
    ProcessResult r = run_process(with(argv, span_args(song_)), {"INTRO_NO_DIALOGS=1"}, 120);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(part_record_of(dir.file("out.part2.mp4")),
                                 std::regex("size=320x180 scale=0.5 fps=30 span=60-61 lossless=no chunk=2/3 "
                                            "pose=1,2,3:0,1.5,0 song=[0-9]+:[0-9a-f]{16} program=built-in "
                                            "tracks=built-in")))
        << part_record_of(dir.file("out.part2.mp4"));
}

// A render killed outright leaves its temporary file. The join removes those
// of its own parts that no render holds a lock on, and says so; one that a
// render still writes (its lock held), another export's, and OUT's own stay.
TEST_F(Export, TheJoinRemovesThePartialFilesKilledRendersLeft)
{
    TempDir dir;
    for (const char* name : {"out.part2.mkv.k1ll3d.partial", "out.part3.mkv.held00.partial",
                             "other.part2.mkv.k1ll3d.partial", "out.mkv.k1ll3d.partial"})
        std::ofstream(dir.file(name)) << "half a video";
    std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("out.part4.mkv.link00.partial"));
    ChildProcess holder = spawn_process({"flock", "-x", dir.file("out.part3.mkv.held00.partial"), "-c",
                                         "echo locked > '" + dir.file("locked") + "'; exec sleep 300"},
                                        {});
    ASSERT_TRUE(wait_for_file(dir.file("locked"), std::chrono::seconds(60)));
    ProcessResult r =
        run_export(dir, intro_binary(), with({"out.mkv", "--chunks", "4", "--join-only"}, span_args(song_)));
    signal_process(holder, SIGKILL);
    wait_process(holder, 60);
    EXPECT_EQ(r.exit_code, 1) << r.err;  // no parts to join
    EXPECT_NE(r.err.find("removed " + dir.file("out.part2.mkv.k1ll3d.partial") + ", left by a render that was killed\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"locked", "other.part2.mkv.k1ll3d.partial", "out.mkv.k1ll3d.partial",
                                        "out.part3.mkv.held00.partial", "out.part4.mkv.link00.partial"}))
        << r.err;
}

// Parts and logs of an earlier run with other options go, whatever their
// number: four chunks with the third failing, then two.
TEST_F(Export, ARerunWithOtherOptionsRemovesTheOldRunsParts)
{
    TempDir dir;
    const std::string intro = recording_intro(dir);
    std::ofstream(dir.file("fail-flag")) << "";
    ProcessResult failed = run_export(dir, intro, with({"out.mkv", "--chunks", "4", "--lossless"}, span_args(song_)));
    ASSERT_EQ(failed.exit_code, 1) << failed.err;
    ASSERT_TRUE(std::filesystem::exists(dir.file("out.part4.mkv")));
    ASSERT_TRUE(std::filesystem::exists(dir.file("out.part3.mkv.log")));
    std::filesystem::remove(dir.file("fail-flag"));
    std::filesystem::remove(dir.file("record"));

    ProcessResult r = run_export(dir, intro, with({"out.mkv", "--chunks", "2", "--lossless"}, span_args(song_)));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("starting over"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("record")), "1\n2\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"intro-recorder", "out.mkv", "record"})) << r.err;
    expect_equals_single(dir.file("out.mkv"));
}

// A part the job log calls done that does not hold what the options give
// it (its sound cut short here) is rendered again, not joined.
TEST_F(Export, ADonePartThatIsCutShortIsRenderedAgain)
{
    TempDir dir;
    const std::string intro = recording_intro(dir);
    const std::vector<std::string> args = with({"out.mkv", "--chunks", "3", "--lossless"}, span_args(song_));
    std::ofstream(dir.file("fail-flag")) << "";
    ProcessResult failed = run_export(dir, intro, args);
    ASSERT_EQ(failed.exit_code, 1) << failed.err;
    std::filesystem::remove(dir.file("fail-flag"));
    std::filesystem::remove(dir.file("record"));
    ProcessResult cut = run_process({"ffmpeg", "-v", "error", "-i", dir.file("out.part2.mkv"), "-map", "0:v", "-map",
                                     "0:a", "-c:v", "copy", "-af", "atrim=end_sample=1000", "-c:a", "flac",
                                     dir.file("cut.mkv")},
                                    {}, 60);
    ASSERT_EQ(cut.exit_code, 0) << cut.err;
    std::filesystem::rename(dir.file("cut.mkv"), dir.file("out.part2.mkv"));

    ProcessResult r = run_export(dir, intro, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("chunks already done: 1\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("record")), "2\n3\n");
    expect_equals_single(dir.file("out.mkv"));
}

// A stand-in for intro whose chunk renders wait for dir/release (writing
// dir/started-K first) and then run the real one; block-K makes chunk K sleep
// instead, as a long render would, and fail.
std::string waiting_intro(const TempDir& dir)
{
    std::string path = dir.file("intro-waiting");
    write_script(path, "k=$(echo \"$*\" | sed -n 's/.*--chunk \\([0-9]*\\)\\/.*/\\1/p')\n"
                       "if [ -n \"$k\" ]; then\n"
                       "    echo \"$k\" >> '" + dir.file("record") + "'\n"
                       "    : > '" + dir.path() + "'/started-$k\n"
                       "    if [ -e '" + dir.path() + "'/block-$k ]; then sleep 300; exit 1; fi\n"
                       "    i=0\n"
                       "    while [ ! -e '" + dir.file("release") + "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i + 1)); done\n"
                       "fi\n"
                       "exec '" + intro_binary() + "' \"$@\"\n");
    return path;
}

// A second export of the same OUT while one runs is refused at once, and
// takes nothing of the first's.
TEST_F(Export, OneExportOfAnOutAtATime)
{
    TempDir dir;
    const std::string intro = waiting_intro(dir);
    const std::vector<std::string> args = with({"out.mkv", "--chunks", "2", "--lossless"}, span_args(song_));
    ChildProcess first = spawn_process(with({"sh", export_script}, args), {"INTRO=" + intro, "INTRO_NO_DIALOGS=1"},
                                       dir.path());
    ASSERT_TRUE(wait_for_file(dir.file("started-1"), std::chrono::seconds(120)));
    ProcessResult second = run_export(dir, intro, args);
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_NE(second.err.find("another export of " + dir.file("out.mkv") + " is running"), std::string::npos)
        << second.err;
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    std::ofstream(dir.file("release")) << "";
    ProcessResult r = wait_process(first, 280);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("record")), "1\n2\n") << "the second run rendered nothing";
    expect_equals_single(dir.file("out.mkv"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mkv.lock")));
}

// OUT.mp4 and OUT.mkv are two exports: each has its own lock, job log and
// record, so one of them running takes nothing of the other's.
TEST_F(Export, EachContainerHasItsOwnLockLogAndRecord)
{
    TempDir dir;
    const std::string intro = waiting_intro(dir);
    const std::vector<std::string> args = with({"out.mkv", "--chunks", "2", "--lossless"}, span_args(song_));
    ChildProcess first = spawn_process(with({"sh", export_script}, args), {"INTRO=" + intro, "INTRO_NO_DIALOGS=1"},
                                       dir.path());
    ASSERT_TRUE(wait_for_file(dir.file("started-1"), std::chrono::seconds(120)));
    ProcessResult other =
        run_export(dir, intro_binary(), with({"out.mp4", "--chunks", "2", "--join-only"}, span_args(song_)));
    EXPECT_EQ(other.exit_code, 1) << other.err;
    EXPECT_EQ(other.err.find("another export"), std::string::npos) << other.err;
    EXPECT_NE(other.err.find("part 1 is missing"), std::string::npos) << other.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.mkv.export")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.mkv.lock")));
    std::ofstream(dir.file("release")) << "";
    ProcessResult r = wait_process(first, 280);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_equals_single(dir.file("out.mkv"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mkv.lock")));
}

// HUP, INT or TERM while chunk 2 renders and chunk 1 is done: the export
// ends with every chunk, the finished part stays, and the same command
// renders only the rest.
TEST_F(Export, ASignalEndsEveryChunkAndKeepsTheFinishedParts)
{
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::string folder = std::filesystem::canonical(dir.path()).string();
        const std::string intro = waiting_intro(dir);
        std::ofstream(dir.file("release")) << "";
        std::ofstream(dir.file("block-2")) << "";
        const std::vector<std::string> args = with({"out.mkv", "--chunks", "2", "--jobs", "2", "--lossless"},
                                                   span_args(song_));
        ChildProcess run = spawn_process(with({"sh", export_script}, args),
                                         {"INTRO=" + intro, "INTRO_NO_DIALOGS=1"}, dir.path());
        // Chunk 1 done first; whether or not it is, chunk 2 must have started.
        wait_until([&] { return read_file(dir.file("out.mkv.joblog")).find("\n1\t") != std::string::npos; }, 150);
        ASSERT_TRUE(wait_for_file(dir.file("started-2"), std::chrono::seconds(60)));
        signal_process(run, sig);
        ProcessResult r = wait_process(run, 60);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 128 + sig) << r.err;
        EXPECT_NE(r.err.find(std::string("stopped by SIG") + sigabbrev_np(sig)), std::string::npos) << r.err;
        const bool none_left = none_left_in(folder, std::chrono::seconds(10));
        EXPECT_TRUE(none_left) << "a chunk renders on after the export ended";
        if (!none_left)
            kill_all_in(folder, std::chrono::seconds(30));
        ASSERT_TRUE(std::filesystem::exists(dir.file("out.part1.mkv")));

        std::filesystem::remove(dir.file("block-2"));
        std::filesystem::remove(dir.file("record"));
        ProcessResult resumed = run_export(dir, intro, args);
        ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
        EXPECT_EQ(read_file(dir.file("record")), "2\n");
        expect_equals_single(dir.file("out.mkv"));
    }
}

// TERM while the parts are joined: the join ends, its work files go, the
// parts stay for the rerun. The join's ffmpeg is a stand-in that waits.
TEST_F(Export, ASignalDuringTheJoinLeavesOnlyTheParts)
{
    TempDir dir;
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directory(dir.file("bin"));
    write_script(dir.file("bin/ffmpeg"), "case \"$*\" in *concat*) : > '" + dir.file("joining") +
                                             "'; exec sleep 300 ;; esac\n"
                                             "exec /usr/bin/ffmpeg \"$@\"\n");
    const char* path = std::getenv("PATH");
    const std::vector<std::string> args = with({"out.mkv", "--chunks", "2", "--lossless"}, span_args(song_));
    ChildProcess run = spawn_process(with({"sh", export_script}, args),
                                     {"INTRO=" + intro_binary(), "INTRO_NO_DIALOGS=1",
                                      "PATH=" + dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin")},
                                     dir.path());
    ASSERT_TRUE(wait_for_file(dir.file("joining"), std::chrono::seconds(150)));
    signal_process(run, SIGTERM);
    ProcessResult r = wait_process(run, 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    const bool none_left = none_left_in(folder, std::chrono::seconds(10));
    EXPECT_TRUE(none_left) << "the join runs on after the export ended";
    if (!none_left)
        kill_all_in(folder, std::chrono::seconds(30));
    std::filesystem::remove(dir.file("joining"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"bin", "out.mkv.export", "out.mkv.joblog", "out.part1.mkv",
                                                              "out.part1.mkv.log", "out.part2.mkv",
                                                              "out.part2.mkv.log"}))
        << r.err;
}

// A join killed outright leaves its work folder; the next run of the same
// OUT removes it (a file or link of that form is no work folder and stays).
TEST_F(Export, AJoinFolderLeftByAKillGoesWithTheNextRun)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("out.mkv.joining.Ab12cd"));
    std::ofstream(dir.file("out.mkv.joining.Ab12cd/joined")) << "half a video";
    std::ofstream(dir.file("out.mkv.joining.file00")) << "not ours";
    std::filesystem::create_directory(dir.file("elsewhere"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("out.mkv.joining.link00"));
    ProcessResult r =
        run_export(dir, intro_binary(), with({"out.mkv", "--chunks", "2", "--join-only"}, span_args(song_)));
    EXPECT_EQ(r.exit_code, 1) << r.err;  // no parts to join
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mkv.joining.Ab12cd"))) << r.err;
    EXPECT_EQ(read_file(dir.file("out.mkv.joining.file00")), "not ours");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("elsewhere")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out.mkv.joining.link00")));
}

// An export that fails before it renders leaves nothing behind, and says
// why in one line.
TEST_F(Export, AnExportThatCannotStartLeavesNothing)
{
    TempDir tools;
    // Every program of the system but ffprobe.
    std::filesystem::create_directory(tools.file("bin"));
    for (const auto& entry : std::filesystem::directory_iterator("/usr/bin"))
        if (entry.path().filename() != "ffprobe")
            std::filesystem::create_symlink(entry.path(), tools.file("bin") / entry.path().filename());
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exit_code;
        const char* message;
    } cases[] = {
        {"a count too large for the shell", {"out.mkv", "--chunks", "99999999999999999999"}, {}, 2,
         "bad number for --chunks"},
        {"no ffprobe", with({"out.mkv", "--chunks", "2"}, span_args(song_)), {"PATH=" + tools.file("bin")}, 2,
         "ffprobe not found"},
        {"more chunks than frames", with({"out.mkv", "--chunks", "31"}, span_args(song_)), {}, 2,
         "fewer than the chunks"},
        {"no song", {"out.mkv", "--chunks", "2", "--music", "none.mp3"}, {}, 2, "cannot read the music file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ProcessResult r = run_export(dir, intro_binary(), c.args, c.env);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(names_in(dir.path()).empty()) << r.err;
    }
}

// The containers are intro's table: tools/export.sh takes what it lists
// with a chunk sound, and nothing it does not list.
TEST(ExportScript, TheContainersAreIntrosTable)
{
    TempDir dir;
    ProcessResult table = run_process({intro_binary(), "--containers"}, {}, 30);
    ASSERT_EQ(table.exit_code, 0);
    for (const char* row : {"\n.mp4\tmp4\t", "\n.mkv\tmatroska\t", "\n.webm\twebm\t"})
        EXPECT_NE(table.out.find(row), std::string::npos) << row << " in:\n" << table.out;
    // An intro whose table has no .mkv row.
    write_script(dir.file("intro-without-mkv"),
                 "if [ \"$1\" = --containers ]; then '" + intro_binary() + "' --containers | grep -v '^\\.mkv'; exit; fi\n"
                 "exec '" + intro_binary() + "' \"$@\"\n");
    ProcessResult r = run_export(dir, dir.file("intro-without-mkv"), {"out.mkv"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("OUT must be an .mp4: "), std::string::npos) << r.err;
    r = run_export(dir, intro_binary(), {"out.webm"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("OUT must be an .mp4 or an .mkv: "), std::string::npos) << r.err;
}

// A --capture with an extension that names no container is a usage error
// naming the containers, not a folder of PNG frames.
TEST(ExportScript, ACaptureToAnUnknownContainerIsAUsageError)
{
    TempDir dir;
    ProcessResult r = run_process({intro_binary(), "--capture", dir.file("out.avi"), "--from", "0", "--to", "0"},
                                  {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(".mp4, .mkv or .webm"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.avi")));
}

// A single .mp4 export puts its index first too.
TEST_F(Export, AnMp4StartsWithItsIndex)
{
    TempDir dir;
    std::vector<std::string> argv{intro_binary(), "--capture", dir.file("out.mp4"), "--music", song_};
    ProcessResult r = run_process(with(argv, tiny_args()), {"INTRO_NO_DIALOGS=1"}, 120);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = dir.file("out.mp4");
    EXPECT_LT(box_index(out, "moov"), box_index(out, "mdat"));
    EXPECT_LT(box_index(out, "mdat"), mp4_top_level_boxes(out).size());
}

}  // namespace
