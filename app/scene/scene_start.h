// The start of the scene that every job which draws the demo shares: the
// window run, the capture and the page (its run and its held frame). On the
// current GL context: the demo and its camera, the live folder's program and
// tracks, the pose of --eye/--target, and the render scale.
#pragma once
#include "app/options/options.h"
#include "demo/intro.h"

#include <string>

struct FreeCamera;

// What a job does with --live DIR: a run watches the folder and reloads it,
// a capture reads it once; the page has no folder.
enum class LiveUse { none, watch, read_once };

// The step of scene_start that failed: each job answers it in its own words
// (the window run's "intro_init()!" box, the capture's exit codes).
enum class SceneStep { none, demo, live, scale };

// What scene_start has set up that outlives the context's end, so that
// scene_end releases exactly that. The demo's GL objects and the render
// scale's framebuffer end with the context.
struct SceneState {
    bool live_watched = false;           // live_start ran: the folder is watched
    SceneStep failed = SceneStep::none;  // after a false scene_start
};

// The demo through demo (started with camera), the live folder as live asks
// (only when options name one), the pose when options give one, and the
// render scale of options at width x height. False at the first step that
// fails, with scene.failed naming it and its one-line reason in error (the
// scale's begins "--scale: ");
// whatever was set up is in scene for scene_end.
bool scene_start(SceneState& scene, const Options& options, const DemoOps& demo, LiveUse live, FreeCamera& camera,
                 int width, int height, std::string& error);
// Gives back what scene records (the live folder's watch); nothing twice.
void scene_end(SceneState& scene);
