// The GL entry points the project calls through pointers it resolves by name,
// as one list of pointer types, each with the platform's calling convention
// for GL: __stdcall (APIENTRY) on 32-bit Windows, where a GL function pops
// its own arguments and a call through a plain pointer leaves the stack
// pointer wrong; the one convention of the platform elsewhere. Handles and
// enums are 32-bit unsigned (GLuint, GLenum), sizes and locations int.
// A resolved entry point becomes a typed pointer only through
// gl_function_cast, which refuses, where the convention is its own type, a
// pointer type without it.
#pragma once
#include <type_traits>

#if defined(_WIN32)
#define INTRO_GL_CALL __stdcall
#else
#define INTRO_GL_CALL
#endif

template <typename Signature>
struct GlFunctionOf;
template <typename R, typename... Args>
struct GlFunctionOf<R(Args...)> {
    using type = R(INTRO_GL_CALL*)(Args...);
};
// A pointer to a GL function of this signature, with the convention.
template <typename Signature>
using GlFunction = typename GlFunctionOf<Signature>::type;

// What a lookup by name answers, before it is cast to its signature.
using GlProc = GlFunction<void()>;

template <typename T>
struct IsGlFunction : std::false_type {};
template <typename R, typename... Args>
struct IsGlFunction<R(INTRO_GL_CALL*)(Args...)> : std::true_type {};

template <typename Fn>
Fn gl_function_cast(GlProc proc)
{
    static_assert(IsGlFunction<Fn>::value, "a GL entry point is called with the platform's GL convention: use GlFunction");
    return reinterpret_cast<Fn>(proc);
}

// Programs and shaders.
using GlCreateProgramFn = GlFunction<unsigned()>;
using GlCreateShaderFn = GlFunction<unsigned(unsigned type)>;
using GlShaderSourceFn = GlFunction<void(unsigned shader, int count, const char* const* texts, const int* lengths)>;
using GlCompileShaderFn = GlFunction<void(unsigned shader)>;
using GlAttachShaderFn = GlFunction<void(unsigned program, unsigned shader)>;
using GlBindAttribLocationFn = GlFunction<void(unsigned program, unsigned index, const char* name)>;
using GlLinkProgramFn = GlFunction<void(unsigned program)>;
using GlUseProgramFn = GlFunction<void(unsigned program)>;
using GlDeleteProgramFn = GlFunction<void(unsigned program)>;
using GlGetAttachedShadersFn = GlFunction<void(unsigned program, int max_count, int* count, unsigned* shaders)>;
using GlDeleteShaderFn = GlFunction<void(unsigned shader)>;
using GlIsShaderFn = GlFunction<unsigned char(unsigned shader)>;
using GlGetShaderivFn = GlFunction<void(unsigned shader, unsigned query, int* value)>;
using GlGetShaderInfoLogFn = GlFunction<void(unsigned shader, int max_length, int* length, char* log)>;
using GlGetProgramivFn = GlFunction<void(unsigned program, unsigned query, int* value)>;
using GlGetProgramInfoLogFn = GlFunction<void(unsigned program, int max_length, int* length, char* log)>;
using GlGetObjectParameterivFn = GlFunction<void(unsigned object, unsigned query, int* value)>;
using GlGetInfoLogFn = GlFunction<void(unsigned object, int max_length, int* length, char* log)>;
// Uniforms and texture units.
using GlGetUniformLocationFn = GlFunction<int(unsigned program, const char* name)>;
using GlUniform4fvFn = GlFunction<void(int location, int count, const float* values)>;
using GlUniform1iFn = GlFunction<void(int location, int value)>;
using GlGetUniformfvFn = GlFunction<void(unsigned program, int location, float* values)>;
using GlActiveTextureFn = GlFunction<void(unsigned texture_unit)>;
// Framebuffer objects and blits.
using GlGenFramebuffersFn = GlFunction<void(int count, unsigned* framebuffers)>;
using GlBindFramebufferFn = GlFunction<void(unsigned target, unsigned framebuffer)>;
using GlDeleteFramebuffersFn = GlFunction<void(int count, const unsigned* framebuffers)>;
using GlGenRenderbuffersFn = GlFunction<void(int count, unsigned* renderbuffers)>;
using GlBindRenderbufferFn = GlFunction<void(unsigned target, unsigned renderbuffer)>;
using GlDeleteRenderbuffersFn = GlFunction<void(int count, const unsigned* renderbuffers)>;
using GlRenderbufferStorageFn = GlFunction<void(unsigned target, unsigned internal_format, int width, int height)>;
using GlFramebufferRenderbufferFn =
    GlFunction<void(unsigned target, unsigned attachment, unsigned renderbuffer_target, unsigned renderbuffer)>;
using GlCheckFramebufferStatusFn = GlFunction<unsigned(unsigned target)>;
using GlBlitFramebufferFn = GlFunction<void(int src_x0, int src_y0, int src_x1, int src_y1, int dst_x0, int dst_y0,
                                            int dst_x1, int dst_y1, unsigned mask, unsigned filter)>;
