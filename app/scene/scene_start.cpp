/*
 * Sets the scene up in a fixed order and stops at the first step that fails, undoing nothing
 * itself. The caller therefore hands the same SceneState to scene_end after a failure as well.
 */
#include "app/scene/scene_start.h"

#include "app/workbench/live.h"
#include "camera/camera.h"

bool scene_start(SceneState& scene, const Options& options, const DemoOps& demo, LiveUse live, FreeCamera& camera,
                 int width, int height, std::string& error)
{
    // Cleared first, so a SceneState used again does not report an earlier failure.
    scene.failed = SceneStep::none;
    if (!demo.start(camera, error)) {
        scene.failed = SceneStep::demo;
        return false;
    }
    if (!options.live_dir.empty() && live != LiveUse::none) {
        const bool taken = live == LiveUse::watch ? live_start(options.live_dir, error)
                                                  : live_read_once(options.live_dir, error);
        // A watch that failed half-way is given back with the rest.
        scene.live_watched = live == LiveUse::watch;
        if (!taken) {
            scene.failed = SceneStep::live;
            return false;
        }
    }
    // Set after demo.start, which is handed the same camera, so the pose from the options has the
    // last word.
    if (options.has_pose)
        camera_set_pose(camera, {options.eye[0], options.eye[1], options.eye[2]},
                        {options.target[0], options.target[1], options.target[2]});
    if (!demo.scale_init(options.scale, width, height, error)) {
        error = "--scale: " + error;
        scene.failed = SceneStep::scale;
        return false;
    }
    return true;
}

void scene_end(SceneState& scene)
{
    // Reading the folder once leaves the flag false, so live_end runs only for a watch.
    if (scene.live_watched)
        live_end();
    scene.live_watched = false;
}
