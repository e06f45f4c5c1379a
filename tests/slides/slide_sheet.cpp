// Draws the text slides as the presentation does and writes some of them,
// one under the other, into a greyscale PNG for a look at the lettering.
#include "demo/text_slides.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// The reason of the latest start step that failed.
static std::string failure_reason;

// Writes an 8-bit grey PNG and returns 1 on success, 0 on failure. The buffer must hold width *
// height bytes, top row first, with no padding between rows, since each row is found at y * width.
static int write_png(const char* path, int width, int height, const std::vector<unsigned char>& grey)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "slide_sheet: cannot write %s\n", path);
        return 0;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a fatal error by jumping back to this setjmp, so a failure in any png call
    // below also ends in this branch. The null tests come first because png_jmpbuf needs a valid
    // png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "slide_sheet: libpng failed on %s\n", path);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, grey.data() + static_cast<std::size_t>(y) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: slide_sheet OUT.png [SLIDE ...]\n");
        return 2;
    }
    std::vector<int> slides;
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        // The empty argument needs its own test: strtol would leave end on its terminator and
        // return 0, which would pass as slide 0.
        if (*argv[i] == '\0' || *end != '\0' || n < 0 || n >= slide_count) {
            std::fprintf(stderr, "slide_sheet: no slide %s (0 to %d)\n", argv[i], slide_count - 1);
            return 2;
        }
        slides.push_back(static_cast<int>(n));
    }
    if (slides.empty())
        slides = {0, 2, 12, 27, 33};
    if (!text_slides_init("Times New Roman", failure_reason)) {
        std::fprintf(stderr, "slide_sheet: %s\n", failure_reason.c_str());
        return 1;
    }

    // Slides one under the other, upright, with a grey rule between them.
    const int gap = 4;
    // The gap lies only between slides, so the last one is taken off again: five slides make five
    // heights and four gaps.
    const int height = static_cast<int>(slides.size()) * (slide_height + gap) - gap;
    // The fill of 64 stays visible only in the gaps, because the copy below overwrites every pixel
    // of a slide.
    std::vector<unsigned char> grey(static_cast<std::size_t>(slide_width) * height, 64);
    for (std::size_t k = 0; k < slides.size(); ++k) {
        const unsigned char* bits = slide_pixels(slides[k]);
        for (int y = 0; y < slide_height; ++y) {
            // Slides are stored bottom row first and the PNG wants the top row first, so y = 0
            // reads row slide_height - 1.
            const unsigned char* src = bits + static_cast<std::size_t>(slide_height - 1 - y) * slide_width * 4;
            unsigned char* dst =
                grey.data() + (k * (slide_height + gap) + static_cast<std::size_t>(y)) * slide_width;
            // The first three bytes of a pixel are the same grey, so one of them is enough.
            for (int x = 0; x < slide_width; ++x)
                dst[x] = src[x * 4];
        }
    }
    return write_png(argv[1], slide_width, height, grey) ? 0 : 1;
}
