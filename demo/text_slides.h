// The 40 one-line text slides, drawn once at start into bottom-up 1280x200
// 32-bit bitmaps (blue, green, red, 0), one of which is uploaded per frame.
#pragma once
#include <cstdint>

constexpr int slide_count = 40;
constexpr int slide_width = 1280;
constexpr int slide_height = 200;

// Pixel memory of each slide, slide_width * slide_height * 4 bytes, bottom row first.
extern unsigned char* slide_bits[slide_count];

// 1 when all 40 bitmaps are drawn, 0 on the first failure (a missing face).
int text_slides_init(const char* face_name);
// The slide to show at this bar, 0 to 39.
int slide_index(float bar);
// glTexImage2D of the current slide into the bound texture.
void text_slides_upload(float bar);
