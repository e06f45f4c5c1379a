// The container table: what the option check, the encoder and
// tools/export.sh (through intro --containers) read.
#include "app/options/containers.h"
#include "app/options/options.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Containers, EachRowIsFoundByItsExtensionInAnyCase)
{
    ASSERT_FALSE(container_table().empty());
    for (const auto& row : container_table()) {
        ASSERT_EQ(row.extension[0], '.');
        std::string upper = std::string("a/b") + row.extension;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(find_container(upper), &row) << upper;
        EXPECT_STRNE(row.muxer, "") << row.extension;
        EXPECT_FALSE(container_args(row.picture).empty()) << row.extension;
        EXPECT_FALSE(container_args(row.sound).empty()) << row.extension;
        // A container that can be chunked can be joined.
        EXPECT_EQ(*row.chunk_sound == '\0', *row.join == '\0') << row.extension;
    }
    EXPECT_STREQ(container_muxer("out.mp4"), "mp4");
    EXPECT_STREQ(container_muxer("out.MKV"), "matroska");
    EXPECT_STREQ(container_muxer("out.webm"), "webm");
    EXPECT_EQ(container_muxer("out.avi"), nullptr);
    EXPECT_EQ(container_names(), ".mp4, .mkv or .webm");
    EXPECT_EQ(container_args("  -c:a   flac "), (std::vector<std::string>{"-c:a", "flac"}));
}

// The text tools/export.sh reads: a comment line, then nine tab-separated
// fields a row, empty ones included.
TEST(Containers, TheTableTextHasEveryFieldOfEveryRow)
{
    const std::string text = container_table_text();
    std::size_t lines = 0, start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8) << line;
        if (lines > 0)
            EXPECT_EQ(line.substr(0, line.find('\t')), container_table()[lines - 1].extension);
        else
            EXPECT_EQ(line[0], '#');
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, container_table().size() + 1);
}

// An extension that names no container is a usage error, not a PNG folder;
// an existing folder whose name has a dot still takes PNG frames.
TEST(Containers, ACaptureToAnUnknownExtensionIsAUsageError)
{
    Options options;
    std::string error;
    const char* avi[] = {"intro", "--capture", "out.avi"};
    EXPECT_FALSE(parse_options(3, avi, options, error));
    EXPECT_NE(error.find(".mp4, .mkv or .webm"), std::string::npos) << error;

    TempDir dir;
    const std::string folder = dir.file("frames.v2");
    std::filesystem::create_directory(folder);
    const char* existing[] = {"intro", "--capture", folder.c_str()};
    ASSERT_TRUE(parse_options(3, existing, options, error)) << error;
    EXPECT_EQ(options.capture_kind, CaptureKind::png_frames);
}
