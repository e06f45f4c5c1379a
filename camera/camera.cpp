#include "camera/camera.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>


Vector3 vec_add(Vector3 a, Vector3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 vec_sub(Vector3 a, Vector3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 vec_scale(Vector3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

Vector3 vec_div(Vector3 a, float s)
{
    return {a.x / s, a.y / s, a.z / s};
}

Vector3 vec_cross(Vector3 a, Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec_length(Vector3 a)
{
    // The sum in double neither overflows for huge nor vanishes for tiny
    // components, so a nonzero vector always has a nonzero length.
    const double x = a.x, y = a.y, z = a.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

Vector3 vec_normalize(Vector3 a)
{
    return vec_div(a, vec_length(a));
}

Matrix3 mat_from_columns(Vector3 a, Vector3 b, Vector3 c)
{
    return {{a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z}};
}

Vector3 mat_mul_vec(Matrix3 m, Vector3 v)
{
    const float* e = m.m;
    return {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[3] * v.x + e[4] * v.y + e[5] * v.z,
            e[6] * v.x + e[7] * v.y + e[8] * v.z};
}

void camera_init(FreeCamera& camera)
{
    camera = FreeCamera{};
}

static bool finite(Vector3 a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// The camera's own axes: the view direction, its length and the right-hand
// axis. False when eye and target coincide (or are too far apart for a float)
// and there is no direction: a NaN from it would reach the block and blank the
// picture for good.
static bool camera_axes(const FreeCamera& c, float* distance, Vector3* forward, Vector3* right)
{
    *distance = vec_length(vec_sub(c.target, c.eye));
    if (!(*distance > 0.0f) || !std::isfinite(*distance))
        return false;
    *forward = vec_normalize(vec_sub(c.target, c.eye));
    *right = vec_cross(*forward, c.up);
    return finite(*forward) && finite(*right);
}

void camera_move(FreeCamera& c, CameraMove kind, float amount)
{
    float distance = 0.0f;
    Vector3 forward{}, right{};
    // Up and down go along the world's up and need no view direction: they
    // stay usable with the eye on the target, and lead it out of there.
    if (!camera_axes(c, &distance, &forward, &right) && kind != CameraMove::up && kind != CameraMove::down)
        return;
    Vector3 eye = c.eye;
    switch (kind) {
    case CameraMove::up: eye = vec_add(eye, vec_scale(c.up, amount)); break;
    case CameraMove::left: eye = vec_add(eye, vec_scale(right, -amount)); break;
    case CameraMove::down: eye = vec_add(eye, vec_scale(c.up, -amount)); break;
    case CameraMove::right: eye = vec_add(eye, vec_scale(right, amount)); break;
    case CameraMove::forward: eye = vec_add(eye, vec_scale(forward, amount)); break;
    case CameraMove::back: eye = vec_add(eye, vec_scale(forward, -amount)); break;
    }
    if (finite(eye))
        c.eye = eye;
}

void camera_turn(FreeCamera& c, CameraTurn kind, float amount)
{
    float distance = 0.0f;
    Vector3 forward{}, right{};
    if (!camera_axes(c, &distance, &forward, &right))
        return;
    const Matrix3 rotmat = mat_from_columns(right, c.up, forward);
    // Left and tilting down are right and tilting up by the negated amount.
    if (kind == CameraTurn::left) {
        kind = CameraTurn::right;
        amount = -amount;
    }
    if (kind == CameraTurn::tilt_down) {
        kind = CameraTurn::tilt_up;
        amount = -amount;
    }
    Vector3 new_forward = {0.0f, 0.0f, 1.0f};
    if (kind == CameraTurn::right)
        new_forward.x += amount;
    else
        new_forward.y += amount;
    new_forward = vec_normalize(new_forward);
    forward = mat_mul_vec(rotmat, new_forward);
    const Vector3 target = vec_add(c.eye, vec_scale(forward, distance));
    if (finite(target))
        c.target = target;
}

void camera_set_pose(FreeCamera& camera, Vector3 eye, Vector3 target)
{
    camera.scripted = false;
    camera.eye = eye;
    camera.target = target;
}

bool camera_keys(FreeCamera& camera, const KeyState& keys)
{
    // A key tapped between two frames acts as one held for a frame.
    const auto held = [&keys](uint32_t code) { return key_held(keys, code) || key_presses(keys, code) > 0; };
    if (held(key_f1))
        camera.scripted = false;
    if (held(key_f2))
        camera.scripted = true;
    const float turn_step = 0.01f;
    const float move_step = 0.2f;
    if (held(key_control)) {
        if (held(key_arrow_up))
            camera_turn(camera, CameraTurn::tilt_down, turn_step);
        if (held(key_arrow_down))
            camera_turn(camera, CameraTurn::tilt_up, turn_step);
        if (held(key_arrow_left))
            camera_turn(camera, CameraTurn::left, turn_step);
        if (held(key_arrow_right))
            camera_turn(camera, CameraTurn::right, turn_step);
    } else {
        if (held(key_arrow_up))
            camera_move(camera, CameraMove::up, move_step);
        if (held(key_arrow_down))
            camera_move(camera, CameraMove::down, move_step);
        if (held(key_arrow_left))
            camera_move(camera, CameraMove::left, move_step);
        if (held(key_arrow_right))
            camera_move(camera, CameraMove::right, move_step);
    }
    if (held(key_space))
        camera_move(camera, CameraMove::forward, move_step);
    if (held(key_backspace))
        camera_move(camera, CameraMove::back, move_step);
    // P prints once a press, not once a frame while it is held.
    const bool print = key_presses(keys, key_p) > 0 && !camera.scripted;
    if (print) {
        char line[300];
        camera_format_position(camera, line, sizeof line);
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    return print;
}

int camera_eye_key(float eye_component)
{
    const long key = std::lround(static_cast<double>(eye_component) / 2.0);
    return static_cast<int>(key < -128 ? -128 : key > 127 ? 127 : key);
}

// "X,Y,Z" in the shortest text that reads back as the same three floats, so
// a pasted --eye or --target renders the very pose that was printed.
static std::string exact_triple(Vector3 a)
{
    std::string text;
    for (float f : {a.x, a.y, a.z}) {
        char digits[32];
        if (!text.empty())
            text += ',';
#ifdef __EMSCRIPTEN__
        // Its C++ library has no floating-point to_chars: the fewest
        // significant digits that read back as the same float.
        for (int precision = 1; precision <= 9; ++precision) {
            std::snprintf(digits, sizeof digits, "%.*g", precision, static_cast<double>(f));
            if (std::strtof(digits, nullptr) == f)
                break;
        }
        text += digits;
#else
        const auto result = std::to_chars(digits, digits + sizeof digits, f);
        text.append(digits, result.ptr);
#endif
    }
    return text;
}

void camera_format_position(const FreeCamera& camera, char* out, int size)
{
    const Vector3 e = camera.eye;
    const Vector3 t = camera.target;
    std::snprintf(out, static_cast<size_t>(size),
                  "eye %.3f, %.3f, %.3f  target %.3f, %.3f, %.3f  eye track keys (x, y, z): %d, %d, %d  "
                  "--eye %s --target %s\n",
                  static_cast<double>(e.x), static_cast<double>(e.y), static_cast<double>(e.z),
                  static_cast<double>(t.x), static_cast<double>(t.y), static_cast<double>(t.z), camera_eye_key(e.x),
                  camera_eye_key(e.y), camera_eye_key(e.z), exact_triple(e).c_str(), exact_triple(t).c_str());
}
