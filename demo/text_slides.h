// The 40 one-line text slides, drawn once at start into bottom-up 1280x200
// 32-bit bitmaps (blue, green, red, 0), one of which is uploaded per frame.
#pragma once
#include "demo/constants.h"

#include <cstdint>

struct FontOps;

constexpr int slide_count = 40;
constexpr int slide_width = screen_width;
constexpr int slide_height = 200;
constexpr int slide_row_length = 25;  // characters in every text row

// Pixel memory of slide i, slide_width * slide_height * 4 bytes, bottom row
// first; null before text_slides_init (and for i out of range). The next
// upload of the slide takes what is there.
unsigned char* slide_pixels(int i);
// The row drawn into each slide: 25 Windows-1252 characters, or null (38, 39).
extern const char* const slide_texts[slide_count];
// The bar at which each slide ends; see slide_index.
extern const float slide_thresholds[slide_count];

// True when all 40 bitmaps are drawn, false on the first failure (a missing
// face), with a message naming the font on standard error.
bool text_slides_init(const char* face_name);
// The slide to show at this bar, 0 to 39: the first whose threshold lies above bar.
int slide_index(float bar);
// glTexImage2D of the current slide into the bound texture.
void text_slides_upload(float bar);
// Draws with this font backend from the next text_slides_init on; null
// returns to the system's (fontconfig and FreeType). For tests.
void text_slides_use_font_backend(const FontOps* backend);
