// PNG files: 8-bit RGB, top row first.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Writes width x height RGB pixels (3 bytes each, rows top first, no padding).
// False with the reason in error.
bool png_write_rgb(const char* path, int width, int height, const unsigned char* rgb, std::string& error);
// The same into f, a file the caller opened as it needs (name is for the
// messages); f is closed either way.
bool png_write_rgb_file(std::FILE* f, const char* name, int width, int height, const unsigned char* rgb,
                        std::string& error);
// Reads any PNG as 8-bit RGB (alpha dropped, rows top first). False with the
// reason in error.
bool png_read_rgb(const char* path, int& width, int& height, std::vector<unsigned char>& rgb, std::string& error);
