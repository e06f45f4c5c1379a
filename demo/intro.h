// The presentation's GL resources and its per-frame step.
#pragma once
#include <cstdint>

// The program built from the two shader texts, and the texture that carries
// the current slide on unit 0; 0 until intro_init made them.
extern unsigned shader_program;
// The same program without the glow's lookups, for the frames whose slide is blank.
extern unsigned blank_slide_program;
extern unsigned slide_texture;

// Entry points, text slides, shader programs, slide texture, cleared block.
// 1 on success, 0 when a step failed. Needs a current GL context.
int intro_init();
// intro_init, then the camera bound: the one start of every run that draws
// the demo. 1 on success, 0 when intro_init failed.
int demo_start();
// Time values and scene parameters for this position, then the full-screen pass.
void intro_do(int32_t position);
