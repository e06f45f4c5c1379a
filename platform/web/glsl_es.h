// The program texts turned from GLSL 1.10 into GLSL ES 3.00, for a GL that
// has no compatibility profile (WebGL2): plain text work done at load.
#pragma once
#include <string>

enum class ShaderStage { vertex, fragment };

// The attribute that stands in for gl_Vertex: the rectangle's corners, fed
// from a vertex buffer.
constexpr const char* glsl_es_vertex_attribute = "corner_position";

// The version line first, default precisions, the attribute in place of
// gl_Vertex, a varying vec4 tex_coord_N in place of each gl_TexCoord[N] the
// text names, texture() in place of texture2D(), and an output colour in
// place of gl_FragColor. A version line of the text's own is dropped. Names
// are replaced as whole identifiers only.
std::string glsl_es_from_110(const std::string& text, ShaderStage stage);
