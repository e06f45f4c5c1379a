// The OpenGL 2.0 entry points the presentation fetches by name, and the
// build of its one shader program.
#pragma once
#include "platform/gl_resolver.h"

#include <string>

constexpr int gl_entry_point_count = 14;

// Table order; index 10 (glGenFramebuffersEXT) is never called but must resolve.
enum GlEntryIndex {
    gl_create_program_index, gl_create_shader_index, gl_shader_source_index, gl_compile_shader_index,
    gl_attach_shader_index, gl_link_program_index, gl_use_program_index, gl_uniform4fv_index,
    gl_uniform1i_index, gl_get_uniform_location_index, gl_gen_framebuffers_ext_index,
    gl_active_texture_index, gl_get_object_parameteriv_arb_index, gl_get_info_log_arb_index,
};

// One pointer per name of gl_entry_point_names, null until resolved.
struct GlEntryPoints {
    GlProc entry[gl_entry_point_count];
};

// The one table of the process: the driver's entry points belong to the
// process (and its one context), as the GL functions themselves do, and every
// typed call below goes through it. The GL report reads which are missing;
// its tests fill it with stand-ins.
extern GlEntryPoints gl_entry_points;
extern const char* const gl_entry_point_names[gl_entry_point_count];

// Asks the resolver for each name in table order; the first null answer ends
// the step and leaves the later entries null. True when all 14 resolved;
// otherwise false with a line in error naming the missing entry point and the
// OpenGL found.
bool load_gl_entry_points(std::string& error);
// The name of the first entry point that did not resolve, or null when all did.
const char* gl_first_missing_entry_point();
// glGetString(name) of the current context, "(unknown)" where it gives none.
const char* gl_text(unsigned name);
// "OpenGL <version>, renderer <renderer>" of the current context.
std::string gl_version_and_renderer();

// Creates the program into *program_out, compiles both texts (each handed
// over whole as one string), attaches fragment then vertex shader and links;
// then checks vertex, fragment and program in that order. A failure stops in
// an attached debugger, and without one is written to standard error with
// the object's log; either way the build goes on. True when both compiled
// and the program linked.
bool build_shader_program(unsigned* program_out, const char* vertex_text, const char* fragment_text);

// Typed calls through the table (entries must be loaded).
unsigned gl_call_create_program();
void gl_call_use_program(unsigned program);
int gl_call_get_uniform_location(unsigned program, const char* name);
void gl_call_uniform4fv(int location, int count, const float* values);
void gl_call_uniform1i(int location, int value);
void gl_call_active_texture(unsigned texture_unit);
