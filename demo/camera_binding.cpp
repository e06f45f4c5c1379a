/*
 * Copies the pose between camera and block. intro_do stores before timeline_update and loads after
 * it, so a scripted camera picks up the eye the timeline wrote.
 */
#include "demo/camera_binding.h"

void camera_load(FreeCamera& camera, const SceneParams& block)
{
    using namespace scene_slot;
    camera.eye = {scene_get(block, eye, 0), scene_get(block, eye, 1), scene_get(block, eye, 2)};
    camera.target = {scene_get(block, target, 0), scene_get(block, target, 1), scene_get(block, target, 2)};
}

void camera_store(const FreeCamera& camera, SceneParams& block)
{
    scene_set3(block, scene_slot::eye, camera.eye.x, camera.eye.y, camera.eye.z);
    scene_set3(block, scene_slot::target, camera.target.x, camera.target.y, camera.target.z);
}
