#include "shaders/shaders.h"

// Placeholder programs until the ray marcher lands.
const char* const vertex_text =
    "uniform vec4 v[10];\n"
    "void main(){ gl_TexCoord[1] = 0.5 + 0.5 * gl_Vertex; gl_Position = gl_Vertex; }\n";
const char* const fragment_text =
    "uniform vec4 v[10];\n"
    "uniform sampler2D srcbmp;\n"
    "void main(){ gl_FragColor = vec4(gl_TexCoord[1].xy, 0.0, 1.0) * v[9].x; }\n";
