// The text slides: the slide choice, and the bitmaps drawn with the system's
// font and with a fake face whose layout is known to the pixel.
#include "demo/text_slides.h"
#include "platform/font.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the choice of a slide by bar, the tables of thresholds and texts, and the bitmaps that
// text_slides_init draws from them. The tables are compared with copies typed in here. The bitmaps
// are checked twice: with the system's font, where only general properties such as centring and
// grey levels can be known, and with a fake font backend, where each pixel can be predicted. The
// bitmaps and the chosen backend are shared by all the tests, so a fixture selects its backend
// before drawing, and the fake one is taken out again after each test.
constexpr std::size_t slide_bytes = static_cast<std::size_t>(slide_width) * slide_height * 4;
constexpr std::size_t row_bytes = static_cast<std::size_t>(slide_width) * 4;

// Turns top-down image coordinates into the address of a pixel's four bytes in the bottom-up
// bitmap: y_from_top = 0 is the last row in memory. There is no range check, so x and y must lie
// inside the image.
const unsigned char* pixel(int slide, int x, int y_from_top)
{
    return slide_pixels(slide) + static_cast<std::size_t>(slide_height - 1 - y_from_top) * row_bytes +
           static_cast<std::size_t>(x) * 4;
}

bool all_zero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// ---- slide_index -------------------------------------------------------

TEST(SlideIndex, FirstSlideWhoseThresholdLiesAboveTheBar)
{
    // A slide ends exactly at its threshold: 6.9999 still gives slide 0, and 7.0 gives slide 1.
    // Bars before the start give slide 0, and a bar that no threshold exceeds gives slide 39.
    struct {
        float at_bar;
        int slide;
    } cases[] = {
        {-3.0f, 0},    {0.0f, 0},     {6.9999f, 0},  {7.0f, 1},     {10.5f, 2},   {29.29f, 7},
        {29.3f, 8},    {38.0f, 12},   {39.0f, 12},   {41.25f, 13},  {65.0f, 22},  {80.25f, 27},
        {81.5f, 28},   {93.49f, 35},  {94.999f, 36}, {95.0f, 37},   {98.0f, 37},  {1000.0f, 37},
        {99999997952.0f, 39},         {1e12f, 39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slide_index(c.at_bar), c.slide) << c.at_bar;
}

TEST(SlideIndex, EveryThresholdStartsTheNextSlideAndThirtyEightNeverShows)
{
    // The loop stops before slide 37, whose successor is 39 and not 38. The zero thresholds of the
    // last two slides never lie above a bar that has got past the others.
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(slide_index(slide_thresholds[i]), i + 1) << i;
        // nextafter gives the largest float below the threshold, so the pair of checks pins the
        // switch to one exact value and also fails if two neighbouring thresholds are equal.
        EXPECT_EQ(slide_index(std::nextafter(slide_thresholds[i], -1.0f)), i) << i;
    }
    // An assertion that ends the test keeps a failure to one message instead of thousands, as the
    // loop takes about 20,000 steps.
    for (float b = -1.0f; b < 200.0f; b += 0.01f)
        ASSERT_NE(slide_index(b), 38) << b;
    EXPECT_EQ(slide_thresholds[7], 29.3f);
    // This is the float nearest to 1e11, where neighbouring floats are 8192 apart.
    EXPECT_EQ(slide_thresholds[37], 99999997952.0f);
}

// ---- the tables, typed in from the slide sheet ----------------------------

// The bar at which each slide ends, 0 to 39.
const float typed_thresholds[slide_count] = {
    7.0f,  10.5f, 13.0f,  18.5f, 21.0f,  24.0f,  28.0f, 29.3f, 32.0f,  34.25f, 35.75f, 38.0f, 41.25f, 42.0f,
    43.25f, 46.0f, 48.25f, 50.0f, 53.5f, 57.0f, 60.0f, 62.0f, 66.0f,  70.0f,  72.0f,  76.0f, 80.25f, 81.5f,
    83.25f, 84.5f, 86.25f, 87.25f, 88.5f, 89.75f, 91.5f, 93.5f, 95.0f, 1e11f, 0.0f, 0.0f,
};

// The rows of slides 0 to 27 in Windows-1252 (0xE3 a-tilde, 0xE4 a-umlaut,
// 0xFC u-umlaut); slide 37 is 25 spaces.
const char* const typed_texts[28] = {
    "__ _ hErpola p\xE3rt\xFC  _^^^^",
    " -        2012  - ---    ",
    "Kalvatorppa of The Hol!Ve",
    " .     . . .    .     .  ",
    " r obotilla ei ole sielua",
    "   - .         -    . .  ",
    "      -   . . . . .   .  ",
    " - .         -    . .    ",
    "  mit\xE4 on ihmisen sis\xE4ll\xE4",
    "    -    ..              ",
    " kusta        .   .   .. ",
    "   h o l v e a           ",
    "oksentamatonta oksennusta",
    "   - .      sielu   . .  ",
    "   - .         -    . .  ",
    " sit\xE4 on ihmisen sis\xE4ll\xE4 ",
    "   - .         -    . .  ",
    " rob oTIlla ei ole sielua",
    "   - .         -    . .  ",
    " robo tilLa ei ole       ",
    "    sielua     -    . .  ",
    "   - .         -    . .  ",
    "     -    -  .. .  .     ",
    "  . - . - . . .       .  ",
    "     -.   -    .    .    ",
    "       .   . . .         ",
    "  - -   . . - -- - -     ",
    "        GREETINGS        ",
};

// Slides 28 to 36: one upper-case group name after this many spaces.
const int typed_greeting_indent[9] = {3, 4, 4, 6, 8, 3, 8, 5, 1};

TEST(SlideTables, ThresholdsAreTheTypedOnes)
{
    for (int i = 0; i < slide_count; ++i)
        EXPECT_EQ(slide_thresholds[i], typed_thresholds[i]) << "slide " << i;
}

TEST(SlideTables, TextsAreTheTypedOnes)
{
    for (int i = 0; i < 28; ++i) {
        // Checks the typed copy itself first, so that a slip in this table is not taken for an
        // error in the slides.
        ASSERT_EQ(std::strlen(typed_texts[i]), 25u) << "typed row " << i;
        // Must end the test when it fails, since building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(slide_texts[i], nullptr) << i;
        EXPECT_EQ(std::string(slide_texts[i]), std::string(typed_texts[i])) << "slide " << i;
    }
    ASSERT_NE(slide_texts[37], nullptr);
    EXPECT_EQ(std::string(slide_texts[37]), std::string(25, ' '));
    EXPECT_EQ(slide_texts[38], nullptr);
    EXPECT_EQ(slide_texts[39], nullptr);
}

// Checks the position and the case of each name but not its spelling. Spaces inside a name pass,
// because only lower-case letters are refused between the first and the last inked character.
TEST(SlideTables, GreetingsAreOneUpperCaseNameAtItsIndent)
{
    for (int i = 0; i < 9; ++i) {
        const int slide = 28 + i;
        SCOPED_TRACE(slide);
        ASSERT_NE(slide_texts[slide], nullptr);
        const std::string row = slide_texts[slide];
        ASSERT_EQ(row.size(), 25u);
        const int indent = typed_greeting_indent[i];
        EXPECT_EQ(row.find_first_not_of(' '), static_cast<std::size_t>(indent)) << '"' << row << '"';
        const std::size_t end = row.find_last_not_of(' ') + 1;
        for (std::size_t c = static_cast<std::size_t>(indent); c < end; ++c)
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(row[c]))) << '"' << row << '"';
    }
}

// ---- the system's font -------------------------------------------------

class SystemSlides : public ::testing::Test {
protected:
    // Ascent plus descent of the face in pixels, that is, the number of rows from the top of the
    // image that text may touch.
    static int cell_height;
    // Draws the slides once for the whole suite. Its tests only read the bitmaps, so one that
    // redraws them with another face would spoil those that run after it.
    static void SetUpTestSuite()
    {
        text_slides_use_font_backend(nullptr);
        ASSERT_TRUE(text_slides_init("Times New Roman"));
        std::string error;
        FontMetrics metrics{};
        // Opens the face a second time only for its metrics. Weight 700 and 120 pixels must match
        // what text_slides_init asks for, which fake_open checks, or cell_height would describe
        // another face.
        FontFace* face = platform_font().open("Times New Roman", 700, 120, metrics, error);
        ASSERT_NE(face, nullptr) << error;
        cell_height = metrics.ascent + metrics.descent;
        platform_font().close(face);
    }
};
int SystemSlides::cell_height = 0;

TEST_F(SystemSlides, TheFaceIsTimesNewRomanOrItsMetricTwinInBold)
{
    char path[4096], family[256];
    ASSERT_TRUE(font_find("Times New Roman", 700, path, sizeof path, family, sizeof family)) << family;
    const std::string file = path;
    EXPECT_NE(file.find("Bold"), std::string::npos) << file;
    EXPECT_EQ(file.find("Italic"), std::string::npos) << file;
    // The limits are loose because the installed face may be either of the two, each with its own
    // ascent and descent.
    EXPECT_GT(cell_height, 120);
    EXPECT_LT(cell_height, 200);
}

TEST_F(SystemSlides, BlankSlidesStayBlack)
{
    // Slide 37 has a text of spaces only, while 38 and 39 have no text at all; all three must come
    // out black.
    for (int i : {37, 38, 39})
        EXPECT_TRUE(all_zero(slide_pixels(i), slide_bytes)) << i;
    for (int i = 0; i < 37; ++i)
        EXPECT_FALSE(all_zero(slide_pixels(i), slide_bytes)) << i;
}

TEST_F(SystemSlides, PixelsAreGreyWithAZeroFourthByte)
{
    for (int i = 0; i < slide_count; ++i) {
        std::set<int> levels;
        for (std::size_t p = 0; p < slide_bytes; p += 4) {
            const unsigned char* b = slide_pixels(i) + p;
            ASSERT_EQ(b[3], 0) << "slide " << i << " byte " << p;
            ASSERT_TRUE(b[0] == b[1] && b[1] == b[2]) << "slide " << i << " byte " << p;
            // One byte stands for the pixel, as the line above has shown the three colours to be
            // equal.
            levels.insert(b[0]);
        }
        // Antialiased: edges carry levels between black and white.
        if (i < 37) {
            EXPECT_GT(levels.size(), 8u) << i;
        }
    }
}

TEST_F(SystemSlides, RowsBelowTheCharacterCellStayBlack)
{
    // Bottom-up: the first rows in memory are the bottom of the image.
    const std::size_t below = static_cast<std::size_t>(slide_height - cell_height);
    for (int i = 0; i < slide_count; ++i)
        EXPECT_TRUE(all_zero(slide_pixels(i), below * row_bytes)) << i;
    // Descenders reach into the cell's last rows: "hErpola" has a p.
    bool descender = false;
    // Row cell_height - 3 is the third from the bottom of the cell. Ink there shows that the cell
    // is not cut off at the baseline, which the check for black rows alone would not notice.
    for (int x = 0; x < slide_width; ++x)
        descender = descender || *pixel(0, x, cell_height - 3) != 0;
    EXPECT_TRUE(descender);
}

TEST_F(SystemSlides, TextLinesAreCentred)
{
    // Rows whose ink is symmetric about the middle, and the two given rows
    // wider than the image, which lose the same amount on either side.
    for (int slide : {2, 12, 27}) {
        // The bounds start crossed over, so the first inked pixel sets both.
        int left = slide_width, right = -1;
        for (int y = 0; y < slide_height; ++y)
            for (int x = 0; x < slide_width; ++x)
                if (*pixel(slide, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Compares the empty columns on either side: in an image 1280 wide, ink from 100 to 1179
        // leaves 100 on both. The tolerance of 2 leaves room for rounding and for the side
        // bearings of the outer letters.
        EXPECT_NEAR(left, slide_width - 1 - right, 2) << slide;
    }
}

// Some rows occur several times, such as those of slides 14, 16, 18 and 21, and must give
// identical bitmaps. A difference would mean that something besides the text, such as ink left
// from an earlier slide, gets into the drawing. Slides 38 and 39 are left out because strcmp
// cannot take their null texts.
TEST_F(SystemSlides, SlidesDifferExactlyWhereTheirTextsDiffer)
{
    for (int i = 0; i < 38; ++i)
        for (int j = i + 1; j < 38; ++j) {
            const bool same_text = std::strcmp(slide_texts[i], slide_texts[j]) == 0;
            const bool same_bits = std::memcmp(slide_pixels(i), slide_pixels(j), slide_bytes) == 0;
            EXPECT_EQ(same_bits, same_text) << i << " " << j;
        }
}

TEST(SlideTexts, RowsAreTwentyFiveCharactersAndTheGreetingsFollowTheirPlaces)
{
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(std::strlen(slide_texts[i]), 25u) << i;
    EXPECT_EQ(slide_texts[38], nullptr);
    EXPECT_EQ(slide_texts[39], nullptr);
    const int leading[9] = {3, 4, 4, 6, 8, 3, 8, 5, 1};
    std::set<std::string> names;
    for (int k = 0; k < 9; ++k) {
        const std::string row = slide_texts[28 + k];
        const std::size_t start = row.find_first_not_of(' ');
        const std::size_t end = row.find_last_not_of(' ');
        EXPECT_EQ(start, static_cast<std::size_t>(leading[k])) << row;
        const std::string name = row.substr(start, end - start + 1);
        for (char c : name)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == ' ') << row;
        // The set drops duplicates, so a size of nine below proves that no name is used twice.
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 9u);
}

// ---- a fake face --------------------------------------------------------

// Every glyph is a 40-pixel advance; all but the space are a solid block from
// the top of the cell down to the baseline.
struct FakeFace {
    bool open_fails = false;
    uint32_t broken_code_point = 0;  // a glyph that fails to render, 0: none
    int advance = 40;
    // Every code point the drawing code requested, including one that then failed.
    std::set<uint32_t> asked;
    // Pixels behind the glyph handed out last. They live here because the FontGlyph only points to
    // them, and the next fake_glyph call overwrites them.
    std::vector<unsigned char> block;
} fake;
constexpr int fake_ascent = 100;

// Checks the requested weight and size, then hands out the global fake as an opaque handle.
// fake_glyph ignores that handle and uses the global directly, so the cast pointer is never
// followed here.
FontFace* fake_open(const char* family, int weight, int em_pixels, FontMetrics& metrics, std::string& error)
{
    EXPECT_EQ(weight, 700);
    EXPECT_EQ(em_pixels, 120);
    if (fake.open_fails) {
        error = std::string("font \"") + family + "\" not found";
        return nullptr;
    }
    metrics = {fake_ascent, 20};
    return reinterpret_cast<FontFace*>(&fake);
}
bool fake_glyph(FontFace*, uint32_t code_point, FontGlyph* out)
{
    fake.asked.insert(code_point);
    if (code_point == fake.broken_code_point)
        return false;
    // A space keeps its advance but gets zero extents, so it moves the pen without leaving ink.
    const bool ink = code_point != ' ';
    fake.block.assign(static_cast<std::size_t>(fake.advance) * fake_ascent, 255);
    *out = {fake.advance, 0, fake_ascent, ink ? fake.advance : 0, ink ? fake_ascent : 0, fake.advance,
            fake.block.data()};
    return true;
}
void fake_close(FontFace*) {}
const FontOps fake_backend = {fake_open, fake_glyph, fake_close};

// Starts each test with a default fake face, so settings such as open_fails do not carry over.
// Tests change the fake first and call text_slides_init afterwards, since the face is used while
// the slides are drawn.
class FakeSlides : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeFace{};
        text_slides_use_font_backend(&fake_backend);
    }
    // Gives the system's font back, so that later suites do not draw with the fake.
    void TearDown() override { text_slides_use_font_backend(nullptr); }
};

TEST_F(FakeSlides, WholeRowsIncludingSpacesAreCentredAtTheTop)
{
    ASSERT_TRUE(text_slides_init("Times New Roman"));
    // 25 x 40 = 1000 pixels wide, so the row starts at (1280 - 1000) / 2.
    const int start = 140;
    for (int i = 0; i < 38; ++i) {
        SCOPED_TRACE(i);
        int wrong = 0;
        for (int y = 0; y < slide_height; ++y)
            for (int x = 0; x < slide_width; ++x) {
                // Gives 0 to 24 inside the row, for example x = 180 is column 1. Outside it the
                // value may be no valid index, and in_row keeps the text from being read there.
                const int column = (x - start) / 40;
                const bool in_row = x >= start && x < start + 1000 && y < fake_ascent;
                const bool inked = in_row && slide_texts[i][column] != ' ';
                // Mismatches are counted rather than reported one by one, so a shifted row gives
                // one number instead of a message for each pixel.
                if ((*pixel(i, x, y) == 255) != inked)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FakeSlides, AccentedBytesAreWindows1252)
{
    ASSERT_TRUE(text_slides_init("Times New Roman"));
    EXPECT_TRUE(fake.asked.count(0xE3));  // ã
    EXPECT_TRUE(fake.asked.count(0xFC));  // ü
    EXPECT_TRUE(fake.asked.count(0xE4));  // ä
    // For these letters the Windows-1252 byte equals the Unicode code point. The upper limit
    // catches a sign-extended char: 0xE3 would turn into 0xFFFFFFE3.
    for (uint32_t c : fake.asked) {
        EXPECT_GE(c, 0x20u);
        EXPECT_LE(c, 0xFFu);
    }
}

TEST_F(FakeSlides, RowsWiderThanTheImageAreClipped)
{
    // The row starts at (1280 - 2000) / 2 = -360, so column 0 lies 360 pixels into it, and 360 /
    // 80 = 4.5 is inside the fifth character. Column 1279 lies at 1639, inside the 21st, the o of
    // "Hol!Ve".
    fake.advance = 80;  // 2000 pixels: 360 lost on either side
    ASSERT_TRUE(text_slides_init("Times New Roman"));
    // "Kalvatorppa of The Hol!Ve": column 0 falls inside the 5th character (a).
    EXPECT_EQ(*pixel(2, 0, 0), 255);
    EXPECT_EQ(*pixel(2, slide_width - 1, 0), 255);
}

// The capture has to exist before the call, as the only trace of the reason checked here is the
// printed message, which must carry the family name that fake_open was given.
TEST_F(FakeSlides, AFaceThatCannotBeFoundFailsNamingIt)
{
    fake.open_fails = true;
    StreamCapture capture;
    EXPECT_FALSE(text_slides_init("Times New Roman"));
    const std::string err = capture.finish();
    EXPECT_NE(err.find("Times New Roman"), std::string::npos) << err;
}

TEST_F(FakeSlides, AGlyphThatCannotBeDrawnFailsAndKeepsTheEarlierSlides)
{
    fake.broken_code_point = '!';  // first in slide 2, "Hol!Ve"
    StreamCapture capture;
    EXPECT_FALSE(text_slides_init("Times New Roman"));
    const std::string err = capture.finish();
    EXPECT_NE(err.find("Times New Roman"), std::string::npos) << err;
    EXPECT_FALSE(all_zero(slide_pixels(1), slide_bytes));
    // Slide 3 has ink when drawn, so black means that drawing stopped at slide 2. Earlier tests
    // may have filled it, so the check also needs old bitmaps to be cleared. Slide 2 itself is not
    // checked.
    EXPECT_TRUE(all_zero(slide_pixels(3), slide_bytes));
}

TEST(MissingFont, UnknownFamilyIsRefusedRatherThanReplaced)
{
    text_slides_use_font_backend(nullptr);
    StreamCapture capture;
    EXPECT_FALSE(text_slides_init("Qzxv No Such Face"));
    const std::string err = capture.finish();
    EXPECT_NE(err.find("\"Qzxv No Such Face\""), std::string::npos) << err;
    char path[4096], family[256];
    EXPECT_FALSE(font_find("Qzxv No Such Face", 700, path, sizeof path, family, sizeof family));
    // path is not initialised above, so this holds only if font_find writes an empty string when
    // it fails.
    EXPECT_STREQ(path, "");
    StreamCapture again;
    // A null and an empty family are refused like an unknown one, and at least one of the two
    // calls must print a message that mentions the font.
    EXPECT_FALSE(text_slides_init(nullptr));
    EXPECT_FALSE(text_slides_init(""));
    EXPECT_NE(again.finish().find("font"), std::string::npos);
}

}  // namespace
