/*
 * Renders rows of text into bitmaps in memory and hands GL the one that belongs to a music
 * position. text_slides_init comes first: it clears the memory, points slide_bits into it and has
 * draw_row paint each text with glyphs that glyph_of fetches from the font backend. After that
 * slide_index turns a bar into a slide number, and text_slides_upload sends those pixels to the
 * bound texture. No font work is left for the frames themselves.
 */
#include "demo/text_slides.h"

#include "platform/font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

static unsigned char* slide_bits[slide_count];

// Windows-1252 rows of exactly 25 characters; the spaces are part of the
// layout, since the whole row is centred.
const char* const slide_texts[slide_count] = {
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
    "   SAVIKUUTIO            ",
    "    PELTIKANTELE         ",
    "    OMENAMYRSKY          ",
    "      HILLOKONE          ",
    "        VORPLEX          ",
    "   KUMIKVARTETTI         ",
    "        TERVALEIJU       ",
    "     ZINKOVAARA          ",
    " PUUROPATA               ",
    "                         ",
    nullptr,
    nullptr,
};

// Slide 37 runs to 10^11 bars and 38 and 39 have threshold 0, so bars from
// 95 on show the blank slide 37 and slide 38 is never chosen.
const float slide_thresholds[slide_count] = {
    7.0f,   10.5f, 13.0f,  18.5f, 21.0f,  24.0f, 28.0f,  29.3f, 32.0f,  34.25f,
    35.75f, 38.0f, 41.25f, 42.0f, 43.25f, 46.0f, 48.25f, 50.0f, 53.5f,  57.0f,
    60.0f,  62.0f, 66.0f,  70.0f, 72.0f,  76.0f, 80.25f, 81.5f, 83.25f, 84.5f,
    86.25f, 87.25f, 88.5f, 89.75f, 91.5f, 93.5f, 95.0f,  1e11f, 0.0f,   0.0f,
};

// One block for all slides, slide after slide; the pointers in slide_bits lead into it, so they
// must be set again whenever it is reassigned.
static std::vector<unsigned char> slide_memory;
static const FontOps* font_backend = &platform_font();

constexpr std::size_t slide_bytes = static_cast<std::size_t>(slide_width) * slide_height * 4;

void text_slides_use_font_backend(const FontOps* backend)
{
    font_backend = backend ? backend : &platform_font();
}

// Windows-1252 byte to Unicode: Latin-1 except for 0x80 to 0x9F. The five
// unassigned bytes keep their C1 code points.
static uint32_t code_point_of(unsigned char ch)
{
    static const uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Byte 0x80 becomes U+20AC through the table, while 0xE4 lies above the range and stays
    // U+00E4.
    if (ch >= 0x80 && ch < 0xA0)
        return high[ch - 0x80];
    return ch;
}

// Each byte is rendered once; many rows share their dots and dashes.
struct CachedGlyph {
    bool ready;
    FontGlyph glyph;
    std::vector<unsigned char> coverage;
};

// Returns a pointer into the cache, which stays valid because the vector has an entry for every
// byte value and is not resized while rows are drawn. Null means the backend failed or gave
// unusable sizes; the entry then stays not ready.
static const FontGlyph* glyph_of(FontFace* face, std::vector<CachedGlyph>& cache, unsigned char ch)
{
    CachedGlyph& entry = cache[ch];
    if (entry.ready)
        return &entry.glyph;
    FontGlyph glyph{};
    if (!font_backend->glyph(face, code_point_of(ch), &glyph))
        return nullptr;
    // The copy below and draw_row step through the coverage by pitch, so a negative size or a
    // pitch shorter than a row must not get past here.
    if (glyph.width < 0 || glyph.rows < 0 || glyph.pitch < glyph.width)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(glyph.pitch) * glyph.rows;
    entry.coverage.assign(glyph.coverage, glyph.coverage + (glyph.coverage ? size : 0));
    entry.glyph = glyph;
    // Points the glyph at the entry's own copy, so that it no longer depends on the backend's
    // buffer.
    entry.glyph.coverage = entry.coverage.data();
    entry.ready = true;
    return &entry.glyph;
}

// Draws one row white on black, centred on the sum of its advances, with the
// top of the character cell at the top of the image (the last row in memory).
static bool draw_row(FontFace* face, int ascent, std::vector<CachedGlyph>& cache, const char* text,
                     unsigned char* bits)
{
    const FontGlyph* glyphs[slide_row_length];
    int extent = 0;
    for (int i = 0; i < slide_row_length; ++i) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed:
        // 0xE3 would be -29.
        glyphs[i] = glyph_of(face, cache, static_cast<unsigned char>(text[i]));
        if (!glyphs[i])
            return false;
        extent += glyphs[i]->advance;
    }
    // The whole row is measured before the first pixel is set. With 25 advances of 40 the extent
    // is 1000 and the pen starts at (1280 - 1000) / 2 = 140. A row wider than the image starts at
    // a negative pen and loses both ends to the check on x.
    int pen = (slide_width - extent) / 2;
    for (const FontGlyph* g : glyphs) {
        for (int r = 0; r < g->rows; ++r) {
            // With an ascent of 100 and a top of 80 the glyph's first row has y 20, which is row
            // 200 - 1 - 20 = 179 in memory.
            const int y = ascent - g->top + r;  // from the top of the image
            if (y < 0 || y >= slide_height)
                continue;
            unsigned char* row = bits + static_cast<std::size_t>(slide_height - 1 - y) * slide_width * 4;
            const unsigned char* src = g->coverage + static_cast<std::size_t>(r) * g->pitch;
            for (int c = 0; c < g->width; ++c) {
                const int x = pen + g->left + c;
                if (x < 0 || x >= slide_width || src[c] == 0)
                    continue;
                unsigned char* pixel = row + static_cast<std::size_t>(x) * 4;
                // Antialiased edges of neighbouring glyphs may overlap.
                const unsigned char grey = std::max(pixel[0], src[c]);
                pixel[0] = grey;
                pixel[1] = grey;
                pixel[2] = grey;
                pixel[3] = 0;
            }
        }
        pen += g->advance;
    }
    return true;
}

bool text_slides_init(const char* face_name, std::string& error)
{
    // Zeroing makes the background black, also on a second call, and leaves slides without a text
    // black. It comes before the checks below, so after a failure the slides still have valid
    // memory.
    slide_memory.assign(slide_bytes * slide_count, 0);
    for (int i = 0; i < slide_count; ++i)
        slide_bits[i] = slide_memory.data() + slide_bytes * static_cast<std::size_t>(i);

    if (!face_name || !face_name[0]) {
        error = "text_slides_init: no font face named";
        return false;
    }
    std::string why;
    FontMetrics metrics{};
    FontFace* face = font_backend->open(face_name, 700, 120, metrics, why);
    if (!face) {
        error = "text_slides_init: " + (why.empty() ? std::string("the font cannot be loaded") : why);
        return false;
    }
    // One entry for each byte value, shared by all rows. It lives for this call only, so a later
    // call with another face or backend starts without old glyphs.
    std::vector<CachedGlyph> cache(256);
    for (int i = 0; i < slide_count; ++i) {
        if (!slide_texts[i])
            continue;
        if (!draw_row(face, metrics.ascent, cache, slide_texts[i], slide_bits[i])) {
            error = std::string("text_slides_init: font \"") + face_name + "\" cannot render slide " + std::to_string(i);
            // The face is closed on this path too; slides drawn before the failure keep their
            // pixels.
            font_backend->close(face);
            return false;
        }
    }
    font_backend->close(face);
    return true;
}

unsigned char* slide_pixels(int i)
{
    return i >= 0 && i < slide_count ? slide_bits[i] : nullptr;
}

int slide_index(float at_bar)
{
    // A threshold is the first bar that no longer belongs to its slide: bar 6.9 gives slide 0, bar
    // 7 gives slide 1. Negative bars give slide 0.
    for (int i = 0; i < slide_count; ++i)
        if (at_bar < slide_thresholds[i])
            return i;
    // Reached when no threshold lies above the bar, which takes a bar of 1e11 or more, or NaN.
    return slide_count - 1;
}

// Needs a current GL context. The whole texture image is specified anew on each call, so the
// texture needs no storage beforehand.
void text_slides_upload(float at_bar)
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, slide_width, slide_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 slide_bits[slide_index(at_bar)]);
}
