// On a real driver that hides one entry point, start-up fails and the line
// the start gives names the entry point and the OpenGL found.
#include "app/run/gl_report.h"
#include "demo/intro.h"
#include "platform/gl_resolver.h"
#include "platform/offscreen_gl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The reason of the latest start step that failed.
static std::string failure_reason;

namespace {

const char* hidden_name;

GlProc hide_one(const char* name)
{
    return std::strcmp(name, hidden_name) == 0 ? nullptr : platform_gl_resolver().get_proc_address(name);
}

TEST(GlReportOnADriver, MissingEntryPointIsNamedWithTheVersionAndRenderer)
{
    std::string error;
    ASSERT_TRUE(offscreen_gl_init(64, 36, OffscreenFormat::rgba8, error)) << error;
    const GlResolver hiding_resolver = {hide_one};
    for (const char* name : {"glGenFramebuffersEXT", "glCreateProgram"}) {
        hidden_name = name;
        {
            GlResolverScope hiding(hiding_resolver);
            EXPECT_FALSE(intro_init(failure_reason));
        }
        const std::string& line = failure_reason;
        EXPECT_NE(line.find(std::string("does not offer ") + name), std::string::npos) << line;
        EXPECT_NE(line.find("OpenGL "), std::string::npos) << line;
        EXPECT_NE(line.find("renderer "), std::string::npos) << line;
    }
    // With every entry point there, the GL is not to blame, and llvmpipe is
    // recognised as software.
    failure_reason.clear();
    EXPECT_TRUE(intro_init(failure_reason));
    EXPECT_EQ(failure_reason, "");
    // The hint names the way out that keeps the frame rate up on its own;
    // a fixed half scale runs at about 3 fps on llvmpipe.
    const std::string hint = gl_software_hint();
    EXPECT_NE(hint.find("--scale auto"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("--scale 0.5"), std::string::npos) << hint;
    offscreen_gl_end();
}

}  // namespace
