// make_soundtrack: writes the generated stand-in soundtrack as an MP3.
#include "tools/soundtrack/soundtrack.h"

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const real_song_name = "Kalvatorppa_05.mp3";
const char* const default_out = "stand-in-soundtrack.mp3";

void print_usage(FILE* to)
{
    std::fprintf(to,
                 "usage: make_soundtrack [--bars N] [OUT.mp3]\n"
                 "Writes a generated stand-in soundtrack on the presentation's grid (144 BPM,\n"
                 "4 beats a bar, 44100 Hz stereo, 192 kbps MP3 with the LAME tag) to OUT.mp3\n"
                 "(default %s). It stands in for %s, which it never\n"
                 "pretends to be.\n"
                 "  --bars N   length in bars, 1 to %d (default %d)\n",
                 default_out, real_song_name, soundtrack_max_bars, soundtrack_default_bars);
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "make_soundtrack: %s\n", message.c_str());
    return 1;
}

// The file name without its directories, compared without regard to case, so
// that "kalvatorppa_05.MP3" is refused as well.
bool names_the_real_song(const std::string& path)
{
    // For "music/kalvatorppa_05.MP3" slash is 5 and base starts at 6; without a slash the whole
    // path is the name.
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Equal lengths let the loop index both strings by i without passing either end.
    if (base.size() != std::strlen(real_song_name))
        return false;
    for (size_t i = 0; i < base.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(base[i])) !=
            std::tolower(static_cast<unsigned char>(real_song_name[i])))
            return false;
    return true;
}

int parse_bars(const char* text, int& bars)
{
    // strtol would skip leading spaces and take a sign, so " 8" and "+8" are refused here.
    if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
        return 0;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // For "12x" end stops at the x, so trailing text is refused. bars is written only once every
    // check has passed.
    if (errno != 0 || *end != '\0' || value < 1 || value > soundtrack_max_bars)
        return 0;
    bars = static_cast<int>(value);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int bars = soundtrack_default_bars;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (arg == "--bars") {
            if (i + 1 >= argc)
                return fail("--bars needs a value");
            // The increment consumes the value, so argv[i] in the message below is already the
            // rejected text.
            if (!parse_bars(argv[++i], bars))
                return fail(std::string("bad number of bars: ") + argv[i] + " (1 to " +
                            std::to_string(soundtrack_max_bars) + ")");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option: " + arg + " (see --help)");
        } else if (out.empty()) {
            out = arg;
        } else {
            return fail("more than one output file: " + out + " and " + arg);
        }
    }
    if (out.empty())
        out = default_out;
    // Comes after the default is filled in and before the rendering, so a refused name costs no
    // work and touches no file.
    if (names_the_real_song(out))
        return fail("refusing to write " + out + ": that is the real song's name, and this is only a stand-in");

    // A lame that dies early must turn into an error message, not a silent SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    std::vector<int16_t> pcm = soundtrack_render(bars);
    SoundtrackTags tags;
    tags.title = "Stand-in soundtrack (generated)";
    tags.artist = "make_soundtrack";
    tags.comment = "Generated stand-in, not the real song " + std::string(real_song_name) + ": 144 BPM, " +
                   std::to_string(bars) + " bars";
    std::string error;
    if (!soundtrack_encode(pcm, out, tags, error))
        return fail(error);
    // pcm holds two samples a frame, hence the halving: 100 bars are 7350000 frames, printed as
    // 166.667 s.
    std::printf("wrote %s: %d bars at 144 BPM, %.3f s\n", out.c_str(), bars,
                static_cast<double>(pcm.size() / 2) / soundtrack_sample_rate);
    return 0;
}
