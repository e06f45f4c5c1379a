/*
 * Rewrites a shader's text in one pass from left to right, looking at identifiers and not at
 * grammar. At each position the main loop asks identifier_at for a whole name, which it replaces
 * or copies; other characters pass through one by one. The pass also collects the texture
 * coordinate indices it meets, and their declarations go in front of the finished body. Nothing is
 * kept between calls.
 */
#include "platform/web/glsl_es.h"

#include <cctype>
#include <cstddef>
#include <set>

static bool identifier_char(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier starting at i, or "" when i is inside a longer one or on none.
static std::string identifier_at(const std::string& text, std::size_t i)
{
    // This also keeps the e of 1e5 from counting as a name, since a digit stands before it.
    if (i > 0 && identifier_char(text[i - 1]))
        return "";
    if (std::isdigit(static_cast<unsigned char>(text[i])) || !identifier_char(text[i]))
        return "";
    std::size_t end = i;
    while (end < text.size() && identifier_char(text[end]))
        ++end;
    return text.substr(i, end - i);
}

// gl_TexCoord[N] at i, spaces allowed around the index: its N and the end of
// the subscript; npos when the subscript is not a plain number.
static std::size_t tex_coord_subscript(const std::string& text, std::size_t i, std::string& index)
{
    std::size_t p = i;
    auto skip_spaces = [&] {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
    };
    skip_spaces();
    if (p >= text.size() || text[p] != '[')
        return std::string::npos;
    ++p;
    skip_spaces();
    std::size_t digits = p;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
        ++p;
    if (p == digits)
        return std::string::npos;
    index = text.substr(digits, p - digits);
    skip_spaces();
    if (p >= text.size() || text[p] != ']')
        return std::string::npos;
    return p + 1;
}

// The text without a leading "#version" line of its own.
static std::string without_version_line(const std::string& text)
{
    std::size_t p = 0;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
        ++p;
    if (text.compare(p, 8, "#version") != 0)
        return text;
    std::size_t end = text.find('\n', p);
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

std::string glsl_es_from_110(const std::string& source, ShaderStage stage)
{
    const std::string text = without_version_line(source);
    const bool vertex = stage == ShaderStage::vertex;
    std::string body;
    body.reserve(text.size() + 256);
    // A set, so an index used many times is declared once; [01] and [1] give the same number.
    std::set<int> tex_coords;
    for (std::size_t i = 0; i < text.size();) {
        std::string name = identifier_at(text, i);
        if (name.empty()) {
            body += text[i++];
            continue;
        }
        std::size_t after = i + name.size();
        std::string index;
        std::size_t subscript_end = std::string::npos;
        if (name == "gl_TexCoord")
            subscript_end = tex_coord_subscript(text, after, index);
        // gl_TexCoord[ 2 ].xy becomes tex_coord_2.xy and the scan goes on at the dot.
        // gl_TexCoord[i] has no plain number, so the last branch copies its name unchanged.
        if (subscript_end != std::string::npos) {
            tex_coords.insert(std::stoi(index));
            body += "tex_coord_" + std::to_string(std::stoi(index));
            after = subscript_end;
        } else if (name == "gl_Vertex" && vertex) {
            body += glsl_es_vertex_attribute;
        } else if (name == "texture2D") {
            body += "texture";
        } else if (name == "gl_FragColor" && !vertex) {
            body += "frag_colour";
        } else {
            body += name;
        }
        i = after;
    }

    // Built after the pass, when the indices are known. The version line must precede everything
    // else, and ES fragment shaders have no default float precision, so one is set before the
    // declarations.
    std::string out = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    if (vertex)
        out += std::string("in vec4 ") + glsl_es_vertex_attribute + ";\n";
    for (int n : tex_coords)
        out += std::string(vertex ? "out" : "in") + " vec4 tex_coord_" + std::to_string(n) + ";\n";
    if (!vertex)
        out += "out vec4 frag_colour;\n";
    // Errors in the text keep their own line numbers, counted from here.
    out += "#line 1\n";
    return out + body;
}
