/*
 * Chooses where GL names are looked up: in the resolver of the innermost living scope, or in the
 * platform's own when there is none.
 */
#include "platform/gl_resolver.h"

// Null while no scope lives.
static const GlResolver* scoped_resolver = nullptr;

const GlResolver& gl_resolver()
{
    return scoped_resolver ? *scoped_resolver : platform_gl_resolver();
}

GlProc gl_resolve(const char* name)
{
    return gl_resolver().get_proc_address(name);
}

GlResolverScope::GlResolverScope(const GlResolver& resolver) : previous_(scoped_resolver)
{
    scoped_resolver = &resolver;
}

GlResolverScope::~GlResolverScope()
{
    // Scopes have to end in the reverse order of their making, since each puts back the one it
    // found.
    scoped_resolver = previous_;
}
