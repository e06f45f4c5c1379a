// The one channel from the CPU side to the shaders: 40 floats uploaded whole
// every frame as the uniform array "v" (10 vec4).
#pragma once

struct SceneVec4 {
    float x, y, z, w;
};

struct SceneParams {
    SceneVec4 v[10];
};
static_assert(sizeof(SceneParams) == 40 * sizeof(float), "the block is uploaded as 40 packed floats");

extern SceneParams scene_params;

// Sets all 40 floats to 0.
void scene_params_clear();
// The free-flight camera in scripted mode, bound to the eye (v[0].xyz) and
// the target (v[1].xyz) of the block.
void demo_bind_camera();
// The block as the flat array of 40 floats that the upload takes.
inline const float* scene_params_floats() { return &scene_params.v[0].x; }
