#include "demo/text_slides.h"

#include <GL/gl.h>

#include <cstddef>
#include <vector>

// Minimal body until the font renderer lands: 40 black slides.
unsigned char* slide_bits[slide_count];

static std::vector<unsigned char> blank_slides;

int text_slides_init(const char* face_name)
{
    (void)face_name;
    blank_slides.assign(static_cast<std::size_t>(slide_count) * slide_width * slide_height * 4, 0);
    for (int i = 0; i < slide_count; ++i)
        slide_bits[i] = blank_slides.data() + static_cast<std::size_t>(i) * slide_width * slide_height * 4;
    return 1;
}

int slide_index(float bar)
{
    (void)bar;
    return 39;
}

void text_slides_upload(float bar)
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, slide_width, slide_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 slide_bits[slide_index(bar)]);
}
