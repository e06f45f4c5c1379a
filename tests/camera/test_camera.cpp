// The free-flight camera on the scene parameter block, one key step at a time.
#include "camera/camera.h"
#include "demo/camera_binding.h"
#include "demo/constants.h"
#include "demo/scene_params.h"
#include "demo/timeline.h"
#include "tests/support/held_keys.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Each test puts a pose or a timeline position into the parameter block, holds keys for one or
// more steps and checks the block or the camera afterwards. The block carries the pose between
// steps: a step loads the camera from it, applies the keys and stores the result back, so timeline
// updates and key steps can be interleaved as in a running frame. The block and the camera are
// static and shared by the tests, so SetUp must reset both.
class Camera : public ::testing::Test {
protected:
    // The same input frame is refilled by each step of a test; a new test gets a fresh one,
    // because gtest builds a new fixture object per test.
    InputFrame input{};
    // The block the camera's pose goes into, as the demo's frame takes it.
    static inline SceneParams scene_params;
    static inline FreeCamera free_camera;

    void SetUp() override
    {
        scene_params = SceneParams{};
        camera_init(free_camera);
    }
    // Writes the block only. The camera takes the pose over at the next camera_load, so a test
    // that skips step must load it itself.
    void place(Vector3 eye, Vector3 target)
    {
        scene_params.v[0].x = eye.x;
        scene_params.v[0].y = eye.y;
        scene_params.v[0].z = eye.z;
        scene_params.v[1].x = target.x;
        scene_params.v[1].y = target.y;
        scene_params.v[1].z = target.z;
    }
    // The load must come first, or a pose written by place or timeline_update since the last step
    // would be overwritten by the store. An empty list stands for a frame with no key down.
    void step(std::initializer_list<int> held)
    {
        input_frame_holding(input, held);
        camera_load(free_camera, scene_params);
        camera_keys(free_camera, input.keys);
        camera_store(free_camera, scene_params);
    }
    static Vector3 eye() { return {scene_params.v[0].x, scene_params.v[0].y, scene_params.v[0].z}; }
    static Vector3 target() { return {scene_params.v[1].x, scene_params.v[1].y, scene_params.v[1].z}; }
};

double distance(Vector3 a, Vector3 b)
{
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Angle in radians, from 0 to pi, as atan2 of the cross product's length and the dot product.
// Neither vector needs unit length, and small angles stay accurate: at 0.01 the cosine is about
// 0.99995, so an arc cosine would lose digits the 1e-6 tolerances need.
double angle_between(Vector3 a, Vector3 b)
{
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double cross_x = double(a.y) * b.z - double(a.z) * b.y;
    const double cross_y = double(a.z) * b.x - double(a.x) * b.z;
    const double cross_z = double(a.x) * b.y - double(a.y) * b.x;
    return std::atan2(std::sqrt(cross_x * cross_x + cross_y * cross_y + cross_z * cross_z), dot);
}

bool all_finite(const float* f, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(f[i]))
            return false;
    return true;
}

TEST_F(Camera, NoKeyHeldLeavesTheWholeBlockAsItWas)
{
    // Fills the 40 floats of the block with distinct values, from -5.1 up to about 9.33, so a
    // float that is changed, swapped or cleared shows up in the byte comparison. The comparison
    // also requires that load and store pass the pose through without rounding.
    float* f = &scene_params.v[0].x;
    for (int i = 0; i < 40; ++i)
        f[i] = 0.37f * static_cast<float>(i) - 5.1f;
    SceneParams before = scene_params;
    step({});
    EXPECT_EQ(std::memcmp(&before, &scene_params, sizeof before), 0);
    // Keys the camera does not read change nothing either.
    step({'A', 0x1B, 0x10, 0x72, 0xFF});
    EXPECT_EQ(std::memcmp(&before, &scene_params, sizeof before), 0);
    EXPECT_TRUE(free_camera.scripted);
}

TEST_F(Camera, SpacePastTheTargetAlternatesBetweenRAndItsComplement)
{
    // Space moves the eye 0.2 along the view: 0.93 goes to 0.73, 0.53, 0.33 and 0.13. There is no
    // stop at the target, so the next step gives 0.13 - 0.2 = -0.07; the view has then turned
    // round, and the step after it leads back to +0.13.
    place({0, 0, 0.93f}, {0, 0, 0});
    const double approach[] = {0.73, 0.53, 0.33, 0.13};
    for (double d : approach) {
        step({key_space});
        EXPECT_NEAR(distance(eye(), target()), d, 1e-5);
        EXPECT_GT(eye().z, 0.0f);
    }
    // r = 0.13 left: the eye crosses to 0.07 on the far side, then back.
    for (int i = 0; i < 6; ++i) {
        step({key_space});
        const bool far_side = i % 2 == 0;
        EXPECT_NEAR(distance(eye(), target()), far_side ? 0.07 : 0.13, 1e-5) << i;
        EXPECT_EQ(eye().z < 0.0f, far_side) << i;
    }
    EXPECT_EQ(eye().x, 0.0f);
    EXPECT_EQ(eye().y, 0.0f);
}

TEST_F(Camera, BackspaceStepsAwayAndCtrlDoesNotStopSpace)
{
    place({0, 0, 10}, {0, 0, 0});
    step({key_backspace});
    EXPECT_NEAR(eye().z, 10.2f, 1e-5f);
    // Ctrl turns the arrows from moves into turns, but space still moves the eye: 10.2 goes back
    // to 10.0.
    step({key_control, key_space});
    EXPECT_NEAR(eye().z, 10.0f, 1e-5f);
}

TEST_F(Camera, UpWithDownCancels)
{
    const Vector3 start = {3.0f, 1.0f, 5.0f};
    place(start, {0, 0, 0});
    step({key_arrow_up, key_arrow_down});
    // Both moves are applied, 0.2 up and 0.2 down, so the eye may be off by rounding and is
    // compared with a tolerance.
    EXPECT_NEAR(distance(eye(), start), 0.0, 1e-6);
    EXPECT_EQ(target().x, 0.0f);
    step({key_arrow_up});
    EXPECT_NEAR(eye().y, 1.2f, 1e-6f);
}

TEST_F(Camera, ArrowsMoveTheEyeSidewaysAlongRight)
{
    place({0, 0, 10}, {0, 0, 0});  // looking down -z: right is +x
    step({key_arrow_left});
    EXPECT_NEAR(eye().x, -0.2f, 1e-6f);
    step({key_arrow_right});
    step({key_arrow_right});
    // Each step runs along the tangent of the moment, which turns a little
    // as the eye swings round the target.
    EXPECT_NEAR(eye().x, 0.2f, 1e-4f);
    // Each sideways step is perpendicular to the view, so it lengthens the distance: the first
    // takes 10 to sqrt(100 + 0.04), about 10.002.
    EXPECT_GT(distance(eye(), target()), 10.0);
    EXPECT_EQ(target().x, 0.0f);
}

TEST_F(Camera, OneCtrlArrowStepTurnsByAtanOfOneHundredth)
{
    struct {
        int key;
        Vector3 direction;  // where the target moves
    } cases[] = {
        {key_arrow_left, {-1, 0, 0}},
        {key_arrow_right, {1, 0, 0}},
        {key_arrow_up, {0, -1, 0}},    // tilts down
        {key_arrow_down, {0, 1, 0}},   // tilts up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Vector3 start_eye = {2, 1, 10};
        const Vector3 start_target = {2, 1, 0};
        // Placed anew for each key, so the turns do not add up.
        place(start_eye, start_target);
        step({key_control, c.key});
        const Vector3 e = eye();
        EXPECT_EQ(std::memcmp(&e, &start_eye, sizeof e), 0);
        EXPECT_NEAR(angle_between(vec_sub(start_target, start_eye), vec_sub(target(), e)), std::atan(0.01), 1e-6);
        EXPECT_NEAR(distance(target(), e), 10.0, 1e-5);
        const Vector3 moved = vec_sub(target(), start_target);
        const double along = moved.x * c.direction.x + moved.y * c.direction.y;
        // The target moves on a circle round the eye, so its sideways shift is 10 *
        // sin(atan(0.01)), about 0.0999950, and not the full 0.1.
        EXPECT_NEAR(along, 10.0 * std::sin(std::atan(0.01)), 1e-4);
    }
}

TEST_F(Camera, LeftTurnsWithCtrlAndMovesWithoutIt)
{
    place({0, 0, 10}, {0, 0, 0});
    for (int i = 0; i < 10; ++i)
        step({key_control, key_arrow_left});
    EXPECT_EQ(eye().x, 0.0f);
    EXPECT_NEAR(angle_between({0, 0, -1}, vec_sub(target(), eye())), 10 * std::atan(0.01), 1e-5);
    const Vector3 turned = target();
    step({key_arrow_left});
    EXPECT_LT(eye().x, 0.0f);
    // Without ctrl the same key shifts the eye and must leave the target bit for bit as the ten
    // turns left it.
    EXPECT_EQ(std::memcmp(&turned, &free_camera.target, sizeof turned), 0);
}

TEST_F(Camera, ViewParallelToUpHasNoRight)
{
    // The view runs along the world's up, so their cross product is zero and there is no sideways
    // direction. The moves then add nothing, which is why the eye is compared exactly.
    place({0, -5, 0}, {0, 0, 0});
    step({key_arrow_left});
    step({key_arrow_right});
    EXPECT_EQ(eye().x, 0.0f);
    EXPECT_EQ(eye().y, -5.0f);
    EXPECT_EQ(eye().z, 0.0f);
    step({key_control, key_arrow_left});
    // Direction unchanged; the target comes closer by 1 / sqrt(1 + 0.01^2).
    EXPECT_EQ(target().x, 0.0f);
    EXPECT_EQ(target().z, 0.0f);
    EXPECT_NEAR(distance(target(), eye()), 5.0 / std::sqrt(1.0001), 1e-5);
    // The target ends at about -5 + 4.99975 = -0.00025, just short of where it was.
    EXPECT_LT(target().y, 0.0f);
}

TEST_F(Camera, FunctionKeysSwitchModeAndF2WinsOverF1)
{
    step({key_f1});
    EXPECT_FALSE(free_camera.scripted);
    step({});
    EXPECT_FALSE(free_camera.scripted);
    step({key_f2});
    EXPECT_TRUE(free_camera.scripted);
    // F1 alone would leave scripted mode, as the first step showed, so staying scripted means F2
    // decides.
    step({key_f1, key_f2});
    EXPECT_TRUE(free_camera.scripted);
}

TEST_F(Camera, ScriptedModeForgetsMovesButKeepsTurns)
{
    timeline_update(2866500, scene_params, free_camera.scripted);  // eye (33.5, 11, 58.125)
    const Vector3 scripted_eye = eye();
    step({key_arrow_right});
    EXPECT_NE(eye().x, scripted_eye.x);
    // In scripted mode the timeline writes the eye again, which discards the move. The target is
    // not rewritten at these positions, so a turn survives.
    timeline_update(2866500, scene_params, free_camera.scripted);
    EXPECT_EQ(std::memcmp(&scene_params.v[0], &scripted_eye, sizeof scripted_eye), 0);

    step({key_control, key_arrow_right});
    const Vector3 turned = target();
    EXPECT_NE(turned.x, 0.0f);
    timeline_update(2866500, scene_params, free_camera.scripted);
    timeline_update(2866501, scene_params, free_camera.scripted);
    EXPECT_EQ(std::memcmp(&scene_params.v[1], &turned, sizeof turned), 0);
}

TEST_F(Camera, FreeModeStartsFromTheLastScriptedEyeAndAccumulates)
{
    timeline_update(2866500, scene_params, free_camera.scripted);
    step({key_f1});
    EXPECT_FALSE(free_camera.scripted);
    timeline_update(2866500 + sample_rate, scene_params, free_camera.scripted);  // free: leaves the eye alone
    EXPECT_EQ(eye().x, 33.5f);
    EXPECT_EQ(eye().y, 11.0f);
    // Five steps of 0.2 take the eye from 11 to 12. The timeline runs after each one, a second
    // further on every time, to show that free mode keeps it from resetting the eye.
    for (int i = 0; i < 5; ++i) {
        step({key_arrow_up});
        timeline_update(2866500 + sample_rate * (i + 2), scene_params, free_camera.scripted);
    }
    EXPECT_NEAR(eye().y, 12.0f, 1e-5f);
    step({key_f2});
    timeline_update(2866500, scene_params, free_camera.scripted);
    EXPECT_EQ(eye().y, 11.0f);
}

TEST_F(Camera, EyeOnTheTargetMovesOnlyWhereTheResultIsFinite)
{
    // Up and down go along the world's up and stay usable; every move and turn
    // that needs the view direction leaves the camera as it was.
    struct Case {
        CameraMove kind;
        float eye_y;
    } const moves[] = {{CameraMove::up, 2.2f},   {CameraMove::left, 2.0f},    {CameraMove::down, 1.8f},
                       {CameraMove::right, 2.0f}, {CameraMove::forward, 2.0f}, {CameraMove::back, 2.0f}};
    for (const Case& c : moves) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The pose is set again for each case, since up and down do move the eye. The move is
        // called directly, without the key mapping.
        place({1, 2, 3}, {1, 2, 3});
        camera_load(free_camera, scene_params);
        camera_move(free_camera, c.kind, 0.2f);
        camera_store(free_camera, scene_params);
        EXPECT_EQ(eye().x, 1.0f);
        EXPECT_FLOAT_EQ(eye().y, c.eye_y);
        EXPECT_EQ(eye().z, 3.0f);
        EXPECT_EQ(target().x, 1.0f);
        EXPECT_EQ(target().y, 2.0f);
        EXPECT_EQ(target().z, 3.0f);
    }
    for (CameraTurn kind : {CameraTurn::tilt_down, CameraTurn::left, CameraTurn::tilt_up, CameraTurn::right}) {
        SCOPED_TRACE(static_cast<int>(kind));
        place({1, 2, 3}, {1, 2, 3});
        camera_load(free_camera, scene_params);
        camera_turn(free_camera, kind, 0.01f);
        camera_store(free_camera, scene_params);
        EXPECT_EQ(eye().y, 2.0f);
        EXPECT_EQ(target().x, 1.0f);
        EXPECT_EQ(target().y, 2.0f);
        EXPECT_EQ(target().z, 3.0f);
    }
    // Once up has taken the eye off the target, the other keys work again.
    place({1, 2, 3}, {1, 2, 3});
    // The eye rises to 2.2 above a target at 2, which gives a view direction again, and space can
    // then bring it back down.
    step({key_arrow_up});
    step({key_space});
    EXPECT_LT(eye().y, 2.2f);
    // Every key at once on a coinciding eye and target: nothing becomes NaN.
    place({0, 0, 0}, {0, 0, 0});
    step({key_control, key_arrow_up, key_arrow_down, key_arrow_left, key_arrow_right, key_space,
          key_backspace});
    step({key_arrow_up, key_arrow_left, key_space, key_backspace});
    EXPECT_TRUE(all_finite(scene_params_floats(scene_params), 40));
}

TEST_F(Camera, TinyAndHugeDistancesStayFinite)
{
    // The square of 1e-30 underflows to zero in float, so a length computed that way would be zero
    // although the points differ.
    place({0, 0, 1e-30f}, {0, 0, 0});
    step({key_control, key_arrow_left});
    step({key_space});
    EXPECT_TRUE(all_finite(scene_params_floats(scene_params), 40));
    // The difference of 6e38 exceeds the largest float, about 3.4e38, and becomes infinite. Only
    // finiteness is checked here, not where the camera ends up.
    place({3e38f, 0, 0}, {-3e38f, 0, 0});
    step({key_control, key_arrow_left});
    step({key_arrow_left, key_space});
    EXPECT_TRUE(all_finite(scene_params_floats(scene_params), 40));
}

TEST(CameraVectors, HelpersFollowTheirDefinitions)
{
    const Vector3 a = {1, 2, 3}, b = {-4, 5, 0.5f};
    const Vector3 c = vec_cross(a, b);
    EXPECT_EQ(c.x, 2 * 0.5f - 3 * 5);
    EXPECT_EQ(c.y, 3 * -4 - 1 * 0.5f);
    EXPECT_EQ(c.z, 1 * 5 - 2 * -4);
    EXPECT_EQ(vec_length({3, 4, 12}), 13.0f);
    const Vector3 n = vec_normalize({0, -6, 8});
    EXPECT_EQ(n.y, -0.6f);
    EXPECT_EQ(n.z, 0.8f);
    const Matrix3 m = mat_from_columns({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    // The vectors are given as columns but stored row by row, so the first row takes the first
    // component of each: 1, 4, 7.
    const float rows[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    EXPECT_EQ(std::memcmp(m.m, rows, sizeof rows), 0);
    const Vector3 p = mat_mul_vec(m, {1, 0, -1});
    EXPECT_EQ(p.x, -6.0f);
    EXPECT_EQ(p.y, -6.0f);
    EXPECT_EQ(p.z, -6.0f);
}

}  // namespace

namespace {

TEST_F(Camera, PPrintsThePositionOncePerPressInFreeFlightOnly)
{
    place({33.5f, 11.0f, 58.125f}, {0.0f, 0.0f, 0.0f});
    StreamCapture capture(stdout);
    step({key_p});  // scripted: nothing
    step({});
    step({key_f1});
    step({key_p});
    step({key_p});  // still held: no second line
    // The key has to be released before it can print again.
    step({});
    place({-300.0f, 1.0f, 0.9f}, {1.0f, 2.0f, 3.0f});
    step({key_p});
    std::string out = capture.finish();
    // The expected track keys fit half of each coordinate, rounded to the nearest whole number:
    // 33.5 gives 16.75 and so 17, 11 gives 5.5 and so 6, 0.9 gives 0.45 and so 0. For -300 the
    // half, -150, is held at -128.
    EXPECT_EQ(out,
              "eye 33.500, 11.000, 58.125  target 0.000, 0.000, 0.000  eye track keys (x, y, z): 17, 6, 29  "
              "--eye 33.5,11,58.125 --target 0,0,0\n"
              "eye -300.000, 1.000, 0.900  target 1.000, 2.000, 3.000  eye track keys (x, y, z): -128, 1, 0  "
              "--eye -300,1,0.9 --target 1,2,3\n");
}

}  // namespace
