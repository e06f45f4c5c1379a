// The workbench's way out: a capture with --live DIR renders the folder's
// program and tracks, read once, as it renders the built-in ones; a file that
// does not read or build stops it with the reason and exit code 2.
#include "demo/constants.h"
#include "demo/timeline.h"
#include "demo/track_table.h"
#include "fixtures/process.h"
#include "platform/png_file.h"
#include "shaders/shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void write(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

struct Capture {
    ProcessResult run;
    std::vector<unsigned char> rgb;  // empty when no frame was written
};

// The frame at 65 s (bar 39), 320x180, with these options added.
Capture capture_65(const TempDir& dir, const std::string& name, const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {intro_binary(), "--capture", dir.file(name), "--from", "65", "--to", "65",
                                     "--size", "320x180"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Capture c;
    c.run = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 300, dir.path());
    const std::string frame = dir.file(name + "/frame_000000.png");
    int w = 0, h = 0;
    std::string error;
    if (std::filesystem::exists(frame)) {
        EXPECT_TRUE(png_read_rgb(frame.c_str(), w, h, c.rgb, error)) << error;
    }
    return c;
}

// The folder with the built-in texts renders the built-in frame; an edited
// program or edited tracks render as edited.
TEST(LiveCapture, TheFolderIsRenderedInPlaceOfTheBuiltInProgramAndTracks)
{
    TempDir dir;
    const Capture built_in = capture_65(dir, "built-in", {});
    ASSERT_EQ(built_in.run.exit_code, 0) << built_in.run.err;
    ASSERT_FALSE(built_in.rgb.empty());

    const std::string work = dir.file("work");
    std::filesystem::create_directory(work);
    write(work + "/scene.frag", fragment_text);
    write(work + "/tracks.txt", track_table_format(sync_keys));
    const Capture same = capture_65(dir, "same", {"--live", work});
    ASSERT_EQ(same.run.exit_code, 0) << same.run.err;
    EXPECT_NE(same.run.err.find("rendering the program and the tracks of " + work), std::string::npos)
        << same.run.err;
    EXPECT_EQ(same.rgb, built_in.rgb);

    // The eye of bar 39's four bars (key index 15) moved: another view.
    int8_t keys[sync_key_total];
    std::copy(sync_keys, sync_keys + sync_key_total, keys);
    for (int i = 14; i < 18; ++i)
        keys[eye_y_track * sync_track_keys + i] = 40;
    write(work + "/tracks.txt", track_table_format(keys));
    const Capture moved = capture_65(dir, "moved", {"--live=" + work});
    ASSERT_EQ(moved.run.exit_code, 0) << moved.run.err;
    ASSERT_EQ(moved.rgb.size(), built_in.rgb.size());
    EXPECT_NE(moved.rgb, built_in.rgb);

    write(work + "/scene.frag", "uniform vec4 v[10];\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    const Capture red = capture_65(dir, "red", {"--live", work});
    ASSERT_EQ(red.run.exit_code, 0) << red.run.err;
    ASSERT_EQ(red.rgb.size(), 320u * 180u * 3u);
    for (std::size_t i = 0; i < red.rgb.size(); i += 3)
        ASSERT_EQ((std::vector<int>{red.rgb[i], red.rgb[i + 1], red.rgb[i + 2]}), (std::vector<int>{255, 0, 0}))
            << i / 3;
}

// A file that does not read or build is never replaced by the built-in one.
TEST(LiveCapture, AFileThatDoesNotReadOrBuildStopsTheCaptureWithExitCode2)
{
    const struct {
        const char* what;
        std::string program, table;  // "-" leaves the file out
        const char* said;
    } cases[] = {
        {"a program that does not compile", "void main() { this is no program; }\n", track_table_format(sync_keys),
         "scene.frag does not compile or link"},
        {"a table that does not read", fragment_text, "eye_x 1 2 3\n",
         "tracks.txt: line 1: the track eye_x has 3 keys, not 28"},
        {"no table", fragment_text, "-", "cannot read"},
        {"no program", "-", track_table_format(sync_keys), "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string work = dir.file("work");
        std::filesystem::create_directory(work);
        if (c.program != "-")
            write(work + "/scene.frag", c.program);
        if (c.table != "-")
            write(work + "/tracks.txt", c.table);
        const Capture broken = capture_65(dir, "frames", {"--live", work});
        EXPECT_EQ(broken.run.exit_code, 2) << broken.run.err;
        EXPECT_NE(broken.run.err.find(c.said), std::string::npos) << broken.run.err;
        EXPECT_TRUE(broken.rgb.empty()) << "a frame was rendered";
    }
}

}  // namespace
