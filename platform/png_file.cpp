/*
 * Writes and reads RGB images through libpng's simplified API, turning its failures into
 * platform_fail reasons.
 */
#include "platform/png_file.h"

#include "platform/platform_error.h"

#include <png.h>

#include <cerrno>
#include <cstring>

int png_write_rgb(const char* path, int width, int height, const unsigned char* rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Cleared so that a nonzero value afterwards comes from this write; if it is still 0, libpng's
    // own message is used.
    errno = 0;
    if (!png_image_write_to_file(&image, path, 0, rgb, width * 3, nullptr)) {
        platform_fail("cannot write %s: %s", path, errno ? std::strerror(errno) : image.message);
        png_image_free(&image);
        return 0;
    }
    return 1;
}

int png_read_rgb(const char* path, int& width, int& height, std::vector<unsigned char>& rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        return platform_fail("cannot read %s: %s", path, image.message);
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 5 x 2 pixels give 30 bytes.
    image.format = PNG_FORMAT_RGB;
    // With no background given, libpng composites transparent pixels onto the buffer's contents,
    // so the zeros make them black.
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        platform_fail("cannot decode %s: %s", path, image.message);
        png_image_free(&image);
        return 0;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return 1;
}
