// Font lookup and glyph rendering behind a small table of functions, so that
// tests can hand in a fake face.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FontFace;

// One rendered glyph. The bitmap is 8-bit coverage (0 to 255), valid until the
// next glyph call on the same face.
struct FontGlyph {
    int advance;  // pen advance in whole pixels
    int left;     // bitmap's left edge relative to the pen
    int top;      // bitmap's top row in pixels above the baseline
    int width;    // bitmap columns
    int rows;     // bitmap rows
    int pitch;    // bytes from one bitmap row to the next
    const unsigned char* coverage;
};

// The character cell of an open face, in pixels.
struct FontMetrics {
    int ascent;   // from the top of the cell down to the baseline
    int descent;  // from the baseline down to the bottom of the cell
};

struct FontOps {
    // Finds and opens the face that the system gives for family at the weight
    // (100 to 900) with an em height of em_pixels, antialiased, its cell in
    // metrics. Null when the system has no such face, with the reason (naming
    // the family) in error.
    FontFace* (*open)(const char* family, int weight, int em_pixels, FontMetrics& metrics, std::string& error);
    // Renders the glyph of a Unicode code point; false when the face cannot.
    bool (*glyph)(FontFace* face, uint32_t code_point, FontGlyph* out);
    // Releases the face; accepts null.
    void (*close)(FontFace* face);
};

// The platform's own fonts.
const FontOps& platform_font();

// Where the system's lookup is by name (Linux): the face file it resolves for
// family at the weight, written to path (NUL-terminated). True when the
// resolved family is the one asked for or its metric-compatible twin
// (Liberation Serif for Times New Roman, and so on); otherwise false, with
// the family the system would have used instead in resolved_family (empty
// when it found nothing at all).
bool font_find(const char* family, int weight, char* path, std::size_t path_size, char* resolved_family,
               std::size_t resolved_size);
