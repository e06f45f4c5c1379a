// The GL of a page is WebGL2, an OpenGL ES 3.0: the core's GLSL 1.10 texts,
// its ARB object queries and its rectangle call are answered here in ES
// terms, so that the core draws in the browser as it does natively.
#include "platform/gl_resolver.h"
#include "platform/web/glsl_es.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <string>

// The text handed over is turned into GLSL ES 3.00 for the stage the shader is.
static void shader_source(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths)
{
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text.append(texts[i], lengths && lengths[i] >= 0 ? static_cast<std::size_t>(lengths[i]) : std::strlen(texts[i]));
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    const std::string converted =
        glsl_es_from_110(text, type == GL_VERTEX_SHADER ? ShaderStage::vertex : ShaderStage::fragment);
    const GLchar* one = converted.c_str();
    glShaderSource(shader, 1, &one, nullptr);
}

// The rectangle's corners are fed to attribute 0, which the attribute
// standing in for gl_Vertex is bound to before every link.
static void link_program(GLuint program)
{
    glBindAttribLocation(program, 0, glsl_es_vertex_attribute);
    glLinkProgram(program);
}

// The ARB calls take a shader or a program alike.
static void get_object_parameter(GLuint object, GLenum query, GLint* value)
{
    if (glIsShader(object))
        glGetShaderiv(object, query, value);
    else
        glGetProgramiv(object, query, value);
}

static void get_info_log(GLuint object, GLsizei max_length, GLsizei* length, GLchar* log)
{
    if (glIsShader(object))
        glGetShaderInfoLog(object, max_length, length, log);
    else
        glGetProgramInfoLog(object, max_length, length, log);
}

struct NamedProc {
    const char* name;
    GlProc proc;
};

template <typename F>
static GlProc as_proc(F f)
{
    return reinterpret_cast<GlProc>(f);
}

static GlProc resolve(const char* name)
{
    static const NamedProc table[] = {
        {"glCreateProgram", as_proc(glCreateProgram)},
        {"glCreateShader", as_proc(glCreateShader)},
        {"glShaderSource", as_proc(shader_source)},
        {"glCompileShader", as_proc(glCompileShader)},
        {"glAttachShader", as_proc(glAttachShader)},
        {"glLinkProgram", as_proc(link_program)},
        {"glUseProgram", as_proc(glUseProgram)},
        {"glDeleteProgram", as_proc(glDeleteProgram)},
        {"glDeleteShader", as_proc(glDeleteShader)},
        {"glUniform4fv", as_proc(glUniform4fv)},
        {"glUniform1i", as_proc(glUniform1i)},
        {"glGetUniformLocation", as_proc(glGetUniformLocation)},
        {"glGenFramebuffersEXT", as_proc(glGenFramebuffers)},
        {"glActiveTexture", as_proc(glActiveTexture)},
        {"glGetObjectParameterivARB", as_proc(get_object_parameter)},
        {"glGetInfoLogARB", as_proc(get_info_log)},
        {"glGenFramebuffers", as_proc(glGenFramebuffers)},
        {"glBindFramebuffer", as_proc(glBindFramebuffer)},
        {"glDeleteFramebuffers", as_proc(glDeleteFramebuffers)},
        {"glGenRenderbuffers", as_proc(glGenRenderbuffers)},
        {"glBindRenderbuffer", as_proc(glBindRenderbuffer)},
        {"glDeleteRenderbuffers", as_proc(glDeleteRenderbuffers)},
        {"glRenderbufferStorage", as_proc(glRenderbufferStorage)},
        {"glFramebufferRenderbuffer", as_proc(glFramebufferRenderbuffer)},
        {"glCheckFramebufferStatus", as_proc(glCheckFramebufferStatus)},
        {"glBlitFramebuffer", as_proc(glBlitFramebuffer)},
    };
    for (const NamedProc& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return entry.proc;
    return nullptr;
}

const GlResolver& platform_gl_resolver()
{
    static const GlResolver resolver = {resolve};
    return resolver;
}

// The one context's rectangle: a vertex buffer of four corners drawn as a
// strip, made at the first call.
static struct {
    GLuint array;
    GLuint buffer;
} rectangle;

extern "C" void glRects(GLshort x1, GLshort y1, GLshort x2, GLshort y2)
{
    if (!rectangle.array) {
        glGenVertexArrays(1, &rectangle.array);
        glGenBuffers(1, &rectangle.buffer);
    }
    const GLfloat corners[8] = {
        static_cast<GLfloat>(x1), static_cast<GLfloat>(y1), static_cast<GLfloat>(x2), static_cast<GLfloat>(y1),
        static_cast<GLfloat>(x1), static_cast<GLfloat>(y2), static_cast<GLfloat>(x2), static_cast<GLfloat>(y2),
    };
    glBindVertexArray(rectangle.array);
    glBindBuffer(GL_ARRAY_BUFFER, rectangle.buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    // Two components: z and w take 0 and 1, as gl_Vertex's do for a rectangle.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

// A context made after a loss shares no names with the lost one, so the
// rectangle is made afresh on its first draw.
void gl_web_forget_context()
{
    rectangle = {};
}
