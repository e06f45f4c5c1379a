// The set-up every drawing bench starts with: an offscreen context, the demo
// and the scripted camera.
#pragma once
#include "platform/offscreen_gl.h"

// Makes the offscreen context at width x height in format, runs intro_init and
// binds the scripted camera. 1 on success; 0 after a line on standard error
// that begins with program's name.
int bench_scene_init(const char* program, int width, int height, OffscreenFormat format);
// The scripted camera the benches draw from.
struct FreeCamera;
FreeCamera& bench_camera();
