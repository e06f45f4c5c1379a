// Test support: run the real binary and real X servers, never waiting forever.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
    int exit_code = -1;     // the exit code, -1 when it ended by a signal
    int term_signal = 0;    // the signal that ended it, 0 if none
    bool timed_out = false; // killed by us after the timeout
    std::string out;        // standard output
    std::string err;        // standard error
};

struct ChildProcess {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

// Starts argv[0] (searched in PATH) with extra environment entries ("NAME=value",
// added to or replacing the inherited ones) in cwd (empty: the current one).
// Standard output and error go to temporary files; standard input is /dev/null.
ChildProcess spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                           const std::string& cwd = "");
// Waits at most timeout_seconds; on timeout the child gets SIGKILL.
ProcessResult wait_process(ChildProcess& child, double timeout_seconds);
// spawn_process + wait_process.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                          double timeout_seconds = 60.0, const std::string& cwd = "");
// Polls done() every 100 ms until it holds or seconds have passed; its last
// answer. A deadline, not a pause: a busy machine only makes it poll later.
bool wait_until(const std::function<bool()>& done, double seconds);

// Sends a signal to a running child (no-op once it has been waited for).
void signal_process(const ChildProcess& child, int sig);

// An X server for one test, killed when the object goes.
class XServer {
public:
    // Starts Xvfb with these arguments after the display number (for example
    // {"-screen", "0", "1280x720x24"}). display() is empty when it failed.
    explicit XServer(const std::vector<std::string>& args = {"-screen", "0", "1280x720x24"});
    // Starts an arbitrary server command line that takes "-displayfd FD"
    // (Xorg with a config file, for example).
    XServer(const std::string& program, const std::vector<std::string>& args);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    // "DISPLAY=:N" for the environment of a child.
    std::string env() const { return "DISPLAY=" + display_; }

private:
    void start(const std::string& program, const std::vector<std::string>& args);
    pid_t pid_ = -1;
    std::string display_;
};

// A PulseAudio server for one test, private to it (own runtime directory and
// socket), with one null sink "intro_sink" at 44100 Hz 16-bit stereo whose
// monitor can be recorded. Killed when the object goes.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    // Empty when the server did not come up.
    const std::string& server() const { return server_; }
    // "PULSE_SERVER=unix:..." for the environment of a client.
    std::string env() const { return "PULSE_SERVER=" + server_; }
    // The sink's monitor source, for parec -d.
    static const char* monitor() { return "intro_sink.monitor"; }

private:
    std::string dir_;
    std::string server_;
    ChildProcess child_;
};

// A fresh empty directory under the system's temporary directory, removed
// with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
// Writes an executable /bin/sh script with this body at path (a stand-in for
// a program the code under test starts).
void write_script(const std::string& path, const std::string& body);
// The built intro binary.
std::string intro_binary();
// A generated stand-in song of this many bars at 144 BPM (a bar is 5/3 s),
// made once by make_soundtrack and kept in the build tree. Empty when it
// could not be made. Tests that use it depend on the make_soundtrack target.
std::string test_song(int bars);
