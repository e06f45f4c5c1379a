// PNG files through libpng: 8-bit RGB, top row first.
#pragma once
#include <cstdio>
#include <vector>

// Writes width x height RGB pixels (3 bytes each, rows top first, no padding).
// 1 on success; 0 with the reason in platform_error().
int png_write_rgb(const char* path, int width, int height, const unsigned char* rgb);
// The same into f, a file the caller opened as it needs (name is for the
// messages); f is closed either way.
int png_write_rgb_file(std::FILE* f, const char* name, int width, int height, const unsigned char* rgb);
// Reads any PNG as 8-bit RGB (alpha dropped, rows top first). 1 on success;
// 0 with the reason in platform_error().
int png_read_rgb(const char* path, int& width, int& height, std::vector<unsigned char>& rgb);
