/*
 * Checks the conversion of GLSL 1.10 text to GLSL ES 3.00 by searching the converted strings, with
 * no GL context needed. Small shaders written in the tests take the rules one at a time: the
 * version line, the replaced built-ins and their declarations. The last test sends the shipped
 * shaders through the same conversion and checks that the two stages name their shared variables
 * alike. The tests share no state, and counting a piece of text tells a declaration made once from
 * one missing or repeated.
 */
#include "platform/web/glsl_es.h"
#include "shaders/shaders.h"

#include <gtest/gtest.h>

#include <string>

// Counts plain text, not whole identifiers, so a longer name that contains the piece counts too.
// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa". An empty piece would match at every position and give the length plus one.
static int count_of(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

static std::string vertex_of(const std::string& text)
{
    return glsl_es_from_110(text, ShaderStage::vertex);
}

static std::string fragment_of(const std::string& text)
{
    return glsl_es_from_110(text, ShaderStage::fragment);
}

TEST(GlslEs, VersionLineComesFirstAndTheTextsOwnIsDropped)
{
    // The text's own version line is tried absent, at the top, and indented after a blank line.
    for (const char* text : {"void main() {}\n", "#version 110\nvoid main() {}\n", "\n  #version 120\nvoid main() {}\n"}) {
        for (ShaderStage stage : {ShaderStage::vertex, ShaderStage::fragment}) {
            std::string out = glsl_es_from_110(text, stage);
            EXPECT_EQ(out.rfind("#version 300 es\n", 0), 0u) << text;
            // GLSL ES 3.00 takes its version line only at the very start, so one left over from
            // the text would be an error further down.
            EXPECT_EQ(count_of(out, "#version"), 1) << text;
            EXPECT_NE(out.find("precision highp float;"), std::string::npos);
            EXPECT_NE(out.find("void main() {}"), std::string::npos);
        }
    }
}

// Each case: the stage, a line of GLSL 1.10, what it becomes, and the
// declaration that must come with it ("" for none).
struct Case {
    ShaderStage stage;
    const char* line;
    const char* becomes;
    const char* declared;
};

TEST(GlslEs, BuiltInsAreReplacedAndDeclared)
{
    // The stage decides the direction of a declaration: gl_TexCoord[1] becomes an out in the
    // vertex shader and an in in the fragment shader. Spaces inside the brackets must not hide the
    // index.
    const Case cases[] = {
        {ShaderStage::vertex, "gl_Position = gl_Vertex;", "gl_Position = corner_position;", "in vec4 corner_position;"},
        {ShaderStage::vertex, "gl_TexCoord[0].xyz = p;", "tex_coord_0.xyz = p;", "out vec4 tex_coord_0;"},
        {ShaderStage::vertex, "gl_TexCoord[ 1 ] = q;", "tex_coord_1 = q;", "out vec4 tex_coord_1;"},
        {ShaderStage::fragment, "vec2 uv = gl_TexCoord[1].xy;", "vec2 uv = tex_coord_1.xy;", "in vec4 tex_coord_1;"},
        {ShaderStage::fragment, "c = texture2D(s, uv);", "c = texture(s, uv);", ""},
        {ShaderStage::fragment, "gl_FragColor = c;", "frag_colour = c;", "out vec4 frag_colour;"},
        // Only whole identifiers: names that merely contain a built-in stay.
        {ShaderStage::fragment, "float my_texture2D = xgl_FragColor;", "float my_texture2D = xgl_FragColor;", ""},
        {ShaderStage::vertex, "vec4 gl_Vertex2 = a;", "vec4 gl_Vertex2 = a;", ""},
    };
    for (const Case& c : cases) {
        std::string out = glsl_es_from_110(std::string("void main() { ") + c.line + " }\n", c.stage);
        EXPECT_NE(out.find(c.becomes), std::string::npos) << c.line << "\n" << out;
        // An empty string skips the check of declarations; it does not assert that none was added.
        if (c.declared[0]) {
            EXPECT_EQ(count_of(out, c.declared), 1) << c.line << "\n" << out;
            // Declared before the text, so that the text can use it.
            EXPECT_LT(out.find(c.declared), out.find("void main()")) << c.line;
        }
    }
}

TEST(GlslEs, EachTexCoordIsDeclaredOnceHoweverOftenUsed)
{
    // Index 0 is used twice, 2 once and 1 not at all, so declarations must follow the indices
    // used, not run up to the highest.
    std::string out = vertex_of("void main() { gl_TexCoord[0] = a; gl_TexCoord[0].x = 1.0; gl_TexCoord[2] = b; }\n");
    EXPECT_EQ(count_of(out, "out vec4 tex_coord_0;"), 1);
    EXPECT_EQ(count_of(out, "out vec4 tex_coord_2;"), 1);
    EXPECT_EQ(count_of(out, "tex_coord_1"), 0);
}

TEST(GlslEs, ShippedTextsKeepNoDesktopBuiltInsAndAgreeOnTheirVaryings)
{
    // One vertex text serves both fragment texts, so each of them is held against the same
    // outputs.
    const std::string vertex = vertex_of(vertex_text);
    for (const std::string& fragment : {fragment_of(fragment_text), fragment_of(blank_slide_fragment_text)}) {
        for (const char* old_name : {"gl_Vertex", "gl_TexCoord", "gl_FragColor", "texture2D"}) {
            EXPECT_EQ(count_of(vertex, old_name), 0) << old_name;
            EXPECT_EQ(count_of(fragment, old_name), 0) << old_name;
        }
        // What the fragment reads, the vertex writes.
        for (const char* n : {"0", "1"}) {
            // The whole declaration is counted, direction and semicolon included, so a plain use
            // of the name does not count.
            EXPECT_EQ(count_of(vertex, std::string("out vec4 tex_coord_") + n + ";"), 1) << n;
            EXPECT_EQ(count_of(fragment, std::string("in vec4 tex_coord_") + n + ";"), 1) << n;
        }
        EXPECT_EQ(count_of(fragment, "out vec4 frag_colour;"), 1);
    }
    // The blank slide's define stays in the text, after the version line.
    const std::string blank = fragment_of(blank_slide_fragment_text);
    EXPECT_LT(blank.find("#version"), blank.find("#define BLANK_SLIDE"));
}
