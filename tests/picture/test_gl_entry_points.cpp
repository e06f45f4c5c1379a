// The GL entry points through a fake resolver: a name that does not resolve
// fails the start-up before anything else is made. No GL context is needed:
// nothing is called before the table is complete.
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/text_slides.h"
#include "platform/gl_resolver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs the loader and the intro's start-up against a scripted resolver instead of a driver. Each
// test names the entry point that shall be missing, starts the load, then reads the lookup log and
// the global table to see how far it got. The fixture clears the table and the count but not this
// name, so every test sets it before loading; null lets all names resolve.
const char* missing_name = nullptr;
int lookups = 0;
std::string asked[64];

void resolved_stand_in() {}

GlProc fake_get_proc_address(const char* name)
{
    // The bound protects the array only; the count below goes on, so surplus lookups still show up
    // in the tests.
    if (lookups < 64)
        asked[lookups] = name;
    ++lookups;
    if (missing_name && std::strcmp(name, missing_name) == 0)
        return nullptr;
    return resolved_stand_in;
}

const GlResolver fake_resolver = {fake_get_proc_address};

class FakeResolver : public testing::Test {
protected:
    void SetUp() override
    {
        // The table is global, so entries filled by one test would otherwise satisfy or upset the
        // null checks of the next.
        gl_entry_points = GlEntryPoints{};
        lookups = 0;
    }
    GlResolverScope scope{fake_resolver};
};

TEST_F(FakeResolver, AllNamesResolveInTableOrder)
{
    missing_name = nullptr;
    EXPECT_TRUE(load_gl_entry_points());
    EXPECT_EQ(lookups, 14);
    const char* order[] = {"glCreateProgram", "glCreateShader", "glShaderSource", "glCompileShader",
                           "glAttachShader", "glLinkProgram", "glUseProgram", "glUniform4fv",
                           "glUniform1i", "glGetUniformLocation", "glGenFramebuffersEXT", "glActiveTexture",
                           "glGetObjectParameterivARB", "glGetInfoLogARB"};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(asked[i], order[i]);
        EXPECT_NE(gl_entry_points.entry[i], nullptr) << i;
    }
}

TEST_F(FakeResolver, MissingNameLeavesTheRestNull)
{
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"glCreateProgram", 0}, {"glLinkProgram", 5}, {"glGenFramebuffersEXT", 10},
                 {"glGetInfoLogARB", 13}};
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case: without this reset the second case would count 1
        // + 6 = 7 lookups instead of 6.
        gl_entry_points = GlEntryPoints{};
        lookups = 0;
        missing_name = c.name;
        EXPECT_FALSE(load_gl_entry_points()) << c.name;
        // For glLinkProgram at index 5 that is 6 lookups, with entries 0 to 4 filled and 5 to 13
        // null.
        EXPECT_EQ(lookups, c.index + 1) << "the step ends at the first miss: " << c.name;
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(gl_entry_points.entry[i] != nullptr, i < c.index) << c.name << " entry " << i;
    }
}

TEST_F(FakeResolver, MissingFramebufferEntryFailsIntroInit)
{
    missing_name = "glGenFramebuffersEXT";
    EXPECT_FALSE(intro_init());
    for (int i = 11; i <= 13; ++i)
        EXPECT_EQ(gl_entry_points.entry[i], nullptr) << i;
    EXPECT_EQ(intro_gl().program, 0u);
    EXPECT_EQ(intro_gl().slide_texture, 0u);
}

TEST_F(FakeResolver, MissingFirstEntryMakesNothing)
{
    missing_name = "glCreateProgram";
    EXPECT_FALSE(intro_init());
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(gl_entry_points.entry[i], nullptr) << i;
    // Holds only while intro_init loads the table before it makes the slides.
    for (int i = 0; i < slide_count; ++i)
        EXPECT_EQ(slide_pixels(i), nullptr) << "no slide may be made: " << i;
    EXPECT_EQ(intro_gl().program, 0u);
    EXPECT_EQ(intro_gl().slide_texture, 0u);
}

}  // namespace
