// Faults at start, with the real program: a bad image, no font, no display.
// Each ends the program at once with one line on standard error naming the
// cause and a non-zero status, and the display is left as it was. The program
// runs from a copy beside its images in a temporary directory (it loads them
// from its own directory), under a private Xvfb that offers a 640 × 480 mode, so
// set-up really switches the display before the fault stops it. The snapshot
// tool, which runs the same set-up on the headless window, meets the same table.
// A child that hangs is killed after 30 s and fails its row.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "testkit/asset_dir.h"
#include "testkit/emulator.h"
#include "testkit/image_files.h"
#include "testkit/process.h"
#include "testkit/process_state.h"
#include "testkit/program_copy.h"
#include "testkit/row_name.h"
#include "testkit/silent_servers.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto Limit = 30s;

// ---- damaged files -----------------------------------------------------------------------

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A valid PNG of one orange pixel, made byte by byte: the signature, IHDR,
// an IDAT holding one stored zlib block, IEND. The loader reads BMP and TGA
// only, whatever a file is called.
std::string onePixelPng() {
    using namespace std::string_literals;
    const std::string header = bigEndian(1) + bigEndian(1) + "\x08\x02\x00\x00\x00"s; // 8-bit RGB
    const std::string row = "\x00\xFF\x80\x00"s;                                        // filter 0, then R, G, B
    uint32_t a = 1, b = 0;                                                                // Adler-32 of the row
    for (const char c : row) {
        a = (a + static_cast<uint8_t>(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    const std::string zlib = "\x78\x01\x01\x04\x00\xFB\xFF"s + row + bigEndian(b << 16 | a);
    return "\x89PNG\r\n\x1A\n"s + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) + pngChunk("IEND", "");
}

void putLittleEndian(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The real image with a header that claims an absurd size: 100000 × 100000 for
// the bitmap, 65535 × 65535 (the most its 16-bit fields hold) for a Targa.
std::string absurdlySized(const fs::path& image) {
    std::string bytes = ReadBytes(image.string());
    if (image.extension() == ".bmp") {
        putLittleEndian(bytes, 18, 100000, 4);
        putLittleEndian(bytes, 22, 100000, 4);
    } else {
        putLittleEndian(bytes, 12, 0xFFFF, 2);
        putLittleEndian(bytes, 14, 0xFFFF, 2);
    }
    return bytes;
}

enum class Damage {
    Missing, Empty, Truncated, WrongType, AbsurdSize, Directory, NoFont, UnknownPixelPath, UnknownPresent,
    // FONTCONFIG_FILE naming what fontconfig cannot read safely
    FontConfigZero, FontConfigFifo, FontConfigDirectory, FontConfigMissing, FontConfigHuge,
};

struct Fault {
    std::string name;
    std::string file;     // the image damaged; empty for the font and the pixel path
    Damage damage;
    std::string reason;   // a word of the reason the line gives
};

std::vector<Fault> faults() {
    struct Kind {
        const char* name;
        Damage damage;
        const char* reason;
    };
    const Kind kinds[] = {
        {"missing", Damage::Missing, "not found"},
        {"empty", Damage::Empty, "empty"},
        {"truncated to 100 bytes", Damage::Truncated, "truncated"},
        {"a PNG under the name", Damage::WrongType, "format"},
        {"claiming an absurd size", Damage::AbsurdSize, "too large"},
        {"a directory in its place", Damage::Directory, "directory"},
    };
    std::vector<Fault> table;
    for (const char* file : {"particle.bmp", "ground.tga", "sky.tga"}) {
        for (const Kind& kind : kinds) table.push_back({std::string(file) + " " + kind.name, file, kind.damage, kind.reason});
    }
    table.push_back({"no font found", "", Damage::NoFont, "font"});
    table.push_back({"FONTCONFIG_FILE=/dev/zero", "", Damage::FontConfigZero, "FONTCONFIG_FILE=/dev/zero is not a regular file"});
    table.push_back({"FONTCONFIG_FILE a FIFO", "", Damage::FontConfigFifo, "is not a regular file"});
    table.push_back({"FONTCONFIG_FILE a directory", "", Damage::FontConfigDirectory, "is not a regular file"});
    table.push_back({"FONTCONFIG_FILE missing", "", Damage::FontConfigMissing, "No such file"});
    table.push_back({"FONTCONFIG_FILE of 2 MB", "", Damage::FontConfigHuge, "larger than 1 MB"});
    table.push_back({"a pixel path that does not exist", "", Damage::UnknownPixelPath,
                     "LUMIVANE_PIXEL_PATH=mmx is not a pixel path; choose plain"});
    // The window's choice: the snapshot tool has no window to present into.
    table.push_back({"a way to present that does not exist", "", Damage::UnknownPresent,
                     "LUMIVANE_PRESENT=gl is not a way to present; choose auto|renderer|surface"});
    return table;
}

// Damages the row's file; for the font, writes a fontconfig configuration
// with no font directories and returns its path.
std::string damage(AssetDir& assets, const Fault& fault) {
    switch (fault.damage) {
    case Damage::Missing:
        assets.Remove(fault.file);
        break;
    case Damage::Empty:
        assets.Write(fault.file, "");
        break;
    case Damage::Truncated:
        assets.Truncate(fault.file, 100); // every header is whole, the pixels are cut
        break;
    case Damage::WrongType:
        assets.Write(fault.file, onePixelPng());
        break;
    case Damage::AbsurdSize:
        assets.Write(fault.file, absurdlySized(assets.File(fault.file)));
        break;
    case Damage::Directory:
        assets.MakeDirectory(fault.file);
        break;
    case Damage::NoFont:
        assets.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
        return assets.File("fonts.conf").string();
    case Damage::UnknownPixelPath:
    case Damage::UnknownPresent:
        break; // the environment names it
    case Damage::FontConfigZero:
        return "/dev/zero";
    case Damage::FontConfigFifo:
        mkfifo(assets.File("fonts.conf").c_str(), 0600);
        return assets.File("fonts.conf").string();
    case Damage::FontConfigDirectory:
        assets.MakeDirectory("fonts.conf");
        return assets.File("fonts.conf").string();
    case Damage::FontConfigMissing:
        return assets.File("fonts.conf").string();
    case Damage::FontConfigHuge:
        assets.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>" + std::string(2 << 20, ' ') + "</fontconfig>\n");
        return assets.File("fonts.conf").string();
    }
    return {};
}

// The one line a failed start gives: the program's name, the cause, and the
// damaged file by its full path (or the font).
void expectOneLineNaming(const e2e::Outcome& outcome, const std::string& prefix, const Fault& fault,
                         const AssetDir& assets) {
    EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
    EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
    EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
    EXPECT_EQ(outcome.err.rfind(prefix, 0), 0u) << e2e::describe(outcome);
    if (!fault.file.empty()) {
        EXPECT_NE(outcome.err.find(assets.File(fault.file).string()), std::string::npos) << e2e::describe(outcome);
    }
    EXPECT_NE(outcome.err.find(fault.reason), std::string::npos) << e2e::describe(outcome);
}

bool waitForSize(XvfbSession& server, int width, int height, int& shownWidth, int& shownHeight) {
    // The display guard may put the mode back a moment after the program has gone.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        if (!server.ShownSize(shownWidth, shownHeight)) return false;
        if (shownWidth == width && shownHeight == height) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return true;
}

TEST(StartFaults, EachEndsTheProgramWithOneLineNamingTheCauseAndLeavesTheDisplay) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(server.ShownSize(width, height));
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    const std::string snapshot = LUMIVANE_BIN_DIR "/lumivane-snapshot";
    ASSERT_TRUE(fs::exists(snapshot)) << snapshot << " is not built";

    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        AssetDir assets;
        std::string program;
        ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
        const std::string fontConfig = damage(assets, fault);

        e2e::Environment environment;
        // The X server and nothing else: no Wayland, so the program finds X itself.
        environment.OnlyX(server.Display());
        if (!fontConfig.empty()) environment.Set("FONTCONFIG_FILE", fontConfig);
        if (fault.damage == Damage::UnknownPixelPath) environment.Set("LUMIVANE_PIXEL_PATH", "mmx");
        if (fault.damage == Damage::UnknownPresent) environment.Set("LUMIVANE_PRESENT", "gl");

        const e2e::Outcome started = e2e::Run(ProgramCommand(program), environment, Limit);
        expectOneLineNaming(started, "lumivane-lesson01: set-up failed: ", fault, assets);
        ASSERT_TRUE(waitForSize(server, 1024, 768, width, height));
        EXPECT_EQ(width, 1024) << "the display was not given back";
        EXPECT_EQ(height, 768) << "the display was not given back";

        if (fault.damage == Damage::UnknownPresent) continue;
        const fs::path png = assets.File("never.png");
        const e2e::Outcome snapped =
            e2e::Run(ProgramCommand(snapshot, {"--out", png.string(), "--assets", assets.Path()}), environment, Limit);
        expectOneLineNaming(snapped, "lumivane-snapshot: set-up failed: ", fault, assets);
        EXPECT_FALSE(fs::exists(png));

        // Once more with standard input, output and error closed: the same
        // failure and status, never a hang (a closed 2 must not become the
        // X connection that the failure line is then written into).
        if (fault.damage == Damage::Missing) {
            for (const auto& command : {ProgramCommand(program),
                                        ProgramCommand(snapshot, {"--out", png.string(), "--assets", assets.Path()})}) {
                std::vector<std::string> words{"/bin/sh", "-c", "exec \"$@\" 0<&- 1>&- 2>&-", "sh"};
                words.insert(words.end(), command.begin(), command.end());
                const e2e::Outcome closed = e2e::Run(words, environment, Limit);
                EXPECT_TRUE(closed.exited && closed.status == 1) << "descriptors closed: " << e2e::describe(closed);
            }
            ASSERT_TRUE(waitForSize(server, 1024, 768, width, height));
            EXPECT_EQ(width, 1024) << "the display was not given back";
            EXPECT_FALSE(fs::exists(png));
        }
    }
}

// An empty or broken font configuration: fontconfig falls back on its own
// defaults, and its complaints never reach standard error.
TEST(StartFaults, ABrokenFontConfigurationIsQuiet) {
    const std::string snapshot = LUMIVANE_BIN_DIR "/lumivane-snapshot";
    const std::pair<const char*, const char*> configurations[] = {
        {"empty", ""},
        {"broken", "<?xml version=\"1.0\"?>\n<fontconfig><dir>"},
        {"unknown elements", "<?xml version=\"1.0\"?>\n<fontconfig><nonsense/></fontconfig>\n"},
    };
    for (const auto& [name, text] : configurations) {
        SCOPED_TRACE(name);
        AssetDir assets;
        assets.Write("fonts.conf", text);
        e2e::Environment environment;
        environment.Set("FONTCONFIG_FILE", assets.File("fonts.conf").string());
        const fs::path png = assets.File("frame.png");
        const e2e::Outcome outcome =
            e2e::Run(ProgramCommand(snapshot, {"--out", png.string(), "--assets", assets.Path()}), environment, Limit);
        // A font found, or (no font directory left) one line of ours.
        EXPECT_TRUE(outcome.exited && (outcome.status == 0) == outcome.err.empty()) << e2e::describe(outcome);
        EXPECT_LE(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err.find("Fontconfig"), std::string::npos) << e2e::describe(outcome);
    }
}

// ---- fontconfig pointed at what never ends, by every route ----------------------------

// One way to point fontconfig at a file that never ends: what the row puts
// in its home directory, and the environment it runs with.
struct FontRoute {
    const char* name;
    void (*prepare)(const fs::path& home, e2e::Environment& environment);
    // One of them is in the line; none where fontconfig may also just find no font.
    std::vector<const char*> reasons;
};

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

void linkTo(const fs::path& link, const char* target) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

void makeFifo(const fs::path& fifo) {
    fs::create_directories(fifo.parent_path());
    mkfifo(fifo.c_str(), 0600);
}

// FONTCONFIG_FILE naming a small file of the home whose body is `body`.
void configurationWith(const fs::path& home, e2e::Environment& environment, const std::string& body) {
    writeText(home / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>" + body + "</fontconfig>\n");
    environment.Set("FONTCONFIG_FILE", (home / "fonts.conf").string());
}

constexpr const char* NeverEnds = "fontconfig did not load its configuration within 5 s";
// A device that never ends runs the load out of time, or (where the
// allocator ends a process that runs out, as the sanitizers' does) out of memory.
const std::vector<const char*> NoEnd = {NeverEnds, "fontconfig failed loading its configuration (out of its 512 MB"};

const FontRoute FontRoutes[] = {
    {"UserConfigurationIsDevZero",
     [](const fs::path& home, e2e::Environment&) { linkTo(home / ".config/fontconfig/fonts.conf", "/dev/zero"); },
     NoEnd},
    {"XdgConfigurationIsDevZero",
     [](const fs::path& home, e2e::Environment& environment) {
         linkTo(home / "xdg/fontconfig/fonts.conf", "/dev/zero");
         environment.Set("XDG_CONFIG_HOME", (home / "xdg").string());
     },
     NoEnd},
    {"UserConfigurationIsAFifo",
     [](const fs::path& home, e2e::Environment&) { makeFifo(home / ".config/fontconfig/fonts.conf"); }, {NeverEnds}},
    {"DotFontsConfIsAFifo", [](const fs::path& home, e2e::Environment&) { makeFifo(home / ".fonts.conf"); },
     {NeverEnds}},
    {"ConfDFileIsDevUrandom",
     [](const fs::path& home, e2e::Environment&) {
         linkTo(home / ".config/fontconfig/conf.d/50-random.conf", "/dev/urandom");
     },
     NoEnd},
    {"IncludeOfDevZero",
     [](const fs::path& home, e2e::Environment& environment) {
         configurationWith(home, environment, "<include>/dev/zero</include>");
     },
     NoEnd},
    {"IncludeOfAFifo",
     [](const fs::path& home, e2e::Environment& environment) {
         makeFifo(home / "include.conf");
         configurationWith(home, environment, "<include>" + (home / "include.conf").string() + "</include>");
     },
     {NeverEnds}},
    {"FontDirectoryWithAFifoAndDevZero",
     [](const fs::path& home, e2e::Environment& environment) {
         makeFifo(home / "fonts/a.ttf");
         linkTo(home / "fonts/b.ttf", "/dev/zero");
         configurationWith(home, environment, "<dir>" + (home / "fonts").string() + "</dir>");
     },
     NoEnd},
    // Whether /dev holds what never ends depends on the machine.
    {"FontDirectoryIsDev",
     [](const fs::path& home, e2e::Environment& environment) {
         configurationWith(home, environment, "<dir>/dev</dir>");
     },
     {}},
};

// The home and environment of one route: nothing else of the caller's chooses
// fontconfig's files, and its cache goes to the home too.
e2e::Environment routeEnvironment(const FontRoute& route, const fs::path& home) {
    e2e::Environment environment;
    environment.Set("HOME", home.string())
        .Unset("XDG_CONFIG_HOME")
        .Unset("XDG_CACHE_HOME")
        .Unset("XDG_DATA_HOME")
        .Unset("FONTCONFIG_FILE")
        .Unset("FONTCONFIG_PATH")
        .Unset("DISPLAY")
        .Unset("WAYLAND_DISPLAY");
    route.prepare(home, environment);
    return environment;
}

// Both programs, every route at once: each ends within the deadline with one
// line and status 1, its memory bounded (the load's cap is 512 MB), and the
// child that tried the load is gone with it.
TEST(StartFaults, AFontConfigurationThatNeverEndsIsOneLineByEveryRoute) {
    struct Run {
        std::string name;
        std::string prefix;
        const FontRoute* route;
        std::unique_ptr<AssetDir> home;
        std::unique_ptr<e2e::Child> child;
    };
    std::vector<Run> runs;
    for (const FontRoute& route : FontRoutes) {
        for (const char* program : {"lumivane-lesson01", "lumivane-snapshot"}) {
            Run run{std::string(route.name) + ", " + program, std::string(program) + ": set-up failed: D3DXCreateFont: ",
                    &route, std::make_unique<AssetDir>(), nullptr};
            const fs::path home = run.home->Path();
            const e2e::Environment environment = routeEnvironment(route, home);
            const std::string path = std::string(LUMIVANE_BIN_DIR) + "/" + program;
            const std::vector<std::string> arguments =
                std::string(program) == "lumivane-snapshot"
                    ? std::vector<std::string>{"--out", (home / "frame.png").string()}
                    : std::vector<std::string>{};
            run.child = std::make_unique<e2e::Child>(ProgramCommand(path, arguments), environment);
            runs.push_back(std::move(run));
        }
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.name);
        const e2e::Outcome outcome = run.child->Wait(Limit);
        EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
        EXPECT_TRUE(outcome.exited && outcome.status == 1) << e2e::describe(outcome);
        EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err.rfind(run.prefix, 0), 0u) << e2e::describe(outcome);
        const auto named = [&outcome](const char* reason) { return outcome.err.find(reason) != std::string::npos; };
        EXPECT_TRUE(run.route->reasons.empty() || std::any_of(run.route->reasons.begin(), run.route->reasons.end(), named))
            << e2e::describe(outcome);
        EXPECT_LT(outcome.peakKilobytes, 1L << 20) << "the load grew past 1 GB";
    }
}

// The process's one child (the font configuration's trial, which the program
// makes first), or -1 while it has none.
pid_t onlyChildOf(pid_t parent) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t itsParent = -1;
        const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
        if (e2e::ProcessState(pid, &itsParent) != 0 && itsParent == parent) return pid;
    }
    return -1;
}

// A stop request while the load is tried ends the program at once by its
// signal, the trying child with it; a second one is never needed.
TEST(StartFaults, AStopRequestEndsAFontConfigurationThatNeverEnds) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        AssetDir home;
        const e2e::Environment environment = routeEnvironment(FontRoutes[3], home.Path()); // ~/.fonts.conf a FIFO
        e2e::Child program(ProgramCommand(LUMIVANE_BIN_DIR "/lumivane-lesson01"), environment);
        ASSERT_TRUE(program.Started()) << program.Failure();
        // The trying child, found as it starts.
        pid_t trying = -1;
        const auto deadline = std::chrono::steady_clock::now() + Limit;
        while ((trying = onlyChildOf(program.Id())) < 0 && program.Running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_GT(trying, 0) << "the program made no child to try the load";
        kill(program.Id(), number);
        const e2e::Outcome outcome = program.Wait(Limit);
        EXPECT_FALSE(outcome.timedOut) << "one stop request did not end it";
        EXPECT_EQ(outcome.signal, number) << e2e::describe(outcome);
        EXPECT_TRUE(e2e::EndsWithin(trying, Limit)) << "the trying child outlived the program";
    }
}

// The files may change between the trial in a child and the program's own
// load: a FIFO that answers the trial with a whole configuration, then the
// program's own read with nothing (its open never returns) or with bytes
// that never end. The program's load is watched as the trial was: one line,
// status 1, memory bounded.
TEST(StartFaults, AFontConfigurationThatChangesAfterItsTrialIsStillOneLine) {
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "the second read never ends" : "the second open never returns");
        AssetDir home;
        e2e::Environment environment = routeEnvironment(FontRoutes[0], home.Path()); // HOME's rows' environment
        fs::remove(home.File(".config/fontconfig/fonts.conf"));
        const fs::path fifo = home.File("changing.conf");
        makeFifo(fifo);
        configurationWith(home.Path(), environment, "<dir>/usr/share/fonts</dir><include>" + fifo.string() + "</include>");
        e2e::Child program(ProgramCommand(LUMIVANE_BIN_DIR "/lumivane-lesson01"), environment);
        ASSERT_TRUE(program.Started()) << program.Failure();
        std::thread answer([&fifo, endless, &program] {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr); // a reader gone is EPIPE here
            const std::string whole = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
            int fd = open(fifo.c_str(), O_WRONLY); // the trial's open
            if (fd < 0) return;
            // The trial is the one reader now: its end, then its process.
            const pid_t trial = onlyChildOf(program.Id());
            (void)!write(fd, whole.data(), whole.size());
            close(fd);
            if (!endless) return;
            // Once the trial is gone, the next open is the program's own.
            if (trial > 0) e2e::EndsWithin(trial, Limit);
            fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            const std::string comment = "<!--" + std::string(1 << 16, ' ');
            (void)!write(fd, comment.data(), comment.size());
            const std::string spaces(1 << 16, ' ');
            while (write(fd, spaces.data(), spaces.size()) > 0) {
            }
            close(fd);
        });
        const e2e::Outcome outcome = program.Wait(Limit);
        // Whatever the answer still waits for, a reader that opens and goes ends it.
        const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
        answer.join();
        EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
        EXPECT_TRUE(outcome.exited && outcome.status == 1) << e2e::describe(outcome);
        EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err.rfind("lumivane-lesson01: set-up failed: D3DXCreateFont: fontconfig ", 0), 0u)
            << e2e::describe(outcome);
        if (!endless) {
            EXPECT_NE(outcome.err.find(NeverEnds), std::string::npos) << e2e::describe(outcome);
        }
        EXPECT_LT(outcome.peakKilobytes, 1L << 20) << "the load grew past 1 GB";
    }
}

// A path with control characters in it still gives one line, the characters
// written as escapes, from both programs.
TEST(StartFaults, ControlCharactersInAPathStayOnOneLine) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    struct Name {
        const char* name;
        std::string directory;
        std::string escaped;
    };
    const Name names[] = {
        {"a newline", "two\nlines", "two\\nlines"},
        {"a carriage return and a tab", "back\rand\tforth", "back\\rand\\tforth"},
        {"a terminal escape and DEL", "red\x1B[31m\x7F", "red\\x1B[31m\\x7F"},
    };
    for (const Name& row : names) {
        SCOPED_TRACE(row.name);
        AssetDir assets(row.directory);
        assets.Remove("particle.bmp");
        const std::string parent = assets.File("").parent_path().parent_path().string();
        const std::string shown = parent + "/" + row.escaped + "/particle.bmp";
        std::string program;
        ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
        e2e::Environment environment;
        environment.OnlyX(server.Display());
        const std::string snapshot = LUMIVANE_BIN_DIR "/lumivane-snapshot";
        const e2e::Outcome outcomes[] = {
            e2e::Run(ProgramCommand(program), environment, Limit),
            e2e::Run(ProgramCommand(snapshot, {"--out", assets.File("never.png").string(), "--assets", assets.Path()}),
                     environment, Limit),
        };
        for (const e2e::Outcome& outcome : outcomes) {
            EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
            EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
            EXPECT_NE(outcome.err.find(shown), std::string::npos) << e2e::describe(outcome) << "\nwanted: " << shown;
        }
    }
}

// No window can open, whatever the variables that choose a window system say:
// one line of ours (no library's own), a non-zero status, and never a hang in
// a driver that shows nothing.
TEST(StartFaults, NoWindowEndsTheProgramWithOneLine) {
    AssetDir assets;
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    const std::string runtimeDirectory = assets.Path(); // a directory with no Wayland socket in it
    struct Variables {
        const char* name;
        std::vector<std::pair<std::string, std::string>> set; // the rest are unset
    };
    const Variables cases[] = {
        {"nothing set", {}},
        {"SDL_VIDEODRIVER empty", {{"SDL_VIDEODRIVER", ""}}},
        {"SDL_VIDEODRIVER empty, a Wayland name and runtime directory",
         {{"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtimeDirectory}}},
        {"DISPLAY empty", {{"DISPLAY", ""}}},
        {"DISPLAY naming no server", {{"DISPLAY", ":987"}}},
        {"DISPLAY malformed", {{"DISPLAY", "no-such-host::x"}}},
        {"WAYLAND_DISPLAY a missing absolute path", {{"WAYLAND_DISPLAY", "/nonexistent/wayland-0"}}},
        {"XDG_RUNTIME_DIR without a socket", {{"XDG_RUNTIME_DIR", runtimeDirectory}}},
        {"WAYLAND_DISPLAY without XDG_RUNTIME_DIR", {{"WAYLAND_DISPLAY", "wayland-0"}}},
        {"SDL_VIDEODRIVER=wayland without XDG_RUNTIME_DIR", {{"SDL_VIDEODRIVER", "wayland"}}},
        {"SDL_VIDEODRIVER=wayland", {{"SDL_VIDEODRIVER", "wayland"}, {"XDG_RUNTIME_DIR", runtimeDirectory}}},
        {"SDL_VIDEODRIVER=x11 without DISPLAY", {{"SDL_VIDEODRIVER", "x11"}}},
        {"SDL_VIDEODRIVER=x11 naming no server", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":987"}}},
        {"SDL_VIDEODRIVER unknown", {{"SDL_VIDEODRIVER", "no-such-driver"}}},
        {"SDL_VIDEODRIVER=kmsdrm", {{"SDL_VIDEODRIVER", "kmsdrm"}}},
    };
    for (const Variables& row : cases) {
        SCOPED_TRACE(row.name);
        e2e::Environment environment;
        environment.Unset("DISPLAY").Unset("WAYLAND_DISPLAY").Unset("XDG_RUNTIME_DIR").Unset("SDL_VIDEODRIVER");
        for (const auto& [name, value] : row.set) environment.Set(name, value);

        const e2e::Outcome outcome = e2e::Run(ProgramCommand(program), environment, Limit);
        EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
        EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
        EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err.rfind("lumivane-lesson01: cannot open a window: ", 0), 0u) << e2e::describe(outcome);
        // Where the program chose the window system itself, the line names
        // the variables to check.
        bool chosen = false;
        for (const auto& [name, value] : row.set) chosen = chosen || (name == "SDL_VIDEODRIVER" && !value.empty());
        if (!chosen) {
            bool namesDisplay = false;
            for (size_t at = outcome.err.find("DISPLAY"); at != std::string::npos; at = outcome.err.find("DISPLAY", at + 1))
                namesDisplay = namesDisplay || outcome.err[at - 1] != '_';
            EXPECT_TRUE(namesDisplay) << e2e::describe(outcome);
            EXPECT_NE(outcome.err.find("WAYLAND_DISPLAY"), std::string::npos) << e2e::describe(outcome);
        }
    }
}

// An X server that never answers: stopped, a socket that accepts and never
// replies, an XAUTHORITY that blocks (a FIFO) or never ends (/dev/zero), or
// one that answers the first connection (the program's probe) and then stops
// answering SDL's own, right after its set-up reply or some replies later
// (testkit's XProxy), or a server stopped after the program started. Past the
// deadline, one line naming the display and a non-zero status; a stop request
// during the wait ends the program by it within about a second, however far
// the start has come.
enum class Silence {
    StoppedServer, SilentSocket, AuthorityFifo, AuthorityZero, TerminatedWhileWaiting,
    SdlConnectionSilent, TerminatedWhileSdlConnectionSilent, ServerStoppedAfterStart,
};
struct SilentCase {
    const char* name;
    Silence silence;
    int replies = 0; // SDL's connection goes silent after this many replies
    int afterMs = 0; // the server is stopped this long after the start
};
void PrintTo(const SilentCase& row, std::ostream* out) { *out << row.name; }

class UnansweredServer : public ::testing::TestWithParam<SilentCase> {};

TEST_P(UnansweredServer, EndsWithOneLineNamingTheDisplay) {
    const SilentCase& row = GetParam();
    AssetDir assets;
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    SilentSocket silent;
    // The probe's connection (0) is answered; SDL's (1) goes silent.
    const bool proxied = row.silence == Silence::SdlConnectionSilent ||
                         row.silence == Silence::TerminatedWhileSdlConnectionSilent;
    std::optional<XProxy> proxy;
    if (proxied) {
        proxy.emplace(server.Display(), XSilence{1, row.replies});
        ASSERT_TRUE(proxy->Started()) << proxy->Failure();
    }
    e2e::Environment environment;
    std::string display = proxied ? proxy->Display() : server.Display();
    switch (row.silence) {
    case Silence::StoppedServer:
    case Silence::TerminatedWhileWaiting:
        ASSERT_EQ(kill(server.ServerId(), SIGSTOP), 0);
        break;
    case Silence::SilentSocket:
        ASSERT_TRUE(silent.Listening()) << "no free display number for the silent socket";
        display = silent.Display();
        break;
    case Silence::AuthorityFifo: {
        const std::string fifo = assets.File("authority").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        environment.Set("XAUTHORITY", fifo);
        break;
    }
    case Silence::AuthorityZero:
        environment.Set("XAUTHORITY", "/dev/zero");
        break;
    default:
        break;
    }
    environment.OnlyX(display);

    e2e::Child child(ProgramCommand(program), environment);
    ASSERT_TRUE(child.Started()) << child.Failure();
    bool terminated = false;
    if (row.silence == Silence::TerminatedWhileWaiting) {
        std::this_thread::sleep_for(500ms); // well into the wait
        kill(child.Id(), SIGTERM);
        terminated = true;
    }
    if (row.silence == Silence::TerminatedWhileSdlConnectionSilent) {
        ASSERT_TRUE(proxy->WaitUntilSilent(Limit)) << "SDL's connection never reached its silence";
        kill(child.Id(), SIGTERM);
        terminated = true;
    }
    if (row.silence == Silence::ServerStoppedAfterStart) {
        std::this_thread::sleep_for(std::chrono::milliseconds(row.afterMs));
        ASSERT_EQ(kill(server.ServerId(), SIGSTOP), 0);
        std::this_thread::sleep_for(300ms);
        kill(child.Id(), SIGTERM);
        terminated = true;
    }
    const e2e::Outcome outcome = child.Wait(Limit);
    if (row.silence == Silence::StoppedServer || row.silence == Silence::TerminatedWhileWaiting ||
        row.silence == Silence::ServerStoppedAfterStart)
        kill(server.ServerId(), SIGCONT);
    EXPECT_FALSE(outcome.timedOut) << "still running after " << Limit.count() << " s";
    if (terminated) {
        // Ended by the request's own signal; or, where the request came before
        // the program's wait began (the server stopped during the start), by
        // that wait's deadline: one line.
        const bool bySignal = !outcome.exited && outcome.signal == SIGTERM && outcome.err.empty();
        const bool byDeadline = row.silence == Silence::ServerStoppedAfterStart && outcome.exited &&
                                outcome.status == 1 && e2e::countLines(outcome.err) == 1;
        EXPECT_TRUE(bySignal || byDeadline) << e2e::describe(outcome);
        return;
    }
    EXPECT_TRUE(outcome.exited && outcome.status != 0) << e2e::describe(outcome);
    EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
    const bool noWindow = outcome.err.rfind("lumivane-lesson01: cannot open a window: ", 0) == 0;
    const bool lost = outcome.err.rfind("lumivane-lesson01: lost the display: ", 0) == 0;
    EXPECT_TRUE(noWindow || (lost && proxied)) << e2e::describe(outcome);
    EXPECT_NE(outcome.err.find("DISPLAY=" + display + " "), std::string::npos) << e2e::describe(outcome);
}

const SilentCase SilentCases[] = {
    {"StoppedServer", Silence::StoppedServer},
    {"SocketThatNeverReplies", Silence::SilentSocket},
    {"XauthorityAFifo", Silence::AuthorityFifo},
    {"XauthorityDevZero", Silence::AuthorityZero},
    {"SigtermWhileWaiting", Silence::TerminatedWhileWaiting},
    {"SdlConnectionSilentAfterItsSetUpReply", Silence::SdlConnectionSilent, 0},
    {"SdlConnectionSilentAfter10Replies", Silence::SdlConnectionSilent, 10},
    {"SdlConnectionSilentAfter40Replies", Silence::SdlConnectionSilent, 40},
    {"SdlConnectionSilentAfter100Replies", Silence::SdlConnectionSilent, 100},
    {"SigtermWhileSdlConnectionSilent", Silence::TerminatedWhileSdlConnectionSilent, 0},
    {"SigtermWhileSdlConnectionSilentAfter40Replies", Silence::TerminatedWhileSdlConnectionSilent, 40},
    {"ServerStoppedAtOnceThenSigterm", Silence::ServerStoppedAfterStart, 0, 0},
    {"ServerStopped100msInThenSigterm", Silence::ServerStoppedAfterStart, 0, 100},
    {"ServerStopped1sInThenSigterm", Silence::ServerStoppedAfterStart, 0, 1000},
};

INSTANTIATE_TEST_SUITE_P(Connect, UnansweredServer, ::testing::ValuesIn(SilentCases), RowName{});

// Under an address-space limit (prlimit --as), or a data-segment limit
// (--data), which the GL driver meets the same way: the demo either copes (one frame, then the
// SIGTERM that waits from its start ends it with status 0) or, where a
// library crashes on a failed allocation, ends with one line saying there is
// not enough memory; never a bare crash. The snapshot tool, and the demo on
// the surface present path, need no GL and run within 512 MB: for those rows
// only status 0 with nothing on standard error passes. On the renderer path
// at 150 MB the GL driver cannot even be mapped, and the X server refuses
// Mesa's fallback: that too is the not-enough-memory line. Under 100 to 250 MB
// of data the driver crashes on an allocation it does not check, or fails to
// load and Mesa's fallback is refused: the same line.
struct LimitCase {
    const char* name;
    bool snapshot;
    long long bytes;
    const char* present = nullptr; // LUMIVANE_PRESENT for the demo
    bool mustCope = false;         // only status 0 with nothing on standard error passes
    const char* limit = "--as";    // prlimit's option: the address space, or --data
};
void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.name; }

class MemoryLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MemoryLimit, IsCopedWithOrOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow alone is larger than any such limit";
#endif
    const LimitCase& row = GetParam();
    AssetDir assets;
    const std::vector<std::string> limit{"prlimit", std::string(row.limit) + "=" + std::to_string(row.bytes), "--"};
    std::vector<std::string> words = limit;
    if (row.snapshot) {
        const fs::path png = assets.File("frame.png");
        for (const std::string& word :
             ProgramCommand(LUMIVANE_BIN_DIR "/lumivane-snapshot", {"--out", png.string(), "--assets", assets.Path()}))
            words.push_back(word);
        const e2e::Outcome outcome = e2e::Run(words, e2e::Environment{}, Limit);
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << e2e::describe(outcome);
        EXPECT_TRUE(fs::exists(png));
        return;
    }
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    for (const std::string& word : e2e::WithSignalWaiting(SIGTERM, ProgramCommand(program))) words.push_back(word);
    e2e::Environment environment;
    environment.OnlyX(server.Display());
    if (row.present != nullptr) environment.Set("LUMIVANE_PRESENT", row.present);
    e2e::Child child(words, environment, {SIGTERM});
    ASSERT_TRUE(child.Started()) << child.Failure();
    const e2e::Outcome outcome = child.Wait(Limit);
    EXPECT_TRUE(outcome.exited) << e2e::describe(outcome);
    if (row.mustCope) {
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << e2e::describe(outcome);
        EXPECT_EQ(outcome.err, "");
    } else if (outcome.exited && outcome.status == 0) {
        EXPECT_EQ(outcome.err, "");
    } else {
        EXPECT_EQ(e2e::countLines(outcome.err), 1) << e2e::describe(outcome);
        EXPECT_NE(outcome.err.find("not enough memory"), std::string::npos) << e2e::describe(outcome);
    }
    int width = 0;
    int height = 0;
    ASSERT_TRUE(waitForSize(server, 1024, 768, width, height));
    EXPECT_EQ(width, 1024) << "the display was not given back";
}

const LimitCase Limits[] = {
    {"Demo600MB", false, 600'000'000},
    {"Demo1GB", false, 1'000'000'000},
    {"Demo1500MB", false, 1'500'000'000},
    {"Snapshot512MB", true, 512ll << 20},
    {"DemoSurface512MB", false, 512ll << 20, "surface", true},
    {"DemoRenderer150MB", false, 150'000'000, "renderer"},
    {"DemoRendererData100MB", false, 100ll << 20, "renderer", false, "--data"},
    {"DemoRendererData200MB", false, 200ll << 20, "renderer", false, "--data"},
    {"DemoRendererData250MB", false, 250ll << 20, "renderer", false, "--data"},
    {"DemoSurfaceData100MB", false, 100ll << 20, "surface", true, "--data"},
    {"SnapshotData100MB", true, 100ll << 20, nullptr, false, "--data"},
};

INSTANTIATE_TEST_SUITE_P(Memory, MemoryLimit, ::testing::ValuesIn(Limits), RowName{});

} // namespace
