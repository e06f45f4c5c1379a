#include "platform/file_watch.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

#include <windows.h>

static struct {
    HANDLE change = INVALID_HANDLE_VALUE;
} watch;

bool file_watch_start(const char* dir, std::string& error)
{
    file_watch_end();
    // The system signals a write as it happens, not once the file is closed:
    // a half-saved file read then is refused by the reload, and the save's
    // last write signals again.
    watch.change = FindFirstChangeNotificationW(wide_from_utf8(dir).c_str(), FALSE,
                                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
    if (watch.change == INVALID_HANDLE_VALUE) {
        error = std::string("cannot watch ") + dir + ": " + win32_last_error();
        return false;
    }
    return true;
}

bool file_watch_changed()
{
    if (watch.change == INVALID_HANDLE_VALUE)
        return false;
    bool changed = false;
    while (WaitForSingleObject(watch.change, 0) == WAIT_OBJECT_0) {
        changed = true;
        if (!FindNextChangeNotification(watch.change))
            break;
    }
    return changed;
}

// The system refuses to remove a folder a change notification holds open,
// so the watch is never lost here.
bool file_watch_lost()
{
    return false;
}

void file_watch_end()
{
    if (watch.change != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(watch.change);
    watch.change = INVALID_HANDLE_VALUE;
}
