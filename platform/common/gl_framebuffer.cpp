/*
 * Looks up the framebuffer entry points through the resolver it is handed and uses them to make,
 * bind, blit, read back and delete a colour-only render target. The pointers sit in one static
 * table that every init refills, so all later calls go through the functions of the context
 * initialised last. Init comes first; the read-backs take whatever framebuffer is bound for
 * reading and use the struct they are given only for its size.
 */
#include "platform/common/gl_framebuffer.h"

#include "platform/gl_resolver.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// Resolved again by every init: each context has its own.
static struct {
    GlGenFramebuffersFn gen_framebuffers;
    GlBindFramebufferFn bind_framebuffer;
    GlDeleteFramebuffersFn delete_framebuffers;
    GlGenRenderbuffersFn gen_renderbuffers;
    GlBindRenderbufferFn bind_renderbuffer;
    GlDeleteRenderbuffersFn delete_renderbuffers;
    GlRenderbufferStorageFn renderbuffer_storage;
    GlFramebufferRenderbufferFn framebuffer_renderbuffer;
    GlCheckFramebufferStatusFn check_framebuffer_status;
    GlBlitFramebufferFn blit_framebuffer;
} gl;

// Stores the looked-up pointer in slot even when it is null, so a failed lookup also overwrites
// what an earlier context left there.
template <typename T>
static bool fetch(const GlResolver& resolver, T& slot, const char* name)
{
    slot = gl_function_cast<T>(resolver.get_proc_address(name));
    return slot != nullptr;
}

// Stops at the first name that is missing; the slots after it keep their former values.
static bool load_entry_points(const GlResolver& r)
{
    return fetch(r, gl.gen_framebuffers, "glGenFramebuffers") && fetch(r, gl.bind_framebuffer, "glBindFramebuffer") &&
           fetch(r, gl.delete_framebuffers, "glDeleteFramebuffers") &&
           fetch(r, gl.gen_renderbuffers, "glGenRenderbuffers") &&
           fetch(r, gl.bind_renderbuffer, "glBindRenderbuffer") &&
           fetch(r, gl.delete_renderbuffers, "glDeleteRenderbuffers") &&
           fetch(r, gl.renderbuffer_storage, "glRenderbufferStorage") &&
           fetch(r, gl.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
           fetch(r, gl.check_framebuffer_status, "glCheckFramebufferStatus") &&
           fetch(r, gl.blit_framebuffer, "glBlitFramebuffer");
}

bool gl_framebuffer_init(GlFramebuffer* fb, int width, int height, unsigned internal_format,
                         const GlResolver& resolver, std::string& error)
{
    *fb = {0, 0, width, height};
    if (!load_entry_points(resolver)) {
        // A partly filled table would mix null, new and old pointers. Emptied, it makes
        // gl_framebuffer_end skip its deletes.
        gl = {};
        error = "this OpenGL driver lacks framebuffer objects and blits (OpenGL 3.0)";
        return false;
    }
    gl.gen_renderbuffers(1, &fb->colour);
    // The first bind is what creates the object behind the generated name, so it has to precede
    // the storage call, which acts on the bound renderbuffer.
    gl.bind_renderbuffer(GL_RENDERBUFFER, fb->colour);
    gl.renderbuffer_storage(GL_RENDERBUFFER, internal_format, width, height);
    gl.gen_framebuffers(1, &fb->framebuffer);
    gl.bind_framebuffer(GL_FRAMEBUFFER, fb->framebuffer);
    gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb->colour);
    // Whether a format can be rendered to is up to the driver, so it is asked once the attachment
    // is in place.
    const GLenum status = gl.check_framebuffer_status(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "the OpenGL driver cannot render into a %dx%d framebuffer of format 0x%x (status 0x%x)", width,
                      height, internal_format, status);
        error = why;
        return false;
    }
    return true;
}

void gl_framebuffer_bind(unsigned framebuffer)
{
    gl.bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
}

void gl_framebuffer_blit(const GlFramebuffer* from, unsigned to, int width, int height)
{
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, from->framebuffer);
    gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, to);
    gl.blit_framebuffer(0, 0, from->width, from->height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Joins the two targets again: until here, reading still comes from the source while drawing
    // goes to the destination.
    gl.bind_framebuffer(GL_FRAMEBUFFER, to);
}

void gl_framebuffer_read_rgb(const GlFramebuffer* fb, unsigned char* rgb)
{
    const std::size_t row = static_cast<std::size_t>(fb->width) * 3;
    std::vector<unsigned char> bottom_up(row * static_cast<std::size_t>(fb->height));
    // Rows are packed without padding. At a width of 5 a row is 15 bytes; an alignment of 4 would
    // make GL write 16 for it and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fb->width, fb->height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    // GL delivers the bottom row first, so the rows are copied in reverse: with a height of 720,
    // output row 0 comes from row 719.
    for (int y = 0; y < fb->height; ++y)
        std::memcpy(rgb + row * static_cast<std::size_t>(y),
                    bottom_up.data() + row * static_cast<std::size_t>(fb->height - 1 - y), row);
}

void gl_framebuffer_read_rgba(const GlFramebuffer* fb, unsigned char* rgba)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, fb->width, fb->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void gl_framebuffer_read_rgba_float(const GlFramebuffer* fb, float* rgba)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, fb->width, fb->height, GL_RGBA, GL_FLOAT, rgba);
}

void gl_framebuffer_end(GlFramebuffer* fb)
{
    // The pointers are null after an init that found no entry points, and the names are 0 when
    // nothing was made.
    if (fb->framebuffer && gl.delete_framebuffers)
        gl.delete_framebuffers(1, &fb->framebuffer);
    if (fb->colour && gl.delete_renderbuffers)
        gl.delete_renderbuffers(1, &fb->colour);
    // With the names zeroed, a second call deletes nothing.
    fb->framebuffer = 0;
    fb->colour = 0;
}
