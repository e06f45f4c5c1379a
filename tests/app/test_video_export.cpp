// Video export through a real ffmpeg: the picture and the sound arrive whole,
// and every way ffmpeg can fail is an error, never a short file.
#include "app/export/video_export.h"
#include "platform/child_process.h"
#include "demo/constants.h"
#include "tests/support/media.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace {

constexpr int width = 64;
constexpr int height = 36;

std::vector<int16_t> test_pcm(std::size_t frames)
{
    std::vector<int16_t> pcm(frames * 2);
    uint32_t x = 12345;
    for (auto& s : pcm) {
        x = x * 1103515245u + 12345u;
        s = static_cast<int16_t>(x >> 16);
    }
    return pcm;
}

std::vector<unsigned char> test_frame(int k)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 7 + static_cast<std::size_t>(k) * 40) & 0xff);
    return rgb;
}

std::string probe(const std::string& path, const std::string& entries, const std::string& stream)
{
    ProcessResult r = run_process({"ffprobe", "-v", "error", "-select_streams", stream, "-count_frames",
                                   "-show_entries", entries, "-of", "default=noprint_wrappers=1", path},
                                  {}, 60);
    return r.out;
}

// A chord with overtones: music, which AAC is made for (noise is not).
std::vector<int16_t> test_music(std::size_t frames)
{
    std::vector<int16_t> pcm(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        double v = 0.0;
        for (double f : {220.0, 277.2, 329.6, 440.0})
            v += 0.15 * std::sin(2.0 * M_PI * f * t) + 0.04 * std::sin(6.0 * M_PI * f * t);
        pcm[2 * i] = static_cast<int16_t>(v * 32767.0 * 0.8);
        pcm[2 * i + 1] = static_cast<int16_t>(v * 32767.0 * 0.6);
    }
    return pcm;
}

// The names in a folder.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

void write_text(const std::string& path, const char* text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

VideoFormat format_of(bool lossless, bool exact_sound)
{
    VideoFormat f;
    f.width = width;
    f.height = height;
    f.fps = 10.0;
    f.lossless = lossless;
    f.exact_sound = exact_sound;
    return f;
}

TEST(VideoExport, FramesAndSoundArriveWhole)
{
    const struct {
        const char* name;
        bool lossless, exact_sound;
        bool exact_frames;  // FFV1: the frames decode to the very RGB given
        bool exact_pcm;     // FLAC or ALAC; else AAC, within its accuracy
    } cases[] = {
        {"out.mkv", false, false, false, true},
        {"lossless.mkv", true, false, true, true},
        {"part.mp4", false, true, false, true},
        {"out.mp4", false, false, false, false},
    };
    // 2 s and one sample at 10 fps, so that the sound ends inside an AAC frame.
    const std::size_t pcm_frames = 44100 * 2 + 1;
    const std::vector<int16_t> pcm = test_music(pcm_frames);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file(c.name);
        std::string error;
        ASSERT_TRUE(video_export_begin(path, format_of(c.lossless, c.exact_sound), pcm.data(), pcm_frames, error))
            << error;
        std::FILE* raw = std::fopen(dir.file("frames.rgb").c_str(), "wb");
        ASSERT_NE(raw, nullptr);
        for (int k = 0; k < 20; ++k) {
            ASSERT_TRUE(video_export_frame(test_frame(k).data(), error)) << error;
            std::fwrite(test_frame(k).data(), 1, test_frame(k).size(), raw);
        }
        std::fclose(raw);
        ASSERT_TRUE(video_export_end(error)) << error;

        std::string video = probe(path, "stream=width,height,r_frame_rate,nb_read_frames", "v:0");
        EXPECT_NE(video.find("width=64"), std::string::npos) << video;
        EXPECT_NE(video.find("height=36"), std::string::npos) << video;
        EXPECT_NE(video.find("r_frame_rate=10/1"), std::string::npos) << video;
        EXPECT_NE(video.find("nb_read_frames=20"), std::string::npos) << video;
        if (c.exact_frames) {
            std::vector<std::string> want = raw_frame_md5s(dir.file("frames.rgb"), width, height);
            ASSERT_EQ(want.size(), 20u);
            EXPECT_EQ(frame_md5s(path), want);
        }

        std::vector<int16_t> got = decode_sound(path);
        if (c.exact_pcm) {
            EXPECT_EQ(got, pcm) << "the sound track decodes to exactly the samples that went in";
            continue;
        }
        // AAC: the edit list skips the priming and plays exactly the samples given.
        SoundEdit edit = mp4_sound_edit(path);
        EXPECT_EQ(edit.track_timescale, 44100);
        EXPECT_EQ(edit.media_time, 1024);
        EXPECT_EQ(edit.duration, static_cast<int64_t>(pcm_frames));
        ASSERT_GE(got.size(), pcm.size());
        got.resize(pcm.size());
        EXPECT_GT(snr_db(pcm, got), 30.0);
    }
}

// Every failure leaves path as it was: absent, or the earlier file there.
TEST(VideoExport, FailuresAreErrorsAndLeaveNoShortFile)
{
    std::vector<int16_t> pcm = test_pcm(4410);
    std::string error;
    const char* earlier = "an earlier export, to be kept until a new one is whole";

    {  // No ffmpeg in PATH.
        TempDir dir;
        std::string old_path = std::getenv("PATH");
        setenv("PATH", dir.path().c_str(), 1);
        int ok = video_export_begin(dir.file("a.mp4"), format_of(false, false), pcm.data(), 4410, error);
        setenv("PATH", old_path.c_str(), 1);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("ffmpeg not found"), std::string::npos) << error;
    }
    {  // A directory that does not exist.
        TempDir dir;
        EXPECT_FALSE(video_export_begin(dir.file("no/such/dir/a.mp4"), format_of(false, false), pcm.data(), 4410, error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    {  // ffmpeg killed while it takes frames.
        TempDir dir;
        std::string path = dir.file("killed.mp4");
        write_text(path, earlier);
        ASSERT_TRUE(video_export_begin(path, format_of(false, false), pcm.data(), 4410, error)) << error;
        ASSERT_TRUE(video_export_frame(test_frame(0).data(), error)) << error;
        int pid = video_export_child_pid();
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
        int failed_at = -1;
        // The pipe holds a few frames; writes fail once ffmpeg is gone.
        for (int k = 1; k < 2000 && failed_at < 0; ++k)
            if (!video_export_frame(test_frame(k).data(), error))
                failed_at = k;
        ASSERT_GE(failed_at, 0) << "writes to a killed ffmpeg kept succeeding";
        EXPECT_NE(error.find("killed by signal 9"), std::string::npos) << error;
        EXPECT_EQ(read_file(path), earlier);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"killed.mp4"});
    }
    {  // A write that fails, as on a full disk: a file size limit that ffmpeg
       // runs into (with SIGXFSZ ignored, a write past it fails with EFBIG).
        TempDir dir;
        std::string path = dir.file("full.mkv");
        write_text(path, earlier);
        struct rlimit old_limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        struct rlimit small = old_limit;
        small.rlim_cur = 4096;
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        int ok = video_export_begin(path, format_of(false, false), pcm.data(), 4410, error);
        for (int k = 0; k < 10 && ok; ++k)
            ok = video_export_frame(test_frame(k).data(), error);
        ok = ok && video_export_end(error);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
        EXPECT_NE(error.find("could not finish"), std::string::npos) << error;
        EXPECT_EQ(read_file(path), earlier);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"full.mkv"});
    }
}

// An ffmpeg that takes every frame and sample and exits with 0 has not
// proved anything: what it wrote is counted, and only a whole video replaces
// an earlier file. The stand-in here takes both pipes whole, writes what the
// case says and exits with 0; the count runs the real ffprobe and ffmpeg.
TEST(VideoExport, AnExitCodeOfZeroIsNoProofOfAWholeVideo)
{
    const std::string real = child_find_program("ffmpeg");
    ASSERT_FALSE(real.empty());
    const std::string real_probe = child_find_program("ffprobe");
    ASSERT_FALSE(real_probe.empty());
    const std::size_t pcm_frames = 44100 / 2;  // the sound of 5 frames at 10 fps
    const std::vector<int16_t> pcm = test_pcm(pcm_frames);
    // The stand-in keeps what it was given in $got.v and $got.a, for a case
    // that encodes part of it.
    const std::string encode = "'" + real + "' -v error -y -f rawvideo -pixel_format rgb24 -video_size 64x36 "
                               "-framerate 10 -i \"$got.v\" ";
    const std::string sound = "-f s16le -ar 44100 -ac 2 -i \"$got.a\" ";
    const struct {
        const char* what;
        std::string writes;  // shell, with the output's path in $out
        const char* said;
    } cases[] = {
        {"nothing", ": >\"$out\"", "does not read"},
        {"no file at all", "rm -f \"$out\"", "does not read"},
        {"fewer frames", encode + sound + "-frames:v 3 -c:a flac -f matroska \"$out\"",
         "holds 3 frames and "},
        {"a shorter sound", encode + "-t 0.25 " + sound + "-c:a flac -f matroska \"$out\"",
         "holds 5 frames and 11025 samples, not the 5 frames and 22050 samples"},
        {"no sound", encode + "-f matroska \"$out\"", "does not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir bin;
        write_script(bin.file("ffmpeg"), "case \" $* \" in *\" rawvideo \"*) ;; *) exec '" + real + "' \"$@\" ;; esac\n"
                                          "got='" + bin.file("got") + "'\ncat >\"$got.v\"\ncat <&3 >\"$got.a\"\n"
                                          "for a; do out=$a; done\nout=${out#file:}\n" + c.writes + "\nexit 0\n");
        ASSERT_EQ(symlink(real_probe.c_str(), bin.file("ffprobe").c_str()), 0);
        const std::string path = dir.file("out.mkv");
        write_text(path, "an earlier export");
        const std::string old_path = std::getenv("PATH");
        setenv("PATH", (bin.path() + ":" + old_path).c_str(), 1);
        std::string error;
        int ok = video_export_begin(path, format_of(false, false), pcm.data(), pcm_frames, error);
        for (int k = 0; k < 5 && ok; ++k)
            ok = video_export_frame(test_frame(k).data(), error);
        ok = ok && video_export_end(error);
        setenv("PATH", old_path.c_str(), 1);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("ffmpeg exited with 0, but what it wrote for " + path), std::string::npos) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(read_file(path), "an earlier export");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.mkv"});
    }
}

// Only a file is replaced: a folder, a pipe or a link at the output's name
// is refused at once and left as it is (a pipe is never opened, so nothing
// waits for a reader).
TEST(VideoExport, AnOutputNameHoldingNoFileIsRefused)
{
    std::vector<int16_t> pcm = test_pcm(4410);
    using std::filesystem::file_type;
    const struct {
        const char* what;
        file_type kind;
        void (*make)(const std::string& path, const std::string& dir);
    } cases[] = {
        {"folder", file_type::directory,
         [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); }},
        {"fifo", file_type::fifo,
         [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"link", file_type::symlink,
         [](const std::string& path, const std::string& dir) {
             write_text(dir + "/target", "the link's target");
             std::filesystem::create_symlink(dir + "/target", path);
         }},
        {"dangling link", file_type::symlink,
         [](const std::string& path, const std::string& dir) {
             std::filesystem::create_symlink(dir + "/nothing", path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("out.mkv");
        c.make(path, dir.path());
        const auto before = names_in(dir.path());
        std::string error;
        EXPECT_FALSE(video_export_begin(path, format_of(false, false), pcm.data(), 4410, error));
        EXPECT_NE(error.find("cannot write " + path + ": not a regular file"), std::string::npos) << error;
        EXPECT_EQ(names_in(dir.path()), before);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.kind);
        if (before.count("target")) {
            EXPECT_EQ(read_file(dir.file("target")), "the link's target");
        }
    }
}

// ffmpeg writes a name of its own beside the output, and the output appears
// (replacing an earlier file) only at the end. The sound goes through a pipe:
// nothing is written to the temporary folder, which need not even exist.
TEST(VideoExport, TheOutputAppearsWholeAtTheEndAndNoSoundIsStaged)
{
    const std::size_t pcm_frames = 44100 * 2 + 1;
    const std::vector<int16_t> pcm = test_pcm(pcm_frames);
    const char* old_tmpdir = std::getenv("TMPDIR");
    const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
    for (bool tmpdir_missing : {true, false}) {
        SCOPED_TRACE(tmpdir_missing ? "TMPDIR missing" : "TMPDIR empty");
        TempDir dir;
        TempDir tmp;
        const std::string tmpdir = tmpdir_missing ? tmp.file("missing") : tmp.path();
        const std::string path = dir.file("out.mkv");
        write_text(path, "an earlier export");
        setenv("TMPDIR", tmpdir.c_str(), 1);
        std::string error;
        int ok = video_export_begin(path, format_of(false, false), pcm.data(), pcm_frames, error);
        for (int k = 0; k < 20 && ok; ++k)
            ok = video_export_frame(test_frame(k).data(), error);
        if (old_tmpdir)
            setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        ASSERT_TRUE(ok) << error;
        if (!tmpdir_missing) {
            EXPECT_TRUE(names_in(tmpdir).empty()) << "something was written to TMPDIR";
        }
        EXPECT_EQ(read_file(path), "an earlier export") << "the output was touched before its end";
        const auto during = names_in(dir.path());
        EXPECT_EQ(during.size(), 2u);
        const std::string temp = *during.rbegin();
        EXPECT_EQ(temp.rfind("out.mkv.", 0), 0u) << temp;
        EXPECT_TRUE(temp.size() > 8 && temp.substr(temp.size() - 8) == ".partial") << temp;
        ASSERT_TRUE(video_export_end(error)) << error;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.mkv"});
        EXPECT_EQ(count_video_frames(path), 20);
        EXPECT_EQ(decode_sound(path), pcm);
    }
}

// The part of a span past the song's end is silence, made as it is sent.
TEST(VideoExport, SilenceAfterTheSamplesEndsTheSoundTrack)
{
    const std::size_t pcm_frames = 44100 / 2;
    const std::vector<int16_t> pcm = test_pcm(pcm_frames);
    const struct {
        std::size_t pcm_frames;
        std::uint64_t silence_frames;
    } cases[] = {{pcm_frames, 44100 + 7}, {0, 44100 * 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcm_frames);
        TempDir dir;
        VideoFormat format = format_of(false, false);
        format.silence_frames = c.silence_frames;
        std::string error;
        int ok = video_export_begin(dir.file("out.mkv"), format, c.pcm_frames ? pcm.data() : nullptr, c.pcm_frames,
                                    error);
        for (int k = 0; k < 20 && ok; ++k)
            ok = video_export_frame(test_frame(k).data(), error);
        ok = ok && video_export_end(error);
        ASSERT_TRUE(ok) << error;
        std::vector<int16_t> want(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(c.pcm_frames * 2));
        want.resize(want.size() + c.silence_frames * 2, 0);
        EXPECT_EQ(decode_sound(dir.file("out.mkv")), want);
    }
}

TEST(VideoExport, PathsAreNeverOptions)
{
    // A file name that starts with '-' is written as a file, not taken as an option.
    TempDir dir;
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::vector<int16_t> pcm = test_pcm(4410);
    std::string error;
    int ok = video_export_begin("-y.mkv", format_of(false, false), pcm.data(), 4410, error);
    if (ok) {
        ok = video_export_frame(test_frame(0).data(), error);
        ok = ok && video_export_end(error);
    }
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(ok) << error;
    EXPECT_GT(std::filesystem::file_size(dir.file("-y.mkv")), 0u);
}

}  // namespace
