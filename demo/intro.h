// The presentation's GL resources and its per-frame step. The demo owns its
// scene block and its GL objects; a frame hands back what the title shows.
#pragma once
#include <cstdint>
#include <string>

struct FreeCamera;
struct SceneParams;

// What a frame leaves for the window title.
struct DemoFrame {
    float bar;
    int32_t key_index;  // the first of the four keys the tracks read at this bar
};

// The program built from the two shader texts, the same program without the
// glow's lookups (for the frames whose slide is blank), and the texture that
// carries the current slide on unit 0; 0 until intro_init made them.
struct DemoGl {
    unsigned program;
    unsigned blank_slide_program;
    unsigned slide_texture;
};

// Entry points, text slides, shader programs, slide texture, cleared block,
// the built-in tracks in use.
// False at the first step that failed, with a one-line reason in error (the
// missing entry point and the OpenGL found, or the font). Needs a current GL
// context.
bool intro_init(std::string& error);
// intro_init, then the camera in its start state: the one start of every
// run that draws the demo. False, with intro_init's reason, when it failed.
bool demo_start(FreeCamera& camera, std::string& error);
// Time values and scene parameters for this position, then the full-screen
// pass. A scripted camera is given the timeline's eye; a free one's pose is
// drawn.
DemoFrame intro_do(int32_t position, FreeCamera& camera);

// The block the latest frame uploaded (cleared by intro_init).
const SceneParams& intro_scene();
// The GL objects in use.
const DemoGl& intro_gl();
// Draws with these programs from the next frame on; the caller deletes the
// ones they replace.
void intro_use_programs(unsigned program, unsigned blank_slide_program);
// What draws the full-screen pass once the program and its uniforms are
// set: one rectangle over the viewport unless a run puts its own in place
// (the workbench draws a program from its folder in bands, to bound what a
// frame of it costs). nullptr: the one rectangle again.
using IntroPassDraw = void (*)();
void intro_set_pass_draw(IntroPassDraw draw);

// What a run does with the demo, as one table: its start, a frame, and the
// render scale the frames are drawn at. The run is handed demo_ops(); a test
// that follows a run's order hands in its own.
struct DemoOps {
    bool (*start)(FreeCamera& camera, std::string& error);
    DemoFrame (*frame)(int32_t position, FreeCamera& camera);
    // render_scale_init and render_scale_init_adjustable (demo/render_scale.h).
    bool (*scale_init)(double factor, int width, int height, std::string& error);
    bool (*scale_init_adjustable)(int width, int height, std::string& error);
};
// demo_start, intro_do, render_scale_init and render_scale_init_adjustable.
const DemoOps& demo_ops();
