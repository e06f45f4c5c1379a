// A whole windowed run with --live: a program saved into the folder shows in
// the window, a broken one is kept out while the title says "error" and the
// run goes on, and P in free flight writes the eye into the tracks file. A
// program that takes minutes a frame is dropped for the last good one, and
// Esc while it draws ends the run.
#include "demo/constants.h"
#include "demo/timeline.h"
#include "demo/track_table.h"
#include "fixtures/process.h"
#include "tests/support/x11_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

void write(const std::string& path, const std::string& text)
{
    // Renamed into place, as many editors save.
    const std::string temp = path + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
}

// Mean of one channel (0 red, 1 green, 2 blue) of an RGB picture.
double channel_mean(const std::vector<unsigned char>& rgb, int channel)
{
    double sum = 0.0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < rgb.size(); i += 3)
        sum += rgb[i];
    return rgb.empty() ? -1.0 : sum / static_cast<double>(rgb.size() / 3);
}

// How many times text holds part.
int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A program that takes minutes a frame at 1280x720 without a GPU (each
// pixel runs millions of steps), and well under a second a row; salt makes
// each text a new one.
std::string slow_program(const std::string& salt)
{
    return "uniform vec4 v[10];\n"
           "void main()\n"
           "{\n"
           "    float x = v[0].x + gl_FragCoord.x * 1e-3;\n"
           "    for (int i = 0; i < 3000000; ++i)\n"
           "        x = fract(x * 1.0001 + " + salt + ");\n"
           "    gl_FragColor = vec4(x, 0.0, 0.0, 1.0);\n"
           "}\n";
}

TEST(LiveRun, SavesShowInTheWindowBrokenOnesAreKeptOutAndPWritesTheEye)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    const std::string song = test_song(48);
    ASSERT_FALSE(song.empty());
    std::filesystem::create_symlink(song, dir.file("Kalvatorppa_05.mp3"));
    const std::string work = dir.file("work");
    ChildProcess child = spawn_process(
        {intro_binary(), "--window", "--scale", "0.25", "--start", "b8", "--live", "work", "--eye", "40,60,-100",
         "--target", "0,0,0"},
        {x.env(), "INTRO_NO_DIALOGS=1"}, dir.path());
    std::string id;
    ASSERT_TRUE(wait_until([&] { return !(id = status_window(x)).empty(); }, 60)) << read_file(child.err_path);
    const auto title = [&] { return x_tool(x, {"xdotool", "getwindowname", id}); };
    EXPECT_FALSE(read_file(work + "/scene.frag").empty());
    EXPECT_FALSE(read_file(work + "/tracks.txt").empty());

    write(work + "/scene.frag", "void main() { not a program }\n");
    ASSERT_TRUE(wait_until([&] { return title().find(" error") != std::string::npos; }, 60))
        << title() << "\n" << read_file(child.err_path);
    EXPECT_NE(read_file(child.err_path).find("did not compile"), std::string::npos) << read_file(child.err_path);

    // Frames go on under the error, and a good save clears it and shows.
    write(work + "/scene.frag", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    std::vector<unsigned char> picture;
    ASSERT_TRUE(wait_until(
        [&] {
            picture = x11_grab(x, 0, 0, screen_width, screen_height);
            return title().find("error") == std::string::npos && channel_mean(picture, 0) > 250.0 &&
                   channel_mean(picture, 1) < 5.0;
        },
        60))
        << title() << " red " << channel_mean(picture, 0) << " green " << channel_mean(picture, 1);

    // The run started in free flight at --eye, so P prints that eye; its keys
    // (half of it) land in the file at the title's index, read before and
    // after, as bars may pass on a busy machine.
    const auto title_index = [&] {
        std::smatch index;
        const std::string shown = title();
        return std::regex_search(shown, index, std::regex("ind: ([0-9]+)")) ? std::stoi(index[1]) : -1;
    };
    const int first_index = title_index();
    ASSERT_GE(first_index, 0) << title();
    x_tool(x, {"xdotool", "windowfocus", "--sync", id});
    std::regex printed("eye (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)  target .*keys \\(x, y, z\\): (-?[0-9]+), "
                       "(-?[0-9]+), (-?[0-9]+)");
    std::smatch m;
    std::string out;
    ASSERT_TRUE(wait_until(
        [&] {
            x_tool(x, {"xdotool", "key", "p"});
            out = read_file(child.out_path);
            return std::regex_search(out, m, printed);
        },
        60))
        << out << read_file(child.err_path);
    EXPECT_EQ(std::string(m[4]) + "," + std::string(m[5]) + "," + std::string(m[6]), "20,30,-50") << out;
    const int last_index = title_index();
    ASSERT_LT(last_index, sync_track_keys);
    int8_t keys[sync_key_total];
    std::string error;
    const auto written_at = [&](int k) {
        return keys[eye_x_track * sync_track_keys + k] == std::stoi(m[4]) &&
               keys[eye_y_track * sync_track_keys + k] == std::stoi(m[5]) &&
               keys[eye_z_track * sync_track_keys + k] == std::stoi(m[6]);
    };
    ASSERT_TRUE(wait_until(
        [&] {
            if (!track_table_parse(read_file(work + "/tracks.txt"), keys, error))
                return false;
            for (int k = first_index; k <= last_index; ++k)
                if (written_at(k))
                    return true;
            return false;
        },
        30))
        << read_file(work + "/tracks.txt") << error << "\n" << out;
    EXPECT_EQ(title().find("error"), std::string::npos) << "the written table is taken in";

    x_tool(x, {"xdotool", "key", "Escape"});
    ProcessResult r = wait_process(child, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(LiveRun, AProgramTooSlowToDrawIsDroppedForTheLastGoodOneAndEscEndsItsDraw)
{
    XServer x;
    ASSERT_FALSE(x.display().empty());
    TempDir dir;
    const std::string song = test_song(48);
    ASSERT_FALSE(song.empty());
    std::filesystem::create_symlink(song, dir.file("Kalvatorppa_05.mp3"));
    const std::string work = dir.file("work");
    // At full size, where a slow program costs the most.
    ChildProcess child = spawn_process({intro_binary(), "--window", "--live", "work"}, {x.env(), "INTRO_NO_DIALOGS=1"},
                                       dir.path());
    std::string id;
    ASSERT_TRUE(wait_until([&] { return !(id = status_window(x)).empty(); }, 60)) << read_file(child.err_path);
    const auto title = [&] { return x_tool(x, {"xdotool", "getwindowname", id}); };
    std::vector<unsigned char> picture;
    const auto red = [&] {
        picture = x11_grab(x, 0, 0, screen_width, screen_height);
        return channel_mean(picture, 0) > 250.0 && channel_mean(picture, 1) < 5.0;
    };
    write(work + "/scene.frag", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(wait_until([&] { return title().find("error") == std::string::npos && red(); }, 60))
        << title() << "\n" << read_file(child.err_path);

    // The slow one is said and kept out, and the red one is drawn again.
    const std::string dropped = "work/scene.frag is kept out: a frame of it takes about ";
    write(work + "/scene.frag", slow_program("0.37"));
    ASSERT_TRUE(wait_until([&] { return count_of(read_file(child.err_path), dropped) == 1; }, 120))
        << title() << "\n" << read_file(child.err_path);
    EXPECT_NE(read_file(child.err_path).find("the last good program is drawn"), std::string::npos)
        << read_file(child.err_path);
    EXPECT_TRUE(wait_until([&] { return title().find(" error") != std::string::npos && red(); }, 60))
        << title() << " red " << channel_mean(picture, 0) << " green " << channel_mean(picture, 1);

    // Esc while another slow one draws: the run ends long before one frame of
    // it could have been drawn (minutes).
    const std::string reloaded = "work/scene.frag reloaded";
    const int reloads = count_of(read_file(child.err_path), reloaded);
    write(work + "/scene.frag", slow_program("0.38"));
    ASSERT_TRUE(wait_until([&] { return count_of(read_file(child.err_path), reloaded) > reloads; }, 60))
        << read_file(child.err_path);
    x_tool(x, {"xdotool", "windowfocus", "--sync", id});
    x_tool(x, {"xdotool", "key", "Escape"});
    ProcessResult r = wait_process(child, 60);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
