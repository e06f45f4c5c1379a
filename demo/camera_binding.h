// The free-flight camera's pose and the scene block's eye and target slots:
// the one place that knows both, so the camera stays a leaf.
#pragma once
#include "camera/camera.h"
#include "demo/scene_params.h"

// Eye and target from the block's eye and target slots.
void camera_load(FreeCamera& camera, const SceneParams& block);
// Eye and target into the block's eye and target slots.
void camera_store(const FreeCamera& camera, SceneParams& block);
