// A PNG written to a path: the file opened here, the picture written by the
// platform's png_write_rgb_file.
#include "platform/png_file.h"

#include <cerrno>
#include <cstring>

bool png_write_rgb(const char* path, int width, int height, const unsigned char* rgb, std::string& error)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        return false;
    }
    return png_write_rgb_file(f, path, width, height, rgb, error);
}
