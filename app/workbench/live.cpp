#include "app/workbench/live.h"

#include "camera/camera.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/timeline.h"
#include "demo/track_table.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/gl_resolver.h"
#include "platform/mono_clock.h"
#include "shaders/shaders.h"

#include <GL/gl.h>

#include <algorithm>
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
    // The draw's bound (live_bound_draws): asked between the bands of a
    // frame whether the run ends; null while frames are drawn whole.
    LiveStopCheck stop;
    // The text of the program in use, and whether it is the built-in one,
    // which is drawn whole: its cost is the presentation's own.
    std::string drawn_text;
    bool drawn_built_in;
    // The last program that drew a whole frame within the bound (at first
    // the built-in one), to fall back to; drawn_good once the one in use has.
    std::string good_text;
    bool drawn_good;
    // What a pixel of the program in use cost in its latest band; 0 until
    // one was drawn.
    double ns_per_pixel;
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
    const bool built = build_shader_program(&program, vertex_text, text.c_str()) &&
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
    live.drawn_text = text;
    live.drawn_built_in = text == fragment_text;
    live.drawn_good = live.drawn_built_in;
    live.ns_per_pixel = 0.0;
    return true;
}

// What one frame of a program from the folder may cost: a program slower
// than this is no program to work on at this size (the built-in one takes
// about 0.2 s a frame at 1280x720 on two cores without a GPU), and a frame
// that takes longer leaves the window without answer for as long.
constexpr double frame_ns_max = 3e9;
// A band of rows drawn at once: the time Esc or a close waits at most while
// a frame is drawn, as long as the cost of a pixel holds.
constexpr double band_ns = 1e8;
// A band that took this long says what the frame will cost; a shorter one is
// mostly the draw's own overhead.
constexpr double judged_band_ns = 2e7;

// The program in use drew a frame that would take more than the bound: it
// is kept out as a program that does not build is, and the last one that
// drew within the bound comes back (or the built-in one, when that was the
// one too slow here).
static void drop_slow_program(double frame_ns)
{
    const bool back_to_built_in = live.good_text.empty() || live.good_text == live.drawn_text;
    const std::string fallback = back_to_built_in ? std::string(fragment_text) : live.good_text;
    if (!use_program(fallback) && !use_program(fragment_text))
        std::fprintf(stderr, "intro: the program to fall back to does not build either\n");
    std::fprintf(stderr, "intro: %s is kept out: a frame of it takes about %.1f s to draw here, more than the "
                         "%.0f s a frame may take; %s\n",
                 program_path().c_str(), frame_ns / 1e9, frame_ns_max / 1e9,
                 back_to_built_in ? "the built-in program is drawn" : "the last good program is drawn");
    live.program_refused = true;
}

// A program from the folder, drawn in bands of rows, each waited for, with
// the run asked between them whether it ends: a program that loops for long
// holds the window for one band, not for a whole frame. A frame whose bands
// say it costs more than the bound drops the program. The first band of a
// program is one row; each next one is sized by the cost of the last, and
// at most four times as tall. The cost is never judged from a program's
// first band alone.
static void draw_in_bands()
{
    if (live.drawn_built_in || !live.stop) {
        glRects(-1, -1, 1, 1);
        return;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double width = std::max(1, viewport[2]);
    const int height = viewport[3];
    // What came before the pass is not the program's cost.
    glFinish();
    glEnable(GL_SCISSOR_TEST);
    double spent_ns = 0.0;
    int row = 0;
    int rows = 1;
    if (live.ns_per_pixel > 0.0)
        rows = static_cast<int>(std::clamp(band_ns / (live.ns_per_pixel * width), 1.0, static_cast<double>(height)));
    bool slow = false, stopped = false;
    double frame_ns = 0.0;
    // The rows of a program's first band, which also paid for the driver's
    // compile, counted at the cost of the band after it.
    double uncounted_pixels = 0.0;
    while (row < height) {
        const int band = std::min(rows, height - row);
        glScissor(viewport[0], viewport[1] + row, viewport[2], band);
        const uint64_t began = mono_now_ns();
        glRects(-1, -1, 1, 1);
        glFinish();
        const double took = static_cast<double>(mono_now_ns() - began);
        row += band;
        // A band that compiled the program for the driver (at its first
        // draw, or at a change of state) took longer than its pixels did:
        // the frame is judged by the cheaper of two bands in a row, and
        // never by a program's first band.
        const double rate = took / (band * width);
        const bool first = live.ns_per_pixel <= 0.0;
        const double judged_rate = first ? rate : std::min(rate, live.ns_per_pixel);
        const bool judged = took >= judged_band_ns && !first;
        live.ns_per_pixel = rate;
        if (first)
            uncounted_pixels = band * width;
        else
            spent_ns += took;
        frame_ns = spent_ns + judged_rate * (width * (height - row) + uncounted_pixels);
        if (spent_ns > frame_ns_max || (judged && frame_ns > frame_ns_max)) {
            slow = true;
            break;
        }
        if (live.stop()) {
            stopped = true;
            break;
        }
        rows = static_cast<int>(std::clamp(band_ns / (live.ns_per_pixel * width), 1.0, 4.0 * band));
    }
    glDisable(GL_SCISSOR_TEST);
    if (slow) {
        drop_slow_program(frame_ns);
    } else if (!stopped && !live.drawn_good) {
        live.good_text = live.drawn_text;
        live.drawn_good = true;
    }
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
// given to take; true when take kept it (refused false after). A file that
// is not there (moved away for a moment) is left as it was. A file taken
// after the first read says so: a good save shows no other sign.
static bool reload_file(const std::string& path, std::size_t max_bytes, LiveText& file,
                        void (*take)(const std::string&), const bool& refused, bool first)
{
    std::string text, why;
    switch (read_text(path, max_bytes, text, why)) {
    case ReadResult::read:
        file.unreadable.clear();
        if (file.seen && text == file.text)
            return false;
        file.seen = true;
        file.text = text;
        take(text);
        if (refused)
            return false;
        if (!first)
            std::fprintf(stderr, "intro: %s reloaded\n", path.c_str());
        return true;
    case ReadResult::refused:
        refuse_read(path, why, file.unreadable);
        return false;
    case ReadResult::absent:
        return false;
    }
    return false;
}

// The number of files taken.
static int reload(bool first)
{
    // The program first, then the table: two statements, so in that order.
    const bool program_taken =
        reload_file(program_path(), program_bytes_max, live.program, take_program, live.program_refused, first);
    const bool table_taken =
        reload_file(table_path(), table_bytes_max, live.table, take_table, live.table_refused, first);
    return (program_taken ? 1 : 0) + (table_taken ? 1 : 0);
}

bool live_start(const std::string& dir, std::string& error)
{
    live = {};
    live.dir = dir;
    live.drawn_built_in = true;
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

void live_bound_draws(LiveStopCheck stop)
{
    live.stop = stop;
    intro_set_pass_draw(stop ? draw_in_bands : nullptr);
}

void live_end()
{
    file_watch_end();
    live_bound_draws(nullptr);
    live.active = false;
}

bool live_watching()
{
    return live.active;
}
