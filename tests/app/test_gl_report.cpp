/*
 * Checks the verdicts on a driver's renderer and version strings, and the naming of the first
 * empty slot in the entry point table, with no GL context. The second test fills the global table
 * itself and clears it at the end, so a later test in the process does not find its pointers.
 */
#include "app/run/gl_report.h"
#include "demo/gl_program.h"

#include <gtest/gtest.h>

namespace {

TEST(GlReport, RecognisesSoftwareRenderersAndOldVersions)
{
    // LLVM in the name proves nothing: radeonsi names it too, on hardware.
    const struct {
        const char* renderer;
        bool software;
    } renderers[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 (swrast)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {nullptr, false},
    };
    for (const auto& r : renderers)
        EXPECT_EQ(gl_renderer_is_software(r.renderer), r.software) << (r.renderer ? r.renderer : "null");

    const struct {
        const char* version;
        bool below;
    } versions[] = {
        {"1.4 Mesa 7.0", true}, {"1.1.0", true}, {"2.0 Mesa", false}, {"2.1 Mesa 22.3.6", false},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", false}, {"", true}, {"garbage", true}, {nullptr, true},
    };
    for (const auto& v : versions)
        EXPECT_EQ(gl_version_below_2(v.version), v.below) << (v.version ? v.version : "null");
}

TEST(GlReport, FirstMissingEntryPointIsNamed)
{
    gl_entry_points = GlEntryPoints{};
    EXPECT_STREQ(gl_first_missing_entry_point(), "glCreateProgram");
    // Filling slots 0 to 9 moves the first gap to slot 10, which pins the table's order.
    for (int i = 0; i < 10; ++i)
        gl_entry_points.entry[i] = reinterpret_cast<GlProc>(&gl_first_missing_entry_point);
    EXPECT_STREQ(gl_first_missing_entry_point(), "glGenFramebuffersEXT");
    // A non-null address is enough; nothing here calls through it.
    for (int i = 0; i < gl_entry_point_count; ++i)
        gl_entry_points.entry[i] = reinterpret_cast<GlProc>(&gl_first_missing_entry_point);
    EXPECT_EQ(gl_first_missing_entry_point(), nullptr);
    gl_entry_points = GlEntryPoints{};
}

}  // namespace
