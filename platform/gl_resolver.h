// Where GL entry points come from, by name: the platform's lookup for the
// context that is current, unless a scope hands in another (a test's fake, or
// a lookup that hides names).
#pragma once
#include "platform/gl_functions.h"

struct GlResolver {
    GlProc (*get_proc_address)(const char* name);  // null when the name does not resolve
};

// The platform's own lookup.
const GlResolver& platform_gl_resolver();
// The lookup in force: the innermost live GlResolverScope's, else the platform's.
const GlResolver& gl_resolver();
// Shorthand for gl_resolver().get_proc_address(name).
GlProc gl_resolve(const char* name);

// While one lives, gl_resolver() answers with the resolver it was given (which
// must outlive it); the one in force before comes back when it goes. Scopes
// nest and end in the reverse order of their making, on one thread.
class GlResolverScope {
public:
    explicit GlResolverScope(const GlResolver& resolver);
    ~GlResolverScope();
    GlResolverScope(const GlResolverScope&) = delete;
    GlResolverScope& operator=(const GlResolverScope&) = delete;

private:
    const GlResolver* previous_;
};
