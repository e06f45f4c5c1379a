/*
 * Fills one process-wide table of driver functions by name, then makes every later shader and
 * uniform call through it. load_gl_entry_points has to succeed first, since the typed calls and
 * build_shader_program cast and call table entries without testing them for null. The text queries
 * use glGetString directly, so they can still describe the driver when the table is incomplete.
 */
#include "demo/gl_program.h"

#include "platform/debugger.h"

#include <GL/gl.h>

#include <cstdio>

GlEntryPoints gl_entry_points;

// The order must match GlEntryIndex, as the index is the only link between a name and its typed
// call: entry 7 is glUniform4fv and gl_uniform4fv_index is 7.
const char* const gl_entry_point_names[gl_entry_point_count] = {
    "glCreateProgram", "glCreateShader", "glShaderSource", "glCompileShader", "glAttachShader",
    "glLinkProgram", "glUseProgram", "glUniform4fv", "glUniform1i", "glGetUniformLocation",
    "glGenFramebuffersEXT", "glActiveTexture", "glGetObjectParameterivARB", "glGetInfoLogARB",
};

// Fn has to be the signature of the function at index; the table holds untyped pointers, so the
// compiler cannot catch a mismatched pair.
template <typename Fn>
static Fn entry(GlEntryIndex index)
{
    return gl_function_cast<Fn>(gl_entry_points.entry[index]);
}

const char* gl_text(unsigned name)
{
    const GLubyte* text = glGetString(name);
    // glGetString gives null when no context is current, and appending a null pointer to a
    // std::string is undefined.
    return text ? reinterpret_cast<const char*>(text) : "(unknown)";
}

std::string gl_version_and_renderer()
{
    return std::string("OpenGL ") + gl_text(GL_VERSION) + ", renderer " + gl_text(GL_RENDERER);
}

const char* gl_first_missing_entry_point()
{
    for (int i = 0; i < gl_entry_point_count; ++i)
        if (!gl_entry_points.entry[i])
            return gl_entry_point_names[i];
    return nullptr;
}

bool load_gl_entry_points(std::string& error)
{
    for (int i = 0; i < gl_entry_point_count; ++i) {
        gl_entry_points.entry[i] = gl_resolve(gl_entry_point_names[i]);
        if (!gl_entry_points.entry[i]) {
            error = std::string("the OpenGL driver does not offer ") + gl_entry_point_names[i] + "; found " +
                    gl_version_and_renderer() + " (the presentation needs OpenGL 2.0)";
            return false;
        }
    }
    return true;
}

unsigned gl_call_create_program()
{
    return entry<GlCreateProgramFn>(gl_create_program_index)();
}

void gl_call_use_program(unsigned program)
{
    entry<GlUseProgramFn>(gl_use_program_index)(program);
}

int gl_call_get_uniform_location(unsigned program, const char* name)
{
    // Gives -1 for a name the linked program does not use; glUniform calls silently ignore that
    // location.
    return entry<GlGetUniformLocationFn>(gl_get_uniform_location_index)(program, name);
}

void gl_call_uniform4fv(int location, int count, const float* values)
{
    // count is in vec4s, not floats: intro_do's 10 reads 40 floats from values.
    entry<GlUniform4fvFn>(gl_uniform4fv_index)(location, count, values);
}

void gl_call_uniform1i(int location, int value)
{
    // For a sampler the value is the plain unit number, 0 for the first, not the 0x84C0 constant
    // that gl_call_active_texture takes.
    entry<GlUniform1iFn>(gl_uniform1i_index)(location, value);
}

void gl_call_active_texture(unsigned texture_unit)
{
    entry<GlActiveTextureFn>(gl_active_texture_index)(texture_unit);
}

static const unsigned vertex_shader_type = 0x8B31;
static const unsigned fragment_shader_type = 0x8B30;
static const unsigned compile_status_query = 0x8B81;
static const unsigned link_status_query = 0x8B82;

// The log is read before the status is looked at, so a debugger stopped here
// has the failed object's log in info_log.
static bool check_object(unsigned object, unsigned query, const char* what, char* info_log)
{
    int status = 0;
    entry<GlGetObjectParameterivFn>(gl_get_object_parameteriv_arb_index)(object, query, &status);
    // 1024 is the size of the caller's info_log; change both together. A longer log is cut to fit
    // with its terminator.
    entry<GlGetInfoLogFn>(gl_get_info_log_arb_index)(object, 1024, nullptr, info_log);
    if (status != 0)
        return true;
    if (debugger_attached()) {
        debugger_break();
        return false;
    }
    std::fprintf(stderr, "intro: the %s:\n%s\n", what, info_log);
    return false;
}

bool build_shader_program(unsigned* program_out, const char* vertex_text, const char* fragment_text)
{
    char info_log[1024] = {};
    unsigned program = gl_call_create_program();
    *program_out = program;
    auto create_shader = entry<GlCreateShaderFn>(gl_create_shader_index);
    auto shader_source = entry<GlShaderSourceFn>(gl_shader_source_index);
    auto compile_shader = entry<GlCompileShaderFn>(gl_compile_shader_index);
    auto attach_shader = entry<GlAttachShaderFn>(gl_attach_shader_index);
    unsigned vertex_shader = create_shader(vertex_shader_type);
    unsigned fragment_shader = create_shader(fragment_shader_type);
    const char* vertex_list[1] = {vertex_text};
    const char* fragment_list[1] = {fragment_text};
    // Null lengths make GL read each text up to its terminating zero.
    shader_source(vertex_shader, 1, vertex_list, nullptr);
    shader_source(fragment_shader, 1, fragment_list, nullptr);
    compile_shader(vertex_shader);
    compile_shader(fragment_shader);
    attach_shader(program, fragment_shader);
    attach_shader(program, vertex_shader);
    entry<GlLinkProgramFn>(gl_link_program_index)(program);
    // Each result gets its own variable so that all three checks run; chaining the calls with &&
    // would drop the later logs after the first failure. A shader that did not compile also fails
    // the link, so it is reported twice.
    const bool vertex = check_object(vertex_shader, compile_status_query, "vertex shader did not compile", info_log);
    const bool fragment =
        check_object(fragment_shader, compile_status_query, "fragment shader did not compile", info_log);
    const bool linked = check_object(program, link_status_query, "shader program did not link", info_log);
    return vertex && fragment && linked;
}
