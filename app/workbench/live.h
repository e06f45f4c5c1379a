// The workbench run: the fragment program and the sync tracks read from a
// folder, reloaded when they change, and the free-flight pose written back
// into the tracks. Without live_start every call here does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FreeCamera;

// In dir (made if absent): scene.frag and tracks.txt written from the
// built-in program and tracks where absent, both loaded, and the folder
// watched. Needs the demo started (a current GL context). False with one
// line in error when the folder cannot be made, written or watched.
// A program or a table that fails to load is no failure here: it is kept out
// as on any later reload.
bool live_start(const std::string& dir, std::string& error);
// Once a frame, before the picture: reloads what changed on disk (a program
// that does not build, a table that does not read, or a file that is no
// regular file or too large is kept out, its reason on standard error; a
// file taken says so in one line) and appends " error" to the title while
// the folder holds one. The folder gone is said once, and so is its return,
// when it is watched again. Returns the number of files taken in this call.
int live_frame(char* title, std::size_t size);
// True while scene.frag or tracks.txt is kept out.
bool live_has_error();
// The free-flight eye into tracks.txt as the eye tracks' keys at the key
// index the title shows (the key the path passes through at the start of
// the current four bars), for the reload to take in. The file is written in
// whole under a temporary name, made anew (never written through a link),
// and renamed. A table that does not read, or a bar past the tracks' keys,
// leaves the file alone and says why; so does an eye less than one key step
// from the keys there. A write says the index and the keys it wrote.
void live_pose_dump(const FreeCamera& camera, int32_t key_index);
// For a capture: dir's scene.frag and tracks.txt read once, not watched, and
// put in use in place of the built-in program and tracks. Needs the demo
// started. False with one line in error when a file is missing or cannot be
// read, the table does not read, or the program does not build (its log on
// standard error); the built-in ones then stay.
bool live_read_once(const std::string& dir, std::string& error);
// Asked between the bands of a frame: true when the run is to end.
using LiveStopCheck = bool (*)();
// From the next frame on (after live_start), a program from the folder
// other than the built-in one is drawn in bands of rows, each waited for,
// with stop asked between them, so that Esc is seen within about 0.1 s
// however slow the program. A program whose frame would take more than 3 s
// is kept out as one that does not build: said in one line, the title ends
// in " error", and the last program that drew a frame within that bound
// (or the built-in one) is drawn. nullptr: frames drawn whole again.
void live_bound_draws(LiveStopCheck stop);
// Stops watching and bounding; the program and the tracks in use stay.
void live_end();
// True from a live_start that watches its folder until live_end.
bool live_watching();
