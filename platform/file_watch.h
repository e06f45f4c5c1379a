// Word of files written into one folder, for reloading what an editor saves.
#pragma once
#include <string>

// Starts watching the folder. False with the reason in error.
bool file_watch_start(const char* dir, std::string& error);
// True when a file in the folder was written and closed, or moved in (an
// editor's save by rename), since the previous call; never waits.
bool file_watch_changed();
// True while the folder is gone (removed, or moved away) and nothing is
// watched; each file_watch_changed looks for it again at its path, and a
// folder made there is watched again (that call then returns true).
bool file_watch_lost();
// Stops watching; safe after a failed or no start.
void file_watch_end();
