// tools/install-deps.sh against real apt on private state (its own package
// lists, dpkg status and sources, so nothing of the machine is touched),
// with another apt's lock held by this test; and tools/host-dri.sh on a
// tree that holds the GL driver of several architectures.
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const std::string tools = std::string(INTRO_SOURCE_DIR) + "/tools/";

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Holds an apt lock file the way apt does (a POSIX record lock) until released.
struct AptLock {
    int fd = -1;
    explicit AptLock(const std::string& path)
    {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd >= 0 && fcntl(fd, F_SETLK, &lock) != 0) {
            close(fd);
            fd = -1;
        }
    }
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    ~AptLock() { release(); }
};

// An apt that sees no package at all, and a dpkg-query that says only
// xdotool is missing.
struct PrivateApt {
    TempDir dir;
    std::vector<std::string> env;
    PrivateApt()
    {
        for (const char* d : {"lists/partial", "dpkg", "cache/archives/partial", "sources.list.d", "bin"})
            std::filesystem::create_directories(dir.file(d));
        write_text(dir.file("dpkg/status"), "");
        write_text(dir.file("sources.list"), "");
        write_text(dir.file("apt.conf"), "Dir::State::Lists \"" + dir.file("lists/") + "\";\n" +
                                             "Dir::State::status \"" + dir.file("dpkg/status") + "\";\n" +
                                             "Dir::Cache \"" + dir.file("cache/") + "\";\n" +
                                             "Dir::Etc::sourcelist \"" + dir.file("sources.list") + "\";\n" +
                                             "Dir::Etc::sourceparts \"" + dir.file("sources.list.d/") + "\";\n");
        write_script(dir.file("bin/dpkg-query"),
                     "for p; do :; done\n[ \"$p\" = xdotool ] && exit 1\nprintf 'install ok installed'\n");
        write_script(dir.file("bin/sudo"), "exec \"$@\"\n");
        env = {"APT_CONFIG=" + dir.file("apt.conf"), "PATH=" + dir.file("bin") + ":" + std::getenv("PATH")};
    }
};

struct LockCase {
    const char* name;
    const char* held;       // the lock file another apt holds, under the private state
    double released_after;  // seconds; 0: held to the end
    const char* wait;       // INTRO_APT_LOCK_WAIT
    const char* why;        // the end of the one line
};

TEST(InstallDeps, ALockedAptIsWaitedForThenWhatIsMissingAndWhyIsOneLine)
{
    const LockCase cases[] = {
        {"the lists' lock, held throughout", "lists/lock", 0, "2",
         "apt-get update: another apt held the lock for more than 2 s (Could not get lock"},
        {"dpkg's lock, held throughout", "dpkg/lock-frontend", 0, "2",
         "another apt held the lock for more than 2 s (Unable to acquire the dpkg frontend lock"},
        {"the lists' lock, released after a second", "lists/lock", 1.0, "60",
         ": Unable to locate package xdotool"},
        {"dpkg's lock, released after a second", "dpkg/lock-frontend", 1.0, "60",
         ": Unable to locate package xdotool"},
        {"no lock", nullptr, 0, "60", ": Unable to locate package xdotool"},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateApt apt;
        AptLock lock(c.held ? apt.dir.file(c.held) : apt.dir.file("unused"));
        ASSERT_GE(lock.fd, 0);
        auto env = apt.env;
        env.push_back(std::string("INTRO_APT_LOCK_WAIT=") + c.wait);
        auto started = std::chrono::steady_clock::now();
        ChildProcess child = spawn_process({"sh", tools + "install-deps.sh", "test"}, env);
        if (c.released_after > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(c.released_after));
            lock.release();
        }
        ProcessResult r = wait_process(child, 100.0);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(r.exit_code, 1) << r.err;
        auto lines = lines_of(r.err);
        // A lock held when apt is started is said once, before apt waits:
        // which lock, who holds it, and the bound. One released within the
        // second may be gone before the first look.
        const std::string waiting = "intro: another apt (process " + std::to_string(getpid()) + ", ";
        const bool said = lines.size() == 3 && lines[1].rfind(waiting, 0) == 0;
        if (said) {
            EXPECT_NE(lines[1].find(std::string(") holds ") + apt.dir.file(c.held) + ": waiting for it up to " +
                                    c.wait + " s (INTRO_APT_LOCK_WAIT=SECONDS sets the bound)"),
                      std::string::npos)
                << lines[1];
            lines.erase(lines.begin() + 1);
        }
        if (c.held && c.released_after == 0) {
            EXPECT_TRUE(said) << "the wait went unsaid: " << r.err;
        }
        if (!c.held) {
            EXPECT_FALSE(said) << r.err;
        }
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0], "installing: xdotool");
        EXPECT_EQ(lines[1].rfind("intro: cannot install xdotool: ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(c.why), std::string::npos) << lines[1];
        if (c.held && c.released_after == 0) {
            EXPECT_GE(took, 2.0) << "gave up before the bound";
        }
    }
}

// The first bytes of an ELF file: its class (32 or 64 bit) and machine.
std::string elf_identity(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[20] = {};
    in.read(head, sizeof head);
    if (in.gcount() < 20 || std::string(head, 4) != "\x7f" "ELF")
        return "";
    return std::string(1, head[4]) + std::string(head + 18, 2);
}

TEST(HostDri, TheBuildsOwnArchitecturesDriverIsPickedAmongSeveral)
{
    std::string own = elf_identity("/proc/self/exe");
    ASSERT_FALSE(own.empty());
    // Drivers named as Debian names them, each an ELF header of its
    // architecture; i386 and aarch64 list before x86_64.
    struct Arch {
        const char* dir;
        char elf_class;
        uint16_t machine;
    };
    const Arch arches[] = {{"aarch64-linux-gnu", 2, 183}, {"i386-linux-gnu", 1, 3}, {"x86_64-linux-gnu", 2, 62},
                           {"arm-linux-gnueabihf", 1, 40}};
    TempDir lib;
    for (const Arch& a : arches) {
        std::filesystem::create_directories(lib.file(std::string(a.dir) + "/dri"));
        std::string head(20, '\0');
        head.replace(0, 4, "\x7f" "ELF");
        head[4] = a.elf_class;
        head[5] = 1; // little-endian
        head[18] = static_cast<char>(a.machine & 0xff);
        head[19] = static_cast<char>(a.machine >> 8);
        write_text(lib.file(std::string(a.dir) + "/dri/swrast_dri.so"), head);
    }
    // A shell with od and tr only: no compiler and no dpkg-architecture to
    // name the architecture.
    TempDir bare;
    for (const char* tool : {"sh", "od", "tr"})
        std::filesystem::create_symlink(first_line(run_process({"sh", "-c", std::string("command -v ") + tool}).out),
                                        bare.file(tool));
    struct Way {
        const char* name;
        std::vector<std::string> env;
    };
    const Way ways[] = {{"named by the compiler", {}}, {"by ELF class and machine", {"CC=false", "PATH=" + bare.path()}}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ProcessResult r = run_process({"/bin/sh", tools + "host-dri.sh", lib.path()}, way.env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string picked = first_line(r.out);
        EXPECT_EQ(elf_identity(picked), own) << "picked '" << picked << "'";
    }
}

} // namespace
