// The free-flight camera: keys move the eye and turn the view. The camera
// holds the pose; the demo moves it into and out of its scene block
// (demo/camera_binding.h), so the camera knows nothing of the block.
#pragma once
#include "platform/input.h"

#include <cstdint>

struct Vector3 {
    float x, y, z;
};

// Row-major: the element in row r and column c is m[3 * r + c].
struct Matrix3 {
    float m[9];
};

struct FreeCamera {
    bool scripted = true;  // the timeline writes the eye every frame
    Vector3 eye{};
    Vector3 target{};
    Vector3 up{0.0f, 1.0f, 0.0f};
};

// Where camera_move takes the eye.
enum class CameraMove { up, left, down, right, forward, back };
// Which way camera_turn turns the view.
enum class CameraTurn { tilt_down, left, tilt_up, right };

Vector3 vec_add(Vector3 a, Vector3 b);      // a + b
Vector3 vec_sub(Vector3 a, Vector3 b);      // a - b
Vector3 vec_scale(Vector3 a, float s);      // a * s
Vector3 vec_div(Vector3 a, float s);        // a / s, component by component
Vector3 vec_cross(Vector3 a, Vector3 b);    // a x b
float vec_length(Vector3 a);                // Euclidean length
Vector3 vec_normalize(Vector3 a);           // vec_div(a, vec_length(a))
Matrix3 mat_from_columns(Vector3 a, Vector3 b, Vector3 c);  // columns a, b, c
Vector3 mat_mul_vec(Matrix3 m, Vector3 v);  // m times the column vector v

// Scripted mode, eye and target at the origin, world up (0, 1, 0).
void camera_init(FreeCamera& camera);
// Turns the view about the eye, writing the target only. Leaves the camera
// alone while eye == target.
void camera_turn(FreeCamera& camera, CameraTurn kind, float amount);
// Moves the eye, writing the eye only; forward is toward the target. Apart
// from up and down, leaves the camera alone while eye == target.
void camera_move(FreeCamera& camera, CameraMove kind, float amount);
// The per-frame key step on the frame's keys: F1, F2 and the moves act for a
// key held or pressed this frame. True when P printed the pose this step
// (once a press, in free flight only).
bool camera_keys(FreeCamera& camera, const KeyState& keys);
// Free flight at this pose; the next frame shows it.
void camera_set_pose(FreeCamera& camera, Vector3 eye, Vector3 target);

// The line that P prints in free flight: eye and target, and the eye as the
// signed-byte keys of the three eye tracks (the tracks are scaled by 2), and
// the --eye and --target options that start a run at this pose, each value in
// the fewest digits that read back as the same float.
// Writes at most size bytes including the terminator.
void camera_format_position(const FreeCamera& camera, char* out, int size);
// The signed-byte key of an eye track that comes nearest the component.
int camera_eye_key(float eye_component);
