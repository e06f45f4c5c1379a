// Where GL entry points come from, by name. The real backends are SDL's
// lookup (once SDL video is up) and EGL's; tests put a fake in place.
#pragma once

using GlProc = void (*)();

struct GlResolver {
    GlProc (*get_proc_address)(const char* name);  // null when the name does not resolve
};

// The resolver in force: the one set last, else the platform's own.
const GlResolver& gl_resolver();
// Puts a resolver in place; null goes back to the platform's own. The
// pointer must outlive its use.
void gl_resolver_set(const GlResolver* resolver);
// Shorthand for gl_resolver().get_proc_address(name).
GlProc gl_resolve(const char* name);
