#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// libpng reports an error by calling this, which must not return: the
// message is kept and the writer jumps back to its setjmp.
void keep_png_error(png_structp png, png_const_charp message)
{
    auto* why = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(why, 256, "%s", message);
    png_longjmp(png, 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

// The libpng part of a write, with nothing here that a longjmp could skip the
// destructor of. 1 when every row went into f.
int write_png_rows(std::FILE* f, int width, int height, const unsigned char* rgb, char* why)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, keep_png_error, ignore_png_warning);
    if (!png) {
        std::snprintf(why, 256, "out of memory");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, f);
    // Level 1 and the Up filter on every row: a fifth of the default's time
    // (which tries every filter on every row at level 6) for files about a
    // sixth larger, the pixels the same. A capture encodes a frame in the
    // time the next one renders, on the same cores.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + row * static_cast<std::size_t>(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

}  // namespace

bool png_write_rgb_file(std::FILE* f, const char* path, int width, int height, const unsigned char* rgb,
                        std::string& error)
{
    char why[256] = "";
    errno = 0;
    int ok = write_png_rows(f, width, height, rgb, why);
    // A full disk may show only when the last buffered bytes go out.
    ok = std::fflush(f) == 0 && ok;
    const int write_errno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        const int e = write_errno ? write_errno : errno;
        error = std::string("cannot write ") + path + ": " + (e ? std::strerror(e) : why);
        return false;
    }
    return true;
}

bool png_read_rgb(const char* path, int& width, int& height, std::vector<unsigned char>& rgb, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = std::string("cannot read ") + path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = std::string("cannot decode ") + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
