// The part of an offscreen context that is plain GL, the same on every
// platform: the framebuffer object it draws into, the viewport, and the
// read-backs of offscreen_gl.h. A backend makes its context current and then
// begins here; it ends here before it releases the context.
#pragma once
#include "platform/offscreen_gl.h"

#include <string>

// Makes the width x height framebuffer of format on the current context,
// leaves it bound with the viewport over it, and names backend as the path
// that made the context. False with the reason (naming backend) in error;
// whatever was made is left for offscreen_framebuffer_end.
bool offscreen_framebuffer_begin(int width, int height, OffscreenFormat format, const char* backend,
                                 std::string& error);
// Deletes the framebuffer (when had_context, the context still current) and
// forgets the backend's name.
void offscreen_framebuffer_end(bool had_context);
