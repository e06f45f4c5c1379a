#include "app/workbench/live.h"

#include "camera/camera.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/timeline.h"
#include "demo/track_table.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/gl_resolver.h"
#include "shaders/shaders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

static struct {
    bool active;
    std::string dir;
    // The texts last looked at, taken or not: an unchanged file is not
    // built or read again when another file in the folder is written.
    std::string program_text;
    std::string table_text;
    bool program_refused;
    bool table_refused;
} live;

static std::string program_path()
{
    return live.dir + "/scene.frag";
}

static std::string table_path()
{
    return live.dir + "/tracks.txt";
}

static bool read_text(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// Whole or not at all: a reader (the watch, an editor) never sees half a file.
static bool write_text(const std::string& path, const std::string& text, std::string& error)
{
    const std::string temp = path + ".writing";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = f && std::fclose(f) == 0;
    // The rename replaces the file on every system (the C library's does
    // not on Windows).
    std::string why;
    if (!written || !closed || !file_rename(temp, path, why)) {
        error = "cannot write " + path + ": " + (why.empty() ? std::strerror(errno) : why);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

static bool write_if_absent(const std::string& path, const std::string& text, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return true;
    return write_text(path, text, error);
}

// A session saves the program many times: the programs it replaces go.
static void delete_program(unsigned program)
{
    const auto delete_fn = gl_function_cast<GlDeleteProgramFn>(gl_resolve("glDeleteProgram"));
    if (delete_fn && program)
        delete_fn(program);
}

// The program and its blank-slide twin, both from the text, put in use; or
// neither, the compiler's log on standard error, and the pair in use stays.
static bool use_program(const std::string& text)
{
    const std::string blank = "#define BLANK_SLIDE\n" + text;
    unsigned program = 0, blank_program = 0;
    const int built = build_shader_program(&program, vertex_text, text.c_str()) &&
                      build_shader_program(&blank_program, vertex_text, blank.c_str());
    if (!built) {
        delete_program(program);
        delete_program(blank_program);
        return false;
    }
    const DemoGl replaced = intro_gl();
    delete_program(replaced.program);
    delete_program(replaced.blank_slide_program);
    intro_use_programs(program, blank_program);
    return true;
}

// The program from the file, or the last good one kept.
static void take_program(const std::string& text)
{
    if (!use_program(text)) {
        std::fprintf(stderr, "intro: %s is kept out; the last good program stays\n", program_path().c_str());
        live.program_refused = true;
        return;
    }
    live.program_refused = false;
}

static void take_table(const std::string& text)
{
    int8_t keys[sync_key_total];
    std::string error;
    if (!track_table_parse(text, keys, error)) {
        std::fprintf(stderr, "intro: %s is kept out: %s; the last good tracks stay\n", table_path().c_str(), error.c_str());
        live.table_refused = true;
        return;
    }
    timeline_set_keys(keys);
    live.table_refused = false;
}

// Each file whose text differs from the one last looked at. A file that
// cannot be read (moved away for a moment) is left as it was.
// A file taken after the first read says so: a good save shows no other sign.
static int reload(bool first)
{
    int taken = 0;
    std::string text;
    if (read_text(program_path(), text) && text != live.program_text) {
        live.program_text = text;
        take_program(text);
        taken += !live.program_refused;
        if (!first && !live.program_refused)
            std::fprintf(stderr, "intro: %s reloaded\n", program_path().c_str());
    }
    if (read_text(table_path(), text) && text != live.table_text) {
        live.table_text = text;
        take_table(text);
        taken += !live.table_refused;
        if (!first && !live.table_refused)
            std::fprintf(stderr, "intro: %s reloaded\n", table_path().c_str());
    }
    return taken;
}

bool live_start(const std::string& dir, std::string& error)
{
    live = {};
    live.dir = dir;
    std::string why;
    if (!folder_make(dir, why)) {
        error = "cannot make the folder " + dir + ": " + why;
        return false;
    }
    if (!write_if_absent(program_path(), fragment_text, error) ||
        !write_if_absent(table_path(), track_table_format(sync_keys), error))
        return false;
    // Watched before the first read, so a save between the two is not missed.
    if (!file_watch_start(dir.c_str(), error))
        return false;
    live.active = true;
    reload(true);
    return true;
}

int live_frame(char* title, std::size_t size)
{
    if (!live.active)
        return 0;
    const int taken = file_watch_changed() ? reload(false) : 0;
    if (live_has_error()) {
        const std::size_t used = std::strlen(title);
        std::snprintf(title + used, size - used, " error");
    }
    return taken;
}

bool live_has_error()
{
    return live.active && (live.program_refused || live.table_refused);
}

void live_pose_dump(const FreeCamera& camera, int32_t key_index)
{
    if (!live.active)
        return;
    // The index the title shows.
    const int index = key_index + 1;
    if (index < 0 || index >= sync_track_keys) {
        std::fprintf(stderr, "intro: this bar's key index %d lies past the tracks' %d keys; %s is left as it was\n",
                     index, sync_track_keys, table_path().c_str());
        return;
    }
    std::string text, error;
    int8_t keys[sync_key_total];
    if (!read_text(table_path(), text) || !track_table_parse(text, keys, error)) {
        std::fprintf(stderr, "intro: %s: %s; the pose is not written into it\n", table_path().c_str(),
                     error.empty() ? "cannot be read" : error.c_str());
        return;
    }
    const float eye[3] = {camera.eye.x, camera.eye.y, camera.eye.z};
    const SyncTrack tracks[3] = {eye_x_track, eye_y_track, eye_z_track};
    bool moved = false;
    int written[3] = {};
    for (int i = 0; i < 3; ++i) {
        int8_t& key = keys[tracks[i] * sync_track_keys + index];
        written[i] = camera_eye_key(eye[i]);
        moved = moved || key != written[i];
        key = static_cast<int8_t>(written[i]);
    }
    // Keys are whole steps: an eye moved less than one step from the keys
    // writes nothing new, and the user is told why the path did not change.
    if (!moved) {
        std::fprintf(stderr, "intro: the eye is less than one key step from key index %d (%d, %d, %d); %s is "
                             "unchanged\n",
                     index, written[0], written[1], written[2], table_path().c_str());
        return;
    }
    if (!write_text(table_path(), track_table_format(keys), error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return;
    }
    std::fprintf(stderr, "intro: wrote the eye into %s at key index %d: eye_x %d, eye_y %d, eye_z %d\n",
                 table_path().c_str(), index, written[0], written[1], written[2]);
}

bool live_read_once(const std::string& dir, std::string& error)
{
    live = {};
    live.dir = dir;
    std::string program, table;
    for (const std::string& path : {program_path(), table_path()}) {
        uint64_t size = 0;
        std::string why;
        if (!file_readable(path, size, why) || !read_text(path, path == program_path() ? program : table)) {
            error = "cannot read " + path + (why.empty() ? "" : ": " + why);
            return false;
        }
    }
    int8_t keys[sync_key_total];
    std::string why;
    if (!track_table_parse(table, keys, why)) {
        error = table_path() + ": " + why;
        return false;
    }
    if (!use_program(program)) {
        error = program_path() + " does not compile or link (its log is above)";
        return false;
    }
    timeline_set_keys(keys);
    return true;
}

void live_end()
{
    file_watch_end();
    live.active = false;
}
