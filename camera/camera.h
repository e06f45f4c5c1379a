// The free-flight camera: keys move the eye and turn the view by rewriting
// the eye and target in the scene parameter block.
#pragma once
#include <cstdint>

struct Vector3 {
    float x, y, z;
};

struct FreeCamera {
    bool scripted;  // 1: the timeline writes the eye every frame
    Vector3 eye;
    Vector3 target;
    Vector3 up;
    float* eye_x;
    float* eye_y;
    float* eye_z;
    float* target_x;
    float* target_y;
    float* target_z;
};

extern FreeCamera free_camera;

void camera_init();                             // scripted mode, world up (0, 1, 0)
void camera_bind();                             // bindings to v[0].xyz and v[1].xyz of the block
void camera_keys(const unsigned char* key_state);  // the per-frame key step on the 256-entry table
