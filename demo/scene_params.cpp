/*
 * Keeps one block in static storage, so its address stays valid throughout the run.
 */
#include "demo/scene_params.h"

#include "camera/camera.h"

SceneParams scene_params;

void scene_params_clear()
{
    scene_params = SceneParams{};
}

void demo_bind_camera()
{
    camera_init();
    camera_bind(&scene_params.v[0].x, &scene_params.v[1].x);
}
