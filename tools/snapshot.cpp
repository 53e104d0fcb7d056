// lumivane-snapshot: runs the real program on the headless window with a
// simulated clock for a given number of frames, and writes the last presented
// frame as a 640 × 480 RGB PNG. For screenshots, for looking at a long run in
// a moment, and for seeing how the program copes with smaller adapters.
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rgb565.h"
#include "platform/runtime/executable_directory.h"
#include "platform/process/failure_line.h"
#include "platform/runtime/headless_runtime.h"
#include "tools/simulated_run.h"
#include "tools/snapshot_write.h"

#include <zlib.h>

namespace {

// The PNG's deflate stream, made by zlib instead of stb_image_write's own
// compressor: the same pixels, a smaller file, in less time. Measured on a
// frame of the fountain, zlib's level 4 writes a file a fifth smaller than
// stb_image_write's default, and sooner; levels 6 to 9 save up to an eighth
// more but take longer than stb_image_write itself. The level stb_image_write
// passes is on its own scale and is not used. It frees the result with free().
constexpr int ZlibLevel = 4;

unsigned char* compressWithZlib(unsigned char* data, int length, int* compressedLength, int /*stbLevel*/) {
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* compressed = static_cast<unsigned char*>(std::malloc(size));
    if (compressed == nullptr) return nullptr;
    if (compress2(compressed, &size, data, static_cast<uLong>(length), ZlibLevel) != Z_OK) {
        std::free(compressed);
        return nullptr;
    }
    *compressedLength = static_cast<int>(size);
    return compressed;
}

} // namespace

#define STBIW_ZLIB_COMPRESS compressWithZlib
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr const char* Usage =
    "usage: lumivane-snapshot --out FILE.png [options]\n"
    "Runs the demo on a headless display with a simulated clock and writes the\n"
    "last presented frame as a 640 x 480 RGB PNG. Each option's value follows it\n"
    "as the next word or after '=': --frames 625 or --frames=625.\n"
    "  --out FILE.png            where to write the picture (required); - for\n"
    "                            standard output\n"
    "  --frames N                frames to run, 1 to 4294967295 (default 1)\n"
    "  --ms-per-frame M          simulated milliseconds per frame, 0 to 2147483647 (default 16)\n"
    "  --start-tick T0           tick counter during set-up, any 32-bit value, signed or\n"
    "                            unsigned (default 65536); frame k reads T0 + k * M\n"
    "  --seed S                  the random generator's first state, 0 to 2^64-1 (default 1)\n"
    "  --assets DIR              where particle.bmp, ground.tga and sky.tga are (default:\n"
    "                            this program's directory, else the installed images)\n"
    "  --max-texture-width W     the adapter's largest texture width, 1 to 4294967295\n"
    "  --max-texture-height H    the adapter's largest texture height, 1 to 4294967295\n"
    "  --no-depth                the adapter offers no 16-bit depth buffer\n"
    "  --help, -h                show this text\n"
    "  --version                 show the program's version\n";

// The version, from project(VERSION) of the build.
constexpr const char* VersionLine = "lumivane-snapshot " LUMIVANE_VERSION "\n";

// --out's name for standard output.
constexpr std::string_view StandardOutput = "-";

constexpr UINT PictureWidth = 640;
constexpr UINT PictureHeight = 480;

struct Options {
    std::string out;
    uint64_t frames = 1;
    uint32_t msPerFrame = 16;
    uint32_t startTick = 65536; // the counter's bits; read as signed by the program
    uint64_t seed = 1;
    std::optional<std::string> assets;
    std::optional<uint32_t> maxTextureWidth;
    std::optional<uint32_t> maxTextureHeight;
    bool noDepth = false;
    bool help = false;
    bool version = false;
};

// A bad command line: the one line to print.
struct UsageError {
    std::string message;
};

// Joins the pieces of a message.
std::string words(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

// Reads the whole text as a decimal in lo..hi; nothing else is accepted (no sign
// unless the range is signed, no spaces, no trailing characters).
template <typename Int>
Int parseNumber(std::string_view option, std::string_view text, Int lo, Int hi) {
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = !text.empty() && end == text.data() + text.size();
    if (whole && (error == std::errc::result_out_of_range || (error == std::errc{} && (value < lo || value > hi))))
        throw UsageError{words({option, " '", text, "' is out of range (", std::to_string(lo), " to ",
                                std::to_string(hi), ")"})};
    if (!whole || error != std::errc{})
        throw UsageError{words({option, " needs a decimal number, not '", text, "'"})};
    return value;
}

// A tick is any 32-bit pattern: -2147483648 to 4294967295, negative values
// standing for their two's-complement bits.
uint32_t parseTick(std::string_view option, std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        const int64_t value = parseNumber<int64_t>(option, text, std::numeric_limits<int32_t>::min(), -1);
        return static_cast<uint32_t>(static_cast<int32_t>(value));
    }
    return parseNumber<uint32_t>(option, text, 0, std::numeric_limits<uint32_t>::max());
}

// The options that take a value, and the one that takes none.
constexpr std::string_view ValueOptions[] = {"--out",  "--frames", "--ms-per-frame",      "--start-tick",
                                             "--seed", "--assets", "--max-texture-width", "--max-texture-height"};
constexpr std::string_view Flag = "--no-depth";

bool takesAValue(std::string_view option) {
    for (const std::string_view known : ValueOptions)
        if (option == known) return true;
    return false;
}

// The words of the command line: --help, -h or --version end the reading
// there; every other option is given once, its value as the next word or
// after '=' (--frames 625, --frames=625).
Options parseOptions(int argc, char** argv) {
    Options options;
    bool outGiven = false;
    std::vector<std::string_view> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
        const std::string_view option = word.substr(0, equals);
        const bool valueAttached = equals != std::string_view::npos;
        const bool known = takesAValue(option) || option == Flag || option == "--help" || option == "-h" ||
                           option == "--version";
        if (!known) throw UsageError{"unknown option '" + std::string(word) + "' (see --help)"};
        if (!takesAValue(option) && valueAttached) throw UsageError{std::string(option) + " takes no value"};
        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        }
        if (option == "--version") {
            options.version = true;
            return options;
        }
        for (const std::string_view earlier : seen)
            if (earlier == option) throw UsageError{std::string(option) + " is given twice"};
        seen.push_back(option);

        if (option == Flag) {
            options.noDepth = true;
            continue;
        }
        if (!valueAttached && i + 1 >= argc) throw UsageError{std::string(option) + " needs a value"};
        const std::string_view value = valueAttached ? word.substr(equals + 1) : std::string_view(argv[++i]);

        if (option == "--out") {
            if (value.empty()) throw UsageError{"--out needs a file name"};
            options.out = value;
            outGiven = true;
        } else if (option == "--frames") {
            options.frames = parseNumber<uint64_t>(option, value, 1, std::numeric_limits<uint32_t>::max());
        } else if (option == "--ms-per-frame") {
            options.msPerFrame = parseNumber<uint32_t>(option, value, 0, std::numeric_limits<int32_t>::max());
        } else if (option == "--start-tick") {
            options.startTick = parseTick(option, value);
        } else if (option == "--seed") {
            options.seed = parseNumber<uint64_t>(option, value, 0, std::numeric_limits<uint64_t>::max());
        } else if (option == "--assets") {
            if (value.empty()) throw UsageError{"--assets needs a directory"};
            options.assets = std::string(value);
        } else if (option == "--max-texture-width") {
            options.maxTextureWidth = parseNumber<uint32_t>(option, value, 1, std::numeric_limits<uint32_t>::max());
        } else if (option == "--max-texture-height") {
            options.maxTextureHeight = parseNumber<uint32_t>(option, value, 1, std::numeric_limits<uint32_t>::max());
        }
    }
    if (!outGiven) throw UsageError{"--out FILE.png is required (see --help)"};
    return options;
}

// R5G6B5 to 8-bit RGB, each channel widened as the device itself reads it.
std::vector<uint8_t> expandToRgb(const std::vector<uint16_t>& picture) {
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.size() * 3);
    for (const uint16_t pixel : picture) {
        const uint32_t argb = rgb565::toArgb(pixel);
        rgb.push_back(static_cast<uint8_t>(argb >> 16));
        rgb.push_back(static_cast<uint8_t>(argb >> 8));
        rgb.push_back(static_cast<uint8_t>(argb));
    }
    return rgb;
}

// Prints the one line a failure gets on standard error; returns the exit status.
int fail(const std::string& message) {
    ReportFailureLine("lumivane-snapshot", message);
    return 1;
}

// Runs the program and writes its last frame; returns the exit status.
int takeSnapshot(const Options& options) {
    // A PNG on a terminal is only noise: refused before any work is done.
    if (options.out == StandardOutput && ::isatty(STDOUT_FILENO) == 1)
        return fail("will not write a PNG to a terminal: redirect standard output, or give --out FILE.png");
    SimulatedClock clock(options.startTick, options.msPerFrame);

    HeadlessRuntimeOptions runtimeOptions;
    runtimeOptions.executableDirectory = options.assets ? *options.assets : ProgramImageDirectory();
    if (options.maxTextureWidth) runtimeOptions.adapter.Caps.MaxTextureWidth = *options.maxTextureWidth;
    if (options.maxTextureHeight) runtimeOptions.adapter.Caps.MaxTextureHeight = *options.maxTextureHeight;
    if (options.noDepth) runtimeOptions.adapter.AcceptsD16DepthBuffer = false;
    runtimeOptions.seed = options.seed;
    runtimeOptions.clock = [&clock] { return clock.Read(); };

    HeadlessRuntime runtime(std::move(runtimeOptions));
    RunSimulated(runtime, clock, options.frames);

    if (runtime.Ended() == ProgramEnd::SetUpFailed) return fail("set-up failed: " + runtime.LastFailureDescription());
    const HeadlessWindow& window = runtime.Window();
    if (window.PictureWidth() != PictureWidth || window.PictureHeight() != PictureHeight ||
        window.Picture().size() != static_cast<size_t>(PictureWidth) * PictureHeight)
        return fail("no 640 x 480 frame was presented (got " + std::to_string(window.PictureWidth()) + " x " +
                    std::to_string(window.PictureHeight()) + ")");

    const std::vector<uint8_t> rgb = expandToRgb(window.Picture());
    int pngSize = 0;
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), PictureWidth * 3, PictureWidth, PictureHeight, 3, &pngSize);
    if (png == nullptr) return fail("cannot encode the picture as PNG: out of memory");
    const std::optional<std::string> failure = options.out == StandardOutput
                                                   ? WriteSnapshotStandardOutput(png, static_cast<size_t>(pngSize))
                                                   : WriteSnapshotFile(options.out, png, static_cast<size_t>(pngSize));
    STBIW_FREE(png);
    return failure ? fail(*failure) : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything can open a file on 0, 1 or 2.
    OpenClosedStandardDescriptors();
    // A file size limit makes a write fail with EFBIG, reported like any other
    // failed write, instead of killing the tool half way through.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of --out - that leaves early gets the same: one line, status 1.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& error) {
        fail(error.message);
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? Usage : VersionLine, stdout);
        return std::fflush(stdout) == 0 ? 0 : fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    try {
        return takeSnapshot(options);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("unknown failure");
    }
}
