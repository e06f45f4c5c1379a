// The sync tracks as text: the built-in table reads back as itself, and a
// table that is not whole and well-formed is refused with its line.
#include "demo/timeline.h"
#include "demo/track_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Writes the name, then count keys with a space before each, then a newline. Nothing is checked,
// so a test can ask for 27 or 29 keys. An empty name yields only " 1 1 ...", which continues a row
// whose start the caller wrote by hand.
std::string row(const char* name, int count, const char* key = "1")
{
    std::string text = name;
    for (int i = 0; i < count; ++i)
        text += std::string(" ") + key;
    return text + "\n";
}

std::string others(const char* but)
{
    std::string text;
    for (const char* name : {"eye_x", "eye_y", "eye_z", "light_r", "light_g", "light_b"})
        if (std::strcmp(name, but) != 0)
            text += row(name, 28);
    return text;
}

TEST(TrackTable, TheBuiltInTableReadsBackAsItself)
{
    const std::string text = track_table_format(sync_keys);
    int8_t keys[sync_key_total] = {};
    std::string error;
    ASSERT_TRUE(track_table_parse(text, keys, error)) << error;
    EXPECT_EQ(std::memcmp(keys, sync_keys, sizeof keys), 0);
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("# ", 0), 0u) << "the format is said at the top";
}

TEST(TrackTable, RowsInAnyOrderWithCommentsAndBlankLines)
{
    const std::string text = "\n# mine\n" + others("eye_y") + "  \n" + row("eye_y", 28, "-128");
    int8_t keys[sync_key_total] = {};
    std::string error;
    ASSERT_TRUE(track_table_parse(text, keys, error)) << error;
    // Keys lie track after track, so 27 is the last of this track's 28. Its row came last in the
    // text, yet it must land by name, not by position.
    EXPECT_EQ(keys[eye_y_track * sync_track_keys + 27], -128);
    EXPECT_EQ(keys[light_b_track * sync_track_keys], 1);
}

// A byte order mark at the start, as some editors save UTF-8, is taken.
TEST(TrackTable, AByteOrderMarkAtTheStartIsTaken)
{
    int8_t keys[sync_key_total] = {};
    std::string error;
    ASSERT_TRUE(track_table_parse("\xEF\xBB\xBF" + track_table_format(sync_keys), keys, error)) << error;
    EXPECT_EQ(std::memcmp(keys, sync_keys, sizeof keys), 0);
    // Here the mark touches a track name instead of the comment line that opens the formatted
    // table.
    ASSERT_TRUE(track_table_parse("\xEF\xBB\xBF" + others("") , keys, error)) << error;
}

TEST(TrackTable, AMalformedTableIsRefusedWithItsLineAndTheKeysStay)
{
    // Each error is a fragment to be found in the message, not the whole of it.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {others("eye_x") + row("eye_x", 27), "line 6: the track eye_x has 27 keys, not 28"},
        {others("eye_x") + row("eye_x", 29), "line 6: the track eye_x has more than 28 keys"},
        {others("eye_x") + row("eye_x", 28, "128"), "\"128\", is no whole number from -128 to 127"},
        {others("eye_x") + row("eye_x", 28, "-129"), "is no whole number"},
        {others("eye_x") + row("eye_x", 28, "1.5"), "is no whole number"},
        {others("eye_x") + row("eye_x", 28, "+1"), "is no whole number"},
        {others("eye_x") + row("eye_x", 28, "1,"), "is no whole number"},
        {others("eye_x") + row("eye_x", 28, "0001"), "is no whole number"},
        {others("eye_x"), "the track eye_x has no row"},
        {others("") + row("eye_x", 28), "line 7: the track eye_x has a second row"},
        {row("EYE_X", 28), "line 1: no track is called \"EYE_X\""},
        // What no terminal shows is written out, and a NUL does not end the message.
        {others("eye_x") + "eye_x" + std::string(" 1\x01\x7f") + row("", 27), "\"1\\x01\\x7f\", is no whole number"},
        {std::string("eye\0x", 5) + row("", 28), "line 1: no track is called \"eye\\x00x\" (eye_x"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + others(""), "line 1: no track is called \"\xEF\xBB\xBF" "eye_x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int8_t keys[sync_key_total];
        // No case's text has 7 as a key, so even one key stored before the refusal would show.
        std::memset(keys, 7, sizeof keys);
        std::string error;
        EXPECT_FALSE(track_table_parse(c.text, keys, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(std::all_of(keys, keys + sync_key_total, [](int8_t k) { return k == 7; }));
    }
}

}  // namespace
