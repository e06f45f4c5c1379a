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

#include <cerrno>
#include <cstdio>
#include <cstring>

// One file of the folder as last looked at, taken or not: an unchanged
// file is not built or read again when another file in the folder is
// written.
struct LiveText {
    std::string text;
    bool seen;  // a text was looked at (an empty file is one)
    // Why the file there could not be read at all (no regular file, too
    // large); empty while it reads. Kept apart from the text, so that the
    // file read again as it was is not built again.
    std::string unreadable;
};

static struct {
    bool active;
    std::string dir;
    LiveText program;
    LiveText table;
    bool program_refused;
    bool table_refused;
    bool folder_lost;  // said once when the folder went, once when it came back
} live;

static std::string program_path()
{
    return live.dir + "/scene.frag";
}

static std::string table_path()
{
    return live.dir + "/tracks.txt";
}

// What a live file may hold: far more than any program or table written by
// hand (the built-in program is about 14 kB), far less than would stall the
// compiler or the memory.
constexpr std::size_t program_bytes_max = 256 * 1024;
constexpr std::size_t table_bytes_max = 64 * 1024;

enum class ReadResult { read, absent, refused };

// Only a regular file of at most max_bytes is read, and nothing waits on
// it: a FIFO, a device or a folder there (or a link to one) is refused
// with the reason in why. A file that is not there (moved away for a
// moment by an editor) is absent.
static ReadResult read_text(const std::string& path, std::size_t max_bytes, std::string& text, std::string& why)
{
    if (file_read_bounded(path, max_bytes, text, why))
        return ReadResult::read;
    return path_absent(path) ? ReadResult::absent : ReadResult::refused;
}

// Whole or not at all: a reader (the watch, an editor) never sees half a
// file. The temporary name is made anew and exclusively: a file or link left
// there (by a run killed mid-write, or planted in a shared folder) is
// removed, never written through.
static bool write_text(const std::string& path, const std::string& text, std::string& error)
{
    const std::string temp = path + ".writing";
    std::string why;
    std::FILE* f = file_create_new(temp, why);
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = f && std::fclose(f) == 0;
    // The rename replaces the file on every system (the C library's does
    // not on Windows).
    if (!written || !closed || !file_rename(temp, path, why)) {
        error = "cannot write " + path + ": " + (why.empty() ? std::strerror(errno) : why);
        std::string ignored;
        if (f)
            file_remove(temp, ignored);
        return false;
    }
    return true;
}

static bool write_if_absent(const std::string& path, const std::string& text, std::string& error)
{
    return !path_absent(path) || write_text(path, text, error);
}

// A session saves the program many times: the programs it replaces go,
// and with them their shaders. A shader deleted while attached is only
// flagged, and goes with its program; without that each reload would keep
// two compiled shaders per program for good.
static void let_shaders_go(unsigned program)
{
    const auto attached = gl_function_cast<GlGetAttachedShadersFn>(gl_resolve("glGetAttachedShaders"));
    const auto delete_fn = gl_function_cast<GlDeleteShaderFn>(gl_resolve("glDeleteShader"));
    if (!attached || !delete_fn || !program)
        return;
    unsigned shaders[4] = {};
    int count = 0;
    attached(program, 4, &count, shaders);
    for (int i = 0; i < count && i < 4; ++i)
        delete_fn(shaders[i]);
}

static void delete_program(unsigned program)
{
    const auto delete_fn = gl_function_cast<GlDeleteProgramFn>(gl_resolve("glDeleteProgram"));
    let_shaders_go(program);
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
    let_shaders_go(program);
    let_shaders_go(blank_program);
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

// A file that is there but cannot be read (no regular file, too large) is
// kept out as a program that does not build is, said once until the reason
// changes; the last good one stays.
static void refuse_read(const std::string& path, const std::string& why, std::string& unreadable)
{
    if (unreadable != why)
        std::fprintf(stderr, "intro: %s is kept out: %s; the last good one stays\n", path.c_str(), why.c_str());
    unreadable = why;
}

// The file at path when its text differs from the one last looked at,
// given to take; 1 when take kept it (refused false after). A file that is
// not there (moved away for a moment) is left as it was. A file taken after
// the first read says so: a good save shows no other sign.
static int reload_file(const std::string& path, std::size_t max_bytes, LiveText& file,
                       void (*take)(const std::string&), const bool& refused, bool first)
{
    std::string text, why;
    switch (read_text(path, max_bytes, text, why)) {
    case ReadResult::read:
        file.unreadable.clear();
        if (file.seen && text == file.text)
            return 0;
        file.seen = true;
        file.text = text;
        take(text);
        if (refused)
            return 0;
        if (!first)
            std::fprintf(stderr, "intro: %s reloaded\n", path.c_str());
        return 1;
    case ReadResult::refused:
        refuse_read(path, why, file.unreadable);
        return 0;
    case ReadResult::absent:
        return 0;
    }
    return 0;
}

static int reload(bool first)
{
    // The program first, then the table: two statements, so in that order.
    int taken = reload_file(program_path(), program_bytes_max, live.program, take_program, live.program_refused, first);
    taken += reload_file(table_path(), table_bytes_max, live.table, take_table, live.table_refused, first);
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
    const bool changed = file_watch_changed();
    const bool lost = file_watch_lost();
    if (lost != live.folder_lost) {
        live.folder_lost = lost;
        if (lost)
            std::fprintf(stderr, "intro: the folder %s is gone: nothing is reloaded until a folder of that name is "
                                 "there again; the program and tracks in use stay\n", live.dir.c_str());
        else
            std::fprintf(stderr, "intro: the folder %s is there again and watched\n", live.dir.c_str());
    }
    const int taken = changed ? reload(false) : 0;
    if (live_has_error()) {
        const std::size_t used = std::strlen(title);
        std::snprintf(title + used, size - used, " error");
    }
    return taken;
}

bool live_has_error()
{
    return live.active && (live.program_refused || live.table_refused || !live.program.unreadable.empty() ||
                           !live.table.unreadable.empty());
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
    if (read_text(table_path(), table_bytes_max, text, error) != ReadResult::read ||
        !track_table_parse(text, keys, error)) {
        std::fprintf(stderr, "intro: %s: %s; the pose is not written into it\n", table_path().c_str(),
                     error.c_str());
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
        const bool is_program = path == program_path();
        std::string why;
        if (!file_read_bounded(path, is_program ? program_bytes_max : table_bytes_max, is_program ? program : table,
                               why)) {
            error = "cannot read " + path + ": " + why;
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
