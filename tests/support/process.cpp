/*
 * Starts programs for the tests, collects their output and exit status, and cleans up after them.
 * spawn_process forks a child whose output goes to two temporary files; wait_process reaps it,
 * reads those files and deletes them, so each spawn needs a matching wait. run_process does both
 * in one call. The X and PulseAudio servers start in their constructors, which return once the
 * server answers or a deadline passes, and are stopped in their destructors.
 */
#include "tests/support/process.h"

#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

// mkstemp writes the real name over the X's in path. The empty file stays on disk, and the child
// later opens it by that name.
static std::string make_temp_file(const char* stem)
{
    std::string path = std::filesystem::temp_directory_path().string() + "/" + stem + "XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    return path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_script(const std::string& path, const std::string& body)
{
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
}

std::string intro_binary()
{
    return std::string(INTRO_BINARY_DIR) + "/intro";
}

// Each length is made once and kept in the build directory for later calls and runs. Returns an
// empty string when the song cannot be made.
std::string test_song(int bars)
{
    std::string path = std::string(INTRO_BINARY_DIR) + "/test-songs/song-" + std::to_string(bars) + "-bars.mp3";
    if (std::filesystem::exists(path))
        return path;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // make_soundtrack writes a temporary file and renames it, so tests that
    // make the same song at once never see half of it.
    ProcessResult r = run_process({std::string(INTRO_BINARY_DIR) + "/tools/soundtrack/make_soundtrack", "--bars",
                                   std::to_string(bars), path},
                                  {}, 120);
    return r.exit_code == 0 && std::filesystem::exists(path) ? path : "";
}

ChildProcess spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& cwd)
{
    ChildProcess child;
    child.out_path = make_temp_file("intro_out_");
    child.err_path = make_temp_file("intro_err_");

    std::vector<std::string> environment;
    // An entry in env replaces the inherited one of the same name: PATH=/x drops the old PATH
    // instead of leaving two for a lookup to choose from.
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& extra : env)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());

    // These arrays borrow the strings of argv and environment, which must stay unchanged until the
    // exec. They are built before the fork so that the child need not allocate, which could
    // deadlock if another thread held the heap lock.
    std::vector<char*> c_argv;
    for (const auto& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);
    std::vector<char*> c_env;
    for (const auto& e : environment)
        c_env.push_back(const_cast<char*>(e.c_str()));
    c_env.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // Gives the child its own process group, so that the timeout in wait_process can also kill
        // whatever the child started.
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int out = open(child.out_path.c_str(), O_WRONLY | O_TRUNC);
        int err = open(child.err_path.c_str(), O_WRONLY | O_TRUNC);
        // _exit skips the exit handlers and stdio buffers copied from the test process. 126 means
        // the setup failed, 127 below that the program could not be run.
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // Set before execvp, which searches the PATH of this new environment, so a PATH given in
        // env also decides which program is found.
        environ = c_env.data();
        execvp(c_argv[0], c_argv.data());
        _exit(127);
    }
    // If fork failed this is -1, and wait_process and signal_process then do nothing.
    child.pid = pid;
    return child;
}

ProcessResult wait_process(ChildProcess& child, double timeout_seconds)
{
    ProcessResult result;
    if (child.pid <= 0)
        return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // The group goes first; the second kill covers a child that has not reached setpgid
            // yet. The blocking waitpid then reaps it, so a timeout also reports SIGKILL as
            // term_signal.
            kill(-child.pid, SIGKILL);
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Makes a second wait or a late signal do nothing, as the system may give the old number to
    // another process.
    child.pid = -1;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.term_signal = WTERMSIG(status);
    result.out = read_file(child.out_path);
    result.err = read_file(child.err_path);
    std::remove(child.out_path.c_str());
    std::remove(child.err_path.c_str());
    return result;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          double timeout_seconds, const std::string& cwd)
{
    ChildProcess child = spawn_process(argv, env, cwd);
    return wait_process(child, timeout_seconds);
}

// Reaches only the child itself, not its group as the timeout does.
void signal_process(const ChildProcess& child, int sig)
{
    if (child.pid > 0)
        kill(child.pid, sig);
}

XServer::XServer(const std::vector<std::string>& args)
{
    start("Xvfb", args);
}

XServer::XServer(const std::string& program, const std::vector<std::string>& args)
{
    start(program, args);
}

void XServer::start(const std::string& program, const std::vector<std::string>& args)
{
    // With -displayfd the server picks a free display number itself, so servers started at the
    // same time do not compete for one.
    std::vector<std::string> all{program, "-displayfd", std::to_string(child_pipe_fd), "-nolisten", "tcp"};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcessPipe server;
    if (!child_start(all, ChildPipe::from_child_fd, true, server))
        return;
    // Stored before the wait, so the destructor stops the server even if no number arrives.
    pid_ = server.pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{server.fd, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms so that the deadline is checked even while the server is
        // silent. The bytes 9, 9 and newline end up as display ":99".
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = read(server.fd, &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                break;
            number += c;
        }
    }
    close(server.fd);
    if (!number.empty())
        display_ = ":" + number;
}

XServer::~XServer()
{
    if (pid_ > 0) {
        // Allows about two seconds, 200 waits of 10 ms, for an orderly exit.
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

bool wait_until(const std::function<bool()>& done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Asks once more, so a condition met during the last sleep still counts and a limit of 0 still
    // gets one check.
    return done();
}

PulseServer::PulseServer()
{
    char pattern[] = "/tmp/intro-pulse-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    dir_ = pattern;
    std::string socket = dir_ + "/native";
    // Run as root it warns but works; -n and -F /dev/null keep out every
    // default module, so nothing touches real hardware or the user's setup.
    child_ = spawn_process({"pulseaudio", "-n", "-F", "/dev/null", "--daemonize=no", "--exit-idle-time=-1",
                            "--use-pid-file=no", "--system=false", "--disallow-module-loading=false",
                            "--load=module-null-sink sink_name=intro_sink rate=44100 format=s16le channels=2 norewinds=1",
                            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                           {"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_, "PULSE_RUNTIME_PATH=" + dir_ + "/pulse",
                            "XDG_CONFIG_HOME=" + dir_});
    // server_ is set only once pactl gets an answer, so a socket that merely exists does not count
    // as ready. Without an answer the child keeps running until the destructor.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        ProcessResult info = run_process({"pactl", "info"}, {"PULSE_SERVER=unix:" + socket, "HOME=" + dir_}, 5.0);
        if (info.exit_code == 0) {
            server_ = "unix:" + socket;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

PulseServer::~PulseServer()
{
    // The server must be gone before its directory is removed, since its socket and runtime files
    // are in there. wait_process kills it if it outlasts 5 seconds.
    if (child_.pid > 0) {
        signal_process(child_, SIGTERM);
        wait_process(child_, 5.0);
    }
    if (!dir_.empty())
        std::filesystem::remove_all(dir_);
}

TempDir::TempDir()
{
    std::string templ = std::filesystem::temp_directory_path().string() + "/intro_test_XXXXXX";
    // path_ stays empty on failure, which tells the destructor that there is nothing to remove.
    if (mkdtemp(templ.data()))
        path_ = templ;
}

TempDir::~TempDir()
{
    if (!path_.empty()) {
        // The error_code form does not throw on a failed removal; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}
