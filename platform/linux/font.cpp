/*
 * Finds a font file by family name through fontconfig and renders its glyphs with FreeType into
 * 8-bit coverage. Opening a face first runs font_find, which rejects a substitute of different
 * metrics, then loads and scales the file and works out the character cell. Each glyph call then
 * renders into a buffer owned by the face, so a result lasts until the next glyph call or the
 * close. The three system functions are reached through the table that platform_font returns.
 */
#include "platform/font.h"


#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Owns the FreeType library instance, the face made from it and the pixels of the latest glyph.
// Either handle may be null while an open is failing.
struct FontFace {
    FT_Library library;
    FT_Face face;
    int ascent;
    int descent;
    std::vector<unsigned char> coverage;
};

// fontconfig always answers with some face; only the family asked for or a
// face drawn to the same metrics keeps the layout of the rows.
static const char* const metric_twins[][3] = {
    {"Times New Roman", "Liberation Serif", "Tinos"},
    {"Arial", "Liberation Sans", "Arimo"},
    {"Courier New", "Liberation Mono", "Cousine"},
};

// Ignores case and works in one direction: a request for Arial accepts Arimo, but a request for
// Arimo does not accept Arial.
static bool same_family(const char* requested, const char* resolved)
{
    if (strcasecmp(requested, resolved) == 0)
        return true;
    for (const auto& twins : metric_twins) {
        if (strcasecmp(requested, twins[0]) != 0)
            continue;
        // Starts at 1 because column 0 is the requested name itself, already compared above.
        for (int i = 1; i < 3; ++i)
            if (strcasecmp(resolved, twins[i]) == 0)
                return true;
    }
    return false;
}

// Cuts text that does not fit and still terminates it; a size of 0 writes nothing.
static void copy_text(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::snprintf(out, size, "%s", text);
}

bool font_find(const char* family, int weight, char* path, std::size_t path_size, char* resolved_family,
               std::size_t resolved_size)
{
    // Both outputs are emptied first, so an early return leaves valid strings; system_open tells
    // "no fonts" from "another family" by the empty resolved name.
    copy_text(path, path_size, "");
    copy_text(resolved_family, resolved_size, "");
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // fontconfig has its own weight scale, on which 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, static_cast<int>(FcWeightFromOpenTypeDouble(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must precede FcFontMatch: the first applies the user's configuration
    // rules, the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool found = false;
    FcChar8* resolved = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &resolved) == FcResultMatch) {
        const char* name = reinterpret_cast<const char*>(resolved);
        copy_text(resolved_family, resolved_size, name);
        if (same_family(family, name) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            copy_text(path, path_size, reinterpret_cast<const char*>(file));
            // A path that was cut short would name the wrong file, so it counts as not found. A
            // path_size of 10 holds at most 9 characters.
            found = std::strlen(reinterpret_cast<const char*>(file)) < path_size;
        }
    }
    // The family and file strings belong to match, which is why they were copied out before this.
    FcPatternDestroy(match);
    return found;
}

// Also cleans up after a half-finished open, hence the checks on each handle. The face goes before
// the library it was made from.
static void system_close(FontFace* font)
{
    if (!font)
        return;
    if (font->face)
        FT_Done_Face(font->face);
    if (font->library)
        FT_Done_FreeType(font->library);
    delete font;
}

// Converts font design units to whole pixels: 1825 units at 20 pixels per em and 2048 units per em
// is 17.82, so 18.
static int scaled_round(long units, int em_pixels, int units_per_em)
{
    return static_cast<int>(std::lround(static_cast<double>(units) * em_pixels / units_per_em));
}

static FontFace* system_open(const char* family, int weight, int em_pixels, FontMetrics& metrics,
                             std::string& error)
{
    char path[4096];
    char resolved[256];
    if (!font_find(family, weight, path, sizeof path, resolved, sizeof resolved)) {
        if (resolved[0])
            error = std::string("font \"") + family + "\" not found (the system offers \"" + resolved + "\" instead)";
        else
            error = std::string("font \"") + family + "\" not found (no fonts are available)";
        return nullptr;
    }
    auto* font = new FontFace{};
    if (FT_Init_FreeType(&font->library) != 0) {
        // Set back to null so that system_close does not release a handle that was never made.
        font->library = nullptr;
        error = std::string("font \"") + family + "\": FreeType cannot start";
        system_close(font);
        return nullptr;
    }
    if (FT_New_Face(font->library, path, 0, &font->face) != 0) {
        font->face = nullptr;
        error = std::string("font \"") + family + "\": cannot load " + path;
        system_close(font);
        return nullptr;
    }
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(em_pixels)) != 0) {
        error = std::string("font \"") + family + "\": " + path + " cannot be scaled to " + std::to_string(em_pixels) +
                " pixels";
        system_close(font);
        return nullptr;
    }
    // The character cell spans the Windows ascent and descent of the face,
    // which is where a row's top and baseline sit on the platform the layout
    // was made for; faces without them fall back to the scaled metrics.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(font->face, FT_SFNT_OS2));
    const int units = font->face->units_per_EM;
    // FreeType marks an absent OS/2 table with version 0xFFFF. The test on units keeps the
    // division in scaled_round from dividing by zero.
    if (os2 && os2->version != 0xFFFF && units > 0 && os2->usWinAscent > 0) {
        font->ascent = scaled_round(os2->usWinAscent, em_pixels, units);
        font->descent = scaled_round(os2->usWinDescent, em_pixels, units);
    } else {
        // These metrics are in 64ths of a pixel, and adding 63 rounds up so that the cell cuts
        // nothing off: 900 (14.06 pixels) becomes 15. The descender is negative below the
        // baseline, so it is negated first.
        font->ascent = static_cast<int>((font->face->size->metrics.ascender + 63) >> 6);
        font->descent = static_cast<int>((-font->face->size->metrics.descender + 63) >> 6);
    }
    metrics = {font->ascent, font->descent};
    return font;
}

static bool system_glyph(FontFace* font, uint32_t code_point, FontGlyph* out)
{
    if (FT_Load_Char(font->face, code_point, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    // May move the buffer, which ends the life of the previous glyph's coverage. A glyph without
    // pixels, such as a space, gives an empty buffer, skips the loops and still succeeds with its
    // advance.
    font->coverage.assign(static_cast<std::size_t>(width) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        // Source rows can carry padding, so they are stepped by FreeType's pitch; the copy is
        // packed, with a pitch equal to its width.
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        unsigned char* dst = font->coverage.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                // Stretches the grey levels to 0 to 255. With 256 greys values stay as they are;
                // with 5, level 2 becomes 2 * 255 / 4 = 127.
                const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
                dst[x] = static_cast<unsigned char>(src[x] * 255 / levels);
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // One bit per pixel, leftmost in the high bit: x = 10 reads byte 1 with mask 0x20.
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else {
                return false;
            }
        }
    }
    // The advance is in 64ths of a pixel, rounded to nearest: 600 (9.375) becomes 9.
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = width;
    out->rows = rows;
    out->pitch = width;
    out->coverage = font->coverage.data();
    return true;
}

const FontOps& platform_font()
{
    static const FontOps ops = {system_open, system_glyph, system_close};
    return ops;
}
