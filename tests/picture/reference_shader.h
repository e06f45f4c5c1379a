// A frozen copy of the fragment program, for sameness tests and benchmarks.
#pragma once

// GLSL 1.10 fragment text with the same uniforms ("v", "srcbmp") and the same
// vertex stage as the shipped one.
extern const char* const reference_fragment_text;

// The full-screen pass as the presentation drew it before the speed work:
// the program, the block, the slide of the current bar on unit 0, the
// sampler, one rectangle; always drawn, whatever the fade. Expects
// intro_init and the frame's timeline update.
void reference_pass(unsigned program);
