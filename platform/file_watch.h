// Word of files written into one folder, for reloading what an editor saves.
// The Linux backend uses inotify.
#pragma once

// Starts watching the folder. 1 on success; 0 with the reason in
// platform_error().
int file_watch_start(const char* dir);
// 1 when a file in the folder was written and closed, or moved in (an
// editor's save by rename), since the previous call; never waits.
int file_watch_changed();
// Stops watching; safe after a failed or no start.
void file_watch_end();
