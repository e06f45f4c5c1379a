// Shader probes: the shipped fragment text with its main renamed, plus a
// probe main that writes the results of chosen expressions into a float
// framebuffer, one pixel per case, read back on the CPU.
#pragma once
#include "demo/scene_params.h"

#include <array>
#include <string>
#include <vector>

using Probe = std::array<float, 4>;

// An offscreen float context with the entry points loaded. 1 on success; 0
// with the reason in error.
int probe_context(std::string& error);

// Each case is GLSL statements that set the vec4 r (the shipped functions,
// v and srcbmp are in scope; scene_main() runs the shipped main and leaves
// its colour in probe_colour). Returns one vec4 per case; on a compile or
// link failure, an empty list with the driver's log in error.
// base is the fragment text to start from (default: the shipped one).
std::vector<Probe> run_fragment_probes(const std::vector<std::string>& cases, const SceneParams& params,
                                       std::string& error, const std::string& base = std::string());

// The vertex stage's outputs at the four pixel centres of a 2x2 viewport
// (device coordinates +-0.5), with the shipped vertex text: for each pixel
// in the order bottom-left, bottom-right, top-left, top-right,
// gl_TexCoord[0].xyz in .xyz and, in a second call, gl_TexCoord[1].xy.
std::vector<Probe> run_vertex_probe(const SceneParams& params, bool screen_coordinate, std::string& error);

// A 1x1 texture of this grey level with alpha 0 bound on unit 0 (the slide texture's state).
void probe_bind_slide(unsigned char grey);

// The shipped fragment text with one piece replaced (must be present once).
std::string fragment_text_with(const std::string& from, const std::string& to);
