#include "camera/camera.h"

#include "demo/scene_params.h"

// Minimal body until the free-flight camera lands: scripted mode only.
FreeCamera free_camera;

void camera_init()
{
    free_camera.scripted = true;
    free_camera.up = {0.0f, 1.0f, 0.0f};
}

void camera_bind()
{
    free_camera.eye_x = &scene_params.v[0].x;
    free_camera.eye_y = &scene_params.v[0].y;
    free_camera.eye_z = &scene_params.v[0].z;
    free_camera.target_x = &scene_params.v[1].x;
    free_camera.target_y = &scene_params.v[1].y;
    free_camera.target_z = &scene_params.v[1].z;
}

void camera_keys(const unsigned char* key_state)
{
    (void)key_state;
}
